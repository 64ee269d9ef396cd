/*
 * Builds the main window and serves as the surfaces and prompts of TMainWindowLogic, which
 * receives the session's events and calls back here to change labels, views, timers and menus. The
 * constructor creates the logic first, because the menus, the remote views and the queue model all
 * hold it. It then builds actions, the central panes, the docks, the status bar and the tray, in
 * that order. Menu handlers call the logic or the session, while the Set... and prompt methods are
 * the logic's way back into widgets and dialogs. ShutDown is the single teardown path and runs
 * once, from closeEvent or from the destructor.
 */
#include "mainwindow/ui/TfmTarnwickMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidgetAction>

#include "common/AppFolders.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TConnectStores.h"
#include "mainwindow/remote/RemoteDisplay.h"
#include "mainwindow/remote/RemotePath.h"
#include "mainwindow/ui/QueueModel.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TMessagePaneView.h"
#include "mainwindow/ui/TQBalloonHint.h"
#include "mainwindow/ui/TQProgressbar.h"
#include "mainwindow/ui/TfmCertificate.h"
#include "mainwindow/ui/TfmInputDialog.h"
#include "mainwindow/ui/TfmLoginWizard.h"
#include "mainwindow/ui/TfmRelogin.h"
#include "store/TStores.h"

namespace tarnwick {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* PlainLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // paths and server texts are never markup
    return label;
}

} // namespace

TfmTarnwickMain::TfmTarnwickMain(TQFtpClient& session, TStores& stores, TConnectStores& connectStores,
                                 QWidget* parent)
    : QMainWindow(parent), session_(session), stores_(stores), connectStores_(connectStores) {
    setObjectName(QStringLiteral("TfmTarnwickMain"));
    setWindowTitle(QStringLiteral("Tarnwick"));
    // The banner is the idle text of status panel 0 and the text of the about box.
    banner_ = QStringLiteral("Tarnwick %1 - FTP 客户端").arg(QStringLiteral(TARNWICK_VERSION_TEXT));
    // A light grey window background, set through the palette so child widgets inherit it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xEF, 0xEF, 0xEF));
    setPalette(pal);

    // This instance's own temporary folder: a second instance or a second operation never shares a path.
    QDir().mkpath(Q(ProgramSubfolder("Temp")));
    // The parent Temp folder is created first. The folder inside it gets a unique name from the
    // XXXXXX template and is removed when tempDir_ is released.
    tempDir_ =
        std::make_unique<QTemporaryDir>(Q(ProgramSubfolder("Temp")) + QStringLiteral("/tarnwick-XXXXXX"));

    // 1. The session's events go to the window logic.
    const TWindowSurfaces surfaces{*this, *this, *this, *this, *this, *this, *this};
    // The window itself fills every surface slot and the prompt interface.
    UiPrompts& prompts = *this;
    logic_ = std::make_unique<TMainWindowLogic>(session_, surfaces, prompts, connectStores_, *stores_.Config);
    logic_->Attach();

    balloon_ = new TQBalloonHint(this);
    // The order matters: BuildDocks looks up the view menu as the second menu made by
    // BuildActions, and ApplyOptions below needs the style actions and the remote stack.
    BuildActions();
    BuildCentral();
    BuildDocks();
    BuildStatusBar();
    BuildTray();

    // One-second tick for the speed figures the logic keeps.
    speedTimer_ = new QTimer(this);
    speedTimer_->setInterval(1000);
    connect(speedTimer_, &QTimer::timeout, this, [this] { logic_->SpeedTick(); });
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(200);
    // The animation tick gets a row height, the tree font's height plus 4: 20 pixels for a
    // 16-pixel font.
    connect(animationTimer_, &QTimer::timeout, this,
            [this] { logic_->AnimationTick(treeView_->fontMetrics().height() + 4); });
    // No interval is set here; SetKeepAliveTimer supplies one each time it starts the timer.
    keepAliveTimer_ = new QTimer(this);
    connect(keepAliveTimer_, &QTimer::timeout, this, [this] { logic_->KeepAliveTick(); });

    // The banner in the message pane.
    AppendLog("Tarnwick " TARNWICK_VERSION_TEXT " (2024-2026)", TLogColour::Blue, true);
    AppendLog("Tarnwick FTP 客户端 " TARNWICK_VERSION_TEXT " 标准版", TLogColour::Blue, true);
    AppendLog("https://tarnwick.example.org", TLogColour::Blue, true);
    AppendLog("", TLogColour::Black, false);

    // The window starts in the not-connected state: idle text in the views, site items disabled,
    // and a placeholder history entry.
    ApplyOptions();
    RefillHostList();
    RefillFavoritesMenu();
    SetAdRowsMode(true);
    SetSiteMenus(false);
    SetStoredSiteItemsEnabled(false);
    SetHistoryMenuText("未登录站点");
    resize(1100, 720);
    treeView_->setFocus();
}

// ShutDown guards itself, so calling it here after a close that already ran it does nothing.
TfmTarnwickMain::~TfmTarnwickMain() {
    ShutDown();
}

// Each operation gets its own subfolder under the instance folder. An empty string means the
// instance folder could not be made.
QString TfmTarnwickMain::NewOperationFolder() {
    if (!tempDir_ || !tempDir_->isValid())
        return QString();
    QTemporaryDir op(tempDir_->path() + QStringLiteral("/op-XXXXXX"));
    op.setAutoRemove(false); // removed with the instance's folder
    return op.path();
}

QString TfmTarnwickMain::CurrentLocalFolder() const {
    return localPath_ ? localPath_->text() : QString();
}

// Indices 0 to 7 are accepted and anything else gives null, which SetStatusPanel ignores.
QLabel* TfmTarnwickMain::StatusPanel(int index) const {
    return index >= 0 && index < 8 ? panels_[index] : nullptr;
}

// Adds a menu item with its status-bar help. A null slot leaves the connection to the caller, as
// the checkable items below do.
QAction* TfmTarnwickMain::Item(QMenu* menu, const QString& text, const QString& help,
                               std::function<void()> slot) {
    QAction* action = menu->addAction(text);
    action->setStatusTip(help);
    if (slot)
        connect(action, &QAction::triggered, this, [slot = std::move(slot)] { slot(); });
    return action;
}

// --- building --------------------------------------------------------------------------------

