/*
 * Edits the stored sites as a tree: a tree or flat list on the left, seven option pages on the
 * right, and a search panel that replaces both panes while "查找" is on. Every selection change
 * passes ResolveUnsaved, which compares CollectEdit with the loaded_ snapshot and may ask, save or
 * refuse. LoadNode then fills the controls from the store and takes a new snapshot. Option
 * controls are bound to TSiteOptions by object name, set through OptionSpin and Keyed. Structural
 * changes go through editor_ and end in RebuildTree, while loading_ keeps handlers quiet during
 * programmatic updates.
 */
#include "sitemanager/ui/TfmSiteManage.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/AppFolders.h"
#include "common/StringUtils.h"
#include "sitemanager/ui/TSiteSearchPanel.h"
#include "sitemanager/ui/TfmMoveSite.h"
#include "sitemanager/ui/TrafficFigures.h"
#include "store/SiteTreeTransfer.h"
#include "store/TStoreError.h"
#include "store/TStores.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

const char* const kPageTitles[] = {"  常规  ",   "  传输  ", "  连接  ", "压缩(SSL) ",
                                   "  字符集  ", "  高级  ", "流量统计"};

std::string SearchFile() {
    return ConfigFolder() + "/sskf.dat";
}

} // namespace

// Order matters: the toolbar must exist before ToolAction is used, fields_.Create runs inside
// BuildGeneralPage before FillProxies, and all pages must exist before ConnectRules looks their
// controls up by name. With an incompatible site file nothing is loaded and the tree stays empty.
TfmSiteManage::TfmSiteManage(TStores& stores, TSiteDialogHooks hooks, QWidget* parent)
    : QDialog(parent), stores_(stores), hooks_(std::move(hooks)),
      editor_(std::make_unique<TSiteTreeEditor>(stores)) {
    setObjectName(QStringLiteral("TfmSiteManage"));
    setWindowTitle(QStringLiteral("本地站点管理器"));
    setMinimumSize(694, 491);
    resize(760, 540);
    balloon_ = new TQBalloonHint(this);

    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    BuildToolbar();

    // Left: the tree and the list.
    leftTabs_ = new QTabWidget;
    tree_ = new TSiteTreeWidget;
    tree_->setObjectName(QStringLiteral("tvSite"));
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("lvSite"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("类型")});
    leftTabs_->addTab(tree_, QStringLiteral("树视图"));
    leftTabs_->addTab(list_, QStringLiteral("列表视图"));
    leftTabs_->setMinimumWidth(210);

    // Right: the strip of seven pages.
    pageTabs_ = new QTabBar;
    for (const char* t : kPageTitles)
        pageTabs_->addTab(QString::fromUtf8(t));
    pages_ = new QStackedWidget;
    pages_->addWidget(BuildGeneralPage());
    pages_->addWidget(BuildTransferPage());
    pages_->addWidget(BuildConnectionPage());
    pages_->addWidget(BuildSecurityPage());
    pages_->addWidget(BuildCharsetPage());
    pages_->addWidget(BuildAdvancedPage());
    pages_->addWidget(BuildTrafficPage());
    connect(pageTabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    auto* right = new QWidget;
    auto* rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->addWidget(pageTabs_);
    rv->addWidget(pages_, 1);

    panes_ = new QWidget;
    auto* ph = new QHBoxLayout(panes_);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->addWidget(leftTabs_, 2);
    ph->addWidget(right, 5);
    // Loaded before the panel is built, as the panel is given a reference to searchTexts_.
    searchTexts_.Load(SearchFile());
    searchPanel_ = new TSiteSearchPanel(*editor_, searchTexts_, hooks_);
    searchPanel_->hide();
    connect(searchPanel_, &TSiteSearchPanel::Hint, this,
            [this](QWidget* control, const QString& text) { BalloonAt(control, text); });
    connect(searchPanel_, &TSiteSearchPanel::EditRequested, this, [this] { EditSearchResult(); });
    // EditSearchResult leaves search mode and selects the chosen result in the tree, so Login then
    // works on that node.
    connect(searchPanel_, &TSiteSearchPanel::LoginRequested, this, [this] {
        EditSearchResult();
        Login();
    });
    connect(searchPanel_, &TSiteSearchPanel::DeleteRequested, this, [this] { Delete(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar_);
    layout->addWidget(panes_, 1);
    layout->addWidget(searchPanel_, 1);

    ConnectRules();
    // -1 is also the value CollectEdit stores when the proxy box has no item data.
    fields_.FillProxies(hooks_, -1);

    if (!editor_->VersionOk()) {
        hooks_.Notice(this, QStringLiteral("提示"), QStringLiteral("站点文件版本不兼容。"));
    } else {
        editor_->Load();
        RebuildTree(nullptr);
    }
}

TfmSiteManage::~TfmSiteManage() = default;

// Actions are found later by their text through ToolAction, whose callers use the result without a
// null check, so every text looked up elsewhere must be added here.
void TfmSiteManage::BuildToolbar() {
    QStyle* st = style();
    const auto add = [&](const QString& text, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = toolbar_->addAction(st->standardIcon(icon), text);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add(QStringLiteral("新建组"), QStyle::SP_FileDialogNewFolder, [this] { NewGroup(); });
    add(QStringLiteral("新建站点"), QStyle::SP_FileIcon, [this] { NewSite(); });
    toolbar_->addSeparator();
    // The empty slot does nothing; this action works through its toggled signal, which also fires
    // when SetSearchMode checks it from code.
    QAction* find = add(QStringLiteral("查找"), QStyle::SP_FileDialogContentsView, [] {});
    find->setCheckable(true);
    connect(find, &QAction::toggled, this, [this](bool on) { SetSearchMode(on); });
    add(QStringLiteral("删除"), QStyle::SP_TrashIcon, [this] { Delete(); });
    add(QStringLiteral("保存"), QStyle::SP_DialogSaveButton, [this] { Save(); });
    // Hidden until search mode shows it in place of "保存".
    add(QStringLiteral("编辑"), QStyle::SP_FileDialogDetailedView, [this] {
        EditSearchResult();
    })->setVisible(false);
    toolbar_->addSeparator();
    add(QStringLiteral("登录"), QStyle::SP_DialogApplyButton, [this] { Login(); });
    add(QStringLiteral("压缩"), QStyle::SP_DriveHDIcon, [this] {
        Compact();
    })->setToolTip(QStringLiteral("压缩站点文件"));
    toolbar_->addSeparator();
    add(QStringLiteral("退出"), QStyle::SP_DialogCloseButton, [this] { close(); });
}

// Returns the first action with exactly this text, or null.
QAction* TfmSiteManage::ToolAction(const QString& text) const {
    for (QAction* a : toolbar_->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QWidget* TfmSiteManage::PageWidget(int index) const {
    return pages_->widget(index);
}

QWidget* TfmSiteManage::BuildGeneralPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // Must run before any fields_ member is used below or in ConnectRules.
    fields_.Create();
    // This entry carries -1 as data; ShowEdit falls back to the first entry when a site's view id
    // is not in the box.
    fields_.View->addItem(QStringLiteral("无视图"), -1);
    fields_.View->hide();
    // Raised when the port edit refuses a keystroke, so the user sees why the key did not appear.
    connect(fields_.Port, &QLineEdit::inputRejected, this, [this] {
        BalloonAt(fields_.Port, QStringLiteral("这里只能接收数字。FTP常规端口为21,但有可能为其它"),
                  QStringLiteral("不能接收的字符"));
    });
    form->addRow(QStringLiteral("创建日期:"), fields_.Created);
    form->addRow(QStringLiteral("名称:"), FieldRow({fields_.Name, RequiredStar()}));
    form->addRow(QStringLiteral("服务器地址:"), FieldRow({fields_.Address, RequiredStar()}));
    form->addRow(QStringLiteral("端口:"), FieldRow({fields_.Port, RequiredStar()}));
    form->addRow(QStringLiteral("用户名:"), FieldRow({fields_.User, RequiredStar(), fields_.Anonymous}));
    form->addRow(QStringLiteral("密码:"),
                 FieldRow({fields_.Password, RequiredStar(), new QLabel(QStringLiteral("密码类型:")),
                           fields_.PasswordType}));
    form->addRow(QStringLiteral("本地路径:"), FieldRow({fields_.LocalPath, fields_.Browse}));
    auto* dmRow = new QWidget;
    auto* dmh = new QHBoxLayout(dmRow);
    dmh->setContentsMargins(0, 0, 0, 0);
    dmh->addWidget(fields_.DisplayMode);
    dmh->addWidget(fields_.RemotePath, 1);
    dmh->addWidget(fields_.View, 1);
    form->addRow(QStringLiteral("显示方式:"), dmRow);
    note_ = new QPlainTextEdit;
    note_->setObjectName(QStringLiteral("mmNote"));
    note_->setMaximumHeight(54);
    form->addRow(QStringLiteral("备注:"), note_);
    form->addRow(QStringLiteral("代理服务器:"), FieldRow({fields_.Proxy, fields_.ProxyLink}));
    // Both icons start hidden. UpdateRules shows them for a site with SSL or compression chosen,
    // and eventFilter turns a press on them into a jump to the security page.
    secureIcon_ = new QLabel;
    secureIcon_->setPixmap(style()->standardIcon(QStyle::SP_VistaShield).pixmap(16, 16));
    secureIcon_->setToolTip(QStringLiteral("此站点设置了加密传输"));
    zipIcon_ = new QLabel;
    zipIcon_->setPixmap(style()->standardIcon(QStyle::SP_DriveHDIcon).pixmap(16, 16));
    zipIcon_->setToolTip(QStringLiteral("此站点设置了压缩传输"));
    secureIcon_->hide();
    zipIcon_->hide();
    auto* bottom = new QWidget;
    auto* bh = new QHBoxLayout(bottom);
    bh->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(QStringLiteral("提示: <span style=\"color:red\">*</span>表示必填项"));
    bh->addWidget(hint);
    bh->addStretch();
    bh->addWidget(secureIcon_);
    bh->addWidget(zipIcon_);
    bh->addWidget(fields_.UrlLink);
    form->addRow(bottom);
    return page;
}

// A spin edit of the option pages: its object name is the field's key, its range the field's.
QWidget* TfmSiteManage::OptionSpin(const char* key) {
    // The object name binds this spin to its option through ConnectionFields. With no range known
    // for the key, the spin keeps QSpinBox's default of 0 to 99, and setValue in ShowEdit clamps
    // to that.
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(key));
    if (const auto r = SiteOptionRange(key)) {
        spin->setRange(r->Min, r->Max);
        spin->setToolTip(QString::fromStdString(Format("这里只能接收数字,值范围 %d 到 %d", r->Min, r->Max)));
    }
    spin->setMinimumWidth(90);
    return spin;
}

namespace {
// Gives a control the key that ShowEdit, CollectEdit, UpdateRules and ConnectRules use with
// findChild. A misspelled key leaves the control unbound, since those lookups skip a child they
// cannot find.
template <class T> T* Keyed(T* w, const char* key) {
    w->setObjectName(QString::fromLatin1(key));
    return w;
}
} // namespace

QWidget* TfmSiteManage::BuildTransferPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* speed = new QGroupBox(QStringLiteral("速度限制"));
    auto* g = new QGridLayout(speed);
    g->addWidget(Keyed(new QCheckBox(QStringLiteral("上传速度(KB/S)")), "IsUploadSpeed"), 0, 0);
    g->addWidget(OptionSpin("UploadSpeed"), 0, 1);
    g->addWidget(Keyed(new QCheckBox(QStringLiteral("下载速度(KB/S)")), "IsDownloadSpeed"), 1, 0);
    g->addWidget(OptionSpin("DownloadSpeed"), 1, 1);
    v->addWidget(speed);
    auto* type = new QGroupBox(QStringLiteral("传输类型"));
    auto* th = new QHBoxLayout(type);
    // The two radio buttons share a parent box, so Qt makes them exclusive; the same holds for
    // each radio group on these pages.
    th->addWidget(Keyed(new QRadioButton(QStringLiteral("二进制模式(B)")), "IsBinaryMode"));
    th->addWidget(Keyed(new QRadioButton(QStringLiteral("文本模式(A)")), "IsAsciiMode"));
    v->addWidget(type);
    auto* mode = new QGroupBox(QStringLiteral("数据连接模式"));
    auto* mv = new QVBoxLayout(mode);
    auto* mh = new QHBoxLayout;
    mh->addWidget(Keyed(new QRadioButton(QStringLiteral("被动模式(推荐)")), "IsPasvMode"));
    mh->addWidget(Keyed(new QRadioButton(QStringLiteral("主动模式")), "IsPortMode"));
    mv->addLayout(mh);
    // Kept as a member because UpdateRules shows it only while passive mode is checked.
    controlIp_ = Keyed(new QCheckBox(QStringLiteral("强制使用会话通道IP连接数据通道")),
                       "IsUseControlChannelIPConnectWhenPasv");
    mv->addWidget(controlIp_);
    v->addWidget(mode);
    v->addWidget(
        Keyed(new QCheckBox(QStringLiteral("传输文件时允许外部程序访问(共享访问)")), "IsFileShareAccess"));
    v->addWidget(
        Keyed(new QCheckBox(QStringLiteral("使用智能传输模式传输文件(推荐)")), "IsUseSmartTransfer"));
    v->addStretch();
    return page;
}

QWidget* TfmSiteManage::BuildConnectionPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    auto* control = new QGroupBox(QStringLiteral("会话连接"));
    auto* cf = new QFormLayout(control);
    cf->addRow(QStringLiteral("连接超时(秒)"), OptionSpin("ControlConnectTimeout"));
    cf->addRow(QStringLiteral("重连次数"), OptionSpin("ControlConnectRepeatCount"));
    cf->addRow(QStringLiteral("重连延时(秒)"), OptionSpin("ControlConnectRepeatTime"));
    QWidget* commandTimeout = OptionSpin("CommandTimeout");
    commandTimeout->setToolTip(QStringLiteral("提示: 命名处理时间超时后将与服务器断开"));
    cf->addRow(QStringLiteral("命令超时(秒)"), commandTimeout);
    cf->addRow(QStringLiteral("从容关闭后重连延时(秒)"), OptionSpin("WaitTimeAfterGracefullyClosed"));
    cf->addRow(QStringLiteral("从容关闭重连次数"), OptionSpin("RepeatCountGracefullyClosed"));
    cf->addRow(QStringLiteral("命令失败重试次数"), OptionSpin("CommandFailRepeatCount"));
    auto* dataBox = new QGroupBox(QStringLiteral("数据连接"));
    auto* df = new QFormLayout(dataBox);
    df->addRow(QStringLiteral("连接超时(秒)"), OptionSpin("DataConnectConnectTimeout"));
    df->addRow(QStringLiteral("重连次数"), OptionSpin("DataConnectRepeatCount"));
    df->addRow(QStringLiteral("收发数据超时(秒)"), OptionSpin("DataConnectRecvSendTimeOut"));
    df->addRow(QStringLiteral("等待连接超时(秒)"), OptionSpin("AcceptWaitTimeout"));
    auto* range = new QWidget;
    auto* rh = new QHBoxLayout(range);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->addWidget(OptionSpin("DataPortMinValue"));
    rh->addWidget(new QLabel(QStringLiteral("-")));
    rh->addWidget(OptionSpin("DataPortMaxValue"));
    rh->addWidget(Keyed(new QCheckBox(QStringLiteral("随机")), "IsPortModeRandomPort"));
    // The checkbox itself is the row label; UpdateRules enables both port spins and the random
    // choice only while it is checked.
    df->addRow(Keyed(new QCheckBox(QStringLiteral("数据端口范围")), "IsLimitDataPortRange"), range);
    auto* keep = new QGroupBox(QStringLiteral("防止断线"));
    auto* kf = new QFormLayout(keep);
    auto* command = Keyed(new QComboBox, "FreeKeepConnectCommand");
    command->addItems({QStringLiteral("NOOP"), QStringLiteral("PWD")});
    kf->addRow(Keyed(new QCheckBox(QStringLiteral("空闲时发送保持连接命令")), "IsFreeSendKeepConnectCommand"),
               command);
    kf->addRow(QStringLiteral("发送命令间隔时间(秒)"), OptionSpin("SendCommandIntervalTime"));
    grid->addWidget(control, 0, 0);
    grid->addWidget(dataBox, 0, 1);
    grid->addWidget(keep, 1, 0, 1, 2);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget* TfmSiteManage::BuildSecurityPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* ssl = new QGroupBox(QStringLiteral("加密传输"));
    auto* g = new QGridLayout(ssl);
    g->addWidget(Keyed(new QRadioButton(QStringLiteral("标准(无 SSL)")), "IsNoSSL"), 0, 0);
    g->addWidget(Keyed(new QRadioButton(QStringLiteral("认证 SSL")), "IsAuthSSL"), 1, 0);
    g->addWidget(Keyed(new QRadioButton(QStringLiteral("绝对 SSL")), "IsAbsoluteSSL"), 2, 0);
    g->addWidget(Keyed(new QRadioButton(QStringLiteral("认证 TLS")), "IsAuthTLS"), 3, 0);
    // Label and combo are members so UpdateRules can hide both while "标准(无 SSL)" is chosen.
    sslVersionLabel_ = new QLabel(QStringLiteral("版本"));
    sslVersion_ = Keyed(new QComboBox, "SSLVersion");
    sslVersion_->addItems({QStringLiteral("SSL V2"), QStringLiteral("SSL V3"), QStringLiteral("SSL V23"),
                           QStringLiteral("TLS V1")});
    sslVersion_->setToolTip(QStringLiteral("连接至少使用 TLS 1.2; 此项只为与旧站点文件兼容而保留"));
    g->addWidget(sslVersionLabel_, 1, 1);
    g->addWidget(sslVersion_, 1, 2);
    // UpdateRules enables this only for the two "认证" choices.
    g->addWidget(Keyed(new QCheckBox(QStringLiteral("服务器拒绝加密时允许以明文继续(不安全)")),
                       "IsAllowPlainFallback"),
                 4, 0, 1, 3);
    g->setColumnStretch(3, 1);
    v->addWidget(ssl);
    auto* z = new QGroupBox(QStringLiteral("压缩传输"));
    auto* zh = new QHBoxLayout(z);
    zh->addWidget(Keyed(new QRadioButton(QStringLiteral("启用压缩传输")), "IsEnableModeZ"));
    zh->addWidget(Keyed(new QRadioButton(QStringLiteral("不启用压缩传输")), "IsDisableModeZ"));
    v->addWidget(z);
    v->addStretch();
    return page;
}

QWidget* TfmSiteManage::BuildCharsetPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* box = new QGroupBox(QStringLiteral("字符集"));
    auto* bv = new QVBoxLayout(box);
    bv->addWidget(Keyed(new QRadioButton(QStringLiteral("使用本地字符集(默认)")), "IsUseLocalCharset"));
    bv->addWidget(Keyed(new QRadioButton(QStringLiteral("自动检测(如果服务器支持则使用UTF-8编码)")),
                        "IsUseAutoCheckUTF8"));
    bv->addWidget(Keyed(new QRadioButton(QStringLiteral("使用UTF-8编码")), "IsUseUTF8"));
    v->addWidget(box);
    v->addStretch();
    return page;
}

QWidget* TfmSiteManage::BuildAdvancedPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(
        Keyed(new QCheckBox(QStringLiteral("服务器自动断开后如果队列中还有命令自动重连继续处理(推荐)")),
              "IsAutoReConnectIfQueueHaveCommand"));
    auto* names = new QGroupBox(QStringLiteral("文件名转换"));
    auto* nf = new QFormLayout(names);
    // Both combos share this order, and CollectEdit stores the chosen index, so reordering the
    // list changes what stored values mean.
    const QStringList rules = {QStringLiteral("文件名不做转换"), QStringLiteral("文件名转换为大写"),
                               QStringLiteral("文件名转换为小写"), QStringLiteral("仅首字母大写,其余小写")};
    auto* up = Keyed(new QComboBox, "UploadRenameRules");
    up->addItems(rules);
    auto* down = Keyed(new QComboBox, "DownloadRenameRules");
    down->addItems(rules);
    nf->addRow(QStringLiteral("上传"), up);
    nf->addRow(QStringLiteral("下载"), down);
    v->addWidget(names);
    v->addWidget(Keyed(new QCheckBox(QStringLiteral("显示隐藏文件")), "IsShowAllServerFile"));
    auto* ext = new QGroupBox(QStringLiteral("扩展命令"));
    auto* ev = new QVBoxLayout(ext);
    ev->addWidget(Keyed(new QCheckBox(QStringLiteral("站点支持FEAT命令")), "SendFEATCommand"));
    ev->addWidget(Keyed(new QCheckBox(QStringLiteral("站点支持CLNT命令")), "SendCLNTCommand"));
    v->addWidget(ext);
    v->addStretch();
    return page;
}

QWidget* TfmSiteManage::BuildTrafficPage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    // Fills traffic_, which ShowTraffic later writes into.
    AddTrafficGroups(v, traffic_);
    v->addStretch();
    return page;
}

// Must run after all pages exist; it ends with one UpdateRules so the first enabled and visible
// states match the controls.
void TfmSiteManage::ConnectRules() {
    connect(tree_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
                // Programmatic changes of the current item, such as in RebuildTree or the revert
                // below, pass without a check or a reload.
                if (loading_)
                    return;
                // If the user cancels on leaving the shown node, or the save fails, the old item
                // is put back. loading_ keeps that revert from re-entering this handler.
                if (before && TSiteTreeWidget::NodeOf(before) == shown_ && !ResolveUnsaved()) {
                    loading_ = true;
                    tree_->setCurrentItem(before);
                    loading_ = false;
                    return;
                }
                (void)now;
                OnSelectionChanged();
            });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (TSiteTreeWidget::NodeOf(item) && TSiteTreeWidget::NodeOf(item)->SiteType == TSiteType::Site)
            Login();
    });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { TreeMenu(pos); });
    // The dragged item is made current first because MoveSelectedTo moves the selected node; that
    // selection change also passes the unsaved check.
    tree_->Dropped = [this](TSiteTreeNode* dragged, TSiteTreeNode* target) {
        // Queued: the drop event finishes before the widget is filled again.
        QMetaObject::invokeMethod(
            this,
            [this, dragged, target] {
                tree_->setCurrentItem(tree_->ItemOf(dragged));
                MoveSelectedTo(target, true);
            },
            Qt::QueuedConnection);
    };
    // Index 1 is the list tab: creating is offered only in the tree, and the list is rebuilt each
    // time it is shown so it matches the tree.
    connect(leftTabs_, &QTabWidget::currentChanged, this, [this](int index) {
        const bool listTab = index == 1;
        ToolAction(QStringLiteral("新建组"))->setVisible(!listTab);
        ToolAction(QStringLiteral("新建站点"))->setVisible(!listTab);
        if (listTab) {
            RebuildList();
            list_->setFocus();
        }
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!item || loading_)
            return;
        // List items store node addresses just as tree items do, so choosing one selects the same
        // node in the tree, which then loads it.
        if (auto* node = reinterpret_cast<TSiteTreeNode*>(item->data(0, Qt::UserRole).value<quintptr>()))
            SelectNode(node);
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { leftTabs_->setCurrentIndex(0); });
    // ShowEdit and ClearFields set this box under loading_, so only a user's click rewrites the
    // user name and password.
    connect(fields_.Anonymous, &QCheckBox::toggled, this, [this](bool on) {
        if (!loading_)
            fields_.SetAnonymousLogin(on, hooks_.AnonymousPassword);
    });
    connect(fields_.UrlLink, &QLabel::linkActivated, this,
            [this] { fields_.AskUrl(this, hooks_, &loading_); });
    connect(fields_.ProxyLink, &QLabel::linkActivated, this, [this] {
        // The id is read before the proxy editor runs so the refilled box can select the same
        // proxy again.
        const int32_t remembered = fields_.Proxy->currentData().toInt();
        if (hooks_.EditProxies)
            hooks_.EditProxies();
        fields_.FillProxies(hooks_, remembered);
    });
    connect(fields_.Browse, &QPushButton::clicked, this, [this] { fields_.ChooseLocalFolder(this); });
    // These are the buttons whose state decides which other controls are usable or shown; a key
    // without a control is skipped.
    for (const char* key : {"IsUploadSpeed", "IsDownloadSpeed", "IsPasvMode", "IsPortMode", "IsNoSSL",
                            "IsAuthSSL", "IsAbsoluteSSL", "IsAuthTLS", "IsLimitDataPortRange",
                            "IsFreeSendKeepConnectCommand", "IsEnableModeZ", "IsDisableModeZ"})
        if (auto* b = findChild<QAbstractButton*>(QString::fromLatin1(key)))
            connect(b, &QAbstractButton::toggled, this, [this] { UpdateRules(); });
    // Clicking either icon shows the security page.
    for (QLabel* icon : {secureIcon_, zipIcon_})
        icon->installEventFilter(this);
    UpdateRules();
}

// Which controls are shown or usable follows the choices made.
void TfmSiteManage::UpdateRules() {
    const auto checked = [this](const char* key) {
        auto* b = findChild<QAbstractButton*>(QString::fromLatin1(key));
        return b && b->isChecked();
    };
    // Enabling needs both the choice and a shown site: with a group shown, UploadSpeed stays off
    // even while IsUploadSpeed is checked. Visibility of controlIp_ and the SSL version follows
    // the choices alone.
    const bool editing = shown_ && shown_->SiteType == TSiteType::Site;
    const auto enable = [this, editing](const char* key, bool on) {
        if (auto* w = findChild<QWidget*>(QString::fromLatin1(key)))
            w->setEnabled(on && editing);
    };
    enable("UploadSpeed", checked("IsUploadSpeed"));
    enable("DownloadSpeed", checked("IsDownloadSpeed"));
    enable("DataPortMinValue", checked("IsLimitDataPortRange"));
    enable("DataPortMaxValue", checked("IsLimitDataPortRange"));
    enable("IsPortModeRandomPort", checked("IsLimitDataPortRange"));
    enable("FreeKeepConnectCommand", checked("IsFreeSendKeepConnectCommand"));
    enable("SendCommandIntervalTime", checked("IsFreeSendKeepConnectCommand"));
    controlIp_->setVisible(checked("IsPasvMode"));
    const bool ssl = !checked("IsNoSSL");
    sslVersion_->setVisible(ssl);
    sslVersionLabel_->setVisible(ssl);
    enable("IsAllowPlainFallback", checked("IsAuthSSL") || checked("IsAuthTLS"));
    const bool site = shown_ && shown_->SiteType == TSiteType::Site;
    secureIcon_->setVisible(site && ssl);
    zipIcon_->setVisible(site && checked("IsEnableModeZ"));
}

void TfmSiteManage::RebuildTree(const TSiteTreeNode* select) {
    // loading_ keeps the refill from running the unsaved check and a reload on each item change;
    // OnSelectionChanged then loads whatever is current, once.
    loading_ = true;
    tree_->Fill(editor_->Tree(), select);
    loading_ = false;
    // The list is rebuilt here only while it is visible; otherwise, entering its tab rebuilds it.
    if (leftTabs_->currentIndex() == 1)
        RebuildList();
    OnSelectionChanged();
}

