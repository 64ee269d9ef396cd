#pragma once
// Bookmarks and history in the window: the menus of the "书签" buttons of the local pane's tool
// bar and of the remote side, the "下载到 本地书签" / "上传到 服务器书签" sub-menus, the "历史操作" menu of
// the connected site, and the bookmark manager and add dialogs.
#include <QObject>
#include <memory>

#include "mainwindow/TWindowHistory.h"

class QMenu;
class QToolButton;
class QWidget;

namespace tarnwick {

class TActionTable;
class TConnectionAdapter;
class TDialogOpener;
class TLocalPane;
class TMainWindowLogic;
class TRemotePane;
class TStores;
class TTransferCommands;
class UiPrompts;

class TBookmarkCommands final : public QObject {
    Q_OBJECT
public:
    TBookmarkCommands(QWidget* window, TMainWindowLogic& logic, TStores& stores, UiPrompts& prompts,
                      TLocalPane& local, TRemotePane& remote, TTransferCommands& transfers,
                      TConnectionAdapter& connection, TDialogOpener& dialogs);
    ~TBookmarkCommands() override;

    // "bookmarks.*" commands.
    void RegisterActions(TActionTable& actions);
    // The "历史操作" menu of the site menu, and the transfer menu that gets the two sub-menus.
    void BuildMenus(QMenu* history, QMenu* transfer);

    QToolButton* LocalButton() const; // the local pane's "书签" button
    QToolButton* RemoteButton() const { return remoteButton_; }
    QMenu* LocalMenu() const { return localMenu_; }
    QMenu* ServerMenu() const { return serverMenu_; }
    QMenu* HistoryMenu() const { return history_; }
    QMenu* DownloadToMenu() const { return downloadTo_; }
    QMenu* UploadToMenu() const { return uploadTo_; }
    TWindowHistory& History() { return *windowHistory_; }

    // Rebuild the bookmark menus (after a bookmark changed).
    void RefillLocalMenu();
    void RefillServerMenu();
    void RefillHistoryMenu();

    // The menu items' commands.
    void AddLocalBookmark();
    void AddServerBookmark();
    void OpenManager(bool preselectConnected);
    void ChooseLocalBookmark(int32_t id, const QString& path);
    void ChooseServerBookmark(const QString& path);

private:
    bool StoredSiteConnected() const;
    void OpenAddDialog(bool server, int32_t siteId, TSiteType siteType, const QString& name,
                       const QString& path);
    void FillItems(QMenu* menu, const std::vector<TMenuItem>& items,
                   const std::function<void(const TMenuItem&)>& run);
    void BookmarkChanged(int type, int32_t siteId, TSiteType siteType);

    QWidget* window_;
    TMainWindowLogic& logic_;
    TStores& stores_;
    UiPrompts& prompts_;
    TLocalPane& local_;
    TRemotePane& remote_;
    TTransferCommands& transfers_;
    TConnectionAdapter& connection_;
    TDialogOpener& dialogs_;
    std::unique_ptr<TWindowHistory> windowHistory_;
    QToolButton* remoteButton_ = nullptr;
    QMenu* localMenu_ = nullptr;
    QMenu* serverMenu_ = nullptr;
    QMenu* history_ = nullptr;
    QMenu* downloadTo_ = nullptr;
    QMenu* uploadTo_ = nullptr;
};

} // namespace tarnwick