void TfmTarnwickMain::BuildActions() {
    // Menus are added in a fixed order, and BuildDocks relies on the view menu being the second
    // entry of the menu bar.
    QMenu* site = menuBar()->addMenu(QStringLiteral("站点"));
    Item(site, QStringLiteral("登录站点向导..."), QStringLiteral("一步一步设置并登录一个FTP站点"), [this] {
        TfmLoginWizard wizard(connectStores_, logic_->Options().AnonymousUseEmail, this);
        // Only an accepted run that stored a favourite refreshes the host list and the favourites
        // menu, then connects to the new id.
        if (wizard.exec() == QDialog::Accepted && wizard.NewFavoriteId() >= 0) {
            RefillHostList();
            RefillFavoritesMenu();
            logic_->Flow().ConnectFavourite(wizard.NewFavoriteId());
        }
    });
    favoritesMenu_ = site->addMenu(QStringLiteral("收藏夹"));
    Item(site, QStringLiteral("新会话"), QStringLiteral("启动一个新的Tarnwick程序"),
         [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); });
    actDisconnect_ = Item(site, QStringLiteral("断开连接"), QStringLiteral("断开与服务器的连接"),
                          [this] { logic_->Flow().Disconnect(); });
    site->addSeparator();
    actSnapshot_ = Item(site, QStringLiteral("快照"), QStringLiteral("打开或保存本站点的快照"), nullptr);
    actServerBookmarks_ = Item(site, QStringLiteral("服务器书签"), QStringLiteral("本站点的书签"), nullptr);
    historyMenu_ = site->addMenu(QStringLiteral("历史操作"));
    site->addSeparator();
    Item(site, QStringLiteral("退出"), QStringLiteral("退出Tarnwick"), [this] {
        // The logic is told of the quit request before close() runs closeEvent, whose outcome the
        // logic decides.
        logic_->RequestQuit();
        close();
    });

    QMenu* view = menuBar()->addMenu(QStringLiteral("查看"));
    actStyle0_ = Item(view, QStringLiteral("新型树视图(高级视图)"),
                      QStringLiteral("以树的形式同时显示目录和文件"), [this] { SetRemoteViewStyle(0); });
    actStyle1_ = Item(view, QStringLiteral("列表视图(常规视图)"),
                      QStringLiteral("左边显示目录树,右边显示文件列表"), [this] { SetRemoteViewStyle(1); });
    actStyle0_->setCheckable(true);
    actStyle1_->setCheckable(true);
    // This item is only meaningful in list style; SetRemoteViewStyle enables it only for style 1.
    actFolderTree_ = Item(view, QStringLiteral("文件夹"), QStringLiteral("显示或隐藏目录树(仅列表视图)"),
                          [this] { folderTree_->setVisible(actFolderTree_->isChecked()); });
    actFolderTree_->setCheckable(true);
    actFolderTree_->setChecked(true);
    view->addSeparator();

    QMenu* remote = menuBar()->addMenu(QStringLiteral("远程"));
    Item(remote, QStringLiteral("刷新"), QStringLiteral("刷新选中的文件夹"), [this] { RefreshCommand(); });
    Item(remote, QStringLiteral("转到上一级"), QStringLiteral("转到上一级文件夹"), [this] {
        if (logic_->RequireConnection())
            logic_->View().GoUp();
    });
    Item(remote, QStringLiteral("根目录"), QStringLiteral("转到服务器的根目录"), [this] {
        if (logic_->RequireConnection())
            logic_->View().GoRoot();
    });
    Item(remote, QStringLiteral("转到远程路径..."), QStringLiteral("输入一个远程路径并定位到它"),
         [this] { logic_->GotoRemotePathCommand(); });
    Item(remote, QStringLiteral("转到行..."), QStringLiteral("定位到指定的行"), [this] {
        RemoteTreeView* v = VisibleFileView();
        int count = 0;
        for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i))
            ++count;
        const int row = logic_->GotoLineCommand(count);
        QModelIndex i = v->model()->index(0, 0);
        for (int n = 1; n < row && i.isValid(); ++n)
            i = v->indexBelow(i);
        if (row > 0 && i.isValid())
            v->FocusNode(RemoteTreeModel::NodeOf(i), true);
    });
    Item(remote, QStringLiteral("转到焦点节点"), QStringLiteral("滚动到焦点所在的行"),
         [this] { VisibleFileView()->scrollTo(VisibleFileView()->currentIndex()); });
    Item(remote, QStringLiteral("转到文件传输节点"), QStringLiteral("定位到正在传输的文件"), [this] {
        // Does nothing while no transfer node is set.
        if (TRemoteNode* node = logic_->View().TransferNode)
            treeView_->FocusNode(node, true);
    });
    QMenu* expand = remote->addMenu(QStringLiteral("展开/折叠"));
    Item(expand, QStringLiteral("下一级"), QStringLiteral("展开或折叠焦点文件夹的下一级"), [this] {
        // In list style the folder tree holds the folders to expand; in tree style the single tree
        // view does.
        RemoteTreeView* v = logic_->View().Style() == 1 ? folderTree_ : treeView_;
        v->setExpanded(v->currentIndex(), !v->isExpanded(v->currentIndex()));
    });
    Item(expand, QStringLiteral("全部"), QStringLiteral("展开焦点文件夹的全部下级"), [this] {
        RemoteTreeView* v = logic_->View().Style() == 1 ? folderTree_ : treeView_;
        v->expandRecursively(v->currentIndex());
    });
    remote->addSeparator();
    Item(remote, QStringLiteral("全选"), QStringLiteral("选择所有的文件和目录"),
         [this] { VisibleFileView()->selectAll(); });
    // Collects every visible row and toggles it, so selected rows become unselected and the rest
    // become selected.
    Item(remote, QStringLiteral("反选"), QStringLiteral("反向选择文件和目录"), [this] {
        RemoteTreeView* v = VisibleFileView();
        QItemSelection all;
        for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i))
            all.select(i, i);
        v->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
    });
    // Clears the selection, then selects each visible row whose node is a folder.
    Item(remote, QStringLiteral("仅选择所有目录"), QStringLiteral("只选择目录"), [this] {
        RemoteTreeView* v = VisibleFileView();
        v->clearSelection();
        for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i))
            if (TRemoteNode* n = RemoteTreeModel::NodeOf(i); n && n->IsFolder())
                v->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    });
    QMenu* byExt = remote->addMenu(QStringLiteral("按扩展名选择"));
    for (const char* ext :
         {"asp", "aspx", "htm", "html", "php", "txt", "bmp", "jpg", "gif", "rar", "zip", "exe"}) {
        const QString e = QString::fromLatin1(ext);
        // Each extension item captures its own text.
        Item(byExt, e, QStringLiteral("选择扩展名为 %1 的文件").arg(e), [this, e] { SelectByExtension(e); });
    }
    Item(byExt, QStringLiteral("文件扩展名选择..."), QStringLiteral("输入扩展名并选择这些文件"), [this] {
        bool ok = false;
        const QString e = QInputDialog::getText(this, QStringLiteral("文件扩展名选择"),
                                                QStringLiteral("请输入你要选择文件的扩展名,如: txt"),
                                                QLineEdit::Normal, QString(), &ok);
        // Cancel or blank text does nothing, and the extension is trimmed before matching.
        if (ok && !e.trimmed().isEmpty())
            SelectByExtension(e.trimmed());
    });

    // Site mode: these change the global options, used by the next favourite or temporary connection.
    QMenu* mode = menuBar()->addMenu(QStringLiteral("站点模式"));
    mode->menuAction()->setStatusTip(QStringLiteral("设置站点的连接模式"));
    // The lambdas below keep references into these options and into the session's speed limits, so
    // both have to outlive the window's menus.
    TWindowOptions& o = logic_->Options();
    // Builds two checkable items that act as a radio pair. Choosing one checks it, unchecks the
    // other, sets its option true and sets the other's false. The initial check state follows optA
    // alone.
    auto pair = [this, mode](const QString& a, const QString& b, bool& optA, bool& optB) {
        QAction* x = Item(mode, a, QStringLiteral("使用") + a, nullptr);
        QAction* y = Item(mode, b, QStringLiteral("使用") + b, nullptr);
        x->setCheckable(true);
        y->setCheckable(true);
        x->setChecked(optA);
        y->setChecked(!optA);
        connect(x, &QAction::triggered, this, [x, y, &optA, &optB] {
            x->setChecked(true);
            y->setChecked(false);
            optA = true;
            optB = false;
        });
        connect(y, &QAction::triggered, this, [x, y, &optA, &optB] {
            x->setChecked(false);
            y->setChecked(true);
            optA = false;
            optB = true;
        });
        mode->addSeparator();
    };
    pair(QStringLiteral("被动模式(推荐)"), QStringLiteral("主动模式"), o.IsPasvMode, o.IsPortMode);
    pair(QStringLiteral("Binary 模式"), QStringLiteral("ASCII 模式"), o.IsBinaryMode, o.IsAsciiMode);
    // The same pairing as above for MODE Z, written out by hand because it goes into a submenu.
    QMenu* modeZ = mode->addMenu(QStringLiteral("压缩传输"));
    {
        QAction* on = Item(modeZ, QStringLiteral("启用"), QStringLiteral("启用MODE Z压缩传输"), nullptr);
        QAction* off = Item(modeZ, QStringLiteral("禁用"), QStringLiteral("禁用MODE Z压缩传输"), nullptr);
        on->setCheckable(true);
        off->setCheckable(true);
        on->setChecked(o.IsEnableModeZ);
        off->setChecked(!o.IsEnableModeZ);
        connect(on, &QAction::triggered, this, [on, off, &o] {
            on->setChecked(true);
            off->setChecked(false);
            o.IsEnableModeZ = true;
            o.IsDisableModeZ = false;
        });
        connect(off, &QAction::triggered, this, [on, off, &o] {
            on->setChecked(false);
            off->setChecked(true);
            o.IsEnableModeZ = false;
            o.IsDisableModeZ = true;
        });
    }
    // Builds a speed submenu with an unlimited item and a KB/s spin box. limit is the value the
    // session reads: it is 0 while unlimited is checked and follows the spin box otherwise. speed
    // always keeps the spin box value for later.
    auto speedMenu = [this, mode](const QString& title, bool& limitOn, int32_t& speed,
                                  std::atomic<int64_t>& limit) {
        QMenu* menu = mode->addMenu(title);
        QAction* unlimited = Item(menu, QStringLiteral("无限制"), QStringLiteral("不限制传输速度"), nullptr);
        unlimited->setCheckable(true);
        unlimited->setChecked(!limitOn);
        auto* spin = new QSpinBox(menu);
        spin->setRange(0, 999999999);
        spin->setSuffix(QStringLiteral(" KB/s"));
        spin->setValue(speed);
        auto* holder = new QWidgetAction(menu);
        holder->setDefaultWidget(spin);
        menu->addAction(holder);
        // The item is checkable, so its check state has already flipped when triggered fires, and
        // checked means unlimited. Unchecking it with 500 in the box sets limitOn, speed 500 and
        // limit 500.
        connect(unlimited, &QAction::triggered, this, [unlimited, spin, &limitOn, &speed, &limit] {
            limitOn = !unlimited->isChecked();
            speed = spin->value();
            limit = limitOn ? spin->value() : 0;
        });
        // Changing the number while unlimited only remembers it; the live limit changes only when
        // limiting is on.
        connect(spin, &QSpinBox::valueChanged, this, [&limitOn, &speed, &limit](int value) {
            speed = value;
            if (limitOn)
                limit = value;
        });
    };
    speedMenu(QStringLiteral("上传速度"), o.IsUploadSpeed, o.UploadSpeed, session_.UploadSpeedLimit);
    speedMenu(QStringLiteral("下载速度"), o.IsDownloadSpeed, o.DownloadSpeed, session_.DownloadSpeedLimit);

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助"));
    Item(help, QStringLiteral("关于Tarnwick"), QStringLiteral("显示版本信息"),
         [this] { InfoBox(banner_.toStdString(), "提示"); });

    // The toolbar repeats menu commands. Disconnect is forwarded to the menu action so both run
    // the same handler.
    QToolBar* main = addToolBar(QStringLiteral("主工具栏"));
    main->setObjectName(QStringLiteral("mainToolbar"));
    main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* tbDisconnect =
        main->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("断开连接"));
    tbDisconnect->setStatusTip(QStringLiteral("断开与服务器的连接"));
    connect(tbDisconnect, &QAction::triggered, actDisconnect_, &QAction::trigger);
    QAction* tbRefresh =
        main->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("刷新"));
    tbRefresh->setStatusTip(QStringLiteral("刷新选中的文件夹"));
    connect(tbRefresh, &QAction::triggered, this, [this] { RefreshCommand(); });
    QAction* tbUp =
        main->addAction(style()->standardIcon(QStyle::SP_FileDialogToParent), QStringLiteral("转到上一级"));
    tbUp->setStatusTip(QStringLiteral("转到上一级文件夹"));
    connect(tbUp, &QAction::triggered, this, [this] {
        if (logic_->RequireConnection())
            logic_->View().GoUp();
    });
    QAction* tbRoot =
        main->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("根目录"));
    tbRoot->setStatusTip(QStringLiteral("转到服务器的根目录"));
    connect(tbRoot, &QAction::triggered, this, [this] {
        if (logic_->RequireConnection())
            logic_->View().GoRoot();
    });
    QAction* tbStop = main->addAction(style()->standardIcon(QStyle::SP_BrowserStop), QStringLiteral("停止"));
    tbStop->setStatusTip(QStringLiteral("停止全部操作(队列中的命令将清空)"));
    // Stop clears the session's queue directly, without going through the logic.
    connect(tbStop, &QAction::triggered, this, [this] { session_.ClearQueue(); });

    // The address bar.
    addToolBarBreak();
    addressBar_ = addToolBar(QStringLiteral("地址栏"));
    addressBar_->setObjectName(QStringLiteral("addressBar"));
    hostBox_ = new QComboBox(addressBar_);
    hostBox_->setObjectName(QStringLiteral("hostBox"));
    hostBox_->setEditable(true);
    // Typed hosts are not added to the list, which holds only favourite hosts with their ids as
    // data.
    hostBox_->setInsertPolicy(QComboBox::NoInsert);
    hostBox_->setMinimumWidth(220);
    hostBox_->lineEdit()->setPlaceholderText(QStringLiteral("输入服务器IP地址或域名"));
    portEdit_ = new QLineEdit(QStringLiteral("21"), addressBar_);
    portEdit_->setObjectName(QStringLiteral("portEdit"));
    portEdit_->setMaximumWidth(60);
    userEdit_ = new QLineEdit(addressBar_);
    userEdit_->setObjectName(QStringLiteral("userEdit"));
    userEdit_->setMaximumWidth(120);
    passwordEdit_ = new QLineEdit(addressBar_);
    passwordEdit_->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaximumWidth(120);
    anonymousLabel_ = new QLabel(QStringLiteral("<a href=\"#\">匿名</a>"), addressBar_);
    anonymousLabel_->setCursor(Qt::PointingHandCursor);
    connectButton_ = new QPushButton(QStringLiteral("连接"), addressBar_);
    connectButton_->setObjectName(QStringLiteral("connectButton"));
    addressBar_->addWidget(new QLabel(QStringLiteral(" 地址: "), addressBar_));
    addressBar_->addWidget(hostBox_);
    addressBar_->addWidget(new QLabel(QStringLiteral(" 端口: "), addressBar_));
    addressBar_->addWidget(portEdit_);
    addressBar_->addWidget(new QLabel(QStringLiteral(" 用户: "), addressBar_));
    addressBar_->addWidget(userEdit_);
    addressBar_->addWidget(new QLabel(QStringLiteral(" 密码: "), addressBar_));
    addressBar_->addWidget(passwordEdit_);
    addressBar_->addWidget(anonymousLabel_);
    addressBar_->addWidget(connectButton_);
    connect(connectButton_, &QPushButton::clicked, this, [this] { QuickConnect(); });
    // Pressing Return in any address field connects, the same as the button.
    for (QLineEdit* edit : {hostBox_->lineEdit(), portEdit_, userEdit_, passwordEdit_})
        connect(edit, &QLineEdit::returnPressed, this, [this] { QuickConnect(); });
    // Picking a host from the list only fills the fields from that favourite; connecting still
    // needs the button or Return.
    connect(hostBox_, &QComboBox::activated, this, [this](int index) { ConnectHostListEntry(index); });
    connect(anonymousLabel_, &QLabel::linkActivated, this, [this] {
        userEdit_->setText(QStringLiteral("anonymous"));
        passwordEdit_->setText(Q(logic_->Options().AnonymousUseEmail));
    });

    view->addAction(addressBar_->toggleViewAction());
    addressBar_->toggleViewAction()->setText(QStringLiteral("地址栏"));
    addressBar_->toggleViewAction()->setStatusTip(QStringLiteral("显示或隐藏地址栏"));
    // The tip text is the key: when this item's help appears, event() points a balloon at the
    // address bar.
    balloonTargets_.insert(addressBar_->toggleViewAction()->statusTip(), addressBar_);
}

