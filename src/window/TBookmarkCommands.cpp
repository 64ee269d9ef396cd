/*
 * Ties bookmarks and operation history to the main window: it fills the local pane's bookmark
 * menu, a bookmark button added above the remote pane's directory list with the server bookmark
 * menu, the history menu, and the download-to and upload-to submenus of the transfer menu. Menus
 * are rebuilt from the bookmark store, mostly on aboutToShow, and each item runs a lambda holding
 * a copy of its TMenuItem. A TWindowHistory records transfers through the transfer commands'
 * HistoryRecorder hook and replays them from the history menu. Add and manager dialogs report
 * saved changes through BookmarkChanged, which refills only the menu concerned.
 */
#include "window/TBookmarkCommands.h"

#include <QAction>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>

#include "bookmarks/ui/TfmAddBookmark.h"
#include "bookmarks/ui/TfmBookMarkManage.h"
#include "client/UiPrompts.h"
#include "common/DateTime.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TConnectionAdapter.h"
#include "mainwindow/ui/TLocalPane.h"
#include "mainwindow/ui/TRemotePane.h"
#include "mainwindow/ui/TTransferCommands.h"
#include "store/TStores.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A row with the "书签" button at its right end, put above the given widget of the remote pane.
QToolButton* AddButtonRow(QWidget* pane, QWidget* before, const QString& name) {
    // With a layout that is not a QBoxLayout, the row is still a child of the pane but is placed
    // in no layout.
    auto* layout = qobject_cast<QBoxLayout*>(pane->layout());
    auto* row = new QWidget(pane);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(2, 0, 2, 0);
    h->addStretch(1);
    auto* button = new QToolButton(row);
    button->setObjectName(name);
    button->setText(QStringLiteral("书签"));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    h->addWidget(button);
    // indexOf gives -1 when before is not in this layout, and the row then goes first; with the
    // directory list at index 2 the row is inserted at 2, just above it.
    const int at = layout && before ? layout->indexOf(before) : 0;
    if (layout)
        layout->insertWidget(at < 0 ? 0 : at, row);
    return button;
}

// The last component of a local folder (the folder itself for the root).
QString LastComponent(const QString& folder) {
    // fileName() is empty for a root such as / , so the whole path becomes the name.
    const QString name = QFileInfo(folder).fileName();
    return name.isEmpty() ? folder : name;
}

} // namespace

TBookmarkCommands::TBookmarkCommands(QWidget* window, TMainWindowLogic& logic, TStores& stores,
                                     UiPrompts& prompts, TLocalPane& local, TRemotePane& remote,
                                     TTransferCommands& transfers, TConnectionAdapter& connection,
                                     TDialogOpener& dialogs)
    : QObject(window), window_(window), logic_(logic), stores_(stores), prompts_(prompts), local_(local),
      remote_(remote), transfers_(transfers), connection_(connection), dialogs_(dialogs),
      windowHistory_(std::make_unique<TWindowHistory>(*stores.History, logic, transfers)) {
    // The option is read through the lambda each time the history calls it, so a later change of
    // the option applies.
    windowHistory_->UploadConfirm = [this] { return logic_.Options().IsUploadConfirm; };
    windowHistory_->MenuChanged = [this] { RefillHistoryMenu(); };
    // Every transfer the transfer commands report is recorded; the destructor clears this hook so
    // it never calls into a destroyed object.
    transfers_.HistoryRecorder = [this](int type, const std::string& target,
                                        const std::vector<std::string>& folders,
                                        const std::vector<std::string>& files) {
        windowHistory_->Record(type, target, folders, files);
    };

    // The local pane's own "书签" button gets this menu; the button itself adds a bookmark for the
    // folder on show ("bookmarks.addLocal").
    localMenu_ = new QMenu(&local_);
    localMenu_->setToolTipsVisible(true);
    local_.SetBookmarkMenu(localMenu_);

    remoteButton_ = AddButtonRow(&remote_, remote_.DirList(), QStringLiteral("remoteBookmarkButton"));
    serverMenu_ = new QMenu(remoteButton_);
    serverMenu_->setToolTipsVisible(true);
    remoteButton_->setMenu(serverMenu_);
    // A click on the main part of the split button opens the menu as the arrow does.
    connect(remoteButton_, &QToolButton::clicked, this, [this] { remoteButton_->showMenu(); });
    // The server menu is rebuilt on each opening, since its items depend on the site now
    // connected.
    connect(serverMenu_, &QMenu::aboutToShow, this, [this] { RefillServerMenu(); });
    // The local menu is filled here and after that only by RefillLocalMenu calls on a change, not
    // on show.
    RefillLocalMenu();
    RefillServerMenu();
}

