/*
 * An editable combo box prefilled from a UTF-8 history file, one trimmed non-empty entry per line.
 * accept() refuses empty input with a balloon and puts a new entry at the top of the list; the
 * destructor writes the whole list back through QSaveFile, which replaces the file only on a
 * successful commit. The Clear button empties the list, so the file is emptied when the dialog
 * goes away.
 */
#include "widgets/ui/TfmInputDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace tarnwick {

TfmInputDialog::TfmInputDialog(const QString& caption, const QString& hint, const QString& historyFile,
                               std::function<void(QWidget*, const QString&)> balloon, QWidget* parent)
    : QDialog(parent), historyFile_(historyFile), balloon_(std::move(balloon)) {
    setWindowTitle(caption);
    box_ = new QComboBox(this);
    box_->setEditable(true);
    // NoInsert: pressing Enter never adds the typed text; accept() adds it, after the empty check
    // and the duplicate test.
    box_->setInsertPolicy(QComboBox::NoInsert);
    box_->setMinimumWidth(320);
    QFile file(historyFile_);
    // A missing or unreadable file leaves the list empty.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                box_->addItem(line.trimmed());
    }
    // The edit line starts empty instead of showing the first history entry.
    box_->setCurrentText(QString());
    auto* label = new QLabel(hint, this);
    label->setTextFormat(Qt::PlainText);
    auto* clear = new QPushButton(QStringLiteral("清空"), this);
    connect(clear, &QPushButton::clicked, box_, &QComboBox::clear);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    buttons->addButton(clear, QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmInputDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(box_);
    layout->addWidget(buttons);
}

TfmInputDialog::~TfmInputDialog() {
    // The folder is made first so that the first save into a fresh config folder can succeed.
    QDir().mkpath(QFileInfo(historyFile_).absolutePath());
    QSaveFile file(historyFile_);
    // When the file cannot be opened, the file on disk stays as it was.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    for (int i = 0; i < box_->count(); ++i)
        file.write((box_->itemText(i) + QLatin1Char('\n')).toUtf8());
    file.commit();
}

QString TfmInputDialog::Text() const {
    return box_->currentText().trimmed();
}

void TfmInputDialog::accept() {
    const QString text = Text();
    if (text.isEmpty()) {
        if (balloon_)
            balloon_(box_, QStringLiteral("请输入内容。"));
        return;
    }
    // MatchFixedString compares whole strings case-insensitively: with /Pub listed, /pub is not
    // added and the old spelling stays.
    if (box_->findText(text, Qt::MatchFixedString) < 0) // case-insensitive
        box_->insertItem(0, text);
    QDialog::accept();
}

} // namespace tarnwick
