/*
 * Builds a five-page wizard that collects a server address, a login, start folders and a proxy,
 * then stores them as a new favourite through TConnectStores. The pages have no validation of
 * their own. validateCurrentPage checks the first two pages and, on leaving the proxy page, writes
 * the favourite once and keeps its id in newId_. The caller reads NewFavoriteId after the wizard
 * is accepted; it stays -1 if nothing was stored.
 */
#include "mainwindow/ui/TfmLoginWizard.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWizardPage>

#include "client/TConnectStores.h"
#include "common/DateTime.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

// Creates an empty page and hands its form layout back through the reference, so the caller adds
// rows to the page it built last.
QWizardPage* Page(const QString& title, const QString& subTitle, QFormLayout*& form) {
    auto* page = new QWizardPage;
    page->setTitle(title);
    page->setSubTitle(subTitle);
    form = new QFormLayout(page);
    return page;
}

} // namespace

TfmLoginWizard::TfmLoginWizard(TConnectStores& stores, const std::string& anonymousPassword, QWidget* parent)
    : QWizard(parent), stores_(stores) {
    setWindowTitle(QStringLiteral("登录站点向导"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnLastPage, true);
    setButtonText(QWizard::BackButton, QStringLiteral("<   上一步(&B)"));
    setButtonText(QWizard::NextButton, QStringLiteral("下一步(&N)  >"));
    setButtonText(QWizard::CancelButton, QStringLiteral("取消"));
    setButtonText(QWizard::FinishButton, QStringLiteral("完成"));
    balloon_ = new TQBalloonHint(this);

    QFormLayout* form = nullptr;
    QWizardPage* p0 =
        Page(QStringLiteral("FTP服务器地址"), QStringLiteral("设置登录的FTP服务器地址。"), form);
    address_ = new QLineEdit(p0);
    port_ = new QLineEdit(QStringLiteral("21"), p0);
    name_ = new QLineEdit(p0);
    form->addRow(QStringLiteral("服务器地址:"), address_);
    form->addRow(QStringLiteral("端口:"), port_);
    form->addRow(QStringLiteral("站点名称:"), name_);
    // Every edit of the address overwrites the site name, so a name typed earlier is replaced once
    // the address changes again.
    connect(address_, &QLineEdit::textChanged, name_, &QLineEdit::setText); // the name follows the address
    addPage(p0);

    QWizardPage* p1 =
        Page(QStringLiteral("FTP用户名和密码"), QStringLiteral("设置FTP服务器的登录用户名和密码。"), form);
    user_ = new QLineEdit(p1);
    password_ = new QLineEdit(p1);
    password_->setEchoMode(QLineEdit::Password);
    passwordType_ = new QComboBox(p1);
    passwordType_->addItems(
        {QStringLiteral("常规密码"), QStringLiteral("MD4(OTP S/KEY)"), QStringLiteral("MD5(OTP S/KEY)")});
    auto* anonymous = new QLabel(QStringLiteral("<a href=\"#\">匿名</a>"), p1);
    const QString anon = QString::fromStdString(anonymousPassword);
    // The link fills the login with the anonymous user name and the password given to the
    // constructor.
    connect(anonymous, &QLabel::linkActivated, this, [this, anon] {
        user_->setText(QStringLiteral("anonymous"));
        password_->setText(anon);
    });
    form->addRow(QStringLiteral("用户名:"), user_);
    form->addRow(QStringLiteral("密码:"), password_);
    form->addRow(QStringLiteral("密码类型:"), passwordType_);
    form->addRow(QString(), anonymous);
    addPage(p1);

    QWizardPage* p2 = Page(QStringLiteral("初始路径"), QStringLiteral("设置FTP服务器初始路径。"), form);
    localPath_ = new QLineEdit(p2);
    auto* browse = new QPushButton(QStringLiteral("..."), p2);
    // The folder dialog starts at the current text; cancelling returns an empty string and leaves
    // the field as it was.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("选择路径"), localPath_->text());
        if (!dir.isEmpty())
            localPath_->setText(dir);
    });
    auto* localRow = new QHBoxLayout;
    localRow->addWidget(localPath_);
    localRow->addWidget(browse);
    remotePath_ = new QLineEdit(p2);
    form->addRow(QStringLiteral("本地路径:"), localRow);
    form->addRow(QStringLiteral("远程路径:"), remotePath_);
    addPage(p2);

    QWizardPage* p3 = Page(QStringLiteral("代理服务器"), QStringLiteral("设置是否使用代理服务器。"), form);
    proxy_ = new QComboBox(p3);
    // The no-proxy entry carries -1 as its data and the other entries carry proxy ids; the chosen
    // one is read back into ProxyServerID.
    proxy_->addItem(QStringLiteral("无代理"), -1);
    for (const auto& [id, name] : stores_.ProxyNames())
        proxy_->addItem(QString::fromStdString(name), id);
    form->addRow(QStringLiteral("代理服务器:"), proxy_);
    addPage(p3);

    QWizardPage* p4 = Page(QStringLiteral("完成"), QStringLiteral("已完成基本配置。"), form);
    addPage(p4);
}

