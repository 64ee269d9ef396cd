#include "sitemanager/ui/TfmFavorite.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/StringUtils.h"
#include "mainwindow/ui/TQBalloonHint.h"
#include "sitemanager/TSiteManagerLogic.h"
#include "sitemanager/ui/TrafficFigures.h"
#include "store/TSiteOptions.h"
#include "store/TSnapShotDatabaseMng.h"
#include "store/TStores.h"

namespace tarnwick {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

QLabel* Star() {
    auto* l = new QLabel(QStringLiteral("*"));
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

QWidget* Row(std::initializer_list<QWidget*> widgets, int stretchFirst = 1) {
    auto* box = new QWidget;
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    bool first = true;
    for (QWidget* w : widgets) {
        h->addWidget(w, first ? stretchFirst : 0);
        first = false;
    }
    return box;
}

// The TLS choices a favourite remembers: the stored value is the item's data.
const std::pair<const char*, int> kTlsChoices[] = {
    {"按选项设置", -1}, {"标准(无 SSL)", 0}, {"认证 SSL", 1}, {"绝对 SSL", 2}, {"认证 TLS", 3}};

} // namespace

TfmFavorite::TfmFavorite(TStores& stores, TSiteDialogHooks hooks, QWidget* parent)
    : QDialog(parent), stores_(stores), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfmFavorite"));
    setWindowTitle(QStringLiteral("本地收藏夹"));
    setMinimumSize(583, 335);
    balloon_ = new TQBalloonHint(this);

    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* st = style();
    const auto add = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = toolbar_->addAction(st->standardIcon(icon), text);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("新建"), QStringLiteral("新建站点"), QStyle::SP_FileIcon, [this] { New(); });
    add(QStringLiteral("删除"), QStringLiteral("删除站点"), QStyle::SP_TrashIcon, [this] { Delete(); });
    add(QStringLiteral("清空"), QStringLiteral("删除所有收藏站点 "), QStyle::SP_DialogResetButton,
        [this] { Clear(); });
    add(QStringLiteral("保存"), QStringLiteral("保存站点"), QStyle::SP_DialogSaveButton, [this] { Save(); });
    add(QStringLiteral("登录"), QStringLiteral("登录站点"), QStyle::SP_DialogApplyButton,
        [this] { Login(); });
    add(QStringLiteral("退出"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton, [this] { close(); });

    list_ = new QComboBox;
    list_->setObjectName(QStringLiteral("cbFavorites"));
    list_->setMaxVisibleItems(30);
    created_ = new QLabel;
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("edName"));
    name_->setMaxLength(50);
    address_ = new QLineEdit;
    address_->setObjectName(QStringLiteral("edAddress"));
    address_->setMaxLength(50);
    address_->setToolTip(QStringLiteral("服务器地址不带ftp://前缀"));
    port_ = new QLineEdit;
    port_->setObjectName(QStringLiteral("edPort"));
    port_->setMaxLength(5);
    port_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), port_));
    connect(port_, &QLineEdit::inputRejected, this,
            [this] { BalloonAt(port_, QStringLiteral("端口号只能为数字。")); });
    // The name box swallows the characters no name may hold.
    name_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|\"'/\\\\<>]*")), name_));
    connect(name_, &QLineEdit::inputRejected, this, [this] { BalloonAt(name_, Q(IllegalCharsMessage())); });
    user_ = new QLineEdit;
    user_->setObjectName(QStringLiteral("edUser"));
    user_->setMaxLength(50);
    anonymous_ = new QCheckBox(QStringLiteral("匿名"));
    password_ = new QLineEdit;
    password_->setObjectName(QStringLiteral("edPassword"));
    password_->setMaxLength(50);
    password_->setEchoMode(QLineEdit::Password);
    passwordType_ = new QComboBox;
    passwordType_->addItems(
        {QStringLiteral("常规密码"), QStringLiteral("MD4(OTP S/KEY)"), QStringLiteral("MD5(OTP S/KEY)")});
    localPath_ = new QLineEdit;
    localPath_->setMaxLength(255);
    browse_ = new QPushButton(QStringLiteral("..."));
    browse_->setFixedWidth(30);
    displayMode_ = new QComboBox;
    displayMode_->addItem(QStringLiteral("远程路径"));
    displayMode_->setToolTip(QStringLiteral("指登录后服务器视图是显示视图还是远程路径"));
    remotePath_ = new QLineEdit;
    remotePath_->setMaxLength(255);
    remotePath_->setPlaceholderText(QStringLiteral("远程初始路径，如：/Dir1/Dir2，可留空"));
    view_ = new QComboBox;
    view_->addItem(QStringLiteral("无快照"), -1);
    proxy_ = new QComboBox;
    proxy_->setObjectName(QStringLiteral("cbProxy"));
    proxyLink_ = new QLabel(QStringLiteral("<a href=\"#\">设置代理服务器</a>"));
    urlLink_ = new QLabel(QStringLiteral("<a href=\"#\">解析URL</a>"));
    urlLink_->setToolTip(QStringLiteral("解析URL的服务器地址、端口、用户名、密码"));
    tls_ = new QComboBox;
    tls_->setObjectName(QStringLiteral("cbTls"));
    for (const auto& [text, value] : kTlsChoices)
        tls_->addItem(QString::fromUtf8(text), value);
    tls_->setToolTip(QStringLiteral("连接此站点时使用的加密方式"));
    toSites_ = new QPushButton(QStringLiteral("添加到站点管理器"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("收藏夹:"), list_);
    fields->addRow(QStringLiteral("创建日期:"), created_);
    fields->addRow(QStringLiteral("名称:"), Row({name_, Star()}));
    fields->addRow(QStringLiteral("服务器地址:"),
                   Row({address_, Star(), new QLabel(QStringLiteral("端口:")), port_, Star()}));
    fields->addRow(QStringLiteral("用户名:"), Row({user_, Star(), anonymous_}));
    fields->addRow(QStringLiteral("密码:"), Row({password_, Star(), passwordType_}));
    fields->addRow(QStringLiteral("本地路径:"), Row({localPath_, browse_}));
    fields->addRow(QStringLiteral("显示方式:"), Row({displayMode_, remotePath_, view_}, 0));
    fields->addRow(QStringLiteral("代理服务器:"), Row({proxy_, proxyLink_}));
    fields->addRow(QStringLiteral("加密方式:"), Row({tls_, urlLink_}));
    auto* note = new QLabel(
        QStringLiteral("<span style=\"color:red\">*</span>号表示必填项; 其它登录设置使用\"选项\"中的设置"));
    fields->addRow(note);
    fields->addRow(toSites_);

    // The statistics panel.
    auto* stats = new QVBoxLayout;
    AddTrafficGroups(stats, figures_);
    stats->addStretch();

    auto* body = new QHBoxLayout;
    body->addLayout(fields, 3);
    body->addLayout(stats, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar_);
    layout->addLayout(body, 1);

    connect(list_, &QComboBox::activated, this, [this](int index) { Load(list_->itemData(index).toInt()); });
    connect(anonymous_, &QCheckBox::toggled, this, [this](bool on) {
        if (loading_)
            return;
        if (on) {
            user_->setText(QStringLiteral("anonymous"));
            password_->setText(Q(hooks_.AnonymousPassword));
        } else {
            user_->clear();
            password_->clear();
        }
    });
    connect(browse_, &QPushButton::clicked, this, [this] {
        const QString start = QDir(localPath_->text()).exists() ? localPath_->text() : QString();
        const QString dir = QFileDialog::getExistingDirectory(this, QStringLiteral("选择一个文件夹"), start);
        if (!dir.isEmpty())
            localPath_->setText(dir);
    });
    connect(proxyLink_, &QLabel::linkActivated, this, [this] {
        const QVariant remembered = proxy_->currentData();
        if (hooks_.EditProxies)
            hooks_.EditProxies();
        proxy_->clear();
        proxy_->addItem(QStringLiteral("无代理"), -1);
        if (hooks_.Proxies)
            for (const auto& [id, name] : hooks_.Proxies())
                proxy_->addItem(Q(name), id);
        proxy_->setCurrentIndex(std::max(0, proxy_->findData(remembered)));
    });
    connect(urlLink_, &QLabel::linkActivated, this, [this] {
        bool ok = false;
        const QString text =
            hooks_.Text(this, QStringLiteral("解析URL地址"),
                        QStringLiteral("请输入URL，形如：ftp://user:password@ftp.example.com:21/pub"), ok);
        if (!ok)
            return;
        TParsedSiteUrl url;
        if (!ParseSiteUrl(text, url)) {
            hooks_.Notice(this, QStringLiteral("提示"), QStringLiteral("URL格式错误。"));
            return;
        }
        address_->setText(Q(url.Host));
        port_->setText(QString::number(url.Port));
        user_->setText(Q(url.User));
        loading_ = true;
        anonymous_->setChecked(EqualsNoCase(url.User, "anonymous"));
        loading_ = false;
        password_->setText(EqualsNoCase(url.User, "anonymous") ? Q(hooks_.AnonymousPassword)
                                                               : Q(url.Password));
    });
    connect(toSites_, &QPushButton::clicked, this, [this] { AddToSiteManager(); });

    // Opening: the combos, then the newest favourite, or every field disabled when there is none.
    proxy_->addItem(QStringLiteral("无代理"), -1);
    if (hooks_.Proxies)
        for (const auto& [id, name] : hooks_.Proxies())
            proxy_->addItem(Q(name), id);
    ClearFields();
    if (stores_.Favorites->MaxLocalFavoriteID() > 0) {
        Refill(-1);
    } else {
        SetFieldsEnabled(false);
    }
    QTimer::singleShot(0, name_, qOverload<>(&QWidget::setFocus));
}

