/*
 * Converts a task between its in-memory form and the fixed little-endian record the task store
 * keeps, and supplies the texts and checks the task list uses. PackTask writes every field at its
 * enum offset onto a zeroed record and enciphers the password. UnpackTask rejects a record of the
 * wrong size, an unknown kind, an unterminated path or an undecipherable password, and clamps the
 * other values into their ranges. TaskRecordProblem and TaskLocalPathProblem are the checks to run
 * before packing or acting on a path, since packing cuts whatever does not fit.
 */
#include "tasks/TTaskData.h"

#include "client/LocalTargetPath.h"
#include "common/Charset.h"
#include "common/StringUtils.h"
#include "store/PackedBytes.h"
#include "store/PasswordCipher.h"
#include "store/TStoreError.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tarnwick {

namespace {
// Offsets of the packed record.
enum : size_t {
    // Each offset is where a field starts, and the gap to the next offset is its width:
    // AtLocalPath to AtRemotePath spans 2,001 bytes, a 2,000-byte path plus its zero.
    AtSession = 0,
    AtID = 4,
    AtKind = 8,
    AtHost = 9,
    AtPort = 110,
    AtUserName = 112,
    AtPassword = 368,
    AtProxyID = 624,
    AtPasswordType = 628,
    AtLocation = 629,
    AtDirection = 885,
    AtPasswordMark = 886, // 1: the password is enciphered; 0: a plain password of an old record
    AtFileName = 887,
    AtFileSize = 1143,
    AtIconIndex = 1151,
    AtFlags = 1155,
    AtDoneBytes = 1159,
    AtSpeed = 1167,
    AtStatus = 1171,
    AtElapsed = 1172,
    AtRemaining = 1176,
    AtMessage = 1180,
    AtLocalPath = 1436,
    AtRemotePath = 3437,
    AtSecurityMode = 5438,
};

void PutPath(TBytes& b, size_t at, const std::string& utf8) {
    const std::string cut = CutUtf8(utf8, TaskPathMaxBytes);
    // The whole 2,001-byte field is zeroed first, so even a 2,000-byte path is followed by a
    // terminator.
    std::fill(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + TaskPathMaxBytes + 1), 0);
    std::memcpy(b.data() + at, cut.data(), cut.size());
}

// A zero-terminated path field read within its 2,001 bytes; nothing without the terminator.
std::optional<std::string> GetPath(const TBytes& b, size_t at) {
    const auto begin = b.begin() + static_cast<long>(at);
    const auto end = begin + static_cast<long>(TaskPathMaxBytes + 1);
    const auto zero = std::find(begin, end, uint8_t(0));
    if (zero == end)
        return std::nullopt;
    std::string raw(begin, zero);
    if (IsValidUtf8(raw))
        return raw;
    // Written by an installation that worked in the legacy code page.
    return GbkToUtf8(raw);
}
} // namespace

std::string TaskStatusText(uint8_t status) {
    static const char* const texts[] = {"未知",     "断开",     "正在连接", "已连接",
                                        "正在登录", "已登录",   "正在下载", "正在上传",
                                        "已完成",   "下载失败", "上传失败", "登录失败"};
    // The twelve texts follow the status codes 0 to 11, and any higher code shows as the text for
    // 0.
    return status < std::size(texts) ? texts[status] : texts[0];
}

std::string TaskDirectionText(uint8_t direction) {
    // Every value other than TaskUpload reads as a download.
    return direction == TaskUpload ? "上传任务" : "下载任务";
}

std::string TaskRemoveFilterText(int filter) {
    return filter == 0 ? "下载" : filter == 1 ? "上传" : "全部";
}

std::string TaskRecordProblem(const TTaskData& task, const std::string& cipherKey) {
    // Host and user name are measured in legacy code page bytes, the paths in their UTF-8 bytes
    // and the password after enciphering, matching what each field stores. Only the first problem
    // found is reported.
    if (Utf8ToGbk(task.Host).size() > TaskHostMaxBytes)
        return "服务器地址过长(最多100字节)。";
    if (task.LocalPath.size() > TaskPathMaxBytes)
        return "本地路径过长(最多2000字节)。";
    if (task.RemotePath.size() > TaskPathMaxBytes)
        return "远程路径过长(最多2000字节)。";
    if (EncryptPassword(task.Password, cipherKey).size() > 255)
        return "密码过长。";
    if (Utf8ToGbk(task.UserName).size() > 255)
        return "用户名过长。";
    return {};
}

std::string TaskLocalPathProblem(const TTaskData& task) {
    const std::string invalid = "本地路径无效: " + task.LocalPath;
    const std::filesystem::path p(task.LocalPath);
    // For example, "/a/../b" is not normal and "/a/" has no file name, so both are refused.
    if (task.LocalPath.empty() || task.LocalPath.find('\0') != std::string::npos || !p.is_absolute() ||
        !p.has_filename() || p.lexically_normal() != p)
        return invalid;
    if (task.Direction == TaskDownload) {
        // The download path is rebuilt from its folder and name the way a new task's path would
        // be, and any change to the name means it is refused.
        const TLocalPathResult local = BuildLocalPath(p.parent_path().string(), {p.filename().string()});
        if (!local.Ok || local.Path != task.LocalPath)
            return invalid;
    }
    return {};
}