void TfmTarnwickMain::BuildCentral() {
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("mainSplitter"));

    // Local pane: a plain view of the local file system.
    auto* local = new QWidget(splitter);
    auto* localLayout = new QVBoxLayout(local);
    localLayout->setContentsMargins(0, 0, 0, 0);
    // The local pane starts at the home folder. The model watches from the file-system root, and
    // LocalGoTo only moves the view's root index.
    localPath_ = new QLineEdit(QDir::homePath(), local);
    localPath_->setObjectName(QStringLiteral("localPath"));
    localModel_ = new QFileSystemModel(local);
    localModel_->setRootPath(QDir::rootPath());
    localView_ = new QTreeView(local);
    localView_->setObjectName(QStringLiteral("localView"));
    localView_->setModel(localModel_);
    localView_->setColumnWidth(0, 180);
    localLayout->addWidget(localPath_);
    localLayout->addWidget(localView_);
    connect(localPath_, &QLineEdit::returnPressed, this,
            [this] { LocalGoTo(localPath_->text().toStdString()); });
    // Activating a folder descends into it; activating a file does nothing here.
    connect(localView_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (localModel_->isDir(index))
            LocalGoTo(localModel_->filePath(index).toStdString());
    });
    LocalGoTo(QDir::homePath().toStdString());

    // Remote pane: labels, the folder list box, then the views of the chosen style.
    auto* remote = new QWidget(splitter);
    auto* remoteLayout = new QVBoxLayout(remote);
    remoteLayout->setContentsMargins(0, 0, 0, 0);
    remoteLayout->setSpacing(2);
    pathLabel_ = PlainLabel(remote, QStringLiteral("remotePathLabel"));
    selectionLabel_ = PlainLabel(remote, QStringLiteral("selectionLabel"));
    trafficLabel_ = PlainLabel(remote, QStringLiteral("trafficLabel"));
    dirList_ = new QComboBox(remote);
    dirList_->setObjectName(QStringLiteral("cbbRemoteDirList"));
    dirList_->setEditable(true);
    dirList_->setInsertPolicy(QComboBox::NoInsert);
    // List items carry the full path as data because the display text is indented by level.
    connect(dirList_, &QComboBox::activated, this, [this](int index) {
        const QString path = dirList_->itemData(index).toString();
        if (!path.isEmpty())
            logic_->View().GotoPath(path.toStdString());
    });
    // Typed paths need a connection, while a path picked from the list goes to the logic without
    // that check.
    connect(dirList_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const QString path = dirList_->currentText().trimmed();
        if (!path.isEmpty() && logic_->RequireConnection())
            logic_->View().GotoPath(path.toStdString());
    });
    remoteLayout->addWidget(pathLabel_);
    remoteLayout->addWidget(selectionLabel_);
    remoteLayout->addWidget(trafficLabel_);
    remoteLayout->addWidget(dirList_);

    // All three views share the logic, and the view id tells each which of the logic's trees it
    // shows.
    treeView_ = new RemoteTreeView(*logic_, kTreeView, remote);
    folderTree_ = new RemoteTreeView(*logic_, kFolderTree, remote);
    fileList_ = new RemoteTreeView(*logic_, kFileList, remote);
    folderTree_->setMinimumWidth(50);
    fileList_->setMinimumWidth(50);
    auto* listSplitter = new QSplitter(Qt::Horizontal, remote);
    listSplitter->addWidget(folderTree_);
    listSplitter->addWidget(fileList_);
    listSplitter->setChildrenCollapsible(false);
    listSplitter->setStretchFactor(1, 2);
    listSplitter->setSizes({250, 520});
    // Stack page 0 is the tree view and page 1 is the folder-tree and file-list splitter, so the
    // page index equals the view style.
    remoteStack_ = new QStackedWidget(remote);
    remoteStack_->addWidget(treeView_);
    remoteStack_->addWidget(listSplitter);
    remoteLayout->addWidget(remoteStack_, 1);
    for (RemoteTreeView* v : {treeView_, fileList_})
        connect(v, &RemoteTreeView::fileActivated, this, [this](TRemoteNode*) {
            if (logic_->Options().IsDoubleServerFileStartDown && CurrentLocalFolder().size() <= 2)
                InfoBox("本地路径不是有效路径。", "提示");
        });

    splitter->addWidget(local);
    splitter->addWidget(remote);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({330, 770});
    setCentralWidget(splitter);
}