QAction* TfmFavorite::ToolAction(const QString& text) const {
    for (QAction* a : toolbar_->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QString TfmFavorite::Figure(int index) const {
    return index >= 0 && index < static_cast<int>(figures_.size()) ? figures_[index]->text() : QString();
}

int32_t TfmFavorite::ChosenId() const {
    return list_->count() ? list_->currentData().toInt() : -1;
}

void TfmFavorite::BalloonAt(QWidget* control, const QString& text) {
    balloon_->ShowAt(control, QStringLiteral("提示"), text, 1);
}

void TfmFavorite::SetFieldsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             list_, name_, address_, port_, user_, anonymous_, password_, passwordType_, localPath_, browse_,
             displayMode_, remotePath_, view_, proxy_, tls_, proxyLink_, urlLink_, toSites_}) {
        w->setEnabled(on);
        // Disabled fields are greyed.
        w->setStyleSheet(on ? QString() : QStringLiteral("background-color: #EFEFEF"));
    }
}

void TfmFavorite::ClearFields() {
    loading_ = true;
    for (QLineEdit* e : {name_, address_, port_, user_, password_, localPath_, remotePath_})
        e->clear();
    created_->clear();
    anonymous_->setChecked(false);
    loading_ = false;
    for (QLabel* f : figures_)
        f->clear();
}

