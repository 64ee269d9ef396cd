/*
 * Builds the options dialog: a list of page titles on the left drives a stack of pages on the
 * right, and each page is assembled from small factory methods that create a control, name it
 * after its option key and record a Binding of key and widget in bindings_. LoadControls copies
 * the working copy held by edit_ into those controls and remembers the numbers it showed.
 * StoreControls writes them back, leaving numbers the user did not change as they were stored.
 * ApplyChanges stores the controls, checks the proxy page, then applies through hooks_.Apply and
 * reloads. UpdateEnabled keeps dependent controls in step with their switches. BuildPages has to
 * run before the first LoadControls and Fill, because it creates both bindings_ and proxyPage_.
 */
#include "options/ui/TfmOption.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "client/UiPrompts.h"
#include "common/StringUtils.h"
#include "options/ui/TProxyPage.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

// QString::fromStdString reads the bytes as UTF-8, which is how the option texts below are turned
// back into display strings.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The control's name after its key: ckb/rb + the switch without "Is", se/cbb + the value.
QString ControlName(const char* prefix, const char* key) {
    QString k = QString::fromLatin1(key);
    // "Is" is dropped only when an uppercase letter follows it: with prefix "ckb", "IsExitTipUser"
    // gives "ckbExitTipUser", while "SendFEATCommand" keeps its whole name and becomes
    // "ckbSendFEATCommand".
    if ((k.startsWith(QLatin1String("Is")) && k.size() > 2 && k[2].isUpper()))
        k = k.mid(2);
    return QString::fromLatin1(prefix) + k;
}

// The stored number keeps red in the low byte, green in the next and blue in the third; for
// example 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF. Bits above the third byte are
// ignored.
QColor FromTColor(qint64 v) {
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// The inverse of FromTColor: red 0x00, green 0x80 and blue 0xFF pack back into 0xFF8000, so a
// colour round-trips through the dialog unchanged.
qint64 ToTColor(const QColor& c) {
    return c.red() | (c.green() << 8) | (static_cast<qint64>(c.blue()) << 16);
}

void ShowColour(QPushButton* b, qint64 v) {
    // The "colorValue" property is the button's only record of its number; both the click handler
    // in Colour and StoreControls read it back from here.
    b->setProperty("colorValue", v);
    const QColor c = FromTColor(v);
    b->setText(c.name(QColor::HexRgb).toUpper());
    // The text colour depends on the fill: white on colours with lightness below 128 and black
    // otherwise, so the hex label stays readable on both dark and light fills.
    b->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #808080;background:%1;color:%2;padding:2px 8px;}")
            .arg(c.name(), c.lightness() < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

// Label i names the check for key "SleekMenuitem" followed by i, so this list must hold the 16
// entries that BuildSleekMenuPage and UpdateEnabled loop over.
const QStringList SleekMenuItems = {"刷新",    "下载",     "删除",     "编辑",        "打开", "重命名",
                                    "移动",    "新建文件", "新建目录", "复制",        "粘贴", "属性",
                                    "复制URL", "导出",     "设置",     "关闭滑动菜单"};

} // namespace

// The dialog takes ownership of the options edit; the proxy page is handed a reference to it in
// BuildPages, and as a child widget it is destroyed with the dialog.
TfmOption::TfmOption(std::unique_ptr<TOptionsEdit> edit, Hooks hooks, int page, QWidget* parent)
    : QDialog(parent), edit_(std::move(edit)), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfmOption"));
    setWindowTitle(QStringLiteral("选项"));
    resize(610, 478);
    balloon_ = new TQBalloonHint(this);

    pageList_ = new QListWidget(this);
    pageList_->setObjectName(QStringLiteral("lbPages"));
    pageList_->setFixedWidth(110);
    pages_ = new QStackedWidget(this);
    BuildPages();
    // Pages and list rows are added in lockstep by AddPage, so row i always shows stacked page i.
    connect(pageList_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* apply = new QPushButton(QStringLiteral("应用(&A)"), this);
    auto* defaults = new QPushButton(QStringLiteral("默认(D)"), this);
    ok->setDefault(true);
    // The dialog closes only when ApplyChanges succeeds; a refused value keeps it open, with a
    // balloon shown on the offending control.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (ApplyChanges())
            accept();
    });
    // Cancel calls no Apply, so changes made since the last apply stay only in the working copy.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, [this] { ApplyChanges(); });
    connect(defaults, &QPushButton::clicked, this, [this] {
        // Shown values go into the working copy first, so it matches the screen before
        // ResetToDefaults runs; after that the controls are reloaded and the proxy list is shown
        // again from its first row.
        StoreControls();
        edit_->ResetToDefaults();
        LoadControls();
        proxyPage_->Fill(0);
    });

    auto* body = new QHBoxLayout;
    body->addWidget(pageList_);
    body->addWidget(pages_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    auto* root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addLayout(buttons);

    // Loading runs only now, after BuildPages has created every binding and the proxy page.
    LoadControls();
    proxyPage_->Fill(0);
    ShowPage(page);
    // The dialog is centred on its parent's screen only when a parent is given; without one, the
    // window system places it.
    if (QScreen* screen = parent ? parent->screen() : nullptr)
        move(screen->availableGeometry().center() - rect().center());
}

TfmOption::~TfmOption() = default;

void TfmOption::ShowPage(int page) {
    // Any page outside 0 to OptionPageCount-1 falls back to the first page; setting the row also
    // switches the stack through the connection made in the constructor.
    if (page < 0 || page >= OptionPageCount)
        page = 0;
    pageList_->setCurrentRow(page);
}

int TfmOption::CurrentPage() const {
    return pages_->currentIndex();
}

QWidget* TfmOption::Page(int page) const {
    return pages_->widget(page);
}

QWidget* TfmOption::Control(const QString& key) const {
    // A linear search by key text, where the first binding with a matching key wins; keys not
    // bound here, such as "Proxy.Host", are passed on to the proxy page, and nullptr means no
    // control is found.
    for (const Binding& b : bindings_)
        if (QString::fromLatin1(b.Key->Key) == key)
            return b.Widget;
    return proxyPage_ ? proxyPage_->Control(key) : nullptr;
}

QPushButton* TfmOption::Button(const QString& text) const {
    // The text must match exactly, mnemonic ampersand included, as in "应用(&A)". The search covers
    // every push button under the dialog, the proxy page's and the colour buttons among them.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// --- controls ---------------------------------------------------------------------------------

QAbstractButton* TfmOption::Check(QWidget* page, const char* key, const QString& text) {
    auto* b = new QCheckBox(text, page);
    b->setObjectName(ControlName("ckb", key));
    // The binding is recorded even when FindOptionKey finds no key; LoadControls and StoreControls
    // skip such bindings.
    bindings_.push_back({FindOptionKey(key), b});
    // Every toggle reruns UpdateEnabled, so controls that depend on this switch follow it at once.
    // Radios and spin boxes have no such connection.
    connect(b, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
    return b;
}

QAbstractButton* TfmOption::Radio(QWidget* page, const char* key, const QString& text) {
    // Each radio is bound to its own key and stored as "1" or "0"; making a set of them exclusive
    // is left to the caller, through the exclusive lambda in BuildPages.
    auto* b = new QRadioButton(text, page);
    b->setObjectName(ControlName("rb", key));
    bindings_.push_back({FindOptionKey(key), b});
    return b;
}

QSpinBox* TfmOption::Spin(QWidget* page, const char* key) {
    auto* s = new QSpinBox(page);
    s->setObjectName(ControlName("se", key));
    const TOptionRange* r = FindOptionRange(key);
    // Without a range in the option table the spin box accepts 0 to INT_MAX. Option limits are
    // cast to int, so the table's range is assumed to fit.
    s->setRange(r ? static_cast<int>(r->Min) : 0, r ? static_cast<int>(r->Max) : 2147483647);
    s->setMinimumWidth(90);
    bindings_.push_back({FindOptionKey(key), s});
    return s;
}

// The item index is the stored number, so the order of items has to follow the option's values.
QComboBox* TfmOption::Choice(QWidget* page, const char* key, const QStringList& items) {
    auto* c = new QComboBox(page);
    c->setObjectName(ControlName("cbb", key));
    c->addItems(items);
    bindings_.push_back({FindOptionKey(key), c});
    connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
    return c;
}

// The pattern allows zero to maxDigits digits and nothing else; with maxDigits 3, "15" is
// accepted, while "1000" and "-5" are rejected. The "digits" property tells LoadControls and
// StoreControls to treat the text as the number rather than the item index.
QComboBox* TfmOption::Digits(QWidget* page, const char* key, const QStringList& items, int maxDigits) {
    auto* c = Choice(page, key, items);
    c->setEditable(true);
    c->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxDigits)), c));
    c->setProperty("digits", true);
    return c;
}

