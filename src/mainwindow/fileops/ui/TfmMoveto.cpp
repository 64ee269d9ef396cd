/*
 * Lets the user pick or type the folder to move entries to, then asks the Apply callback to do it.
 * The combo lists the folders indented by level, with their full paths as item data. accept passes
 * the box's text to apply_ and stays open with a balloon if it gets a complaint back.
 */
#include "mainwindow/fileops/ui/TfmMoveto.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileIconProvider>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

TfmMoveto::TfmMoveto(const QString& caption, const std::vector<TFolderListItem>& folders, Apply apply,
                     QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("移动到另一个文件夹:"), this));
    box_ = new QComboBox(this);
    box_->setEditable(true);
    box_->setMinimumWidth(360);
    const QIcon folderIcon = QFileIconProvider().icon(QFileIconProvider::Folder);
    // Each level adds two spaces, so a level-2 folder shows four leading spaces while its item
    // data keeps the plain path.
    for (const TFolderListItem& item : folders)
        box_->addItem(folderIcon,
                      QString(item.Level * 2, QLatin1Char(' ')) + QString::fromStdString(item.Name),
                      QString::fromStdString(item.Path));
    // Choosing an item puts its whole path into the box.
    connect(box_, qOverload<int>(&QComboBox::activated), this,
            [this](int index) { box_->setEditText(box_->itemData(index).toString()); });
    // The first folder's path starts in the edit text, so OK without a choice uses it.
    if (box_->count() > 0) {
        box_->setCurrentIndex(0);
        box_->setEditText(box_->itemData(0).toString());
    }
    layout->addWidget(box_);
    balloon_ = new TQBalloonHint(this);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TfmMoveto::accept() {
    const TOpCheck r = apply_(box_->currentText().toStdString());
    // A non-empty balloon text keeps the dialog open for correction; otherwise Done decides
    // between accepted and rejected.
    if (!r.Balloon.empty()) {
        balloon_->ShowAt(box_, QStringLiteral("提示"), QString::fromStdString(r.Balloon), kIconInfo);
        return;
    }
    if (r.Done)
        QDialog::accept();
    else
        reject();
}

} // namespace tarnwick
