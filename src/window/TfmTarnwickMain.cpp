/*
 * The main window of the program: it builds the local and remote panes, the queue and message
 * docks and the status bar, then hands the session's events to a TMainWindowLogic and builds every
 * feature's command object on top of that logic. The features register their actions by id in one
 * TActionTable, and the menus, toolbar and tray menu are filled from those ids, so actions must be
 * registered before the menus are built. Closing runs through closeEvent, which asks the logic
 * what to do. ShutDown runs once, from a close or from the destructor, and stops the session,
 * saves sorting, layout and options, and removes this instance's temporary folder.
 */
#include "window/TfmTarnwickMain.h"

#include "mainwindow/ui/TTransferCommands.h"

#include "mainwindow/layout/ui/TLayoutManager.h"
#include "window/TBookmarkCommands.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <algorithm>

#include "common/AppFolders.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/fileops/ui/TFileOpsCommands.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TAddressBar.h"
#include "mainwindow/ui/TConnectionAdapter.h"
#include "mainwindow/ui/TLocalPane.h"
#include "mainwindow/ui/TMessagePaneView.h"
#include "mainwindow/ui/TQueuePanel.h"
#include "mainwindow/ui/TRemotePane.h"
#include "mainwindow/ui/TRemoteSearchPanel.h"
#include "mainwindow/ui/TTransferStatusBar.h"
#include "options/ui/TOptionsCommands.h"
#include "session/SessionSetup.h"
#include "sitemanager/ui/TSiteManagerActions.h"
#include "snapshots/TSnapshotOps.h"
#include "snapshots/ui/TSnapshotCommands.h"
#include "store/THistoryMng.h"
#include "store/TStores.h"
#include "tasks/TTaskData.h"
#include "tasks/TTaskManage.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TQBalloonHint.h"
#include "widgets/ui/TQtPrompts.h"
#include "window/TTaskCommands.h"