void TfmFavorite::Refill(int32_t select) {
    list_->clear();
    for (const auto& [id, name] : stores_.Favorites->ListLocalFavoriteNames())
        list_->addItem(Q(name), id);
    if (list_->count() == 0) {
        ClearFields();
        SetFieldsEnabled(false);
        return;
    }
    SetFieldsEnabled(true);
    const int index = select < 0 ? 0 : std::max(0, list_->findData(select));
    list_->setCurrentIndex(index);
    Load(list_->itemData(index).toInt());
}

void TfmFavorite::Choose(int32_t id) {
    const int index = list_->findData(id);
    if (index < 0)
        return;
    list_->setCurrentIndex(index);
    Load(id);
}

void TfmFavorite::Load(int32_t id) {
    FavoriteInfo f;
    try {
        if (!stores_.Favorites->GetLocalFavorite(id, f, true))
            return;
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return;
    }
    loading_ = true;
    displayMode_->setCurrentIndex(
        f.ServerViewType < 0 || f.ServerViewType >= displayMode_->count() ? 0 : f.ServerViewType);
    proxy_->setCurrentIndex(std::max(0, proxy_->findData(f.ProxyServerID)));
    // The view combo: "无快照", then this favourite's snapshots.
    view_->clear();
    view_->addItem(QStringLiteral("无快照"), -1);
    if (stores_.Snapshots) {
        try {
            for (const TSnapShotInfo& info : stores_.Snapshots->ListSnapshots(id, 3))
                view_->addItem(Q(info.SnapShotName), info.ID);
        } catch (const std::exception&) {
            // An unreadable snapshot file leaves only "无快照"; the favourite still loads.
        }
    }
    view_->setCurrentIndex(std::max(0, view_->findData(f.ServerViewID)));
    tls_->setCurrentIndex(std::max(0, tls_->findData(f.SecurityMode)));
    created_->setText(Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", f.CreateDatetime)));
    name_->setText(Q(f.ServerName));
    localPath_->setText(Q(f.LocalPath));
    password_->setText(Q(f.Password));
    user_->setText(Q(f.UserName));
    passwordType_->setCurrentIndex(f.PasswordType <= 2 ? f.PasswordType : 0);
    port_->setText(QString::number(f.Port));
    address_->setText(Q(f.ServerAddr));
    remotePath_->setText(Q(f.RemotePath));
    anonymous_->setChecked(EqualsNoCase(f.UserName, "anonymous"));
    loading_ = false;
    ShowTrafficFigures(figures_, f.Traffic);
}

bool TfmFavorite::Check() {
    const TSiteFieldsInput in{S(name_->text()), S(port_->text()),     S(address_->text()),
                              S(user_->text()), S(password_->text()), ""};
    const TSiteFieldProblem p = ValidateFavoriteFields(in);
    if (!p)
        return true;
    QWidget* at = p.Field == TSiteField::Port       ? static_cast<QWidget*>(port_)
                  : p.Field == TSiteField::Address  ? address_
                  : p.Field == TSiteField::User     ? user_
                  : p.Field == TSiteField::Password ? password_
                                                    : name_;
    at->setFocus();
    BalloonAt(at, Q(p.Message));
    return false;
}

FavoriteInfo TfmFavorite::Collect() const {
    FavoriteInfo f;
    f.ID = ChosenId();
    f.ServerName = Trim(S(name_->text()));
    f.PasswordType = static_cast<uint8_t>(std::max(0, passwordType_->currentIndex()));
    f.Port = port_->text().toInt();
    f.ProxyServerID = proxy_->currentData().toInt();
    f.ServerViewID = view_->currentData().toInt();
    f.ServerViewType = std::max(0, displayMode_->currentIndex());
    f.RemotePath = S(remotePath_->text());
    f.LocalPath = S(localPath_->text());
    f.Password = S(password_->text());
    f.UserName = S(user_->text());
    f.ServerAddr = Trim(S(address_->text()));
    f.SecurityMode = tls_->currentData().toInt();
    return f;
}

void TfmFavorite::New() {
    FavoriteInfo f;
    f.ServerName = "新建站点" + std::to_string(list_->count() + 1);
    f.PasswordType = 0;
    f.Port = 21;
    f.ProxyServerID = 0;
    f.ServerViewID = 0;
    f.ServerViewType = 0;
    f.CreateDatetime = Now();
    try {
        const int32_t id = stores_.Favorites->AddLocalFavorite(f);
        changed_ = true;
        Refill(id);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
}

bool TfmFavorite::Save() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("你还没有建立任何站点，请先新建一个站点。"));
        return false;
    }
    if (!Check())
        return false;
    const FavoriteInfo f = Collect();
    try {
        stores_.Favorites->UpdateLocalFavorite(f);
        stores_.Favorites->SetLocalFavoriteSecurityMode(f.ID, f.SecurityMode);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return false;
    }
    list_->setItemText(list_->currentIndex(), Q(f.ServerName));
    changed_ = true;
    return true;
}

