#include "sitemanager/ui/TServerFields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "common/StringUtils.h"
#include "sitemanager/ui/TSiteDialogHooks.h"

namespace tarnwick {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* Box(const char* objectName, int maxLength) {
    auto* e = new QLineEdit;
    if (objectName)
        e->setObjectName(QString::fromLatin1(objectName));
    e->setMaxLength(maxLength);
    return e;
}

} // namespace

void TServerFields::Create() {
    Created = new QLabel;
    Name = Box("edName", 50);
    Address = Box("edAddress", 50);
    Address->setToolTip(QStringLiteral("服务器地址不带ftp://前缀"));
    Port = Box("edPort", 5);
    Port->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), Port));
    User = Box("edUser", 50);
    Anonymous = new QCheckBox(QStringLiteral("匿名"));
    Password = Box("edPassword", 50);
    Password->setEchoMode(QLineEdit::Password);
    PasswordType = new QComboBox;
    PasswordType->addItems(
        {QStringLiteral("常规密码"), QStringLiteral("MD4(OTP S/KEY)"), QStringLiteral("MD5(OTP S/KEY)")});
    LocalPath = Box("edLocalPath", 32767);
    Browse = new QPushButton(QStringLiteral("..."));
    Browse->setFixedWidth(30);
    DisplayMode = new QComboBox;
    DisplayMode->addItem(QStringLiteral("远程路径"));
    DisplayMode->setToolTip(QStringLiteral("指登录后服务器视图是显示视图还是远程路径"));
    RemotePath = Box("edRemotePath", 255);
    View = new QComboBox;
    Proxy = new QComboBox;
    Proxy->setObjectName(QStringLiteral("cbProxy"));
    ProxyLink = new QLabel(QStringLiteral("<a href=\"#\">设置代理服务器</a>"));
    UrlLink = new QLabel(QStringLiteral("<a href=\"#\">解析URL</a>"));
    UrlLink->setToolTip(QStringLiteral("解析URL的服务器地址、端口、用户名、密码"));
}

void TServerFields::SetAnonymousLogin(bool on, const std::string& anonymousPassword) const {
    if (on) {
        User->setText(QStringLiteral("anonymous"));
        Password->setText(Q(anonymousPassword));
    } else {
        User->clear();
        Password->clear();
    }
}

bool TServerFields::AskUrl(QWidget* parent, const TSiteDialogHooks& hooks, bool* loading) const {
    bool ok = false;
    const QString text =
        hooks.Text(parent, QStringLiteral("解析URL地址"),
                   QStringLiteral("请输入URL，形如：ftp://user:password@ftp.example.com:21/pub"), ok);
    if (!ok)
        return false;
    TParsedSiteUrl url;
    if (!ParseSiteUrl(text, url)) {
        hooks.Notice(parent, QStringLiteral("提示"), QStringLiteral("URL格式错误。"));
        return false;
    }
    const bool anonymous = EqualsNoCase(url.User, "anonymous");
    Address->setText(Q(url.Host));
    Port->setText(QString::number(url.Port));
    User->setText(Q(url.User));
    const bool wasLoading = *loading;
    *loading = true;
    Anonymous->setChecked(anonymous);
    *loading = wasLoading;
    Password->setText(anonymous ? Q(hooks.AnonymousPassword) : Q(url.Password));
    return true;
}

void TServerFields::ChooseLocalFolder(QWidget* parent) const {
    const QString start = QDir(LocalPath->text()).exists() ? LocalPath->text() : QString();
    const QString dir = QFileDialog::getExistingDirectory(parent, QStringLiteral("选择一个文件夹"), start);
    if (!dir.isEmpty())
        LocalPath->setText(dir);
}

void TServerFields::FillProxies(const TSiteDialogHooks& hooks, int32_t select) const {
    Proxy->clear();
    Proxy->addItem(QStringLiteral("无代理"), -1);
    if (hooks.Proxies)
        for (const auto& [id, name] : hooks.Proxies())
            Proxy->addItem(Q(name), id);
    Proxy->setCurrentIndex(std::max(0, Proxy->findData(select)));
}

QLabel* RequiredStar() {
    auto* l = new QLabel(QStringLiteral("*"));
    l->setStyleSheet(QStringLiteral("color: red"));
    return l;
}

QWidget* FieldRow(std::initializer_list<QWidget*> widgets, int stretchFirst) {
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

} // namespace tarnwick