void TfmTarnwickMain::BuildDocks() {
    auto* queueDock = new QDockWidget(QStringLiteral("执行队列"), this);
    queueDock->setObjectName(QStringLiteral("queueDock"));
    queueModel_ = new QueueModel(*logic_, queueDock);
    queueView_ = new QTreeView(queueDock);
    queueView_->setObjectName(QStringLiteral("queueView"));
    queueView_->setRootIsDecorated(false);
    queueView_->setModel(queueModel_);
    queueDock->setWidget(queueView_);
    addDockWidget(Qt::BottomDockWidgetArea, queueDock);

    auto* messageDock = new QDockWidget(QStringLiteral("消息"), this);
    messageDock->setObjectName(QStringLiteral("messageDock"));
    messagePane_ = new TMessagePaneView(messageDock);
    messageDock->setWidget(messagePane_);
    addDockWidget(Qt::BottomDockWidgetArea, messageDock);
    splitDockWidget(queueDock, messageDock, Qt::Horizontal);
    resizeDocks({queueDock, messageDock}, {180, 180}, Qt::Vertical);

    // Finds the view menu as the menu bar's second action. Had BuildActions not run first, these
    // extra items would be skipped.
    if (QMenu* view = menuBar()->actions().size() > 1 ? menuBar()->actions().at(1)->menu() : nullptr) {
        queueDock->toggleViewAction()->setText(QStringLiteral("队列"));
        queueDock->toggleViewAction()->setStatusTip(QStringLiteral("显示或隐藏执行队列"));
        messageDock->toggleViewAction()->setText(QStringLiteral("消息"));
        messageDock->toggleViewAction()->setStatusTip(QStringLiteral("显示或隐藏消息窗口"));
        view->addAction(queueDock->toggleViewAction());
        view->addAction(messageDock->toggleViewAction());
        // Each label gets a checkable view item. Its help text also maps to the label, so a
        // balloon points at the label when the help shows.
        for (QLabel* label : {pathLabel_, selectionLabel_, trafficLabel_}) {
            static const char* const kTexts[] = {"远程路径", "选择统计", "流量"};
            // Maps the label to its text: path 0, selection 1, traffic 2.
            const int i = label == pathLabel_ ? 0 : (label == selectionLabel_ ? 1 : 2);
            QAction* a =
                Item(view, QString::fromUtf8(kTexts[i]),
                     QStringLiteral("显示或隐藏") + QString::fromUtf8(kTexts[i]) + QStringLiteral("信息"),
                     nullptr);
            a->setCheckable(true);
            a->setChecked(true);
            connect(a, &QAction::toggled, label, &QWidget::setVisible);
            balloonTargets_.insert(a->statusTip(), label);
        }
    }
}