void TfmFavorite::Login() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("你还没有建立任何站点，请先新建一个站点。"));
        return;
    }
    if (!Check())
        return;
    // What is stored connects; unsaved edits are not used.
    if (hooks_.Connect && hooks_.Connect(ChosenId(), SiteTypeFavorite))
        close();
}

void TfmFavorite::Delete() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("已无任何站点"));
        return;
    }
    const int32_t id = ChosenId();
    const QString name = list_->currentText();
    if (hooks_.Connected) {
        const auto [current, type] = hooks_.Connected();
        if (current == id && type == SiteTypeFavorite) {
            hooks_.Notice(this, QStringLiteral("提示"),
                          QStringLiteral("站点[") + name + QStringLiteral("]已经登录，暂时不能删除."));
            return;
        }
    }
    if (hooks_.Question(
            this, QStringLiteral("询问"),
            QStringLiteral("你确定要删除收藏夹站点[") + name +
                QStringLiteral("]吗?\r\n\r\n删除此站点也将删除和站点对应的所有书签、快照、方案和历史记录。"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const int index = list_->currentIndex();
    try {
        stores_.DeleteSiteWithDependents(id, SiteTypeFavorite);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return;
    }
    changed_ = true;
    list_->removeItem(index);
    if (list_->count() == 0) {
        ClearFields();
        SetFieldsEnabled(false);
        return;
    }
    const int next = std::max(0, index - 1);
    list_->setCurrentIndex(next);
    Load(list_->itemData(next).toInt());
}

void TfmFavorite::Clear() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("已无任何站点"));
        return;
    }
    if (hooks_.Connected && hooks_.Connected().second == SiteTypeFavorite) {
        hooks_.Notice(this, QStringLiteral("提示"),
                      QStringLiteral("当前有收藏夹站点已经登录，暂时不能清空收藏夹站点."));
        return;
    }
    if (hooks_.Question(
            this, QStringLiteral("询问"),
            QStringLiteral("你确定要清空所有收藏夹站点吗?"
                           "\r\n\r\n清空站点也将删除和站点对应的所有书签、快照、方案和历史记录。"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    toolbar_->setEnabled(false);
    SetFieldsEnabled(false);
    changed_ = true;
    for (int i = list_->count() - 1; i >= 0; --i) {
        try {
            stores_.DeleteSiteWithDependents(list_->itemData(i).toInt(), SiteTypeFavorite);
        } catch (const std::exception& e) {
            hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
            break;
        }
        list_->removeItem(i);
        setWindowTitle(QStringLiteral("本地收藏夹(剩余站点: %1)").arg(list_->count()));
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ClearFields();
    setWindowTitle(QStringLiteral("本地收藏夹"));
    toolbar_->setEnabled(true);
    if (list_->count() > 0)
        Refill(-1);
}

void TfmFavorite::AddToSiteManager() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("你还没有建立任何站点，请先新建一个站点。"));
        return;
    }
    FavoriteInfo f;
    if (!stores_.Favorites->GetLocalFavorite(ChosenId(), f))
        return;
    if (stores_.Sites->SiteExists(f.ServerAddr, f.Port, f.UserName)) {
        hooks_.Notice(this, QStringLiteral("提示"),
                      QStringLiteral("站点[") + Q(f.ServerAddr) + QStringLiteral("]已经存在。"));
        return;
    }
    // The site gets the favourite's login and paths, its proxy and its TLS choice; the rest are a
    // new site's options.
    SiteInfo s;
    s.SiteType = SiteTypeSite;
    s.ServerName = f.ServerName;
    s.ServerAddr = f.ServerAddr;
    s.UserName = f.UserName;
    s.Password = f.Password;
    s.PasswordType = f.PasswordType;
    s.LocalPath = f.LocalPath;
    s.RemotePath = f.RemotePath;
    s.ServerViewID = -1;
    s.Port = f.Port;
    s.BuildSiteDateTime = Now();
    TSiteOptions o = TSiteOptions::Defaults();
    o.ProxyServerID = f.ProxyServerID > 0 ? f.ProxyServerID : -1;
    if (f.SecurityMode >= 0) {
        o.IsNoSSL = f.SecurityMode == 0;
        o.IsAuthSSL = f.SecurityMode == 1;
        o.IsAbsoluteSSL = f.SecurityMode == 2;
        o.IsAuthTLS = f.SecurityMode == 3;
    }
    s.Options = o.Encode();
    try {
        TDbTransaction tx(*stores_.Sites);
        const int32_t id = stores_.Sites->AddSite(s);
        stores_.Sites->AddRelation(stores_.Sites->MaxRelationIndex() + 1, 1, s.ServerName, SiteTypeSite, id);
        tx.Commit();
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return;
    }
    hooks_.Notice(this, QStringLiteral("提示"),
                  QStringLiteral("站点[") + Q(f.ServerAddr) + QStringLiteral("]已成功导入到站点管理器中。"));
}

} // namespace tarnwick

namespace tarnwick {

// Enter in the favourites list logs in.
void TfmFavorite::keyPressEvent(QKeyEvent* event) {
    if (list_->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Login();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarnwick
