#pragma once
// The file operations' commands ("fileops.*") in the action table, their dialogs, and the
// window side of TFileOperations. Menus, the toolbar, the hover bar and context menus list the
// ids; each command works on the focused remote view.
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "client/TFileOperations.h"
#include "session/TSessionEvents.h"

namespace tarnwick {

class TActionTable;
class TConnectStores;
class TDialogOpener;
class TMainWindowLogic;
class TRemotePane;
class TSiteDatabaseMng;
class TTransferUi;
struct TRemoteNode;

class TFileOpsCommands final : public QObject, private TFileOpsUi {
public:
    // localFolder: the folder the local view shows (where "粘贴到本地" downloads to).
    TFileOpsCommands(QWidget* window, TMainWindowLogic& logic, TTransferUi& ui, TRemotePane& remote,
                     TDialogOpener& dialogs, std::function<QString()> localFolder);
    ~TFileOpsCommands() override;

    void RegisterActions(TActionTable& actions);
    // "导入站点到本地收藏夹" stores through these; changed refreshes the favourites menu and lists.
    void SetFavorites(TConnectStores& stores, std::function<void()> changed);
    // "导入站点到站点管理器" adds the connection to this site database.
    void SetSites(TSiteDatabaseMng& sites) { sites_ = &sites; }
    // The ids of the window's "操作" menu, in order ("-" a separator).
    static QStringList MenuIds();

    TFileOperations& Operations() { return *ops_; }
    void Delete();
    void DeleteKnownTree();
    void Rename();
    void NewFolder(bool file);
    void Move();
    void Attributes();
    void RefreshTrees();
    void CopyText(int what); // 0 name, 1 path, 2 URL, 3 size, 4 date, 5 attribute text
    void CopyEntries();
    // Local files of the clipboard (text/uri-list) uploaded into the current remote folder.
    void PasteRemote();
    // Remote entries of the program's clipboard format downloaded into the local view's folder.
    void PasteLocal();
    void ExportTree(bool toFile, bool foldersOnly);
    void ChangePassword();
    // The clipboard window; its upload goes to folder.
    void ViewClipboard(const std::string& folder);
    void AddSite();

private:
    int FocusedView() const;
    std::vector<TRemoteNode*> Selection(int view) const;
    void Collect(std::vector<std::string>& folders, std::vector<std::string>& files) const;
    std::string TargetFolder() const;

    // TFileOpsUi
    void Info(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs, bool error) override;
    void Log(const std::string& line) override;
    std::string NewOperationFolder() override;
    void ResultsAdded() override;

    QWidget* window_;
    TMainWindowLogic& logic_;
    TTransferUi& ui_;
    TRemotePane& remote_;
    TDialogOpener& dialogs_;
    std::function<QString()> localFolder_;
    TConnectStores* stores_ = nullptr;
    TSiteDatabaseMng* sites_ = nullptr;
    std::function<void()> favoritesChanged_;
    std::unique_ptr<TSessionFileOpsAdapter> session_;
    std::unique_ptr<TFileOperations> ops_;
    std::vector<TSubscription> subscriptions_;
    bool urlPasswordWarned_ = false;
};

} // namespace tarnwick