namespace tarnwick {

namespace {

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// The order of the numbered steps matters: TMainWindowLogic needs the surfaces built in step 1,
// and everything in step 3 needs the logic. A null prompts argument makes the window use its own
// dialog prompts.
TfmTarnwickMain::TfmTarnwickMain(TQFtpClient& session, TStores& stores, TConnectStores& connectStores,
                                 UiPrompts* prompts, QWidget* parent)
    : QMainWindow(parent), session_(session), stores_(stores), connectStores_(connectStores), dialogs_(this) {
    setObjectName(QStringLiteral("TfmTarnwickMain"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    // banner_ is shown by the status bar and by "help.about".
    banner_ = QStringLiteral("Tarnwick %1 - FTP 客户端").arg(QStringLiteral(TARNWICK_VERSION_TEXT));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    setPalette(pal);

    // This instance's own temporary folder: a second instance or a second operation never shares a path.
    QDir().mkpath(Q(ProgramSubfolder("Temp")));
    // The XXXXXX template gives each instance its own folder name. If the folder cannot be made,
    // isValid() is false: NewOperationFolder then returns an empty string and the transfers are
    // given an empty temporary path.
    tempDir_ =
        std::make_unique<QTemporaryDir>(Q(ProgramSubfolder("Temp")) + QStringLiteral("/tarnwick-XXXXXX"));

    balloon_ = new TQBalloonHint(this);
    actions_ = new TActionTable(this);
    // The third hook dereferences logic_, which exists only from step 2 on, so the prompts must
    // not ask for that option before then.
    TQtPrompts::Hooks hooks{
        [this](TUiControl c) { return ControlWidget(c); },
        [this](const QString& title, const QString& text, int icon) { Notify(title, text, icon); },
        [this] { return logic_->Options().AnonymousUseEmail; }};
    dialogPrompts_ = std::make_unique<TQtPrompts>(this, *balloon_, dialogs_, std::move(hooks));
    // DialogPrompts() always returns the window's own dialog prompts, even when a caller supplied
    // others here.
    prompts_ = prompts ? prompts : dialogPrompts_.get();

    // 1. The widgets that are the features' surfaces; what needs the logic is built in step 3.
    // Each pane sits in a main window of its own, so that a panel can dock beside or below it.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("mainSplitter"));
    localHost_ = new QMainWindow(splitter, Qt::Widget);
    localHost_->setObjectName(QStringLiteral("localHost"));
    remoteHost_ = new QMainWindow(splitter, Qt::Widget);
    remoteHost_->setObjectName(QStringLiteral("remoteHost"));
    // A main window makes itself a top-level window whatever flags it is given: made a plain
    // child again, it stays inside the splitter.
    localHost_->setWindowFlags(Qt::Widget);
    remoteHost_->setWindowFlags(Qt::Widget);
    local_ = new TLocalPane(localHost_);
    remote_ = new TRemotePane(remoteHost_);
    localHost_->setCentralWidget(local_);
    remoteHost_->setCentralWidget(remote_);
    splitter->addWidget(localHost_);
    splitter->addWidget(remoteHost_);
    setCentralWidget(splitter);

    auto* queueDock = new QDockWidget(QStringLiteral("执行队列"), this);
    queueDock->setObjectName(QStringLiteral("queueDock"));
    queue_ = new TQueuePanel(queueDock);
    queueDock->setWidget(queue_);
    addDockWidget(Qt::BottomDockWidgetArea, queueDock);
    auto* messageDock = new QDockWidget(QStringLiteral("消息窗口"), this);
    messageDock->setObjectName(QStringLiteral("messageDock"));
    messagePane_ = new TMessagePaneView(messageDock);
    messageDock->setWidget(messagePane_);
    addDockWidget(Qt::BottomDockWidgetArea, messageDock);
    // The message dock is put beside the queue in the bottom area, and each dock starts 180 pixels
    // high.
    splitDockWidget(queueDock, messageDock, Qt::Horizontal);
    resizeDocks({queueDock, messageDock}, {180, 180}, Qt::Vertical);

    status_ = new TTransferStatusBar(statusBar(), banner_);
    connection_ = new TConnectionAdapter(*actions_, this);

    // 2. The session's events go to the window logic.
    const TWindowSurfaces surfaces{*messagePane_, *status_, *remote_, *remote_, *connection_, *queue_, *this};
    logic_ =
        std::make_unique<TMainWindowLogic>(session_, surfaces, *prompts_, connectStores_, *stores_.Config);
    logic_->Attach();

    // 3. What needs the logic, then the commands and the menus built from them.
    transfers_ = new TTransferCommands(
        this, *logic_, *prompts_, *local_, *remote_, dialogs_,
        {[this] { return NewOperationFolder(); }, [this](std::function<void()> fn) { Post(std::move(fn)); },
         [this](const QString& title, const QString& text, int icon) { Notify(title, text, icon); }});
    logic_->AttachTransfers(*transfers_,
                            tempDir_ && tempDir_->isValid() ? tempDir_->path().toStdString() : "");
    remote_->Build(*logic_);
    queue_->Build(*logic_);
    // Dropped files are accepted on all three remote views, whichever of them is visible.
    for (QWidget* view :
         {static_cast<QWidget*>(remote_->TreeView()), static_cast<QWidget*>(remote_->FolderTree()),
          static_cast<QWidget*>(remote_->FileList())})
        transfers_->AcceptDrops(view);
    addressBar_ = new TAddressBar(*logic_, connectStores_, this);
    connection_->Bind(*logic_, connectStores_, {addressBar_, local_, status_});
    bookmarks_ = new TBookmarkCommands(this, *logic_, stores_, *prompts_, *local_, *remote_, *transfers_,
                                       *connection_, dialogs_);
    // Adopt files the docks' and the address bar's own toggle actions under ids, so that menus can
    // be filled with them by id like any other action.
    actions_->Adopt(QStringLiteral("view.addressBar"), addressBar_->toggleViewAction(),
                    QStringLiteral("地址栏"), QStringLiteral("显示或隐藏地址栏"));
    actions_->Adopt(QStringLiteral("view.queue"), queueDock->toggleViewAction(), QStringLiteral("队列"),
                    QStringLiteral("显示或隐藏执行队列"));
    actions_->Adopt(QStringLiteral("view.messages"), messageDock->toggleViewAction(), QStringLiteral("消息"),
                    QStringLiteral("显示或隐藏消息窗口"));
    // The layout manager gets the window's parts through designated initializers, plus callbacks
    // into the remote pane that it cannot reach directly.
    layout_ = new TLayoutManager(
        {.Window = this,
         .Splitter = splitter,
         .LocalHost = localHost_,
         .RemoteHost = remoteHost_,
         .Message = messageDock,
         .Queue = queueDock,
         .AddressBar = addressBar_,
         .Status = statusBar(),
         .PathLabel = remote_->PathLabel(),
         .SelectionLabel = remote_->SelectionLabel(),
         .TrafficLabel = remote_->TrafficLabel(),
         .FolderTree = remote_->FolderTree(),
         .SetFolderTreeWidth =
             [this](int width) {
                 // The folder tree keeps the asked width and its sibling gets the rest, at least
                 // 1. For example, a splitter 800 wide and a width of 200 gives {200, 600}; a
                 // width of 900 gives {900, 1}.
                 if (auto* s = qobject_cast<QSplitter*>(remote_->FolderTree()->parentWidget()))
                     s->setSizes({width, std::max(1, s->width() - width)});
             },
         .SetColumnShown = [this](int column, bool shown) { remote_->SetColumnShown(column, shown); },
         .ColumnShown = [this](int column) { return remote_->ColumnShown(column); }},
        *stores_.Config, *stores_.ConfigDb, *prompts_, dialogs_);
    // RegisterActions must run before BuildMenus, because Fill looks actions up by id. The tray
    // menu also uses ids registered here.
    RegisterActions();
    BuildMenus();
    BuildTray();
    // The task commands are installed after the menus exist and are handed the same stores,
    // session and prompts.
    tasks_ = TTaskCommands::Install(*this, stores_, session_, *prompts_);
    // The snapshot commands are created inside RegisterActions with this window as parent and are
    // found by object name. If none is found, snapshots get no hook for download tasks.
    if (auto* snapshots = findChild<TSnapshotCommands*>(QStringLiteral("snapshotCommands")))
        snapshots->AddDownloadTasks = [this](const std::vector<TSnapshotDownload>& files, int32_t owner,
                                             TSiteType type) { AddSnapshotTasks(files, owner, type); };

    // The status bar's timers drive the logic's speed and animation updates. The animation is
    // given the tree view's font height plus 4 pixels, a row height.
    connect(status_, &TTransferStatusBar::speedTick, this, [this] { logic_->SpeedTick(); });
    connect(status_, &TTransferStatusBar::animationTick, this,
            [this] { logic_->AnimationTick(remote_->TreeView()->fontMetrics().height() + 4); });
    // While a transfer is active, the tray tooltip shows the transfer hint with CRLF turned into
    // newlines; otherwise it shows the new window title.
    connect(status_, &TTransferStatusBar::titleChanged, this, [this](const QString& title) {
        setWindowTitle(title);
        if (tray_)
            tray_->setToolTip(
                logic_->Transfer().Active()
                    ? Q(logic_->Transfer().TrayHint()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                    : title);
    });
    // Activating a remote file downloads it only when the double-click-download option is set.
    connect(remote_, &TRemotePane::fileActivated, this, [this](TRemoteNode* node) {
        if (!logic_->Options().IsDoubleServerFileStartDown)
            return;
        // A local folder of two characters or fewer, including an empty one, is refused with a
        // notice instead of being downloaded into.
        if (CurrentLocalFolder().size() <= 2)
            prompts_->InfoBox("本地路径不是有效路径。", "提示");
        else
            transfers_->DownloadFile(node);
    });

    // The banner in the message pane.
    messagePane_->AppendLog("Tarnwick " TARNWICK_VERSION_TEXT " (2024-2026)", TLogColour::Blue, true);
    messagePane_->AppendLog("Tarnwick FTP 客户端 " TARNWICK_VERSION_TEXT " 标准版", TLogColour::Blue, true);
    messagePane_->AppendLog("https://tarnwick.example.org", TLogColour::Blue, true);
    // An empty, unhighlighted line separates the banner from the log that follows.
    messagePane_->AppendLog("", TLogColour::Black, false);

    // Options are applied before the saved layout loads, so the remote view style and message line
    // limit are in place first.
    ApplyOptions();
    connection_->RefillHostList();
    connection_->RefillFavoritesMenu();
    // The window starts disconnected: the site menus and stored-site items are off, and the
    // history menu shows that no site is logged in.
    remote_->SetAdRowsMode(true);
    connection_->SetSiteMenus(false);
    connection_->SetStoredSiteItemsEnabled(false);
    connection_->SetHistoryMenuText("未登录站点");
    resize(1100, 720);
    // The arrangement left at the last exit, then the parts shown and the theme.
    layout_->LoadAutomatic();
    layout_->ApplyViewState();
    local_->SetViewType(LocalViewTypeFromInt(logic_->Options().LocalViewType));
    remote_->TreeView()->setFocus();
}

// ShutDown does nothing here if closeEvent has already run it.
TfmTarnwickMain::~TfmTarnwickMain() {
    ShutDown();
    // The bookmark commands unhook themselves from the transfer commands, which are widgets' parts.
    delete bookmarks_;
    bookmarks_ = nullptr;
    // The panes, docks and bars (and their item models) refer to the window logic, a member that
    // goes before the base class deletes its children: they go first, while it is still there.
    const QList<QWidget*> children = findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        delete child;
}

// --- building --------------------------------------------------------------------------------

// Download tasks for a snapshot's files: the login is the connected session's when it is the
// snapshot's owner, else the stored site's or favourite's. The local paths were checked already.
void TfmTarnwickMain::AddSnapshotTasks(const std::vector<TSnapshotDownload>& files, int32_t owner,
                                       TSiteType type) {
    // Nothing happens without task commands or with an empty file list; no notice is shown.
    if (!tasks_ || files.empty())
        return;
    const TMainWindowState& state = logic_->State();
    TTaskLogin login;
    auto fromSession = [&login](const TQFtpClient& s) {
        const TQFtpSettings& c = s.Settings();
        login.Host = c.Host;
        login.Port = c.Port;
        login.UserName = c.UserName;
        login.Password = c.Password;
        login.PasswordType = c.OtpMode;
        login.ProxyID = c.ProxyProfile;
        login.SecurityMode = c.SecurityMode;
    };
    // The live session's login is reused only when it is connected to exactly the snapshot's
    // owner, with the same ID and the same site type.
    if (session_.IsConnected() && state.CurrentSiteID == owner && state.CurrentSiteType == type) {
        fromSession(session_);
    } else {
        TConnectTarget target;
        std::string error;
        // Favourites and stored sites are looked up in different tables. The lookup's own error
        // text is shown when it gives one, otherwise a generic "site no longer exists" notice.
        const bool found = type == TSiteType::Favorite ? FindFavoriteTarget(stores_, owner, target, error)
                                                       : FindSiteTarget(stores_, {}, owner, target, error);
        if (!found) {
            prompts_->InfoBox(error.empty() ? "快照所属的站点已不存在。" : error, "提示");
            return;
        }
        // SetupSession only fills a client's settings, so a throwaway client on a local loop turns
        // the stored target into the same fields fromSession copies. Both are destroyed at the end
        // of this block.
        MainLoop scratchThread; // the session is only configured, never connected
        TQFtpClient scratch(scratchThread);
        SetupSession(scratch, target, *stores_.Config);
        fromSession(scratch);
    }
    // Every file gets its own download task, all with the same login.
    for (const TSnapshotDownload& f : files)
        tasks_->Manager().AddTask(login, TaskDownload, f.RemotePath, f.LocalPath);
}

// The connection, remote and transfer actions come first, so the later commands and the menus can
// refer to them by id.
void TfmTarnwickMain::RegisterActions() {
    // The connection's exit action goes through Quit, so the logic is told before the window
    // closes.
    connection_->RegisterActions(*actions_, dialogs_, [this] { Quit(); });
    remote_->RegisterActions(*actions_, dialogs_);
    transfers_->RegisterActions(*actions_);
    // The file operations object is parented to the window, which keeps it alive for the pointer
    // captured in the history hook below.
    auto* fileOps = new TFileOpsCommands(this, *logic_, *transfers_, *remote_, dialogs_,
                                         [this] { return CurrentLocalFolder(); });
    fileOps->SetFavorites(connectStores_, [this] {
        connection_->RefillFavoritesMenu();
        connection_->RefillHostList();
    });
    fileOps->SetSites(*stores_.Sites);
    fileOps->RegisterActions(*actions_);
    bookmarks_->RegisterActions(*actions_);
    // Deletions are operations of the history, and a replayed one deletes through the same checks.
    fileOps->Operations().Deleted = [this](const std::vector<std::string>& folders,
                                           const std::vector<std::string>& files) {
        bookmarks_->History().Record(kHistoryDelete, kHistoryDeleteTarget, folders, files);
    };
    // The replay passes both flags as true and discards the filtered list; only the result is
    // returned to the history.
    bookmarks_->History().DeleteItems = [fileOps](const std::vector<std::string>& folders,
                                                  const std::vector<std::string>& files) {
        std::vector<std::string> filtered;
        return fileOps->Operations().DeleteItems(folders, files, true, true, filtered);
    };
    messagePane_->RegisterActions(*actions_, dialogs_);
    // After the options dialog changes something, the window applies the options again and the
    // keep-alive timer is reset from the new setting.
    options_ = std::make_unique<TOptionsCommands>(
        dialogs_, *logic_, stores_,
        TOptionsWindowHooks{[this] { ApplyOptions(); },
                            [this](bool on, int ms) { connection_->SetKeepAliveTimer(on, ms); }});
    options_->RegisterActions(*actions_);
    remote_->BuildTools(*actions_, *prompts_, dialogs_);
    const auto favoritesChanged = [this] {
        connection_->RefillFavoritesMenu();
        connection_->RefillHostList();
    };
    RegisterSiteManagerActions(*actions_, dialogs_,
                               {stores_, *logic_, favoritesChanged, [this] { options_->Open(6); }});
    (new TSnapshotCommands({*logic_, stores_, dialogs_, *remote_, *prompts_}, this))
        ->RegisterActions(*actions_);
    // Three of the local pane's hooks are left empty. Its history file sits under the store's
    // Config folder.
    local_->RegisterActions(*actions_, *prompts_, dialogs_,
                            {[this] { return logic_->Session().IsConnected(); },
                             [this] { return logic_->State().CurrentSiteType; },
                             [this] { return logic_->Options().ServerDateTimeFormat; },
                             {},
                             {},
                             {},
                             Q(stores_.Folder() + "/Config/history.dat")});
    actions_->Add({QStringLiteral("help.about"), QStringLiteral("关于Tarnwick"),
                   QStringLiteral("显示版本信息"),
                   [this] { prompts_->InfoBox(banner_.toStdString(), "提示"); }});
    // Both tray entries only bring the window back; neither opens anything else here.
    actions_->Add(
        {QStringLiteral("tray.show"), QStringLiteral("显示主界面"), QString(), [this] { ShowFromTray(); }});
    actions_->Add(
        {QStringLiteral("tray.tasks"), QStringLiteral("查看任务"), QString(), [this] { ShowFromTray(); }});
    // The items that show or hide a bar or a label also point at it while it is visible.
    balloonTargets_.insert(actions_->Get(QStringLiteral("view.addressBar"))->statusTip(), addressBar_);
    balloonTargets_.insert(actions_->Get(QStringLiteral("view.pathLabel"))->statusTip(),
                           remote_->PathLabel());
    balloonTargets_.insert(actions_->Get(QStringLiteral("view.selectionLabel"))->statusTip(),
                           remote_->SelectionLabel());
    balloonTargets_.insert(actions_->Get(QStringLiteral("view.trafficLabel"))->statusTip(),
                           remote_->TrafficLabel());
}

// Items appear in the order of the Fill and addMenu calls, so each submenu sits between the groups
// filled before and after it.
void TfmTarnwickMain::BuildMenus() {
    TActionTable& t = *actions_;
    QMenu* site = menuBar()->addMenu(QStringLiteral("站点"));
    t.Fill(site, {"site.wizard", "site.siteManager", "site.compactSites"});
    // The favourites and history submenus are created empty here and filled later through the
    // connection adapter.
    QMenu* favorites = site->addMenu(QStringLiteral("收藏夹"));
    t.Fill(site, {"site.newSession", "site.disconnect", "-", "site.snapshot", "snapshot.manage",
                  "site.serverBookmarks"});
    QMenu* history = site->addMenu(QStringLiteral("历史操作"));
    t.Fill(site, {"bookmarks.manager", "-", "site.exit"});
    connection_->SetMenus(favorites, history);

    // The show/hide switches are added by the layout manager below.
    QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    view->setObjectName(QStringLiteral("viewMenu"));
    t.Fill(view, {"view.style0", "view.style1", "view.folderTree"});

    QMenu* remote = menuBar()->addMenu(QStringLiteral("远程"));
    t.Fill(remote, {"remote.refresh", "remote.up", "remote.root", "remote.gotoPath", "remote.gotoLine",
                    "remote.scrollToFocus", "remote.focusTransfer"});
    t.Fill(remote->addMenu(QStringLiteral("展开/折叠")), {"remote.expandNext", "remote.expandAll"});
    t.Fill(remote, {"-", "remote.selectAll", "remote.invertSelection", "remote.selectFolders"});
    // Each extension id becomes an action id of the form "remote.ext.<id>", which the remote pane
    // must have registered.
    QMenu* byExtension = remote->addMenu(QStringLiteral("按扩展名选择"));
    QStringList extensions;
    for (const QString& e : TRemotePane::ExtensionIds())
        extensions << QStringLiteral("remote.ext.") + e;
    t.Fill(byExtension, extensions);
    t.Fill(byExtension, {"remote.extAsk"});
    remote_->FillToolMenu(remote);

    t.Fill(menuBar()->addMenu(QStringLiteral("操作")), TFileOpsCommands::MenuIds());

    QMenu* transfer = menuBar()->addMenu(QStringLiteral("传输"));
    t.Fill(transfer, {"transfer.download", "transfer.downloadTo", "transfer.upload", "transfer.open", "-",
                      "transfer.stopAll", "transfer.abort", "-", "transfer.results"});
    // The bookmark commands add their items to the history submenu and to the transfer menu after
    // its fixed items.
    bookmarks_->BuildMenus(history, transfer);

    QMenu* mode = menuBar()->addMenu(QStringLiteral("站点模式"));
    mode->menuAction()->setStatusTip(QStringLiteral("设置站点的连接模式"));
    t.Fill(mode, {"mode.pasv", "mode.port", "-", "mode.binary", "mode.ascii", "-"});
    t.Fill(mode->addMenu(QStringLiteral("压缩传输")), {"mode.modeZOn", "mode.modeZOff"});
    t.Fill(mode->addMenu(QStringLiteral("上传速度")), {"mode.uploadUnlimited", "mode.uploadSpeed"});
    t.Fill(mode->addMenu(QStringLiteral("下载速度")), {"mode.downloadUnlimited", "mode.downloadSpeed"});

    t.Fill(menuBar()->addMenu(QStringLiteral("工具")), {"site.options"});

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    t.Fill(help, {"help.about"});

    // The toolbar shows the menus' own actions.
    QToolBar* main = addToolBar(QStringLiteral("主工具栏"));
    main->setObjectName(QStringLiteral("mainToolbar"));
    main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    t.Fill(main, {"site.disconnect", "remote.refresh", "remote.up", "remote.root", "session.stop", "-",
                  "transfer.download", "transfer.upload", "transfer.stopAll", "transfer.abort"});
    // The break puts the address bar on a row of its own, below the main toolbar.
    addToolBarBreak();
    addToolBar(addressBar_);

    // Arrangement, themes and the switches of the window's parts.
    layout_->SetMainToolbar(main);
    layout_->SetSearchResult(remote_->ResultPanel());
    // The layout actions are registered only here, after the toolbar and result panel are known,
    // and before BuildMenus adds them to the view menu.
    layout_->RegisterActions(t);
    t.Fill(view->addMenu(QStringLiteral("排列图标")),
           {"local.view0", "local.view1", "local.view2", "local.view3"});
    layout_->BuildMenus(menuBar(), view);
}

// When there is no tray, tray_ stays null, and Notify, the title handler and closeEvent all test
// for that.
void TfmTarnwickMain::BuildTray() {
    // No tray (some desktops, headless runs): notices go to the status bar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DriveNetIcon), this);
    tray_->setToolTip(QStringLiteral("Tarnwick"));
    auto* menu = new QMenu(this);
    actions_->Fill(menu, {"tray.show", "tray.tasks", "-", "site.exit"});
    tray_->setContextMenu(menu);
    // Only a double-click brings the window back; other clicks are left to the context menu.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowFromTray();
    });
    tray_->show();
}

// Also run by the options commands after the options change; Update refreshes the actions' states
// from the current options.
void TfmTarnwickMain::ApplyOptions() {
    const TWindowOptions& o = logic_->Options();
    messagePane_->SetMaxLines(o.ResponseMsgMaxLines);
    SetRemoteViewStyle(o.RemoteViewStyle);
    actions_->Update();
}

void TfmTarnwickMain::SetRemoteViewStyle(int style) {
    remote_->SetStyle(style);
}

// --- accessors -------------------------------------------------------------------------------

UiPrompts& TfmTarnwickMain::DialogPrompts() {
    return *dialogPrompts_;
}

RemoteTreeView* TfmTarnwickMain::TreeView() const {
    return remote_->TreeView();
}
RemoteTreeView* TfmTarnwickMain::FolderTree() const {
    return remote_->FolderTree();
}
RemoteTreeView* TfmTarnwickMain::FileList() const {
    return remote_->FileList();
}
QComboBox* TfmTarnwickMain::HostBox() const {
    return addressBar_->HostBox();
}
QLineEdit* TfmTarnwickMain::PortEdit() const {
    return addressBar_->PortEdit();
}
QLineEdit* TfmTarnwickMain::UserEdit() const {
    return addressBar_->UserEdit();
}
QLineEdit* TfmTarnwickMain::PasswordEdit() const {
    return addressBar_->PasswordEdit();
}
QLabel* TfmTarnwickMain::StatusPanel(int index) const {
    return status_->Panel(index);
}
TQProgressbar* TfmTarnwickMain::Progress() const {
    return status_->Progress();
}
QLabel* TfmTarnwickMain::PathLabel() const {
    return remote_->PathLabel();
}

// Each call makes a new uniquely named "op-" subfolder inside the instance folder. Both the
// instance folder failing and the subfolder failing give an empty path.
QString TfmTarnwickMain::NewOperationFolder() {
    if (!tempDir_ || !tempDir_->isValid())
        return QString();
    QTemporaryDir op(tempDir_->path() + QStringLiteral("/op-XXXXXX"));
    // Without this, the QTemporaryDir would delete the folder when it goes out of scope at return.
    op.setAutoRemove(false); // removed with the instance's folder
    return op.path();
}

QString TfmTarnwickMain::CurrentLocalFolder() const {
    return local_ ? local_->Folder() : QString();
}

// Any control not listed falls back to whichever remote file view is visible now.
QWidget* TfmTarnwickMain::ControlWidget(TUiControl control) const {
    switch (control) {
    case TUiControl::HostBox:
        return addressBar_->HostBox();
    case TUiControl::PortBox:
        return addressBar_->PortEdit();
    case TUiControl::UserBox:
        return addressBar_->UserEdit();
    case TUiControl::PasswordBox:
        return addressBar_->PasswordEdit();
    case TUiControl::RemotePathBox:
        return remote_->DirList();
    default:
        return remote_->VisibleFileView();
    }
}

// With a tray, the notice is a three-second balloon that is Critical only for kIconError and
// Information for every other icon.
void TfmTarnwickMain::Notify(const QString& title, const QString& text, int icon) {
    if (tray_) {
        tray_->showMessage(
            title, text, icon == kIconError ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 3000);
        return;
    }
    // No tray: the notice goes to the status bar.
    status_->ShowHelp(title + QStringLiteral(": ") +
                      QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
}

// The function is moved into the queued lambda, so the caller's copy is left empty.
void TfmTarnwickMain::Post(std::function<void()> fn) {
    // An in-process queued call: it runs after the current event has returned.
    QMetaObject::invokeMethod(
        this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

// --- closing ---------------------------------------------------------------------------------

void TfmTarnwickMain::Quit() {
    // The logic learns of the quit before close() runs closeEvent, where RequestClose makes the
    // decision.
    logic_->RequestQuit();
    close();
}

void TfmTarnwickMain::ShowFromTray() {
    // showNormal brings back a hidden or minimized window alike.
    showNormal();
    activateWindow();
}

void TfmTarnwickMain::closeEvent(QCloseEvent* event) {
    // A dialog is running inside one of the session's events: closing now would tear the
    // session down under it. The user can close again once the dialog is answered.
    if (logic_->State().ModalDepth > 0) {
        event->ignore();
        return;
    }
    // The logic is told whether a tray exists, so it can choose between hiding and minimizing.
    // Only Close accepts the event; the other three outcomes keep the window alive.
    switch (logic_->RequestClose(tray_ != nullptr)) {
    case TCloseAction::Hide:
        event->ignore();
        hide();
        return;
    case TCloseAction::Minimize:
        event->ignore();
        showMinimized();
        return;
    case TCloseAction::Refuse:
        event->ignore();
        return;
    case TCloseAction::Close:
        ShutDown();
        event->accept();
        // The signal is sent only after everything has been saved and the temporary folder
        // removed.
        emit shutDownDone();
        return;
    }
}

void TfmTarnwickMain::ShutDown() {
    // The flag makes the second call, from the destructor after a close, do nothing.
    if (shutDown_)
        return;
    shutDown_ = true;
    // Closing is set before the session is reset, so the logic can tell the events that follow
    // apart from normal ones.
    logic_->State().Closing = true;
    balloon_->hide();
    // The session stops first; its last event still writes the traffic record of the site.
    session_.Reset();
    logic_->Detach();
    // Window state and options; Config.ini is written only here, at exit.
    TWindowOptions& o = logic_->Options();
    const TSortSpec tree = logic_->View().SortSpec(kTreeView), dirs = logic_->View().SortSpec(kFolderTree),
                    list = logic_->View().SortSpec(kFileList);
    o.NewTreeSortColumn = tree.Column;
    // Directions are stored as 0 for ascending and 1 for descending.
    o.NewTreeSortDirection = tree.Ascending ? 0 : 1;
    o.DirListSortColumn = dirs.Column;
    o.DirListSortDirection = dirs.Ascending ? 0 : 1;
    o.ListSortColumn = list.Column;
    o.ListSortDirection = list.Ascending ? 0 : 1;
    // The layout is written into the configuration objects before they are saved just below.
    layout_->StoreViewState();
    layout_->StoreAutomatic();
    o.LocalViewType = static_cast<int>(local_->ViewType());
    stores_.Config->SaveOptions();
    stores_.Config->SaveViewState();
    if (o.IsExitAutoSaveLayerout)
        stores_.Config->SaveLayout();
    // This instance's temporary folder goes with it; other instances' files stay.
    tempDir_.reset();
}

bool TfmTarnwickMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        // The help line of a menu item: the balloon goes, the line shows in panel 0.
        balloon_->hide();
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        status_->ShowHelp(tip);
        // The balloon points at a bar or label only when the tip belongs to one of them and that
        // part is shown now.
        if (QWidget* target = balloonTargets_.value(tip); target && target->isVisible())
            balloon_->ShowAt(target, QStringLiteral("提示"), tip, kIconInfo);
        return true;
    }
    // Every other event goes to the base class unchanged.
    return QMainWindow::event(event);
}

} // namespace tarnwick