// Panels 0 to 2 and 4 to 7 are labels, with the progress bar placed between panels 2 and 4. Panels
// 1 and 2 are the Z and shield icons; they start hidden and are shown through ShowStatusIcon.
void TfmTarnwickMain::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    panels_[0] = PlainLabel(bar, QStringLiteral("statusPanel0"));
    panels_[0]->setMinimumWidth(150);
    panels_[0]->setText(banner_);
    bar->addWidget(panels_[0], 1);
    panels_[1] = PlainLabel(bar, QStringLiteral("statusModeZ"));
    panels_[1]->setText(QStringLiteral("Z"));
    panels_[1]->setToolTip(QStringLiteral("站点已启用压缩传输"));
    panels_[2] = PlainLabel(bar, QStringLiteral("statusTls"));
    panels_[2]->setPixmap(style()->standardIcon(QStyle::SP_VistaShield).pixmap(16, 16));
    panels_[2]->setToolTip(QStringLiteral("站点已启用加密传输"));
    for (int i : {1, 2}) {
        panels_[i]->setFixedWidth(20);
        bar->addPermanentWidget(panels_[i]);
        panels_[i]->hide();
    }
    progress_ = new TQProgressbar(bar);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setFixedWidth(120);
    bar->addPermanentWidget(progress_);
    static const char* const kIdle[] = {"大小", "速度", "已用时间", "剩余时间"};
    static const int kWidths[] = {150, 100, 120, 120};
    // Panels 4 to 7 read size, speed, elapsed time and remaining time while idle; 4 and 5 are
    // right-aligned.
    for (int i = 4; i <= 7; ++i) {
        panels_[i] = PlainLabel(bar, QStringLiteral("statusPanel%1").arg(i));
        panels_[i]->setText(QString::fromUtf8(kIdle[i - 4]));
        panels_[i]->setMinimumWidth(kWidths[i - 4]);
        if (i <= 5)
            panels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bar->addPermanentWidget(panels_[i]);
    }
}

void TfmTarnwickMain::BuildTray() {
    // No tray (some desktops, headless runs): notices go to the status bar instead.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_DriveNetIcon), this);
    tray_->setToolTip(QStringLiteral("Tarnwick"));
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("显示主界面"), this, [this] {
        showNormal();
        activateWindow();
    });
    menu->addAction(QStringLiteral("查看任务"), this, [this] {
        showNormal();
        activateWindow();
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("退出"), this, [this] {
        logic_->RequestQuit();
        close();
    });
    tray_->setContextMenu(menu);
    // Double-clicking the tray icon restores the window; a single click does nothing.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick) {
            showNormal();
            activateWindow();
        }
    });
    tray_->show();
}

// Applies stored options to widgets that exist only after the build steps.
void TfmTarnwickMain::ApplyOptions() {
    const TWindowOptions& o = logic_->Options();
    messagePane_->SetMaxLines(o.ResponseMsgMaxLines);
    SetRemoteViewStyle(o.RemoteViewStyle);
    trafficLabel_->setVisible(true);
}

