/*
 * A modal form for a retried login: the user name preset from TReloginData, an empty password, a
 * password-type choice, a link that fills in anonymous credentials and, when the preset offers
 * TLS, a note with a checked TLS box. accept() keeps the dialog open while the user name is blank.
 * Result() reads the controls back into a new TReloginData once exec() has returned.
 */
#include "widgets/ui/TfmRelogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tarnwick {

TfmRelogin::TfmRelogin(const TReloginData& preset, const std::string& anonymousPassword,
                       std::function<void(QWidget*, const QString&)> balloon, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint),
      balloon_(std::move(balloon)) {
    // No close item: the choice is OK or Cancel.
    setWindowTitle(QStringLiteral("登录用户和密码"));
    user_ = new QLineEdit(QString::fromStdString(preset.User), this);
    user_->setObjectName(QStringLiteral("reloginUser"));
    // Selected so that typing replaces the preset name.
    user_->selectAll();
    password_ = new QLineEdit(this);
    password_->setObjectName(QStringLiteral("reloginPassword"));
    password_->setEchoMode(QLineEdit::Password);
    type_ = new QComboBox(this);
    // Result() casts the current index straight to TOtpMode, so the order of these items has to
    // match that enum.
    type_->addItems(
        {QStringLiteral("常规密码"), QStringLiteral("MD4(OTP S/KEY)"), QStringLiteral("MD5(OTP S/KEY)")});
    type_->setCurrentIndex(0);
    auto* anonymous = new QLabel(QStringLiteral("<a href=\"#\">匿名</a>"), this);
    anonymous->setCursor(Qt::PointingHandCursor);
    // Converted once and captured by value, so the link still works after the constructor returns.
    const QString anonPassword = QString::fromStdString(anonymousPassword);
    // Both fields are overwritten; the password type stays as chosen.
    connect(anonymous, &QLabel::linkActivated, this, [this, anonPassword] {
        user_->setText(QStringLiteral("anonymous"));
        password_->setText(anonPassword);
    });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户名:"), user_);
    form->addRow(QStringLiteral("密码:"), password_);
    form->addRow(QStringLiteral("密码类型:"), type_);
    form->addRow(QString(), anonymous);
    // Without this branch tls_ stays null, which Result() reads as TLS not offered.
    if (preset.OfferTls) {
        auto* note = new QLabel(QStringLiteral("服务器拒绝了未加密的登录，它要求使用 TLS 加密连接。"), this);
        note->setWordWrap(true);
        tls_ = new QCheckBox(QStringLiteral("使用 TLS 加密连接(AUTH TLS)"), this);
        tls_->setObjectName(QStringLiteral("reloginTls"));
        tls_->setChecked(true);
        form->addRow(note);
        form->addRow(QString(), tls_);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmRelogin::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void TfmRelogin::accept() {
    // A name of spaces only counts as empty; an empty password is allowed.
    if (user_->text().trimmed().isEmpty()) {
        if (balloon_)
            balloon_(user_, QStringLiteral("请输入登录用户名"));
        return;
    }
    QDialog::accept();
}

TReloginData TfmRelogin::Result() const {
    TReloginData result;
    result.User = user_->text().trimmed().toStdString();
    // The password is taken untrimmed, unlike the user name.
    result.Password = password_->text().toStdString();
    result.OtpMode = static_cast<TOtpMode>(type_->currentIndex());
    // OfferTls follows whether the box was built, that is the preset's OfferTls; UseTls also needs
    // the box checked.
    result.OfferTls = tls_ != nullptr;
    result.UseTls = tls_ && tls_->isChecked();
    return result;
}

} // namespace tarnwick
