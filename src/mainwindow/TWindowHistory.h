#pragma once
// The window's operation history: entries recorded from its transfers, edits and deletions on the
// connected stored site or favourite, the "历史操作" menu of that owner, and running an entry
// again through the window's own transfer operations.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bookmarks/TBookmarkMenus.h"
#include "bookmarks/THistoryActions.h"

namespace tarnwick {

class TMainWindowLogic;
class TTransferPrompts;

class TWindowHistory final : private THistoryReplayHost {
public:
    TWindowHistory(THistoryMng& history, TMainWindowLogic& logic, TTransferPrompts& prompts);

    // An operation of the window finished queueing: stored for the connected owner.
    void Record(int type, const std::string& target, const std::vector<std::string>& folders,
                const std::vector<std::string>& files);
    // The menu of the connected owner, built when the owner changed or an entry was added.
    const std::vector<TMenuItem>& Menu();
    // Runs the entry of a menu item again.
    TReplayResult Replay(int32_t id);

    // The file operations' delete (with its confirmation). Unset, a plain confirmation and
    // DELE/RMD through the recursive walk stand in.
    std::function<bool(const std::vector<std::string>& folders, const std::vector<std::string>& files)>
        DeleteItems;
    // The menu changed (the window redraws it).
    std::function<void()> MenuChanged;
    // The upload question of replays follows the window's option.
    std::function<bool()> UploadConfirm;

private:
    bool IsConnected() override;
    void Info(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool ReplayUpload(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                      const std::string& target) override;
    bool ReplayDownload(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                        const std::string& target) override;
    bool ReplayEdit(const std::vector<std::string>& files) override;
    bool ReplayDelete(const std::vector<std::string>& folders,
                      const std::vector<std::string>& files) override;

    THistoryMng& history_;
    TMainWindowLogic& logic_;
    TTransferPrompts& prompts_;
    std::vector<TMenuItem> menu_;
    int32_t menuSiteId_ = -1;
    std::optional<TSiteType> menuSiteType_;
    bool stale_ = true;
    bool replaying_ = false; // the operations a replay runs record nothing new
};

} // namespace tarnwick