// Any style other than 1 is treated as 0, so 5 becomes tree style, and the result is written back
// to the options.
void TfmTarnwickMain::SetRemoteViewStyle(int style) {
    style = style == 1 ? 1 : 0;
    TWindowOptions& o = logic_->Options();
    o.RemoteViewStyle = style;
    actStyle0_->setChecked(style == 0);
    actStyle1_->setChecked(style == 1);
    actFolderTree_->setEnabled(style == 1);
    remoteStack_->setCurrentIndex(style);
    TRemoteView& view = logic_->View();
    // With no current list path the widgets switch, but no node is focused.
    if (view.ListViewPath.empty())
        return;
    // In list style the current folder is focused in the folder tree, and the view is told so that
    // the file list follows it.
    if (style == 1) {
        if (TRemoteNode* folder = view.FolderTree().FindNode(view.ListViewPath)) {
            folderTree_->FocusNode(folder, true);
            view.OnFocusChanged(kFolderTree, folder);
        }
    } else {
        // In tree style the same path is focused in the tree view. While connected the file list
        // is emptied, and the list's transfer node is dropped either way.
        if (TRemoteNode* node = view.TreeView().FindNode(view.ListViewPath))
            treeView_->FocusNode(node, true);
        if (session_.IsConnected())
            view.FileList().SetRows({});
        view.TransferListNode = nullptr;
    }
}

// --- commands --------------------------------------------------------------------------------

void TfmTarnwickMain::QuickConnect() {
    // Passes the four texts unparsed to the connection flow.
    TAddressBarInput input{hostBox_->currentText().toStdString(), portEdit_->text().toStdString(),
                           userEdit_->text().toStdString(), passwordEdit_->text().toStdString()};
    logic_->Flow().QuickConnect(input);
}

void TfmTarnwickMain::ConnectHostListEntry(int index) {
    // The item data is the favourite id set by RefillHostList. An id with no stored favourite
    // leaves the fields alone.
    const int id = hostBox_->itemData(index).toInt();
    if (auto favorite = connectStores_.GetFavorite(id)) {
        hostBox_->setEditText(Q(favorite->ServerAddr));
        portEdit_->setText(QString::number(favorite->Port));
        userEdit_->setText(Q(favorite->UserName));
        passwordEdit_->setText(Q(favorite->Password));
    }
}

RemoteTreeView* TfmTarnwickMain::VisibleFileView() const {
    return logic_->View().Style() == 1 ? fileList_ : treeView_;
}

// Unknown view ids map to the tree view, so the result is never null.
RemoteTreeView* TfmTarnwickMain::ViewWidget(int view) const {
    return view == kFolderTree ? folderTree_ : (view == kFileList ? fileList_ : treeView_);
}

// Refreshes the selected nodes of the view in use, or the focused node when nothing is selected.
// In list style that view is the file list when it has focus and the folder tree otherwise; in
// tree style it is the tree view.
void TfmTarnwickMain::RefreshCommand() {
    if (!logic_->RequireConnection())
        return;
    RemoteTreeView* v = logic_->View().Style() == 1 && fileList_->hasFocus() ? fileList_
                        : logic_->View().Style() == 1                        ? folderTree_
                                                                             : treeView_;
    std::vector<TRemoteNode*> selected = v->SelectedNodes();
    if (selected.empty() && v->FocusedNode())
        selected.push_back(v->FocusedNode());
    logic_->View().Refresh(v->ViewId(), selected);
}

// Adds to the existing selection each visible file whose name ends in a dot plus the extension,
// ignoring case, so "TXT" selects "notes.txt". Folders are never picked.
void TfmTarnwickMain::SelectByExtension(const QString& extension) {
    RemoteTreeView* v = VisibleFileView();
    const QString suffix = QLatin1Char('.') + extension;
    for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i)) {
        TRemoteNode* n = RemoteTreeModel::NodeOf(i);
        if (n && n->Attr.Kind == kFileKindFile && Q(n->Attr.Name).endsWith(suffix, Qt::CaseInsensitive))
            v->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// --- closing ---------------------------------------------------------------------------------

void TfmTarnwickMain::closeEvent(QCloseEvent* event) {
    // A dialog is running inside one of the session's events: closing now would tear the
    // session down under it. The user can close again once the dialog is answered.
    if (logic_->State().ModalDepth > 0) {
        event->ignore();
        return;
    }
    // Only the Close answer tears the window down. The other three answers keep it alive by
    // ignoring the event.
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
        // shutDownDone fires only after ShutDown has finished.
        emit shutDownDone();
        return;
    }
}

void TfmTarnwickMain::ShutDown() {
    // Runs once: the destructor calls it again after a normal close.
    if (shutDown_)
        return;
    shutDown_ = true;
    // Marks the state as closing before anything is torn down.
    logic_->State().Closing = true;
    balloon_->hide();
    // The session stops first; its last event still writes the traffic record of the site.
    session_.Reset();
    // Detach follows the reset, so the session's last event still reaches the logic.
    logic_->Detach();
    // Window state and options; Config.ini is written only here, at exit.
    TWindowOptions& o = logic_->Options();
    // Sort directions are saved as 0 for ascending and 1 for descending.
    const TSortSpec tree = logic_->View().SortSpec(kTreeView), dirs = logic_->View().SortSpec(kFolderTree),
                    list = logic_->View().SortSpec(kFileList);
    o.NewTreeSortColumn = tree.Column;
    o.NewTreeSortDirection = tree.Ascending ? 0 : 1;
    o.DirListSortColumn = dirs.Column;
    o.DirListSortDirection = dirs.Ascending ? 0 : 1;
    o.ListSortColumn = list.Column;
    o.ListSortDirection = list.Ascending ? 0 : 1;
    stores_.Config->SaveOptions();
    stores_.Config->SaveViewState();
    // The layout is saved only when that option is set.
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
        panels_[0]->setText(tip.isEmpty() ? banner_ : tip);
        // The items that show or hide a bar or a label also point at it while it is visible.
        if (QWidget* target = balloonTargets_.value(tip); target && target->isVisible())
            balloon_->ShowAt(target, QStringLiteral("提示"), tip, kIconInfo);
        // Returning true consumes the event, so QMainWindow does not also show the tip as a
        // temporary status-bar message over the panels.
        return true;
    }
    return QMainWindow::event(event);
}

// --- the feature surfaces --------------------------------------------------------------------

void TfmTarnwickMain::AppendLog(const std::string& line, TLogColour colour, bool bold) {
    // Only blue is told apart; every other colour prints in black.
    messagePane_->AppendLine(Q(line), colour == TLogColour::Blue ? QColor(Qt::blue) : QColor(Qt::black),
                             bold);
}

void TfmTarnwickMain::SetStatusPanel(int panel, const std::string& text) {
    if (QLabel* label = StatusPanel(panel))
        label->setText(Q(text));
}