QLineEdit* TfmOption::Text(QWidget* page, const char* key, int maxLength) {
    auto* e = new QLineEdit(page);
    e->setObjectName(ControlName("edt", key));
    // A maxLength of zero or less leaves the line edit's default limit in place.
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    bindings_.push_back({FindOptionKey(key), e});
    return e;
}

QWidget* TfmOption::Colour(QWidget* page, const char* key) {
    auto* b = new QPushButton(page);
    b->setObjectName(ControlName("clr", key));
    // The "colour" property is what sets this button apart from ordinary check buttons when
    // LoadControls and StoreControls decide how to read it.
    b->setProperty("colour", true);
    bindings_.push_back({FindOptionKey(key), b});
    connect(b, &QPushButton::clicked, this, [this, b] {
        // The dialog opens on the current colour. Cancelling it returns an invalid colour, and
        // then the shown value is left unchanged.
        const QColor c = QColorDialog::getColor(FromTColor(b->property("colorValue").toLongLong()), this);
        if (c.isValid())
            ShowColour(b, ToTColor(c));
    });
    return b;
}

// Only the holder is returned and placed in the layout, while the binding points at the line edit
// inside it; UpdateEnabled reaches the holder through the edit's parent so that the browse button
// is enabled along with it.
QWidget* TfmOption::FileField(QWidget* page, const char* key, const QString& title, const QString& filter) {
    auto* holder = new QWidget(page);
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    QLineEdit* e = Text(holder, key, 255);
    auto* browse = new QPushButton(QStringLiteral("..."), holder);
    browse->setFixedWidth(30);
    row->addWidget(e, 1);
    row->addWidget(browse);
    connect(browse, &QPushButton::clicked, this, [this, e, title, filter] {
        // The dialog starts from the current text and picks only existing files; an empty result,
        // as on cancel, keeps the old text.
        const QString file = QFileDialog::getOpenFileName(this, title, e->text(), filter);
        if (!file.isEmpty())
            e->setText(file);
    });
    return holder;
}

// --- pages ------------------------------------------------------------------------------------

QWidget* TfmOption::AddPage(TOptionPage page) {
    // The page's object name and its stack index come from different sources: the name uses the
    // enum value, while the index is the order of the calls. ShowProblem and Page use the enum
    // value as the index, so pages are expected to be added in the enum's order.
    auto* w = new QWidget(pages_);
    w->setObjectName(QStringLiteral("page%1").arg(static_cast<int>(page)));
    pages_->addWidget(w);
    pageList_->addItem(QString::fromUtf8(OptionPageTitle(page)));
    return w;
}