// Focuses the control first, then shows the hint balloon on it.
void TfmLoginWizard::Balloon(QWidget* control, const QString& text) {
    control->setFocus();
    balloon_->ShowAt(control, QStringLiteral("提示"), text, 1);
}

// Page ids follow the order of addPage: 0 address, 1 login, 2 paths, 3 proxy, 4 finish. Returning
// false keeps the wizard on the current page.
bool TfmLoginWizard::validateCurrentPage() {
    switch (currentId()) {
    case 0:
        if (address_->text().trimmed().isEmpty()) {
            Balloon(address_, QStringLiteral("请输入FTP服务器地址，可以为域名或IP"));
            return false;
        }
        if (name_->text().trimmed().isEmpty()) {
            Balloon(name_, QStringLiteral("请输入站点名称(站点标识)"));
            return false;
        }
        return true;
    case 1:
        if (user_->text().trimmed().isEmpty()) {
            Balloon(user_, QStringLiteral("请输入FTP登录用户名,如果不清楚可咨询FTP服务器提供商。"));
            return false;
        }
        // The password is not trimmed, so a password of spaces counts as given; the user name
        // needs text beyond blanks.
        if (password_->text().isEmpty()) {
            Balloon(password_, QStringLiteral("请输入FTP登录密码"));
            return false;
        }
        return true;
    // The favourite is stored when the user leaves the proxy page, before the final page is shown.
    case 3: {
        if (newId_ >= 0)
            return true; // stored already (the user went back and forth)
        const std::string address = address_->text().trimmed().toStdString();
        const std::string user = user_->text().trimmed().toStdString();
        const std::string password = password_->text().toStdString();
        bool ok = false;
        // A port that fails to parse or lies outside 1 to 65535 falls back to 21; "abc" and
        // "70000" both become 21.
        int port = port_->text().trimmed().toInt(&ok);
        if (!ok || port <= 0 || port > 65535)
            port = 21;
        // A favourite with the same address, port, user and password blocks the step. The balloon
        // points at the proxy box because that is the page on show.
        if (stores_.FavoriteExists(address, port, user, password)) {
            Balloon(proxy_, QStringLiteral("你输入的站点在收藏夹中已经存在。"));
            return false;
        }
        TFavoriteRecord f;
        f.ServerName = name_->text().trimmed().toStdString();
        f.ServerAddr = address;
        // The combo index is cast straight to TPasswordType, so the item order has to match the
        // enum's order.
        f.PasswordType = static_cast<TPasswordType>(passwordType_->currentIndex());
        f.Port = port;
        f.ProxyServerID = proxy_->currentData().toInt();
        f.RemotePath = remotePath_->text().trimmed().toStdString();
        f.LocalPath = localPath_->text().trimmed().toStdString();
        f.Password = password;
        f.UserName = user;
        f.Created = Now();
        // A negative id from AddFavorite keeps the wizard on this page and leaves newId_ negative,
        // so the next attempt tries again.
        newId_ = stores_.AddFavorite(f);
        return newId_ >= 0;
    }
    default:
        return true;
    }
}

} // namespace tarnwick
