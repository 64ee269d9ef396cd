#pragma once
// Writing and running again the history of operations: RecordHistory stores (or refreshes) the
// entry of an upload, download, edit or deletion made on a stored site or favourite;
// ReplayHistory runs a stored entry again through the same operations. Stored entries are outside
// input: every path is checked before anything runs.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Modes.h"
#include "store/THistoryMng.h"

namespace tarnwick {

// True when the owner keeps a history (a stored site or a favourite with a real id).
bool KeepsHistory(int32_t siteId, TSiteType siteType);

// Stores the entry, or moves an identical one's time to now. False when nothing was stored: the
// owner keeps no history, there is nothing to record, or a path holds a line break (it could not
// be read back as the same list).
bool RecordHistory(THistoryMng& history, int32_t siteId, TSiteType siteType, const std::string& target,
                   const std::vector<std::string>& folders, const std::vector<std::string>& files, int type,
                   TDateTime now);

// Why a stored entry must not run: the first path that is not absolute, holds a "." or ".."
// component or a control character. Empty when every path is fine.
std::string UnsafeHistoryPath(const THistoryRecord& record);

// What a replay does on the session; the window, tarnwick-cli and the tests implement it.
class THistoryReplayHost {
public:
    virtual ~THistoryReplayHost() = default;
    virtual bool IsConnected() = 0;
    virtual void Info(const std::string& text, const std::string& caption) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // Queue the uploads (files) and scan the folders into the remote target; no new entry.
    virtual bool ReplayUpload(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                              const std::string& target) = 0;
    // Download with confirmation into the local target; no new entry.
    virtual bool ReplayDownload(const std::vector<std::string>& folders,
                                const std::vector<std::string>& files, const std::string& target) = 0;
    // Download the files for editing into a fresh folder of this instance and open the editor.
    virtual bool ReplayEdit(const std::vector<std::string>& files) = 0;
    // The delete command of the file operations, with its confirmation.
    virtual bool ReplayDelete(const std::vector<std::string>& folders,
                              const std::vector<std::string>& files) = 0;
};

enum class TReplayResult { Missing, NotConnected, Refused, Declined, Started };

// Runs the entry again. Started: the action went ahead and the entry's time is now (the caller
// moves its menu item). uploadConfirm: ask before an upload.
TReplayResult ReplayHistory(THistoryMng& history, int32_t id, THistoryReplayHost& host, bool uploadConfirm,
                            TDateTime now);

} // namespace tarnwick
