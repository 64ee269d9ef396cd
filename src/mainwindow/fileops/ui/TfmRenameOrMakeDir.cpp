/*
 * Builds the name dialog for one of three modes and routes its confirmation through the apply
 * callback. The constructor lays out a prompt, a name box (prefilled only on rename) and, in
 * new-file mode only, an edit checkbox. A textEdited handler strips path separators as they are
 * typed. accept() sends the name and the checkbox state to apply_, and the returned TOpCheck
 * decides whether the dialog stays open with a balloon, closes as accepted or closes as rejected.
 */
#include "mainwindow/fileops/ui/TfmRenameOrMakeDir.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

TfmRenameOrMakeDir::TfmRenameOrMakeDir(Mode mode, const QString& name, Apply apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    // Indexed by mode, so the order must stay Rename, NewFolder, NewFile (0, 1, 2).
    static const char* const captions[] = {"重命名", "新建文件夹", "新建文件"};
    setWindowTitle(QString::fromUtf8(captions[mode]));
    auto* layout = new QVBoxLayout(this);
    QString prompt = mode == Rename      ? QStringLiteral("重命名[%1]为:").arg(name)
                     : mode == NewFolder ? QStringLiteral("在[%1]下新件文件夹:").arg(name)
                                         : QStringLiteral("在[%1]下新建空文件:").arg(name);
    auto* label = new QLabel(prompt, this);
    label->setTextFormat(Qt::PlainText); // names come from the server
    layout->addWidget(label);
    nameBox_ = new QLineEdit(mode == Rename ? name : QString(), this);
    nameBox_->setMinimumWidth(320);
    layout->addWidget(nameBox_);
    if (mode == NewFile) {
        edit_ = new QCheckBox(QStringLiteral("新建文件后编辑此文件"), this);
        layout->addWidget(edit_);
    }
    balloon_ = new TQBalloonHint(this);
    // Separators cannot be part of a name: refused as they are typed.
    connect(nameBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.contains(QLatin1Char('/')) && !text.contains(QLatin1Char('\\')))
            return;
        const int cursor = nameBox_->cursorPosition();
        QString clean = text;
        clean.remove(QLatin1Char('/')).remove(QLatin1Char('\\'));
        nameBox_->setText(clean);
        // Removing characters shortens the text, so the old cursor is clamped: "ab/" with the
        // cursor at 3 becomes "ab" with the cursor at 2. textEdited does not fire for setText, so
        // this handler does not run again.
        nameBox_->setCursorPosition(std::min(cursor, static_cast<int>(clean.size())));
        balloon_->ShowAt(nameBox_, QStringLiteral("提示"), QStringLiteral("请不要输入非法字符"), kIconInfo);
    });
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Selecting the prefilled old name lets the first keystroke replace it.
    nameBox_->selectAll();
    nameBox_->setFocus();
}

void TfmRenameOrMakeDir::accept() {
    // edit_ exists only in NewFile mode, so the flag is false in the other modes.
    const TOpCheck r = apply_(nameBox_->text().toStdString(), edit_ && edit_->isChecked());
    // A balloon text takes priority over Done: the dialog stays open so the name can be corrected.
    if (!r.Balloon.empty()) {
        balloon_->ShowAt(nameBox_, QStringLiteral("提示"), QString::fromStdString(r.Balloon), kIconInfo);
        nameBox_->setFocus();
        return;
    }
    if (r.Done)
        QDialog::accept();
    else
        reject(); // refused with a notice (not connected, a walk running)
}

} // namespace tarnwick
