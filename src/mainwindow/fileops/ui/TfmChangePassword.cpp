/*
 * A three-page wizard for changing the login password, with the pages held in a QStackedWidget
 * whose zero-based index Page() reports as 1 to 3. Next checks the current page through
 * CheckPasswordPage and either points a balloon at the box in error or moves on. On page 3 it
 * passes the old and new password to the Apply callback and closes the dialog as accepted. Back
 * steps one page down, and ShowPage keeps the buttons and focus in line with the page.
 */
#include "mainwindow/fileops/ui/TfmChangePassword.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "client/TFileOperations.h"
#include "client/UiPrompts.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {
// The same note is built twice, for the first and last pages, because a widget can have only one
// parent.
QLabel* RedNote(QWidget* parent) {
    auto* note = new QLabel(
        QStringLiteral(
            "提示：修改FTP用户登录密码需要此用户有此权限。（此权限需要在FTP服务器管理员分配了此权限）"),
        parent);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: red;"));
    return note;
}

QLineEdit* PasswordBox(QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setEchoMode(QLineEdit::Password);
    box->setMinimumWidth(300);
    return box;
}
} // namespace

TfmChangePassword::TfmChangePassword(Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    setWindowTitle(QStringLiteral("修改登录密码"));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    header->setStyleSheet(QStringLiteral("background: white;"));
    auto* headerLayout = new QVBoxLayout(header);
    auto* title = new QLabel(QStringLiteral("<b>修改登录密码</b>"), header);
    headerLayout->addWidget(title);
    headerLayout->addWidget(
        new QLabel(QStringLiteral("这里是修改当前登录帐号的密码（需要服务器支持）。"), header));
    layout->addWidget(header);

    pages_ = new QStackedWidget(this);
    auto* p1 = new QWidget(pages_);
    auto* l1 = new QVBoxLayout(p1);
    l1->addWidget(new QLabel(QStringLiteral("请输入你原来登录FTP服务器的密码:"), p1));
    old_ = PasswordBox(p1);
    l1->addWidget(old_);
    l1->addWidget(RedNote(p1));
    l1->addStretch();
    pages_->addWidget(p1);

    auto* p2 = new QWidget(pages_);
    auto* l2 = new QVBoxLayout(p2);
    l2->addWidget(new QLabel(QStringLiteral("输入当前FTP用户的新登录密码："), p2));
    new_ = PasswordBox(p2);
    l2->addWidget(new_);
    l2->addWidget(new QLabel(QStringLiteral("输入登录确认密码："), p2));
    confirm_ = PasswordBox(p2);
    l2->addWidget(confirm_);
    l2->addStretch();
    pages_->addWidget(p2);

    auto* p3 = new QWidget(pages_);
    auto* l3 = new QVBoxLayout(p3);
    l3->addWidget(new QLabel(QStringLiteral("按“完成”按钮，设置新的密码。"), p3));
    l3->addWidget(new QLabel(QStringLiteral("按“上一步”按钮，返回重新设置。"), p3));
    l3->addWidget(RedNote(p3));
    l3->addStretch();
    pages_->addWidget(p3);
    layout->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    back_ = new QPushButton(QStringLiteral("<   上一步(&B)"), this);
    next_ = new QPushButton(QStringLiteral("下一步(&N)  >"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    next_->setDefault(true);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(back_, &QPushButton::clicked, this, [this] { Back(); });
    connect(next_, &QPushButton::clicked, this, [this] { Next(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    balloon_ = new TQBalloonHint(this);
    // Starting on page 1 hides Back and sets the Next text. The focus set here comes before the
    // dialog is shown, hence the deferred call below.
    ShowPage(1);
    // The old-password box takes the focus once the wizard is on screen.
    QTimer::singleShot(0, old_, [box = old_] { box->setFocus(); });
}

int TfmChangePassword::Page() const {
    return pages_->currentIndex() + 1;
}

// page is 1-based. Page 3 has no input box, so focus is left where it was, and Next reads "完成".
void TfmChangePassword::ShowPage(int page) {
    pages_->setCurrentIndex(page - 1);
    back_->setVisible(page > 1);
    next_->setText(page == 3 ? QStringLiteral("完成") : QStringLiteral("下一步(&N)  >"));
    QLineEdit* focus = page == 1 ? old_ : page == 2 ? new_ : nullptr;
    if (focus)
        focus->setFocus();
}

void TfmChangePassword::Next() {
    const int page = Page();
    if (page == 3) {
        // The confirmation text is only checked on the way to page 3 and is never passed on.
        // apply_ may be empty, and the dialog is accepted either way.
        if (apply_)
            apply_(old_->text().toStdString(), new_->text().toStdString());
        accept();
        return;
    }
    const TPasswordCheck check = CheckPasswordPage(
        page, old_->text().toStdString(), new_->text().toStdString(), confirm_->text().toStdString());
    if (!check.Balloon.empty()) {
        // Field 0 points at the old box, 2 at the confirmation, and any other value at the new
        // box. The wizard stays on the same page.
        QLineEdit* box = check.Field == 0 ? old_ : check.Field == 2 ? confirm_ : new_;
        box->setFocus();
        balloon_->ShowAt(box, QStringLiteral("提示"), QString::fromStdString(check.Balloon), kIconInfo);
        return;
    }
    ShowPage(page + 1);
}

void TfmChangePassword::Back() {
    // On page 1 this does nothing, and the button is hidden there anyway.
    if (Page() > 1)
        ShowPage(Page() - 1);
}

} // namespace tarnwick
