#include "mainwindow/TWindowHistory.h"

#include "common/AppFolders.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"

namespace tarnwick {

TWindowHistory::TWindowHistory(THistoryMng& history, TMainWindowLogic& logic, TTransferPrompts& prompts)
    : history_(history), logic_(logic), prompts_(prompts) {}

void TWindowHistory::Record(int type, const std::string& target, const std::vector<std::string>& folders,
                            const std::vector<std::string>& files) {
    if (replaying_)
        return;
    const TMainWindowState& s = logic_.State();
    // Edited copies go to a fresh private folder each time, so the entry names the program's
    // temporary folder: editing the same files again finds the same entry.
    const std::string where = type == kHistoryEdit ? ProgramSubfolder("Temp") : target;
    if (!tarnwick::RecordHistory(history_, s.CurrentSiteID, s.CurrentSiteType, where, folders, files, type,
                                 Now()))
        return;
    stale_ = true;
    if (MenuChanged)
        MenuChanged();
}

const std::vector<TMenuItem>& TWindowHistory::Menu() {
    const TMainWindowState& s = logic_.State();
    if (!KeepsHistory(s.CurrentSiteID, s.CurrentSiteType)) {
        menu_.clear();
        stale_ = true;
        return menu_;
    }
    if (stale_ || menuSiteId_ != s.CurrentSiteID || menuSiteType_ != s.CurrentSiteType) {
        menu_ = BuildHistoryMenu(history_, s.CurrentSiteID, s.CurrentSiteType, Now());
        menuSiteId_ = s.CurrentSiteID;
        menuSiteType_ = s.CurrentSiteType;
        stale_ = false;
    }
    return menu_;
}

TReplayResult TWindowHistory::Replay(int32_t id) {
    replaying_ = true;
    const bool confirm = UploadConfirm ? UploadConfirm() : true;
    TReplayResult result = TReplayResult::Declined;
    try {
        result = ReplayHistory(history_, id, *this, confirm, Now());
    } catch (...) {
        replaying_ = false;
        throw;
    }
    replaying_ = false;
    if (result == TReplayResult::Started) {
        MoveHistoryItemToTop(menu_, id);
        if (MenuChanged)
            MenuChanged();
    }
    return result;
}

bool TWindowHistory::IsConnected() {
    return logic_.Session().IsConnected();
}

void TWindowHistory::Info(const std::string& text, const std::string& caption) {
    prompts_.Info(text, caption);
}

bool TWindowHistory::AskYesNo(const std::string& text, const std::string& caption) {
    return prompts_.AskYesNo(text, caption);
}

bool TWindowHistory::ReplayUpload(const std::vector<std::string>& files,
                                  const std::vector<std::string>& folders, const std::string& target) {
    TTransferController* t = logic_.Transfers();
    return t && t->Operations().UploadItems(files, folders, false, true, true, false, true, target);
}

bool TWindowHistory::ReplayDownload(const std::vector<std::string>& folders,
                                    const std::vector<std::string>& files, const std::string& target) {
    TTransferController* t = logic_.Transfers();
    std::vector<std::string> filtered;
    return t && t->Operations().DownloadItems(folders, files, true, true, true, true, target, filtered);
}

bool TWindowHistory::ReplayEdit(const std::vector<std::string>& files) {
    TTransferController* t = logic_.Transfers();
    if (!t)
        return false;
    std::vector<TRemoteFile> remote;
    for (const auto& f : files)
        remote.push_back({f, -1});
    t->Operations().EditRemoteFiles(remote);
    return true;
}

bool TWindowHistory::ReplayDelete(const std::vector<std::string>& folders,
                                  const std::vector<std::string>& files) {
    if (DeleteItems)
        return DeleteItems(folders, files);
    TTransferController* t = logic_.Transfers();
    if (!t)
        return false;
    std::string text;
    for (const auto& f : files)
        text += f + "\r\n";
    for (const auto& d : folders)
        text += d + "\r\n";
    if (!prompts_.AskOkCancel(text + "\r\n你确定要删除吗?", "提示"))
        return false;
    TQFtpClient& s = logic_.Session();
    for (const auto& f : files)
        s.DeleteFile(f, 0);
    if (!folders.empty() && !t->Walk().RecursiveRemoteWalk(folders, TWalkOperation::DeleteAll, true, ""))
        return !files.empty();
    return true;
}

} // namespace tarnwick