void TfmOption::BuildPages() {
    const auto group = [](QWidget* page, const QString& title) {
        auto* g = new QGroupBox(title, page);
        return g;
    };
    // The group is parented to the dialog and only keeps one button of the set checked; each radio
    // still loads and stores its own key.
    const auto exclusive = [this](std::initializer_list<QAbstractButton*> buttons) {
        auto* g = new QButtonGroup(this);
        for (QAbstractButton* b : buttons)
            g->addButton(b);
    };

    { // 常规
        QWidget* p = AddPage(TOptionPage::Normal);
        auto* v = new QVBoxLayout(p);
        v->addWidget(Check(p, "IsCloseWindowToTrayIco", QStringLiteral("关闭主窗口时最小化到系统托盘")));
        v->addWidget(Check(p, "IsExitTipUser", QStringLiteral("退出程序时提示确认")));
        v->addWidget(Check(p, "IsAbortFileTipUser", QStringLiteral("中止文件传输时提示确认")));
        QGroupBox* g = group(p, QStringLiteral("服务器文件列表"));
        auto* gv = new QVBoxLayout(g);
        QAbstractButton* all = Radio(g, "IsShowAllServerFile", QStringLiteral("显示全部文件(包括隐藏文件)"));
        QAbstractButton* normal = Radio(g, "IsOnlyShowNormalFile", QStringLiteral("只显示普通文件"));
        exclusive({all, normal});
        gv->addWidget(all);
        gv->addWidget(normal);
        v->addWidget(g);
        v->addWidget(Check(p, "IsUploadHiddenFile", QStringLiteral("上传目录时包括隐藏文件")));
        v->addWidget(Check(p, "IsUploadSystemFile", QStringLiteral("上传目录时包括系统文件")));
        v->addWidget(Check(p, "IsMonitorClip", QStringLiteral("监视剪贴板中的FTP地址")));
        v->addWidget(Check(p, "IsShowServerArea", QStringLiteral("显示服务器的地理位置")));
        auto* f = new QFormLayout;
        f->addRow(QStringLiteral("匿名登录使用的邮件地址:"),
                  Text(p, "AnonymousUseEmail", static_cast<int>(MaxAnonymousEmailChars)));
        f->addRow(QStringLiteral("远程编辑文件的最大值(KB):"), Spin(p, "EditFileMaxValue"));
        v->addLayout(f);
        v->addStretch(1);
    }
    { // 连接
        QWidget* p = AddPage(TOptionPage::Connect);
        auto* grid = new QGridLayout(p);
        int row = 0;
        // Column c of the label-and-spin pairs takes grid columns 2c and 2c+1. Because row is
        // captured by reference, each ++row between calls starts a new line of pairs.
        const auto spin = [&](const char* key, const QString& text, int column) {
            grid->addWidget(new QLabel(text, p), row, column * 2);
            grid->addWidget(Spin(p, key), row, column * 2 + 1);
        };
        spin("ControlConnectTimeout", QStringLiteral("连接超时(秒):"), 0);
        spin("DataConnectConnectTimeout", QStringLiteral("数据连接超时(秒):"), 1);
        ++row;
        spin("ControlConnectRepeatCount", QStringLiteral("连接重试次数:"), 0);
        spin("DataConnectRepeatCount", QStringLiteral("数据连接重试次数:"), 1);
        ++row;
        spin("ControlConnectRepeatTime", QStringLiteral("重试间隔(秒):"), 0);
        spin("AcceptWaitTimeout", QStringLiteral("主动模式等待(秒):"), 1);
        ++row;
        spin("CommandTimeout", QStringLiteral("命令超时(秒):"), 0);
        spin("DataConnectRecvSendTimeOut", QStringLiteral("数据收发超时(秒):"), 1);
        ++row;
        spin("WaitTimeAfterGracefullyClosed", QStringLiteral("断开后等待(秒):"), 0);
        spin("RepeatCountGracefullyClosed", QStringLiteral("断开后重连次数:"), 1);
        ++row;
        spin("CommandFailRepeatCount", QStringLiteral("命令失败重试次数:"), 0);
        ++row;
        QGroupBox* ports = group(p, QStringLiteral("主动模式数据端口"));
        auto* pg = new QGridLayout(ports);
        pg->addWidget(Check(ports, "IsLimitDataPortRange", QStringLiteral("限制端口范围")), 0, 0, 1, 4);
        pg->addWidget(new QLabel(QStringLiteral("最小值:"), ports), 1, 0);
        pg->addWidget(Spin(ports, "DataPortMinValue"), 1, 1);
        pg->addWidget(new QLabel(QStringLiteral("最大值:"), ports), 1, 2);
        pg->addWidget(Spin(ports, "DataPortMaxValue"), 1, 3);
        pg->addWidget(Check(ports, "IsPortModeRandomPort", QStringLiteral("在范围内随机选择端口")), 2, 0, 1,
                      4);
        // Both group boxes span all four grid columns; row++ moves past each one, so the stretch
        // below lands on the first empty row and pushes the content up.
        grid->addWidget(ports, row++, 0, 1, 4);
        QGroupBox* keep = group(p, QStringLiteral("保持连接"));
        auto* kg = new QGridLayout(keep);
        kg->addWidget(Check(keep, "IsFreeSendKeepConnectCommand", QStringLiteral("空闲时发送命令:")), 0, 0);
        kg->addWidget(Choice(keep, "FreeKeepConnectCommand", {QStringLiteral("NOOP"), QStringLiteral("PWD")}),
                      0, 1);
        kg->addWidget(new QLabel(QStringLiteral("间隔(秒):"), keep), 0, 2);
        kg->addWidget(Spin(keep, "SendCommandIntervalTime"), 0, 3);
        grid->addWidget(keep, row++, 0, 1, 4);
        grid->setRowStretch(row, 1);
    }
    { // 传输
        QWidget* p = AddPage(TOptionPage::Transfer);
        auto* v = new QVBoxLayout(p);
        QGroupBox* speed = group(p, QStringLiteral("速度限制"));
        auto* sg = new QGridLayout(speed);
        sg->addWidget(Check(speed, "IsUploadSpeed", QStringLiteral("限制上传速度(KB/s):")), 0, 0);
        sg->addWidget(Spin(speed, "UploadSpeed"), 0, 1);
        sg->addWidget(Check(speed, "IsDownloadSpeed", QStringLiteral("限制下载速度(KB/s):")), 1, 0);
        sg->addWidget(Spin(speed, "DownloadSpeed"), 1, 1);
        v->addWidget(speed);
        QGroupBox* type = group(p, QStringLiteral("传输类型"));
        auto* tg = new QHBoxLayout(type);
        QAbstractButton* binary = Radio(type, "IsBinaryMode", QStringLiteral("Binary 模式"));
        QAbstractButton* ascii = Radio(type, "IsAsciiMode", QStringLiteral("ASCII 模式"));
        exclusive({binary, ascii});
        tg->addWidget(binary);
        tg->addWidget(ascii);
        v->addWidget(type);
        QGroupBox* mode = group(p, QStringLiteral("连接模式"));
        auto* mg = new QHBoxLayout(mode);
        QAbstractButton* pasv = Radio(mode, "IsPasvMode", QStringLiteral("被动模式(推荐)"));
        QAbstractButton* port = Radio(mode, "IsPortMode", QStringLiteral("主动模式"));
        exclusive({pasv, port});
        mg->addWidget(pasv);
        mg->addWidget(port);
        v->addWidget(mode);
        v->addWidget(Check(p, "IsFileShareAccess", QStringLiteral("传输中的本地文件允许其他程序访问")));
        v->addWidget(Check(p, "IsUseSmartTransfer", QStringLiteral("智能传输(重试时从断点续传)")));
        v->addWidget(Check(p, "IsUseControlChannelIPConnectWhenPasv",
                           QStringLiteral("被动模式总是连接控制连接的服务器地址")));
        v->addStretch(1);
    }
    { // 压缩(SSL)
        QWidget* p = AddPage(TOptionPage::Security);
        auto* v = new QVBoxLayout(p);
        QGroupBox* ssl = group(p, QStringLiteral("SSL/TLS"));
        auto* sg = new QGridLayout(ssl);
        QAbstractButton* none = Radio(ssl, "IsNoSSL", QStringLiteral("不使用 SSL"));
        QAbstractButton* auth = Radio(ssl, "IsAuthSSL", QStringLiteral("显式 AUTH SSL"));
        QAbstractButton* implicit = Radio(ssl, "IsAbsoluteSSL", QStringLiteral("隐式 SSL"));
        QAbstractButton* tls = Radio(ssl, "IsAuthTLS", QStringLiteral("显式 AUTH TLS"));
        exclusive({none, auth, implicit, tls});
        sg->addWidget(none, 0, 0);
        sg->addWidget(auth, 0, 1);
        sg->addWidget(implicit, 1, 0);
        sg->addWidget(tls, 1, 1);
        sg->addWidget(new QLabel(QStringLiteral("SSL 版本:"), ssl), 2, 0);
        sg->addWidget(Choice(ssl, "SSLVersion",
                             {QStringLiteral("SSL V2"), QStringLiteral("SSL V3"), QStringLiteral("SSL V23"),
                              QStringLiteral("TLS V1")}),
                      2, 1);
        auto* note = new QLabel(QStringLiteral("(连接总是使用 TLS 1.2 或更高的版本)"), ssl);
        // Plain-text format keeps the label from ever treating the note as rich text.
        note->setTextFormat(Qt::PlainText);
        sg->addWidget(note, 3, 0, 1, 2);
        sg->addWidget(Check(ssl, "IsAllowPlainFallback", QStringLiteral("服务器拒绝加密时以明文继续")), 4, 0,
                      1, 2);
        v->addWidget(ssl);
        QGroupBox* z = group(p, QStringLiteral("MODE Z 压缩传输"));
        auto* zg = new QHBoxLayout(z);
        QAbstractButton* on = Radio(z, "IsEnableModeZ", QStringLiteral("启用压缩传输"));
        QAbstractButton* off = Radio(z, "IsDisableModeZ", QStringLiteral("禁用压缩传输"));
        exclusive({on, off});
        zg->addWidget(on);
        zg->addWidget(off);
        v->addWidget(z);
        // The key texts of the stored passwords: changing one re-enciphers what is stored with it.
        QGroupBox* keys = group(p, QStringLiteral("密码加密密钥"));
        auto* kf = new QFormLayout(keys);
        // Each pair couples a key name with its label text, making four password-echo fields bound
        // like any other text option.
        for (auto [key, text] :
             {std::pair{"SiteKey", "站点:"}, std::pair{"FavoriteKey", "收藏夹:"},
              std::pair{"ProxyKey", "代理服务器:"}, std::pair{"NetFavoriteKey", "网络收藏夹:"}}) {
            QLineEdit* e = Text(keys, key, static_cast<int>(MaxCipherKeyBytes));
            // PasswordEchoOnEdit hides the key text except while it is being edited.
            e->setEchoMode(QLineEdit::PasswordEchoOnEdit);
            kf->addRow(QString::fromUtf8(text), e);
        }
        v->addWidget(keys);
        v->addStretch(1);
    }
    { // 字符集
        QWidget* p = AddPage(TOptionPage::Charset);
        auto* v = new QVBoxLayout(p);
        QGroupBox* g = group(p, QStringLiteral("服务器文件名的字符集"));
        auto* gv = new QVBoxLayout(g);
        QAbstractButton* local = Radio(g, "IsUseLocalCharset", QStringLiteral("使用本地字符集"));
        QAbstractButton* autoUtf8 = Radio(g, "IsUseAutoCheckUTF8", QStringLiteral("自动检测 UTF-8"));
        QAbstractButton* utf8 = Radio(g, "IsUseUTF8", QStringLiteral("总是使用 UTF-8"));
        exclusive({local, autoUtf8, utf8});
        gv->addWidget(local);
        gv->addWidget(autoUtf8);
        gv->addWidget(utf8);
        v->addWidget(g);
        v->addStretch(1);
    }
    { // 高级
        QWidget* p = AddPage(TOptionPage::Advance);
        auto* v = new QVBoxLayout(p);
        v->addWidget(Check(p, "IsAutoReConnectIfQueueHaveCommand",
                           QStringLiteral("断开时队列中有命令则自动重新连接")));
        const QStringList rules = {QStringLiteral("不改变"), QStringLiteral("全部大写"),
                                   QStringLiteral("全部小写"), QStringLiteral("首字母大写")};
        auto* f = new QFormLayout;
        f->addRow(QStringLiteral("上传文件名:"), Choice(p, "UploadRenameRules", rules));
        f->addRow(QStringLiteral("下载文件名:"), Choice(p, "DownloadRenameRules", rules));
        v->addLayout(f);
        v->addWidget(Check(p, "SendFEATCommand", QStringLiteral("登录后发送 FEAT 命令")));
        v->addWidget(Check(p, "SendCLNTCommand", QStringLiteral("登录后发送 CLNT 命令")));
        v->addStretch(1);
    }
    {
        QWidget* p = AddPage(TOptionPage::Proxy);
        TProxyPage::Prompts prompts;
        // Questions and notices from the proxy page go through AskUser and InformUser, so hooks_
        // can answer them in place of message boxes. The File hook is passed on unchanged.
        prompts.Ask = [this](const QString& question) { return AskUser(question); };
        prompts.Inform = [this](const QString& text) { InformUser(text); };
        prompts.File = hooks_.ProxyFile;
        proxyPage_ = new TProxyPage(*edit_, std::move(prompts), p);
        auto* layout = new QVBoxLayout(p);
        // The proxy page brings its own layout margins, so this wrapper adds none.
        layout->setContentsMargins(0, 0, 0, 0); // the page's own layout keeps the usual margins
        layout->addWidget(proxyPage_);
        // A save refused on the proxy page is shown the same way as a problem found on apply: its
        // page is selected and a balloon appears on the control.
        connect(proxyPage_, &TProxyPage::Problem, this,
                [this](const TOptionProblem& problem) { ShowProblem(problem); });
    }
    { // 界面
        QWidget* p = AddPage(TOptionPage::Face);
        auto* grid = new QGridLayout(p);
        const char* checks[][2] = {{"IsExitAutoSaveLayerout", "退出时自动保存窗口布局"},
                                   {"IsShowLocalHideFile", "本地视图显示隐藏文件"},
                                   {"IsShowLocalTableLine", "本地视图显示表格线"},
                                   {"IsShowTreeDash", "显示树的连接线"},
                                   {"IsShowTableLine", "远程视图显示表格线"},
                                   {"IsExpandCollapseShowAnimate", "展开/折叠时显示动画"},
                                   {"IsAutoSpringFileListColumnSize", "自动调整文件列表的列宽"},
                                   {"IsDirSortTopAlways", "目录总是排在文件前面"},
                                   {"IsSortFocusVisualArea", "排序后焦点行保持可见"},
                                   {"IsSuperLinkMode", "超链接模式(单击打开)"},
                                   {"IsShowDayOfWeek", "日期后显示星期"},
                                   {"IsSortLastingOnset", "列表刷新后保持排序"}};
        int i = 0;
        for (const auto& c : checks) {
            // The checks fill two columns row by row: check i sits at row i/2 and column i%2, so
            // the twelve checks here take rows 0 to 5.
            grid->addWidget(Check(p, c[0], QString::fromUtf8(c[1])), i / 2, i % 2);
            ++i;
        }
        // (i + 1) / 2 is the first row after the checks; with twelve checks it is 6, and with an
        // odd count such as 7 it is 4, past the last half-filled row.
        int row = (i + 1) / 2;
        grid->addWidget(new QLabel(QStringLiteral("本地视图字体颜色:"), p), row, 0);
        grid->addWidget(Colour(p, "LocalViewFontColor"), row++, 1);
        grid->addWidget(new QLabel(QStringLiteral("远程视图字体颜色:"), p), row, 0);
        grid->addWidget(Colour(p, "RemoteViewFontColor"), row++, 1);
        grid->addWidget(new QLabel(QStringLiteral("服务器时间格式:"), p), row, 0);
        grid->addWidget(
            Choice(p, "ServerDateTimeFormat",
                   {QStringLiteral("yyyy-mm-dd hh:nn"), QStringLiteral("mm-dd-yyyy hh:nn"),
                    QStringLiteral("yyyy\\mm\\dd hh:nn"), QStringLiteral("mm\\dd\\yyyy hh:nn"),
                    QStringLiteral("yyyy年mm月dd日hh时nn分"), QStringLiteral("yy年m月d日h时n分")}),
            row++, 1);
        // The check sits in column 0 and the file field beside it; UpdateEnabled enables the field
        // only while the check is on.
        grid->addWidget(Check(p, "IsShowBackgroundImage", QStringLiteral("显示背景图片:")), row, 0);
        grid->addWidget(
            FileField(p, "BackgroundImageFile", QStringLiteral("选择背景图片"), QStringLiteral("*.bmp")),
            row++, 1);
        grid->setRowStretch(row, 1);
    }
    { // 显示
        QWidget* p = AddPage(TOptionPage::Show);
        auto* grid = new QGridLayout(p);
        const char* checks[][2] = {{"IsAutoExpandWhenList", "列出目录时自动展开"},
                                   {"IsMouseTipMoreInfo", "鼠标提示显示详细信息"},
                                   {"IsSmoothMethodComputeSpeed", "平滑计算传输速度"},
                                   {"IsAutoGotoNodeWhenUpload", "上传时自动定位到文件"},
                                   {"IsAutoGotoNodeWhenDownload", "下载时自动定位到文件"},
                                   {"IsMouseTipOnDirList", "目录列表显示鼠标提示"},
                                   {"IsShowCommandTimeout", "显示命令超时倒计时"},
                                   {"IsTitleShowSpeed", "标题栏显示传输速度"}};
        int i = 0;
        for (const auto& c : checks) {
            grid->addWidget(Check(p, c[0], QString::fromUtf8(c[1])), i / 2, i % 2);
            ++i;
        }
        int row = (i + 1) / 2;
        grid->addWidget(new QLabel(QStringLiteral("工具栏样式:"), p), row, 0);
        grid->addWidget(Choice(p, "ToolbarStyle",
                               {QStringLiteral("显示图标和文字"), QStringLiteral("仅显示图标"),
                                QStringLiteral("仅显示文字")}),
                        row++, 1);
        grid->addWidget(new QLabel(QStringLiteral("行标记间隔:"), p), row, 0);
        // An editable list of common values: up to three typed digits are also accepted, and the
        // text itself is stored as the number.
        grid->addWidget(Digits(p, "RowMarkSpace",
                               {QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("7"),
                                QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("15")},
                               3),
                        row++, 1);
        grid->addWidget(new QLabel(QStringLiteral("消息窗口最多行数(0 不限):"), p), row, 0);
        grid->addWidget(Spin(p, "ResponseMsgMaxLines"), row++, 1);
        grid->addWidget(Check(p, "IsTransferFileAnimate", QStringLiteral("传输文件时显示动画:")), row, 0);
        grid->addWidget(
            Choice(p, "AnimateEffect", {QStringLiteral("垂直变化效果"), QStringLiteral("上下变化效果")}),
            row++, 1);
        grid->setRowStretch(row, 1);
    }
    { // 消息提示
        QWidget* p = AddPage(TOptionPage::Confirm);
        auto* grid = new QGridLayout(p);
        const char* checks[][2] = {{"IsUploadConfirm", "上传前确认"},
                                   {"IsDownloadConfirm", "下载前确认"},
                                   {"IsDeleteServerFileConfirm", "删除服务器文件前确认"},
                                   {"IsMoveServerFileConfirm", "移动服务器文件前确认"},
                                   {"IsShowSnapshotDialogBeforeDisConn", "与服务器断开前弹出快照保存对话框"},
                                   {"IsConnectServerFailureTip", "连接服务器失败时提示"},
                                   {"IsLoginSuccessTip", "登录成功时提示"},
                                   {"IsLoginFailureTip", "登录失败时提示"},
                                   {"IsServerDisconnectTip", "服务器断开时提示"},
                                   {"IsServerMakeDirFailureTip", "创建目录失败时提示"},
                                   {"IsServerMakeDirSuccessTip", "创建目录成功时提示"},
                                   {"IsFileDownloadFailureTip", "文件下载失败时提示"},
                                   {"IsFileDownloadSuccessTip", "文件下载成功时提示"},
                                   {"IsFileUploadFailureTip", "文件上传失败时提示"},
                                   {"IsFileUploadSuccessTip", "文件上传成功时提示"},
                                   {"IsServerLoginPasswordChangeFailureTip", "修改登录密码失败时提示"},
                                   {"IsServerLoginPasswordChangeSuccessTip", "修改登录密码成功时提示"}};
        int i = 0;
        for (const auto& c : checks) {
            // A single column, so check i sits on row i and the stretch goes on the row after the
            // last check.
            grid->addWidget(Check(p, c[0], QString::fromUtf8(c[1])), i, 0);
            ++i;
        }
        grid->setRowStretch(i, 1);
    }
    { // 鼠标动作
        QWidget* p = AddPage(TOptionPage::Mouse);
        auto* v = new QVBoxLayout(p);
        v->addWidget(Check(p, "IsDoubleServerFileStartDown", QStringLiteral("双击服务器文件时开始下载")));
        v->addWidget(Check(p, "IsDoubleServerDirRefresh", QStringLiteral("双击服务器目录时刷新")));
        v->addStretch(1);
    }
    { // 任务
        QWidget* p = AddPage(TOptionPage::Task);
        auto* f = new QFormLayout(p);
        const QString filter = QStringLiteral("声音文件(*.wav) (*.wav)");
        f->addRow(QStringLiteral("下载完成的声音:"),
                  FileField(p, "DownloadCompletedSound", QStringLiteral("选择声音"), filter));
        f->addRow(QStringLiteral("上传完成的声音:"),
                  FileField(p, "UploadCompletedSound", QStringLiteral("选择声音"), filter));
        f->addRow(Check(p, "IsAddTaskAutoSwitchTaskManage", QStringLiteral("添加任务后自动切换到任务管理")));
    }
    { // 文件替换
        QWidget* p = AddPage(TOptionPage::Replace);
        auto* f = new QFormLayout(p);
        f->addRow(QStringLiteral("倒计时结束时:"),
                  Choice(p, "DlgOptionIndex",
                         {QStringLiteral("由用户自己选择"), QStringLiteral("倒计时后执行覆盖"),
                          QStringLiteral("倒计时后执行续传"), QStringLiteral("倒计时后执行跳过"),
                          QStringLiteral("倒计时后执行全部覆盖"), QStringLiteral("倒计时后执行全部续传"),
                          QStringLiteral("倒计时后执行全部跳过")}));
        // Up to eight digits can be typed, which toLongLong in StoreControls reads without
        // overflow.
        f->addRow(QStringLiteral("倒计时秒数:"),
                  Digits(p, "Countdown",
                         {QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("20"),
                          QStringLiteral("30"), QStringLiteral("40"), QStringLiteral("50"),
                          QStringLiteral("60"), QStringLiteral("120"), QStringLiteral("180")},
                         8));
    }
    // The sleek-menu page is added last; its body is built separately because it wires extra
    // buttons across its checks.
    BuildSleekMenuPage(AddPage(TOptionPage::SleekMenu));
}

// The 16 item checks fill a 4 by 4 grid: item i sits at row i/4 and column i%4, so item 6 lands at
// row 1, column 2.
QWidget* TfmOption::BuildSleekMenuPage(QWidget* p) {
    auto* v = new QVBoxLayout(p);
    v->addWidget(Check(p, "IsEnableSleekMenu", QStringLiteral("启用滑动菜单")));
    QGroupBox* items = new QGroupBox(QStringLiteral("菜单项"), p);
    auto* grid = new QGridLayout(items);
    std::vector<QAbstractButton*> boxes;
    for (int i = 0; i < 16; ++i) {
        const std::string key = "SleekMenuitem" + std::to_string(i);
        // The key texts live in the key table; Check() wants a lasting pointer.
        const TConfigKey* k = FindOptionKey(key);
        QAbstractButton* b = Check(items, k->Key, SleekMenuItems[i]);
        boxes.push_back(b);
        grid->addWidget(b, i / 4, i % 4);
    }
    v->addWidget(items);
    auto* row = new QHBoxLayout;
    // how selects the action: 0 checks every box, 1 clears every box and 2 inverts each one. Each
    // change fires toggled, which reruns UpdateEnabled.
    for (auto [text, how] : {std::pair{"全选", 0}, std::pair{"全否", 1}, std::pair{"反选", 2}}) {
        auto* b = new QPushButton(QString::fromUtf8(text), p);
        // The structured binding is copied into the lambda under a new name, because structured
        // bindings cannot be captured directly before C++20. The vector of boxes is copied as
        // well.
        connect(b, &QPushButton::clicked, this, [boxes, how = how] {
            for (QAbstractButton* box : boxes)
                box->setChecked(how == 0 ? true : how == 1 ? false : !box->isChecked());
        });
        row->addWidget(b);
    }
    row->addStretch(1);
    v->addLayout(row);
    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("鼠标停留多久后显示(毫秒):"), Spin(p, "ShowSleekMenuWhenStay"));
    v->addLayout(f);
    v->addStretch(1);
    return p;
}

