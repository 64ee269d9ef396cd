/*
 * A dialog that asks for a local folder, typed or picked with the folder chooser, and opens it
 * through the open callback. accept checks the text with CheckTypedFolder and then hands the
 * result to open_. If either fails, the balloon shows the message, LastMessage keeps it and the
 * dialog stays open. Only a folder that open_ accepts closes it.
 */
#include "mainwindow/local/ui/TfmGotoLocalPath.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "mainwindow/local/LocalView.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

TfmGotoLocalPath::TfmGotoLocalPath(QWidget* parent, const QString& current,
                                   std::function<bool(const QString&)> open)
    : QDialog(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("TfmGotoLocalPath"));
    setWindowTitle(QStringLiteral("定位路径"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请输入或选择本地路径:"), this));
    auto* row = new QHBoxLayout;
    path_ = new QLineEdit(current, this);
    path_->setObjectName(QStringLiteral("gotoLocalPath"));
    path_->setMinimumWidth(360);
    auto* browse = new QPushButton(QStringLiteral("浏览..."), this);
    row->addWidget(path_, 1);
    row->addWidget(browse);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    balloon_ = new TQBalloonHint(this);
    // Ok goes through the overridden accept, so the checks run before the dialog can close.
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmGotoLocalPath::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfmGotoLocalPath::reject);
    // The chooser starts at the current text. Cancelling it returns an empty string, which leaves
    // the text as it was.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("选择文件夹"), path_->text());
        if (!folder.isEmpty())
            path_->setText(folder);
    });
}

void TfmGotoLocalPath::accept() {
    std::string folder;
    std::string message = CheckTypedFolder(path_->text().toStdString(), folder);
    // open_ runs only when the text passed the check. A missing callback and a false result both
    // give "文件夹不存在。".
    if (message.empty() && !(open_ && open_(QString::fromStdString(folder))))
        message = "文件夹不存在。";
    // Set on success too, when it becomes empty.
    lastMessage_ = QString::fromStdString(message);
    if (!message.empty()) {
        balloon_->ShowAt(path_, QStringLiteral("提示"), lastMessage_, kIconInfo);
        // Focus returns to the path box so the user can correct the text at once.
        path_->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace tarnwick
