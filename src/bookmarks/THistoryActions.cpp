/*
 * Writes history entries and replays them. RecordHistory keeps entries only for positive-id sites
 * and favorites and refuses paths holding line breaks. It touches an identical existing entry
 * instead of adding another. ReplayHistory needs a connection, reads the entry and refuses it when
 * UnsafeHistoryPath finds a bad path. It then hands the lists to the host by operator type and
 * touches the entry only when the host started the work.
 */
#include "bookmarks/THistoryActions.h"

#include "client/LocalTargetPath.h"

namespace tarnwick {

namespace {

bool HasLineBreak(const std::vector<std::string>& paths) {
    for (const auto& p : paths)
        if (p.find_first_of("\r\n") != std::string::npos)
            return true;
    return false;
}

// Every component of an absolute path must be a plain name.
bool SafeAbsolutePath(const std::string& path) {
    // Examples: "/" and "/a/b/" pass, "a/b" and "/a/../b" fail, as does any part holding a byte
    // below 0x20 or DEL.
    if (path.empty() || path[0] != '/')
        return false;
    size_t start = 1;
    // start <= size lets the part after the last slash be checked; the loop ends once start passes
    // size.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        // Empty parts are doubled or trailing slashes.
        if (!part.empty()) {
            if (part == "." || part == "..")
                return false;
            for (unsigned char c : part)
                if (c < 0x20 || c == 0x7F)
                    return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool KeepsHistory(int32_t siteId, TSiteType siteType) {
    return siteId > 0 && (siteType == TSiteType::Site || siteType == TSiteType::Favorite);
}

bool RecordHistory(THistoryMng& history, int32_t siteId, TSiteType siteType, const std::string& target,
                   const std::vector<std::string>& folders, const std::vector<std::string>& files, int type,
                   TDateTime now) {
    // Empty folder and file lists together record nothing.
    if (!KeepsHistory(siteId, siteType) || (folders.empty() && files.empty()))
        return false;
    if (HasLineBreak(folders) || HasLineBreak(files) || target.find_first_of("\r\n") != std::string::npos)
        return false;
    int32_t id = 0;
    // An entry with the same owner, target, lists and type is touched and the touch result
    // returned, so repeating an operation adds no row.
    if (history.LookupHistory(siteId, siteType, target, HistoryListText(folders), HistoryListText(files),
                              type, id))
        return history.TouchHistory(id, now);
    return history.AddHistory(siteId, siteType, target, folders, files, type, now);
}

std::string UnsafeHistoryPath(const THistoryRecord& r) {
    // Uploads read local files and write into a remote folder; downloads and edits read remote
    // files and write locally; deletions only name remote paths (their target is a fixed text).
    for (const auto* list : {&r.FileList, &r.DirList})
        for (const auto& p : *list)
            if (!SafeAbsolutePath(p))
                return p;
    if (r.OperatorType == kHistoryUpload || r.OperatorType == kHistoryDownload)
        if (!SafeAbsolutePath(r.DestDir))
            return r.DestDir;
    if (r.OperatorType == kHistoryDownload || r.OperatorType == kHistoryEdit)
        // Each file becomes a local file of its own name.
        for (const auto& p : r.FileList) {
            // Every file path already passed the absolute check, so a slash exists: "/pub/a.txt"
            // gives "a.txt".
            const std::string name = p.substr(p.find_last_of('/') + 1);
            if (!UnsafeLocalNameReason(name).empty())
                return p;
        }
    return {};
}

TReplayResult ReplayHistory(THistoryMng& history, int32_t id, THistoryReplayHost& host, bool uploadConfirm,
                            TDateTime now) {
    if (!host.IsConnected()) {
        host.Info("你还没有登录服务器。", "提示");
        return TReplayResult::NotConnected;
    }
    THistoryRecord r;
    if (!history.ReadHistory(id, r))
        return TReplayResult::Missing;
    if (const std::string bad = UnsafeHistoryPath(r); !bad.empty()) {
        host.Info("历史操作中的路径不安全,不能执行:\r\n" + PrintableName(bad), "提示");
        return TReplayResult::Refused;
    }
    bool went = false;
    // Upload passes files before folders, while download and delete pass folders first.
    switch (r.OperatorType) {
    case kHistoryUpload:
        if (uploadConfirm &&
            !host.AskYesNo("目标路径: " + r.DestDir + "\r\n\r\n你确定要把文件或目录<上传>吗?", "询问"))
            return TReplayResult::Declined;
        went = host.ReplayUpload(r.FileList, r.DirList, r.DestDir);
        break;
    case kHistoryDownload:
        went = host.ReplayDownload(r.DirList, r.FileList, r.DestDir);
        break;
    case kHistoryEdit:
        went = host.ReplayEdit(r.FileList);
        break;
    case kHistoryDelete:
        went = host.ReplayDelete(r.DirList, r.FileList);
        break;
    // Unknown types are refused before the host is asked anything.
    default:
        return TReplayResult::Refused;
    }
    // A host that did not start the work leaves the entry's time unchanged.
    if (!went)
        return TReplayResult::Declined;
    history.TouchHistory(id, now);
    return TReplayResult::Started;
}

} // namespace tarnwick