// --- values -----------------------------------------------------------------------------------

void TfmOption::LoadControls() {
    // Each bound option is turned into text by OptionText and shown according to the control's
    // kind. Colour buttons are tested first, because a QPushButton would otherwise be taken for a
    // check by the QAbstractButton branch.
    const TConfigOptions& o = edit_->Values();
    for (Binding& b : bindings_) {
        if (!b.Key)
            continue;
        const std::string text = OptionText(o, *b.Key);
        if (auto* button = qobject_cast<QPushButton*>(b.Widget);
            button && button->property("colour").toBool()) {
            ShowColour(button, std::stoll(text));
            // Shown holds the number as loaded, which StoreControls compares against to tell
            // whether the user changed it.
            b.Shown = std::stoll(text);
        } else if (auto* check = qobject_cast<QAbstractButton*>(b.Widget)) {
            if (qobject_cast<QRadioButton*>(check)) {
                // A radio is only ever checked here, never cleared: the one whose key is "1"
                // becomes checked and its button group unchecks the rest. If no key in the set is
                // "1", the previous state stays.
                if (text == "1")
                    check->setChecked(true);
            } else
                check->setChecked(text == "1");
        } else if (auto* spin = qobject_cast<QSpinBox*>(b.Widget)) {
            // The stored number is clamped into the spin box's range, and Shown records the
            // clamped value. With a range of 1 to 600 and a stored 900, the box shows 600; unless
            // the user changes it, StoreControls leaves 900 stored.
            spin->setValue(
                static_cast<int>(std::clamp<long long>(std::stoll(text), spin->minimum(), spin->maximum())));
            b.Shown = spin->value();
        } else if (auto* combo = qobject_cast<QComboBox*>(b.Widget)) {
            if (combo->property("digits").toBool()) {
                // For an editable digits list the stored number is shown as text, so a value
                // missing from the items still appears.
                combo->setCurrentText(Q(text));
                b.Shown = std::stoll(text);
            } else {
                // An index outside the list is clamped: a stored 9 with four items shows item 3,
                // and since Shown is 3, the stored 9 survives an unchanged store.
                combo->setCurrentIndex(
                    static_cast<int>(std::clamp<long long>(std::stoll(text), 0, combo->count() - 1)));
                b.Shown = combo->currentIndex();
            }
        } else if (auto* line = qobject_cast<QLineEdit*>(b.Widget)) {
            // Text fields keep no Shown value; StoreControls always writes their text back.
            line->setText(Q(text));
        }
    }
    // Enabled states are worked out once every control holds its loaded value, since they depend
    // on several checks at once.
    UpdateEnabled();
}

// Every bound control is written into the working copy through ParseOptionText. The message it
// reports goes into unused and is dropped, so refusals show up only through the later checks.
void TfmOption::StoreControls() {
    TConfigOptions& o = edit_->Values();
    std::string unused;
    for (const Binding& b : bindings_) {
        if (!b.Key)
            continue;
        // A number the control shows as it was loaded stays as stored: a value outside the
        // control's range is not changed by merely opening the dialog.
        if (auto* button = qobject_cast<QPushButton*>(b.Widget);
            button && button->property("colour").toBool()) {
            const qint64 v = button->property("colorValue").toLongLong();
            if (v != b.Shown)
                ParseOptionText(*b.Key, std::to_string(v), o, unused);
        } else if (auto* check = qobject_cast<QAbstractButton*>(b.Widget)) {
            // Checks and radios are always written, as "1" or "0", so each radio of a set stores
            // its own state.
            ParseOptionText(*b.Key, check->isChecked() ? "1" : "0", o, unused);
        } else if (auto* spin = qobject_cast<QSpinBox*>(b.Widget)) {
            if (spin->value() != b.Shown)
                ParseOptionText(*b.Key, std::to_string(spin->value()), o, unused);
        } else if (auto* combo = qobject_cast<QComboBox*>(b.Widget)) {
            if (combo->property("digits").toBool()) {
                const QString t = combo->currentText().trimmed();
                // An empty box is no number: 0, which the checks then refuse where it matters.
                const qint64 v = t.isEmpty() ? 0 : t.toLongLong();
                if (v != b.Shown)
                    ParseOptionText(*b.Key, std::to_string(v), o, unused);
            } else if (combo->currentIndex() != b.Shown)
                ParseOptionText(*b.Key, std::to_string(combo->currentIndex()), o, unused);
        } else if (auto* line = qobject_cast<QLineEdit*>(b.Widget)) {
            // Text is always written back, even when it is unchanged.
            ParseOptionText(*b.Key, line->text().toStdString(), o, unused);
        }
    }
}