TBookmarkCommands::~TBookmarkCommands() {
    transfers_.HistoryRecorder = nullptr;
}

QToolButton* TBookmarkCommands::LocalButton() const {
    return local_.BookmarkButton();
}

void TBookmarkCommands::RegisterActions(TActionTable& actions) {
    // Only Id, Text, Help and Run are set, so by TActionSpec's rules these actions are always
    // enabled and not checkable.
    actions.Add({QStringLiteral("bookmarks.addLocal"), QStringLiteral("添加书签..."),
                 QStringLiteral("把当前本地文件夹加入书签"), [this] { AddLocalBookmark(); }});
    actions.Add({QStringLiteral("bookmarks.manager"), QStringLiteral("书签管理器..."),
                 QStringLiteral("管理本地书签和服务器书签"), [this] { OpenManager(false); }});
    actions.Add({QStringLiteral("bookmarks.compressHistory"), QStringLiteral("压缩历史操作数据库"),
                 QStringLiteral("压缩历史操作数据库,回收空余空间"), [this] {
                     if (!prompts_.AskYesNo(
                             "压缩历史操作数据库可以回收空余的空间和已变化数据空间,你确定要压缩吗?", "询问"))
                         return;
                     // Compressing happens only after a Yes to the question.
                     stores_.History->Compress();
                     prompts_.InfoBox("历史操作数据库压缩成功。", "提示");
                 }});
    actions.Add(
        {QStringLiteral("bookmarks.compress"), QStringLiteral("压缩书签数据库"),
         QStringLiteral("压缩书签数据库"), [this] {
             if (!prompts_.AskYesNo("压缩书签数据库可以回收被删除书签的空间和已变化数据空间,你确定要压缩吗?",
                                    "询问"))
                 return;
             stores_.Bookmarks->Compress();
             prompts_.InfoBox("书签数据库压缩成功。", "提示");
         }});
    // The site menu's "服务器书签" shows the server bookmark menu.
    if (QAction* item = actions.Get(QStringLiteral("site.serverBookmarks")))
        item->setMenu(serverMenu_);
}

void TBookmarkCommands::BuildMenus(QMenu* history, QMenu* transfer) {
    // Has to be called before the history menu can be filled: RefillHistoryMenu returns at once
    // while history_ is null.
    history_ = history;
    history_->setToolTipsVisible(true);
    connect(history_, &QMenu::aboutToShow, this, [this] { RefillHistoryMenu(); });
    // With a null transfer menu only the history menu is wired.
    if (!transfer)
        return;
    transfer->addSeparator();
    downloadTo_ = transfer->addMenu(QStringLiteral("下载到 本地书签"));
    downloadTo_->setObjectName(QStringLiteral("downloadToBookmark"));
    downloadTo_->setToolTipsVisible(true);
    connect(downloadTo_, &QMenu::aboutToShow, this, [this] {
        // Rebuilt on every opening, so bookmarks added elsewhere show up without a refill call.
        downloadTo_->clear();
        connect(downloadTo_->addAction(QStringLiteral("新建 本地书签")), &QAction::triggered, this,
                [this] { AddLocalBookmark(); });
        FillItems(
            downloadTo_,
            ListBookmarkMenu(*stores_.Bookmarks, kBookmarkLocal, 0, TSiteType::Site, kImageBookmarkTarget),
            [this](const TMenuItem& item) {
                std::vector<std::string> folders, files;
                // The view is chosen by focus: the file list, else the folder tree, else the tree
                // view, and its selection is split into folders and files.
                const int view = remote_.FileList()->hasFocus()     ? kFileList
                                 : remote_.FolderTree()->hasFocus() ? kFolderTree
                                                                    : kTreeView;
                logic_.View().CollectSelection(view, remote_.ViewWidget(view)->SelectedNodes(), folders,
                                               files);
                // With no transfer controller the item does nothing.
                if (TTransferController* t = logic_.Transfers())
                    t->Operations().DownloadSelection(folders, files, item.Hint);
            });
    });
    uploadTo_ = transfer->addMenu(QStringLiteral("上传到 服务器书签"));
    uploadTo_->setObjectName(QStringLiteral("uploadToBookmark"));
    uploadTo_->setToolTipsVisible(true);
    connect(uploadTo_, &QMenu::aboutToShow, this, [this] {
        uploadTo_->clear();
        const TMainWindowState& s = logic_.State();
        // Only sites of type Site or Favorite get items; for any other type the submenu stays
        // empty.
        if (s.CurrentSiteType != TSiteType::Site && s.CurrentSiteType != TSiteType::Favorite)
            return;
        connect(uploadTo_->addAction(QStringLiteral("添加 服务器书签")), &QAction::triggered, this,
                [this] { AddServerBookmark(); });
        FillItems(uploadTo_,
                  ListBookmarkMenu(*stores_.Bookmarks, kBookmarkServer, s.CurrentSiteID, s.CurrentSiteType,
                                   kImageBookmarkTarget),
                  [this](const TMenuItem& item) {
                      std::vector<std::string> files, folders;
                      // Split by asking the file system, so a selected path that no longer exists
                      // counts as a file.
                      for (const QString& p : local_.SelectedPaths())
                          (QFileInfo(p).isDir() ? folders : files).push_back(p.toStdString());
                      if (TTransferController* t = logic_.Transfers())
                          t->Operations().UploadSelection(files, folders, true, item.Hint, true, false);
                  });
    });
}