TBytes PackTask(const TTaskData& t, const std::string& cipherKey) {
    using namespace packed;
    TBytes b(TaskRecordSize, 0);
    PutInt32(b, AtSession, 0);
    PutInt32(b, AtID, t.ID);
    PutByte(b, AtKind, t.Kind);
    PutShortString(b, AtHost, 100, t.Host);
    // The port goes low byte first: 2121 (0x0849) is stored as 0x49, 0x08.
    b[AtPort] = static_cast<uint8_t>(t.Port);
    b[AtPort + 1] = static_cast<uint8_t>(t.Port >> 8);
    PutShortString(b, AtUserName, 255, t.UserName);
    const std::string cipher = EncryptPassword(t.Password, cipherKey);
    // When the cipher text does not fit, the field and mark stay zero, so UnpackTask later reads
    // the field as a plain password.
    if (cipher.size() <= 255) {
        PutShortBytes(b, AtPassword, 255, cipher);
        PutByte(b, AtPasswordMark, 1);
    }
    PutInt32(b, AtProxyID, t.ProxyID);
    PutByte(b, AtPasswordType, ToStored(t.PasswordType));
    PutShortString(b, AtLocation, 255, t.Location);
    PutByte(b, AtDirection, t.Direction);
    PutShortString(b, AtFileName, 255, t.FileName);
    PutInt64(b, AtFileSize, t.FileSize);
    PutInt32(b, AtIconIndex, t.IconIndex);
    PutInt32(b, AtFlags, static_cast<int32_t>(t.Flags));
    PutInt64(b, AtDoneBytes, t.DoneBytes);
    PutInt32(b, AtSpeed, t.Speed);
    PutByte(b, AtStatus, t.Status);
    PutInt32(b, AtElapsed, t.Elapsed);
    PutInt32(b, AtRemaining, t.Remaining);
    PutShortString(b, AtMessage, 255, t.Message);
    PutPath(b, AtLocalPath, t.LocalPath);
    PutPath(b, AtRemotePath, t.RemotePath);
    PutByte(b, AtSecurityMode, ToStored(t.SecurityMode));
    return b;
}

std::optional<TTaskData> UnpackTask(const TBytes& b, const std::string& cipherKey) {
    using namespace packed;
    if (b.size() != TaskRecordSize)
        return std::nullopt;
    TTaskData t;
    t.Kind = GetByte(b, AtKind);
    if (t.Kind != TaskKindGroup && t.Kind != TaskKindTask)
        return std::nullopt;
    // Paths are checked before the other fields, since either one lacking a terminator rejects the
    // whole record.
    auto local = GetPath(b, AtLocalPath);
    auto remote = GetPath(b, AtRemotePath);
    if (!local || !remote)
        return std::nullopt;
    t.LocalPath = *local;
    t.RemotePath = *remote;
    t.ID = GetInt32(b, AtID);
    t.Host = GetShortString(b, AtHost, 100);
    t.Port = static_cast<uint16_t>(b[AtPort] | (b[AtPort + 1] << 8));
    t.UserName = GetShortString(b, AtUserName, 255);
    if (GetByte(b, AtPasswordMark) == 1) {
        try {
            t.Password = DecryptPassword(GetShortBytes(b, AtPassword, 255), cipherKey);
        } catch (const TStoreError&) {
            return std::nullopt;
        }
    } else {
        t.Password = GetShortString(b, AtPassword, 255);
    }
    t.ProxyID = GetInt32(b, AtProxyID);
    // Values out of range fall back to defaults: an unknown password type reads as Plain, negative
    // sizes and times as 0, and a status above TaskLoginFailed as TaskUnknown.
    t.PasswordType = PasswordTypeFromStored(GetByte(b, AtPasswordType)).value_or(TPasswordType::Plain);
    t.Location = GetShortString(b, AtLocation, 255);
    t.Direction = GetByte(b, AtDirection) == TaskUpload ? TaskUpload : TaskDownload;
    t.FileName = GetShortString(b, AtFileName, 255);
    t.FileSize = std::max<int64_t>(0, GetInt64(b, AtFileSize));
    t.IconIndex = GetInt32(b, AtIconIndex);
    t.Flags = static_cast<uint32_t>(GetInt32(b, AtFlags));
    t.DoneBytes = std::max<int64_t>(0, GetInt64(b, AtDoneBytes));
    t.Speed = GetInt32(b, AtSpeed);
    t.Status = GetByte(b, AtStatus);
    if (t.Status > TaskLoginFailed)
        t.Status = TaskUnknown;
    t.Elapsed = std::max(0, GetInt32(b, AtElapsed));
    t.Remaining = std::max(0, GetInt32(b, AtRemaining));
    t.Message = GetShortString(b, AtMessage, 255);
    t.SecurityMode = SecurityModeFromStored(GetByte(b, AtSecurityMode)).value_or(TSecurityMode::None);
    return t;
}

std::string TaskTimeText(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    // Hours are not wrapped at 24: 3,725 seconds gives 01:02:05 and 90,000 gives 25:00:00.
    return Format("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

int TaskPercent(const TTaskData& task) {
    if (task.FileSize <= 0 || task.DoneBytes <= 0)
        return 0;
    // Done bytes at or past the size give 100 at once; otherwise 250 of 1,000 bytes gives 25.
    const int64_t p = task.DoneBytes >= task.FileSize ? 100 : task.DoneBytes * 100 / task.FileSize;
    return static_cast<int>(std::min<int64_t>(p, 100));
}

} // namespace tarnwick