void TfmOption::UpdateEnabled() {
    // on is false when the key has no control or the control is not a button, so a missing switch
    // disables the controls that depend on it.
    const auto on = [this](const char* key) {
        auto* b = qobject_cast<QAbstractButton*>(Control(QString::fromLatin1(key)));
        return b && b->isChecked();
    };
    const auto enable = [this](const char* key, bool enabled) {
        if (QWidget* w = Control(QString::fromLatin1(key)))
            w->setEnabled(enabled);
    };
    enable("UploadSpeed", on("IsUploadSpeed"));
    enable("DownloadSpeed", on("IsDownloadSpeed"));
    for (const char* k : {"DataPortMinValue", "DataPortMaxValue", "IsPortModeRandomPort"})
        enable(k, on("IsLimitDataPortRange"));
    enable("FreeKeepConnectCommand", on("IsFreeSendKeepConnectCommand"));
    enable("SendCommandIntervalTime", on("IsFreeSendKeepConnectCommand"));
    // The file field's holder is enabled or disabled as a whole, so the browse button follows the
    // check along with the edit.
    if (QWidget* w = Control(QStringLiteral("BackgroundImageFile")))
        w->parentWidget()->setEnabled(on("IsShowBackgroundImage"));
    enable("AnimateEffect", on("IsTransferFileAnimate"));
    // The count of 16 matches the item checks built in BuildSleekMenuPage.
    for (int i = 0; i < 16; ++i)
        enable(("SleekMenuitem" + std::to_string(i)).c_str(), on("IsEnableSleekMenu"));
    // proxyPage_ stays null until BuildPages has created the proxy page, so calls made before that
    // skip it.
    if (proxyPage_)
        proxyPage_->UpdateEnabled();
}