void TBookmarkCommands::FillItems(QMenu* menu, const std::vector<TMenuItem>& items,
                                  const std::function<void(const TMenuItem&)>& run) {
    for (const TMenuItem& item : items) {
        // Separators get no action and no handler.
        if (item.Type == TMenuItem::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(Q(item.Caption));
        // The Tag, such as a bookmark or history id, is kept as the action's data and in the
        // copied item.
        a->setData(static_cast<qlonglong>(item.Tag));
        // Hints may use CRLF: "a\r\nb" becomes "a\nb" in the tooltip and "a b" in the one-line
        // status bar.
        a->setToolTip(Q(item.Hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        a->setStatusTip(Q(item.Hint).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        // Only Kind::Item entries can be enabled and run; any other non-separator kind shows as a
        // disabled caption.
        a->setEnabled(item.Enabled && item.Type == TMenuItem::Kind::Item);
        // run and item are copied into each lambda, since neither the list nor the passed function
        // outlives this call.
        if (item.Type == TMenuItem::Kind::Item && run)
            connect(a, &QAction::triggered, this, [run, item] { run(item); });
    }
}

bool TBookmarkCommands::StoredSiteConnected() const {
    const TMainWindowState& s = logic_.State();
    // True only when the site keeps history and the connection adapter allows stored-site items.
    return KeepsHistory(s.CurrentSiteID, s.CurrentSiteType) && connection_.StoredSiteItemsEnabled();
}

void TBookmarkCommands::RefillLocalMenu() {
    // clear() deletes the menu's own actions and their connections, so refills never pile up
    // handlers.
    localMenu_->clear();
    connect(localMenu_->addAction(QStringLiteral("添加书签...")), &QAction::triggered, this,
            [this] { AddLocalBookmark(); });
    connect(localMenu_->addAction(QStringLiteral("管理书签...")), &QAction::triggered, this,
            [this] { OpenManager(false); });
    FillItems(
        localMenu_, ListBookmarkMenu(*stores_.Bookmarks, kBookmarkLocal, 0, TSiteType::Site, kImageBookmark),
        [this](const TMenuItem& item) { ChooseLocalBookmark(static_cast<int32_t>(item.Tag), Q(item.Hint)); });
}

void TBookmarkCommands::RefillServerMenu() {
    serverMenu_->clear();
    // Without a stored site connected, add and manage are shown disabled and no bookmarks are
    // listed.
    const bool on = StoredSiteConnected();
    QAction* add = serverMenu_->addAction(QStringLiteral("添加书签..."));
    QAction* manage = serverMenu_->addAction(QStringLiteral("管理书签..."));
    add->setEnabled(on);
    manage->setEnabled(on);
    connect(add, &QAction::triggered, this, [this] { AddServerBookmark(); });
    connect(manage, &QAction::triggered, this, [this] { OpenManager(true); });
    if (!on)
        return;
    const TMainWindowState& s = logic_.State();
    FillItems(serverMenu_,
              ListBookmarkMenu(*stores_.Bookmarks, kBookmarkServer, s.CurrentSiteID, s.CurrentSiteType,
                               kImageBookmark),
              [this](const TMenuItem& item) { ChooseServerBookmark(Q(item.Hint)); });
}

void TBookmarkCommands::RefillHistoryMenu() {
    if (!history_)
        return;
    const TMainWindowState& s = logic_.State();
    // Not logged in, or a temporary site: the connection keeps its one disabled line there.
    if (!logic_.Session().IsConnected() || !KeepsHistory(s.CurrentSiteID, s.CurrentSiteType))
        return;
    history_->clear();
    FillItems(history_, windowHistory_->Menu(), [this](const TMenuItem& item) {
        // Posted: the replay may ask questions, and the menu is rebuilt under it.
        const int32_t id = static_cast<int32_t>(item.Tag);
        QMetaObject::invokeMethod(
            this, [this, id] { windowHistory_->Replay(id); }, Qt::QueuedConnection);
    });
}

void TBookmarkCommands::AddLocalBookmark() {
    // For /home/a/docs the proposed name is docs and the path the full folder.
    const QString folder = local_.Folder();
    OpenAddDialog(false, 0, TSiteType::Site, LastComponent(folder), folder);
}

void TBookmarkCommands::AddServerBookmark() {
    // A session that is connected but not to a stored site is refused as well.
    if (!logic_.Session().IsConnected() || !StoredSiteConnected()) {
        prompts_.InfoBox("你还没有登录服务器。", "提示");
        return;
    }
    const TMainWindowState& s = logic_.State();
    // The list view's path wins, the session's current directory is the fallback, and / is used
    // when both are empty.
    std::string path =
        logic_.View().ListViewPath.empty() ? logic_.Session().CurrentDir() : logic_.View().ListViewPath;
    if (path.empty())
        path = "/";
    // Name and path both start as the remote path.
    OpenAddDialog(true, s.CurrentSiteID, s.CurrentSiteType, Q(path), Q(path));
}

void TBookmarkCommands::OpenAddDialog(bool server, int32_t siteId, TSiteType siteType, const QString& name,
                                      const QString& path) {
    // Not opened through TDialogOpener: several add dialogs can be open at once, each deleted when
    // closed.
    auto* dialog = new TfmAddBookmark(*stores_.Bookmarks, server, siteId, siteType, window_);
    dialog->SetValues(0, name, path);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // After a save the menu concerned refills, and an open manager, if any, reloads so it shows
    // the new bookmark.
    connect(dialog, &TfmAddBookmark::saved, this, [this](int type, int32_t id, TSiteType st) {
        BookmarkChanged(type, id, st);
        if (auto* manager = dialogs_.Current<TfmBookMarkManage>())
            manager->Refresh();
    });
    dialog->open();
}

void TBookmarkCommands::BookmarkChanged(int type, int32_t siteId, TSiteType siteType) {
    // A local change always refills the local menu; a server change refills only when it belongs
    // to the site now connected, the one site that menu lists.
    if (type == kBookmarkLocal) {
        RefillLocalMenu();
        return;
    }
    const TMainWindowState& s = logic_.State();
    if (siteId == s.CurrentSiteID && siteType == s.CurrentSiteType)
        RefillServerMenu();
}

void TBookmarkCommands::OpenManager(bool preselectConnected) {
    const TMainWindowState& s = logic_.State();
    const int32_t siteId = preselectConnected ? s.CurrentSiteID : -1;
    const TSiteType siteType = preselectConnected ? s.CurrentSiteType : TSiteType::None;
    // When a manager is already open it is only raised, and this call's preselection is not
    // applied.
    dialogs_.Open<TfmBookMarkManage>([this, siteId, siteType](QWidget* parent) {
        auto* m = new TfmBookMarkManage(stores_, prompts_, siteId, siteType, parent);
        connect(m, &TfmBookMarkManage::bookmarkChanged, this,
                [this](int type, int32_t id, TSiteType st) { BookmarkChanged(type, id, st); });
        return m;
    });
}

void TBookmarkCommands::ChooseLocalBookmark(int32_t id, const QString& path) {
    // An empty folder is taken as the path no longer existing, and the user is offered to delete
    // the bookmark.
    const std::string folder = LocalBookmarkFolder(path.toStdString());
    if (!folder.empty()) {
        local_.GoTo(Q(folder));
        return;
    }
    if (prompts_.AskYesNo("书签路径<" + path.toStdString() + ">不存在, 是否删除此书签?", "询问")) {
        // Deleted by id, then the local menu refilled so the stale item disappears.
        stores_.Bookmarks->DeleteBookmark(id);
        RefillLocalMenu();
    }
}

void TBookmarkCommands::ChooseServerBookmark(const QString& path) {
    // Only the connection is checked; the path goes to GotoPath as stored.
    if (!logic_.Session().IsConnected()) {
        prompts_.InfoBox("你还没有登录服务器。", "提示");
        return;
    }
    logic_.View().GotoPath(path.toStdString());
}

} // namespace tarnwick