void TfmSiteManage::RebuildList() {
    loading_ = true;
    list_->clear();
    const QIcon group = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon site = style()->standardIcon(QStyle::SP_DriveNetIcon);
    const TSiteTreeNode* selected = SelectedNode();
    // Every node except the root is listed, in ForEach order. The item holding the tree's
    // selection becomes current under loading_, so the list's handler does not call SelectNode
    // back.
    editor_->Tree().ForEach([&](TSiteTreeNode& n) {
        if (&n == editor_->Tree().Root())
            return;
        const bool isGroup = n.SiteType == TSiteType::Group;
        auto* item = new QTreeWidgetItem(
            list_, {Q(n.Text), isGroup ? QStringLiteral("分组") : QStringLiteral("站点")});
        item->setIcon(0, isGroup ? group : site);
        item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&n)));
        if (&n == selected)
            list_->setCurrentItem(item);
    });
    loading_ = false;
}

TSiteTreeNode* TfmSiteManage::SelectedNode() const {
    return tree_->SelectedNode();
}

QTreeWidget* TfmSiteManage::ResultView() const {
    return searchPanel_->ResultView();
}

QTreeWidget* TfmSiteManage::TreeView() const {
    return tree_;
}

void TfmSiteManage::SelectNode(const TSiteTreeNode* node) {
    // Ancestors are expanded so the item can be seen. Making it current fires the tree's handler,
    // which checks unsaved changes and loads the node. A node not in the widget changes nothing.
    if (QTreeWidgetItem* item = tree_->ItemOf(node)) {
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree_->setCurrentItem(item);
    }
}

void TfmSiteManage::OnSelectionChanged() {
    LoadNode(SelectedNode());
}

// Only pages 0 to 5 are touched; the traffic page, index 6, keeps its state.
void TfmSiteManage::SetFieldsEnabled(bool on) {
    // The input controls only: their containers stay enabled, so that a group's name can be
    // edited while everything else is off.
    for (int i = 0; i < 6; ++i)
        for (QWidget* w : pages_->widget(i)->findChildren<QWidget*>())
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                qobject_cast<QPlainTextEdit*>(w) || w == fields_.ProxyLink || w == fields_.UrlLink)
                w->setEnabled(on);
    // Login is offered only while a site's fields are on.
    ToolAction(QStringLiteral("登录"))->setEnabled(on);
}

void TfmSiteManage::ClearFields() {
    // Written under loading_ so unchecking Anonymous does not rewrite the user and password. The
    // option pages keep their last values; LoadNode disables them for anything but a site.
    loading_ = true;
    for (QLineEdit* e : {fields_.Name, fields_.Address, fields_.Port, fields_.User, fields_.Password,
                         fields_.LocalPath, fields_.RemotePath})
        e->clear();
    note_->clear();
    fields_.Anonymous->setChecked(false);
    fields_.Created->clear();
    loading_ = false;
    ShowTraffic(TTrafficStatistics());
}

