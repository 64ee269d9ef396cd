#pragma once
// One background task (or one server group of the task list) and its packed form: the record of
// exactly 5,539 bytes, little-endian, that the task database keeps (zlib-compressed) per row.
// The offsets are part of the stored format and are shared with installations elsewhere.
#include "common/Modes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

using TBytes = std::vector<uint8_t>;

constexpr size_t TaskRecordSize = 5539;
constexpr size_t TaskPathMaxBytes = 2000; // a path field holds 2,000 bytes and its terminating zero
constexpr size_t TaskHostMaxBytes = 100;

enum TTaskKind : uint8_t { TaskKindGroup = 1, TaskKindTask = 2 };
enum TTaskDirection : uint8_t { TaskDownload = 0, TaskUpload = 1 };

enum TTaskStatus : uint8_t {
    TaskUnknown = 0,
    TaskDisconnected = 1,
    TaskConnecting = 2,
    TaskConnected = 3,
    TaskLoggingIn = 4,
    TaskLoggedIn = 5,
    TaskDownloading = 6,
    TaskUploading = 7,
    TaskCompleted = 8,
    TaskDownloadFailed = 9,
    TaskUploadFailed = 10,
    TaskLoginFailed = 11,
};

// Flags: the session was ended by the person (no automatic restart).
constexpr uint32_t TaskFlagStoppedByUser = 4;

struct TTaskData {
    int32_t ID = 0; // the row the record was loaded from (informational)
    uint8_t Kind = TaskKindTask;
    std::string Host;
    uint16_t Port = 21;
    std::string UserName;
    std::string Password; // clear text in memory; enciphered in the packed form
    int32_t ProxyID = -1;
    TPasswordType PasswordType = TPasswordType::Plain;
    std::string Location;
    uint8_t Direction = TaskDownload;
    std::string FileName; // task: the local file's name; group: the host
    int64_t FileSize = 0;
    int32_t IconIndex = -1;
    uint32_t Flags = 0;
    int64_t DoneBytes = 0;
    int32_t Speed = 0;
    uint8_t Status = TaskDisconnected;
    int32_t Elapsed = 0;
    int32_t Remaining = 0;
    std::string Message;
    std::string LocalPath;
    std::string RemotePath;
    TSecurityMode SecurityMode = TSecurityMode::None; // of the connection the task came from

    bool IsGroup() const { return Kind == TaskKindGroup; }
    bool IsTask() const { return Kind == TaskKindTask; }
};

// Texts of the status column by code ("未知" for a code out of range), of the task type, and of
// the filter of "remove completed tasks".
std::string TaskStatusText(uint8_t status);
std::string TaskDirectionText(uint8_t direction);
std::string TaskRemoveFilterText(int filter); // 0 download, 1 upload, 2 all

// Why a task cannot be kept in the record ("" when it can): a host, path or enciphered password
// that does not fit its field.
std::string TaskRecordProblem(const TTaskData& task, const std::string& cipherKey);
// Why a task's local path may not be written or deleted (empty when it may): a stored record can
// come from anything that wrote the task file, so it must be what a new task would be given: an
// absolute, normal path whose file name is one local name (for a download, as the names of
// remote files are made local).
std::string TaskLocalPathProblem(const TTaskData& task);

// The packed record. The password is enciphered with the site cipher (cipherKey) and marked so;
// texts that do not fit are cut at character boundaries (check TaskRecordProblem first).
TBytes PackTask(const TTaskData& task, const std::string& cipherKey);
// Reads a packed record: nothing for one that is not exactly TaskRecordSize bytes, has an unknown
// kind, a path field without its terminating zero, or a marked password that does not decipher.
// Records of older releases with a plain password read as they are.
std::optional<TTaskData> UnpackTask(const TBytes& record, const std::string& cipherKey);

// Elapsed or remaining seconds as "%.2d:%.2d:%.2d".
std::string TaskTimeText(int64_t seconds);
// DoneBytes * 100 / FileSize, 0 for an unknown size (and never above 100).
int TaskPercent(const TTaskData& task);

} // namespace tarnwick