void TfmOption::ShowProblem(const TOptionProblem& problem) {
    // The problem's page is selected first, so the control can take focus and show the balloon on
    // a visible page.
    ShowPage(static_cast<int>(problem.Page));
    QWidget* at = Control(Q(problem.Key));
    // A key without a control, or an empty one, falls back to the page itself as the target of
    // focus and balloon.
    if (!at)
        at = Page(static_cast<int>(problem.Page));
    at->setFocus();
    balloon_->ShowAt(at, QStringLiteral("提示"), Q(problem.Message), kIconError);
}

bool TfmOption::ApplyChanges() {
    // The controls are stored first, so the checks and Apply see what the dialog shows.
    StoreControls();
    // The selected proxy's fields as they are shown, before anything is applied.
    if (const auto problem = proxyPage_->CheckShown()) {
        ShowProblem(*problem);
        return false;
    }
    // Apply runs only when the shown proxy fields pass. A Problem is shown on its control, while
    // an Error string is reported through InformUser; either way the dialog stays open.
    const TApplyResult r = edit_->Apply(hooks_.Apply);
    if (r.Problem) {
        ShowProblem(*r.Problem);
        return false;
    }
    if (!r.Error.empty()) {
        InformUser(Q(r.Error));
        return false;
    }
    // The chosen proxy row is taken before reloading, and Fill clamps it if the list has shrunk.
    const int row = proxyPage_->Row();
    // Reloading refreshes every Shown number, so the next store compares against what has just
    // been applied.
    LoadControls();
    proxyPage_->Fill(row);
    return true;
}

// --- prompts ----------------------------------------------------------------------------------

bool TfmOption::AskUser(const QString& question) {
    // A hook, when set, answers the question; otherwise a Yes/No box asks it, and only Yes returns
    // true.
    if (hooks_.Ask)
        return hooks_.Ask(question);
    return QMessageBox::question(this, QStringLiteral("询问"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TfmOption::InformUser(const QString& text) {
    // A hook, when set, receives the text; otherwise it is shown in an information box titled
    // "提示".
    if (hooks_.Inform)
        hooks_.Inform(text);
    else
        QMessageBox::information(this, QStringLiteral("提示"), text);
}

} // namespace tarnwick