// Only panels 1 and 2 are icons, and other indices are ignored.
void TfmTarnwickMain::ShowStatusIcon(int panel, bool shown) {
    if (panel == 1 || panel == 2)
        panels_[panel]->setVisible(shown);
}

void TfmTarnwickMain::SetProgress(int64_t maximum, int64_t position, int64_t firstSegment,
                                  const std::string& caption) {
    progress_->SetValues(maximum, position, firstSegment, Q(caption));
}

void TfmTarnwickMain::SetWindowTitle(const std::string& title) {
    setWindowTitle(Q(title));
    // While a transfer is active, the tray tooltip shows the transfer hint with CRLF turned into
    // LF; otherwise it repeats the title.
    if (tray_)
        tray_->setToolTip(
            logic_->Transfer().Active()
                ? Q(logic_->Transfer().TrayHint()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                : Q(title));
}

// start() on a running timer restarts it, so each call with true begins a fresh one-second period.
void TfmTarnwickMain::SetSpeedTimer(bool on) {
    on ? speedTimer_->start() : speedTimer_->stop();
}
void TfmTarnwickMain::SetAnimationTimer(bool on) {
    // Unlike the speed timer, a running animation timer is not restarted, so repeated calls with
    // true keep its rhythm.
    if (on && !animationTimer_->isActive())
        animationTimer_->start();
    else if (!on)
        animationTimer_->stop();
}
// A positive interval starts or restarts the timer with that period. Off, or an interval of 0 or
// less, stops it.
void TfmTarnwickMain::SetKeepAliveTimer(bool on, int intervalMs) {
    if (on && intervalMs > 0)
        keepAliveTimer_->start(intervalMs);
    else
        keepAliveTimer_->stop();
}

void TfmTarnwickMain::SetTrafficLabel(const std::string& text) {
    trafficLabel_->setText(Q(text));
    // The tooltip is HTML-escaped because tooltip text can be rendered as rich text, while the
    // label itself is plain text.
    trafficLabel_->setToolTip(Q(text).toHtmlEscaped());
}
void TfmTarnwickMain::SetSelectionLabel(const std::string& text) {
    selectionLabel_->setText(Q(text));
}
void TfmTarnwickMain::SetPathLabel(const std::string& path) {
    // An empty path clears the label, and the drop-down's edit text always follows the path.
    pathLabel_->setText(path.empty() ? QString() : QStringLiteral("当前远程路径: ") + Q(path));
    pathLabel_->setToolTip(Q(path).toHtmlEscaped());
    dirList_->setEditText(Q(path));
}
void TfmTarnwickMain::SetQueueHeader(const std::string& text) {
    queueModel_->Refresh(Q(text));
}
void TfmTarnwickMain::QueueChanged() {
    queueModel_->Refresh(Q(logic_->QueueHeader()));
}

void TfmTarnwickMain::ClearAddressBoxes() {
    hostBox_->setEditText(QString());
    userEdit_->clear();
    passwordEdit_->clear();
}

void TfmTarnwickMain::RefillHostList() {
    // The typed host text survives clearing and refilling the list.
    const QString text = hostBox_->currentText();
    hostBox_->clear();
    for (const auto& [id, address] : connectStores_.FavoriteHosts())
        hostBox_->addItem(Q(address), id);
    hostBox_->setEditText(text);
}

void TfmTarnwickMain::RefillFavoritesMenu() {
    favoritesMenu_->clear();
    for (const auto& [id, name] : connectStores_.FavoriteNames()) {
        QAction* a = favoritesMenu_->addAction(Q(name));
        a->setStatusTip(QStringLiteral("连接到收藏夹中的这个站点"));
        // Copied out of the structured binding so the lambda captures a plain int by value.
        const int32_t favoriteId = id;
        connect(a, &QAction::triggered, this,
                [this, favoriteId] { logic_->Flow().ConnectFavourite(favoriteId); });
    }
    // A disabled placeholder keeps the submenu from being empty.
    if (favoritesMenu_->isEmpty())
        favoritesMenu_->addAction(QStringLiteral("(空)"))->setEnabled(false);
}

void TfmTarnwickMain::SetStoredSiteItemsEnabled(bool enabled) {
    actSnapshot_->setEnabled(enabled);
    actServerBookmarks_->setEnabled(enabled);
}

void TfmTarnwickMain::SetHistoryMenuText(const std::string& text) {
    // The history menu holds at most one disabled line, and empty text leaves it empty.
    historyMenu_->clear();
    if (!text.empty())
        historyMenu_->addAction(Q(text))->setEnabled(false);
}

void TfmTarnwickMain::SetSiteMenus(bool loggedIn) {
    // The snapshot and server-bookmark items of the site follow the login; their content
    // comes from the snapshot and bookmark managers.
    if (!loggedIn) {
        actSnapshot_->setEnabled(false);
        actServerBookmarks_->setEnabled(false);
    }
}

void TfmTarnwickMain::LocalGoTo(const std::string& folder) {
    const QString path = Q(folder);
    // A path that is not an existing folder is ignored, and the pane stays where it was.
    if (!QFileInfo(path).isDir())
        return;
    // The text shows the cleaned path: "/home/a/../b/" becomes "/home/b".
    localPath_->setText(QDir::cleanPath(path));
    const QModelIndex index = localModel_->index(path);
    localView_->setRootIndex(index);
}

// When not connected, the views show the program name as idle text and no root decoration. When
// connected, the text is cleared and the decoration comes back.
void TfmTarnwickMain::SetAdRowsMode(bool notConnected) {
    for (RemoteTreeView* v : {treeView_, folderTree_, fileList_})
        v->SetIdleText(notConnected ? QStringLiteral("Tarnwick " TARNWICK_VERSION_TEXT) : QString());
    // While not connected the views show no tree lines; after login they come back.
    treeView_->setRootIsDecorated(!notConnected);
    folderTree_->setRootIsDecorated(!notConnected);
}

void TfmTarnwickMain::FocusNode(int view, TRemoteNode* node, bool select) {
    if (RemoteTreeView* v = ViewWidget(view))
        v->FocusNode(node, select);
}

void TfmTarnwickMain::SetExpanded(int view, TRemoteNode* node, bool expanded) {
    if (RemoteTreeView* v = ViewWidget(view))
        v->SetNodeExpanded(node, expanded);
}

void TfmTarnwickMain::FolderListChanged() {
    // The current path is read before clear(), which changes the edit text, and is put back at the
    // end.
    const QString current = Q(logic_->View().ListViewPath);
    dirList_->clear();
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const bool hints = logic_->Options().IsMouseTipOnDirList;
    for (const TFolderListItem& item : logic_->View().FolderListItems()) {
        // Items are indented two spaces per level, so level 3 gets six. The full path goes in the
        // item data for the activated handler.
        dirList_->addItem(folder, QString(item.Level * 2, QLatin1Char(' ')) + Q(item.Name), Q(item.Path));
        // A hint is built only when the option is on and the folder has a node in the tree view.
        const TRemoteNode* node = hints ? logic_->View().TreeView().FindNode(item.Path) : nullptr;
        if (!node)
            continue;
        // The path hint of the drop-down: path, level, size and counts of the folder.
        const TSubNodeInfo info = ComputeSubNodeInfo(*node);
        const QString hint = Q(item.Path) + QStringLiteral("\n级别: 第 %1 级\n大小: ").arg(item.Level) +
                             Q(FormatSize(info.FileBytes)) + QStringLiteral("(") +
                             Q(FormatThousands(info.FileBytes)) + QStringLiteral(" Byte)\n") +
                             QStringLiteral("统计: 总共%1,子目录%2,文件%3")
                                 .arg(info.Folders + info.Files)
                                 .arg(info.Folders)
                                 .arg(info.Files);
        // The hint is escaped and its newlines become <br>, with white-space:pre keeping the
        // spacing, so names with markup characters show literally.
        dirList_->setItemData(dirList_->count() - 1,
                              QStringLiteral("<p style='white-space:pre'>") +
                                  hint.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                                  QStringLiteral("</p>"),
                              Qt::ToolTipRole);
    }
    dirList_->setEditText(current);
}

// Only the tree view and the file list get the new row-mark width; the folder tree keeps its own.
void TfmTarnwickMain::RowMarkWidthChanged(int width) {
    treeView_->SetRowMarkWidth(width);
    fileList_->SetRowMarkWidth(width);
}

// Marks each tree's root as changed so the views repaint it.
void TfmTarnwickMain::RootChanged() {
    for (RemoteTreeView* v : {treeView_, folderTree_})
        if (TRemoteNode* root = v->Model()->Tree().Root())
            v->Model()->Tree().NodeChanged(root);
}

void TfmTarnwickMain::HidePathHint() {}

void TfmTarnwickMain::ListingProgress(const std::string& folder, int64_t bytes) {
    // While the folder on show is listed and the view has hardly any rows, the view says so.
    const bool shown =
        bytes >= 0 && NormalizeListPath(folder) == NormalizeListPath(logic_->View().ListViewPath);
    // shown is false for a negative byte count or for a folder other than ListViewPath (both paths
    // compared after normalizing), and then the overlay is cleared. Otherwise the byte count
    // appears with thousands separators.
    const QString text =
        shown ? QStringLiteral("正在获取目录...已传输 %1 Bytes").arg(Q(FormatThousands(bytes))) : QString();
    for (RemoteTreeView* v : {treeView_, fileList_})
        v->SetOverlay(text);
}
void TfmTarnwickMain::ClearTransferResultsIfHidden() {}

void TfmTarnwickMain::Post(std::function<void()> fn) {
    // An in-process queued call: it runs after the current event has returned.
    QMetaObject::invokeMethod(
        this, [fn = std::move(fn)] { fn(); }, Qt::QueuedConnection);
}

// --- UiPrompts -------------------------------------------------------------------------------

void TfmTarnwickMain::InfoBox(const std::string& text, const std::string& caption) {
    // Unattended runs log the message with the caption in brackets instead of opening a box.
    if (unattended_) {
        AppendLog("[" + caption + "] " + text, TLogColour::Black, false);
        return;
    }
    QMessageBox box(QMessageBox::Information, Q(caption), Q(text), QMessageBox::Ok, this);
    // Plain text, so server messages are not read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool TfmTarnwickMain::AskYesNo(const std::string& text, const std::string& caption) {
    // Unattended, every question is answered No.
    if (unattended_)
        return false;
    QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No, this);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

QWidget* TfmTarnwickMain::ControlWidget(TUiControl control) const {
    switch (control) {
    case TUiControl::HostBox:
        return hostBox_;
    case TUiControl::PortBox:
        return portEdit_;
    case TUiControl::UserBox:
        return userEdit_;
    case TUiControl::PasswordBox:
        return passwordEdit_;
    case TUiControl::RemotePathBox:
        return dirList_;
    default:
        return VisibleFileView();
    }
}

// Focus moves only to a visible widget, but the balloon is shown either way.
void TfmTarnwickMain::ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                                     const std::string& title) {
    QWidget* widget = ControlWidget(control);
    if (focus && widget && widget->isVisible())
        widget->setFocus();
    balloon_->ShowAt(widget, Q(title), Q(text), icon);
}