void TfmSiteManage::LoadNode(TSiteTreeNode* node) {
    shown_ = node;
    // Reset first so ResolveUnsaved has nothing to compare while a group, the root or nothing is
    // shown.
    loaded_.reset();
    if (!node) {
        ClearFields();
        SetFieldsEnabled(false);
        UpdateRules();
        return;
    }
    if (node->SiteType == TSiteType::Root) {
        ClearFields();
        SetFieldsEnabled(false);
        fields_.Name->setText(Q(node->Text));
        UpdateRules();
        return;
    }
    if (node->SiteType == TSiteType::Group) {
        ClearFields();
        SetFieldsEnabled(false);
        fields_.Name->setEnabled(true); // a group's name is what "保存" renames
        TSiteType type = TSiteType::Site;
        std::string name;
        TDateTime built = 0;
        // A group shows the stored summary's name and date when the store returns one, and
        // otherwise the node's own text.
        if (stores_.Sites->GetSiteSummary(node->SiteID, type, name, built)) {
            fields_.Name->setText(Q(name));
            fields_.Created->setText(Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", built)));
        } else {
            fields_.Name->setText(Q(node->Text));
        }
        UpdateRules();
        return;
    }
    SetFieldsEnabled(true);
    TSiteEdit edit;
    // If GetSite throws, the notice is shown and the form still loads from the default TSiteEdit.
    try {
        if (!stores_.Sites->GetSite(node->SiteID, edit.Site, true, true)) {
            // The row is gone: show what the node knows, with the defaults of a new site.
            edit.Site.ServerName = node->Text;
            edit.Site.Port = 21;
        }
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
    // Stored options are decoded, zero values get their defaults, and values are pulled into their
    // ranges before the controls see them.
    edit.Options = TSiteOptions::Decode(edit.Site.Options);
    edit.Options.ApplyZeroDefaults();
    ClampToRanges(edit.Options);
    ShowEdit(edit);
    ShowTraffic(edit.Site.Traffic);
    // What the controls hold now is the unchanged state (after their own rounding).
    loaded_ = CollectEdit();
    UpdateRules();
}

void TfmSiteManage::ShowEdit(const TSiteEdit& edit) {
    // Everything is written under loading_ so guarded handlers such as the Anonymous one ignore
    // these changes.
    loading_ = true;
    const SiteInfo& s = edit.Site;
    fields_.Created->setText(
        s.BuildSiteDateTime ? Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", s.BuildSiteDateTime)) : QString());
    fields_.Name->setText(Q(s.ServerName));
    fields_.Address->setText(Q(s.ServerAddr));
    fields_.User->setText(Q(s.UserName));
    fields_.Password->setText(Q(s.Password));
    // An unknown stored password type shows as Plain. A display mode outside the box's items shows
    // as item 0, and a view id not in the box shows the first entry.
    fields_.PasswordType->setCurrentIndex(
        ToStored(IsKnown(s.PasswordType) ? s.PasswordType : TPasswordType::Plain));
    fields_.LocalPath->setText(Q(s.LocalPath));
    const int32_t viewType = ToStored(s.ServerViewType);
    fields_.DisplayMode->setCurrentIndex(viewType >= 0 && viewType < fields_.DisplayMode->count() ? viewType
                                                                                                  : 0);
    fields_.View->setCurrentIndex(std::max(0, fields_.View->findData(s.ServerViewID)));
    fields_.RemotePath->setText(Q(s.RemotePath));
    fields_.Port->setText(QString::number(s.Port));
    // The box follows the user name, compared without regard to case.
    fields_.Anonymous->setChecked(EqualsNoCase(s.UserName, "anonymous"));
    note_->setPlainText(Q(edit.Options.Note));
    fields_.FillProxies(hooks_, edit.Options.ProxyServerID);
    const TSiteOptions& o = edit.Options;
    // Each field names a control key and member pointers; the control's kind decides whether Flag
    // or Number is used, and a combo index outside its items falls back to 0.
    for (const TConnectionField& f : ConnectionFields()) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(f.Key));
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setChecked(o.*f.Flag);
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            spin->setValue(o.*f.Number);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(o.*f.Number >= 0 && o.*f.Number < combo->count() ? o.*f.Number : 0);
    }
    loading_ = false;
    UpdateRules();
}

TSiteEdit TfmSiteManage::CollectEdit() const {
    TSiteEdit edit;
    // Starts from the stored row of the shown node, so site values the form does not show are
    // carried over unchanged.
    if (shown_)
        stores_.Sites->GetSite(shown_->SiteID, edit.Site, true, false);
    edit.Options = TSiteOptions::Decode(edit.Site.Options);
    SiteInfo& s = edit.Site;
    s.ServerName = S(fields_.Name->text());
    s.ServerAddr = Trim(S(fields_.Address->text()));
    s.UserName = S(fields_.User->text());
    s.Password = S(fields_.Password->text());
    s.PasswordType = static_cast<TPasswordType>(std::max(0, fields_.PasswordType->currentIndex()));
    s.LocalPath = S(fields_.LocalPath->text());
    s.RemotePath = S(fields_.RemotePath->text());
    s.ServerViewType = static_cast<TServerViewType>(std::max(0, fields_.DisplayMode->currentIndex()));
    s.ServerViewID = fields_.View->currentData().toInt();
    // Text that is not a number, including an empty edit, gives 0; "2121" gives 2121.
    s.Port = fields_.Port->text().toInt();
    TSiteOptions& o = edit.Options;
    o.Note = S(note_->toPlainText());
    // A proxy entry without item data is stored as -1.
    o.ProxyServerID = fields_.Proxy->currentData().isValid() ? fields_.Proxy->currentData().toInt() : -1;
    // The reverse of the loop in ShowEdit; a combo with no current item (-1) is stored as 0.
    for (const TConnectionField& f : ConnectionFields()) {
        QWidget* w = findChild<QWidget*>(QString::fromLatin1(f.Key));
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            o.*f.Flag = b->isChecked();
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            o.*f.Number = spin->value();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            o.*f.Number = std::max(0, combo->currentIndex());
    }
    return edit;
}

void TfmSiteManage::ShowTraffic(const TTrafficStatistics& t) {
    ShowTrafficFigures(traffic_, t);
}

bool TfmSiteManage::ResolveUnsaved() {
    // True lets the caller go on. Only a shown site with a snapshot is compared, so groups and the
    // root never ask.
    if (!shown_ || !loaded_ || shown_->SiteType != TSiteType::Site)
        return true;
    if (SameEdit(CollectEdit(), *loaded_))
        return true;
    const auto answer = hooks_.Question(this, QStringLiteral("询问"), Q(UnsavedChangesQuestion(shown_->Text)),
                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    // Yes returns Save's result, so a failed validation or save keeps the user on the current
    // node.
    if (answer == QMessageBox::Yes)
        return Save();
    loaded_.reset(); // left unsaved on purpose
    return true;
}

void TfmSiteManage::BalloonAt(QWidget* control, const QString& text, const QString& title) {
    balloon_->ShowAt(control, title, text, 1);
}

// On a problem it switches to page 0 and focuses the control matching the reported field, or Name
// when none matches. It then shows the message there in a balloon.
bool TfmSiteManage::Validate(TCheckPurpose purpose) {
    const TSiteTreeNode* node = SelectedNode();
    const TSiteFieldsInput in{S(fields_.Name->text()),     S(fields_.Port->text()),
                              S(fields_.Address->text()),  S(fields_.User->text()),
                              S(fields_.Password->text()), S(note_->toPlainText())};
    // With no selection the form is checked as the root.
    const TSiteFieldProblem p = ValidateSiteFields(in, node ? node->SiteType : TSiteType::Root, purpose);
    if (!p)
        return true;
    QWidget* at = fields_.Name;
    switch (p.Field) {
    case TSiteField::Port:
        at = fields_.Port;
        break;
    case TSiteField::Address:
        at = fields_.Address;
        break;
    case TSiteField::User:
        at = fields_.User;
        break;
    case TSiteField::Password:
        at = fields_.Password;
        break;
    case TSiteField::Note:
        at = note_;
        break;
    default:
        break;
    }
    pageTabs_->setCurrentIndex(0);
    at->setFocus();
    BalloonAt(at, Q(p.Message));
    return false;
}

void TfmSiteManage::NewGroup() {
    CreateNode(
        QStringLiteral("新建组"), QStringLiteral("请输入一个分组名称:"),
        [this](TSiteTreeNode* under, const std::string& name) { return editor_->CreateGroup(under, name); });
}

void TfmSiteManage::NewSite() {
    CreateNode(
        QStringLiteral("新建站点"), QStringLiteral("请输入一个站点名称:"),
        [this](TSiteTreeNode* under, const std::string& name) { return editor_->CreateSite(under, name); });
}

// A new group or site under the selection: asks its name (at most 50 characters kept), creates it
// and selects it in the rebuilt tree.
void TfmSiteManage::CreateNode(
    const QString& caption, const QString& prompt,
    const std::function<TSiteTreeNode*(TSiteTreeNode*, const std::string&)>& create) {
    // Ignored in search mode, where the tree is hidden.
    if (searchPanel_->isVisible())
        return;
    TSiteTreeNode* selected = SelectedNode();
    if (!selected) {
        BalloonAt(tree_, QStringLiteral("请先选择一个分组"));
        return;
    }
    // Resolved before asking for a name, so a cancelled prompt creates nothing.
    if (!ResolveUnsaved())
        return;
    bool ok = false;
    const QString name = hooks_.Text(this, caption, prompt, ok);
    // Blank names are refused, but a name with spaces around it is passed on as typed, cut to its
    // first 50 UTF-16 units.
    if (!ok || name.trimmed().isEmpty())
        return;
    try {
        // A null result from the editor leaves the tree as it is.
        if (TSiteTreeNode* node = create(selected, S(name.left(50))))
            RebuildTree(node);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
}

bool TfmSiteManage::Save() {
    TSiteTreeNode* node = SelectedNode();
    if (!node) {
        BalloonAt(tree_, QStringLiteral("请先选择一个节点"));
        return false;
    }
    // The root has nothing to store; true lets callers that wait on the save go on.
    if (node->SiteType == TSiteType::Root)
        return true;
    if (!Validate(TCheckPurpose::Save))
        return false;
    try {
        if (node->SiteType == TSiteType::Group) {
            editor_->Rename(node, S(fields_.Name->text()));
        } else {
            TSiteEdit edit = CollectEdit();
            editor_->SaveSite(node, edit);
            // The saved form becomes the new baseline, so the next ResolveUnsaved finds nothing
            // changed.
            loaded_ = CollectEdit();
        }
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return false;
    }
    // Only the item's text is refreshed from the node, with no rebuild, so selection and expansion
    // stay as they are.
    if (QTreeWidgetItem* item = tree_->ItemOf(node))
        item->setText(0, Q(node->Text));
    // The list's current item is the same node only while the list tab is shown.
    if (leftTabs_->currentIndex() == 1 && list_->currentItem())
        list_->currentItem()->setText(0, Q(node->Text));
    UpdateRules();
    return true;
}

void TfmSiteManage::DeleteNode(TSiteTreeNode* node) {
    const QString name = Q(node->Text);
    const QString question =
        node->SiteType == TSiteType::Group
            ? QStringLiteral("你真的要删除此分组吗?"
                             "此分组的所有子分组和站点都将被删除。\r\n\r\n分组中的所有站点对应的所有书签和快"
                             "照也都将被删除。")
            : QStringLiteral("你真的要删除站点[") + name +
                  QStringLiteral("]吗?\r\n\r\n删除此站点也将删除和站点对应的所有书签、快照和方案。");
    if (hooks_.Question(this, QStringLiteral("询问"), question, QMessageBox::Yes | QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    // Read before the delete, which may free node; the parent is selected afterwards.
    TSiteTreeNode* parent = node->Parent;
    // Cleared first so no unsaved prompt names the deleted node while the tree is rebuilt.
    shown_ = nullptr;
    loaded_.reset();
    try {
        editor_->Delete(node);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
    // Runs even when the delete threw, so the widget shows what the editor now holds.
    RebuildTree(parent);
}

void TfmSiteManage::Delete() {
    // In search mode the chosen result is deleted and the search is run again to refresh its
    // results.
    if (searchPanel_->isVisible()) {
        if (TSiteTreeNode* node = searchPanel_->ChosenNode(false)) {
            DeleteNode(node);
            searchPanel_->Run();
        }
        return;
    }
    TSiteTreeNode* node = SelectedNode();
    if (!node) {
        BalloonAt(tree_, QStringLiteral("请先选择一个分组或站点。"));
        return;
    }
    if (node->SiteType == TSiteType::Root)
        return;
    // The session reports the id and type it uses; only a site type leads to a scan of node and
    // all its descendants. Example: a group holding site 7 is refused while the session uses site
    // 7.
    if (hooks_.Connected) {
        const auto [id, type] = hooks_.Connected();
        // The connected site, or a group holding it, stays while the session uses it.
        bool connected = false;
        if (type == TSiteType::Site) {
            std::function<bool(const TSiteTreeNode&)> holds = [&](const TSiteTreeNode& n) {
                if (n.SiteType == TSiteType::Site && n.SiteID == id)
                    return true;
                for (const auto& c : n.Children)
                    if (holds(*c))
                        return true;
                return false;
            };
            connected = holds(*node);
        }
        if (connected) {
            hooks_.Notice(this, QStringLiteral("提示"),
                          QStringLiteral("当前站点[") + Q(node->Text) +
                              QStringLiteral("]已经登录，暂时不能删除。"));
            return;
        }
    }
    DeleteNode(node);
}

void TfmSiteManage::Login() {
    // The form is validated for login first; then only a site is handed to Connect, after any
    // unsaved change is resolved.
    if (!Validate(TCheckPurpose::Login))
        return;
    TSiteTreeNode* node = SelectedNode();
    if (!node || node->SiteType != TSiteType::Site)
        return;
    if (!ResolveUnsaved())
        return;
    // A successful connect closes the dialog. done then calls ResolveUnsaved again, comparing
    // against the snapshot Save refreshed or finding it cleared by a No.
    if (hooks_.Connect && hooks_.Connect(node->SiteID, TSiteType::Site))
        close();
}

void TfmSiteManage::Compact() {
    if (hooks_.Question(this, QStringLiteral("询问"),
                        QStringLiteral("压缩站点数据库可以回收被删除站点的空间并重建索引,你确定要压缩吗?"),
                        QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    try {
        // If Compress returns false, no message is shown.
        if (stores_.Sites->Compress())
            hooks_.Notice(this, QStringLiteral("提示"), QStringLiteral("站点数据库压缩成功。"));
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
}

void TfmSiteManage::SetSearchMode(bool on) {
    // Entering search asks about unsaved changes. On refusal the action is unchecked, which
    // toggles back into this method with on false and restores the normal view.
    if (on && !ResolveUnsaved()) {
        ToolAction(QStringLiteral("查找"))->setChecked(false);
        return;
    }
    QAction* find = ToolAction(QStringLiteral("查找"));
    // Keeps the action in step when called from code; the toggled signal this raises re-enters
    // with the same value and sets the same state.
    if (find->isChecked() != on)
        find->setChecked(on);
    searchPanel_->setVisible(on);
    panes_->setVisible(!on);
    ToolAction(QStringLiteral("保存"))->setVisible(!on);
    ToolAction(QStringLiteral("编辑"))->setVisible(on);
    // The new buttons come back only on the tree tab.
    const bool newButtons = !on && leftTabs_->currentIndex() == 0;
    ToolAction(QStringLiteral("新建组"))->setVisible(newButtons);
    ToolAction(QStringLiteral("新建站点"))->setVisible(newButtons);
    if (on)
        searchPanel_->FocusText();
}

void TfmSiteManage::RunSearch() {
    if (searchPanel_->isVisible())
        searchPanel_->Run();
}

void TfmSiteManage::EditSearchResult() {
    const TSiteTreeNode* node = searchPanel_->ChosenNode(true);
    if (!node)
        return;
    // Leaves search and switches to the tree tab before selecting, so the node is loaded into the
    // visible form.
    SetSearchMode(false);
    leftTabs_->setCurrentIndex(0);
    SelectNode(node);
}

void TfmSiteManage::MoveSelectedTo(TSiteTreeNode* target, bool ask) {
    TSiteTreeNode* node = SelectedNode();
    if (!TSiteTree::CanMoveTo(node, target))
        return;
    // Only drags ask; in the move dialog the user has already confirmed the choice.
    if (ask && hooks_.Question(this, QStringLiteral("询问"),
                               QStringLiteral("你确定要把<") + Q(node->Text) + QStringLiteral(">移到<") +
                                   Q(target->Text) + QStringLiteral(">吗?"),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    if (!ResolveUnsaved())
        return;
    try {
        editor_->Move(node, target);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
    // Rebuilt even when the move threw, keeping node selected wherever it now is.
    RebuildTree(node);
}

void TfmSiteManage::OpenMoveDialog() {
    TSiteTreeNode* node = SelectedNode();
    if (!node || node == editor_->Tree().Root())
        return;
    // The dialog shows the editor's own tree and returns an absolute index. NodeAt turns it back
    // into a node; a null result does nothing.
    TfmMoveSite dialog(editor_->Tree(), node, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (TSiteTreeNode* target = editor_->Tree().NodeAt(dialog.TargetIndex()))
        MoveSelectedTo(target, false);
}

void TfmSiteManage::ExportSelected() {
    TSiteTreeNode* node = SelectedNode();
    if (!node)
        return;
    QString file = hooks_.AskFile
                       ? hooks_.AskFile(QStringLiteral("导出Tarnwick站点"), true)
                       : QFileDialog::getSaveFileName(this, QStringLiteral("导出Tarnwick站点"), QString(),
                                                      QStringLiteral("Tarnwick站点 (*.tsd)"));
    if (file.isEmpty())
        return;
    // The extension is added when missing: "sites" becomes "sites.tsd", while "sites.TSD" is kept.
    if (!file.endsWith(QStringLiteral(".tsd"), Qt::CaseInsensitive))
        file += QStringLiteral(".tsd");
    std::string error;
    if (!ExportSites(*stores_.Sites, editor_->Tree(), node, S(file), error))
        hooks_.Notice(this, QStringLiteral("错误"), Q(error), true);
}

void TfmSiteManage::ImportIntoSelected() {
    TSiteTreeNode* target = SelectedNode();
    // Imports go only into a group or the root.
    if (!target || !target->IsGroupOrRoot())
        return;
    const QString file =
        hooks_.AskFile ? hooks_.AskFile(QStringLiteral("导入Tarnwick站点"), false)
                       : QFileDialog::getOpenFileName(this, QStringLiteral("导入Tarnwick站点"), QString(),
                                                      QStringLiteral("Tarnwick站点 (*.tsd)"));
    if (file.isEmpty())
        return;
    std::string message;
    const TImportResult r = ImportSites(*stores_.Sites, editor_->Tree(), target, S(file), message);
    if (r != TImportResult::Ok)
        hooks_.Notice(this, QStringLiteral("错误"), Q(message), true);
    // Rebuilt whatever the result, with the target selected.
    RebuildTree(target);
}

void TfmSiteManage::ShowPage(int index) {
    pageTabs_->setCurrentIndex(index);
}

void TfmSiteManage::TreeMenu(const QPoint& pos) {
    // The item under the cursor becomes current first, which passes the unsaved check; if that is
    // cancelled, the menu applies to the node still selected.
    if (QTreeWidgetItem* item = tree_->itemAt(pos))
        tree_->setCurrentItem(item);
    TSiteTreeNode* node = SelectedNode();
    if (!node)
        return;
    const bool root = node->SiteType == TSiteType::Root;
    const bool site = node->SiteType == TSiteType::Site;
    const bool group = node->SiteType == TSiteType::Group;
    QMenu menu(this);
    menu.addAction(QStringLiteral("新建站点..."), this, [this] { NewSite(); });
    menu.addAction(QStringLiteral("新建组..."), this, [this] { NewGroup(); });
    QAction* del = menu.addAction(QStringLiteral("删除"), this, [this] { Delete(); });
    QAction* login = menu.addAction(QStringLiteral("登录"), this, [this] { Login(); });
    login->setShortcut(QKeySequence(Qt::Key_Return));
    QMenu* copy = menu.addMenu(QStringLiteral("复制"));
    // Copied into the lambdas below by the [=] capture.
    const auto copyText = [](QLineEdit* e) { QApplication::clipboard()->setText(e->text()); };
    copy->addAction(QStringLiteral("名称"), this, [=, this] { copyText(fields_.Name); });
    copy->addAction(QStringLiteral("服务器地址"), this, [=, this] { copyText(fields_.Address); });
    copy->addAction(QStringLiteral("用户名"), this, [=, this] { copyText(fields_.User); });
    copy->addAction(QStringLiteral("创建日期"), this,
                    [this] { QApplication::clipboard()->setText(fields_.Created->text()); });
    menu.addSeparator();
    QAction* importAction =
        menu.addAction(QStringLiteral("导入站点..."), this, [this] { ImportIntoSelected(); });
    QAction* exportAction = menu.addAction(QStringLiteral("导出站点..."), this, [this] { ExportSelected(); });
    menu.addSeparator();
    QMenu* expand = menu.addMenu(QStringLiteral("展开"));
    expand->addAction(QStringLiteral("下一级"), this, [this] { tree_->currentItem()->setExpanded(true); });
    expand->addAction(QStringLiteral("全部"), this, [this] {
        std::function<void(QTreeWidgetItem*)> all = [&](QTreeWidgetItem* i) {
            i->setExpanded(true);
            for (int c = 0; c < i->childCount(); ++c)
                all(i->child(c));
        };
        all(tree_->currentItem());
    });
    QMenu* collapse = menu.addMenu(QStringLiteral("收缩"));
    collapse->addAction(QStringLiteral("下一级"), this, [this] { tree_->currentItem()->setExpanded(false); });
    collapse->addAction(QStringLiteral("全部"), this, [this] {
        // Children are collapsed before their parent.
        std::function<void(QTreeWidgetItem*)> all = [&](QTreeWidgetItem* i) {
            for (int c = 0; c < i->childCount(); ++c)
                all(i->child(c));
            i->setExpanded(false);
        };
        all(tree_->currentItem());
    });
    menu.addSeparator();
    QAction* move = menu.addAction(QStringLiteral("移动到..."), this, [this] { OpenMoveDialog(); });
    // Entries are disabled by node type; export also needs a site or a group or root with
    // children.
    if (root) {
        del->setEnabled(false);
        login->setEnabled(false);
        copy->setEnabled(false);
        move->setEnabled(false);
    }
    if (site) {
        importAction->setEnabled(false);
        expand->setEnabled(false);
        collapse->setEnabled(false);
    }
    if (group)
        login->setEnabled(false);
    if (!site && node->Children.empty())
        exportAction->setEnabled(false);
    menu.exec(tree_->viewport()->mapToGlobal(pos));
}

void TfmSiteManage::SaveSearchTexts() {
    searchTexts_.Save(SearchFile());
}

void TfmSiteManage::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The last used site is selected only when nothing or the root is selected and LastSiteId is
    // positive.
    if (!SelectedNode() || SelectedNode() == editor_->Tree().Root()) {
        if (const TSiteTreeNode* last = editor_->Tree().FindBySiteID(hooks_.LastSiteId);
            last && hooks_.LastSiteId > 0)
            SelectNode(last);
    }
    tree_->setFocus();
}

void TfmSiteManage::keyPressEvent(QKeyEvent* event) {
    // While the tree has focus, Delete deletes and Return or Enter logs in; all other keys keep
    // QDialog's handling.
    if (tree_->hasFocus() && event->key() == Qt::Key_Delete) {
        Delete();
        return;
    }
    if (tree_->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Login();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmSiteManage::done(int result) {
    // Close, Escape, accept and reject all end here, and cancelling the unsaved prompt keeps the
    // dialog open. Search texts are written at every close.
    if (!ResolveUnsaved())
        return;
    balloon_->hide();
    SaveSearchTexts();
    QDialog::done(result);
}

bool TfmSiteManage::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == secureIcon_ || watched == zipIcon_) && event->type() == QEvent::MouseButtonPress) {
        // Index 3 is the security page; the press is consumed.
        ShowPage(3);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace tarnwick