// With a tray, the notice is a tray message shown for 3000 ms, critical for errors. Without one,
// it replaces panel 0's text, with CRLF flattened to spaces.
void TfmTarnwickMain::Notify(const QString& title, const QString& text, int icon) {
    if (tray_) {
        tray_->showMessage(
            title, text, icon == kIconError ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 3000);
        return;
    }
    // No tray: the notice goes to the status bar.
    panels_[0]->setText(title + QStringLiteral(": ") +
                        QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
}

void TfmTarnwickMain::TrayBalloon(const std::string& title, const std::string& text, int, int icon) {
    Notify(Q(title), Q(text), icon);
}

bool TfmTarnwickMain::CertificateDialog(const TCertificateView& certificate) {
    // Unattended, the certificate is accepted exactly when it is valid.
    if (unattended_)
        return certificate.Valid;
    TfmCertificate dialog(certificate, this);
    return dialog.exec() == QDialog::Accepted;
}

bool TfmTarnwickMain::ReloginDialog(TReloginData& data) {
    // Unattended, no new login is offered; data is changed only when the dialog is accepted.
    if (unattended_)
        return false;
    TfmRelogin dialog(
        data, logic_->Options().AnonymousUseEmail,
        [this](QWidget* w, const QString& t) { balloon_->ShowAt(w, QStringLiteral("提示"), t, kIconInfo); },
        this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    data = dialog.Result();
    return true;
}

bool TfmTarnwickMain::AskText(TTextQuestion question, const std::string& caption, const std::string& prompt,
                              std::string& text) {
    if (unattended_)
        return false;
    // Remote paths use the input dialog with its stored list in the config folder; other questions
    // use a plain QInputDialog.
    if (question == TTextQuestion::RemotePath) {
        TfmInputDialog dialog(
            Q(caption), Q(prompt), Q(ConfigFolder()) + QStringLiteral("/gkf.dat"),
            [this](QWidget* w, const QString& t) {
                balloon_->ShowAt(w, QStringLiteral("提示"), t, kIconInfo);
            },
            this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        text = dialog.Text().toStdString();
        return true;
    }
    bool ok = false;
    const QString value =
        QInputDialog::getText(this, Q(caption), Q(prompt), QLineEdit::Normal, QString(), &ok);
    // text is written even on cancel, when it becomes empty; the return value tells whether the
    // input was accepted.
    text = value.toStdString();
    return ok;
}

} // namespace tarnwick
