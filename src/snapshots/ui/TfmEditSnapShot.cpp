/*
 * Dialog that edits one snapshot's name and memo by id. The constructor fills the fields from the
 * stored info; Apply rereads the info and writes the new name and memo with the stored date,
 * compression flag, type and owner unchanged. The compression box only shows the stored flag.
 */
#include "snapshots/ui/TfmEditSnapShot.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "store/TSnapShotDatabaseMng.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

TfmEditSnapShot::TfmEditSnapShot(TSnapShotDatabaseMng& store, int32_t id, QWidget* parent)
    : QDialog(parent), store_(store), id_(id), balloon_(new TQBalloonHint(this)) {
    setObjectName(QStringLiteral("TfmEditSnapShot"));
    setWindowTitle(QStringLiteral("修改名称"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    name_ = new QLineEdit;
    memo_ = new QPlainTextEdit;
    memo_->setMaximumHeight(70);
    compressed_ = new QCheckBox(QStringLiteral("已压缩"));
    // Disabled: compression cannot be changed from this dialog.
    compressed_->setEnabled(false);
    form->addRow(QStringLiteral("快照名称"), name_);
    form->addRow(QStringLiteral("备注"), memo_);
    layout->addLayout(form);
    layout->addWidget(compressed_);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    // The dialog closes only when Apply returns true.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Apply())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    TSnapShotInfo info;
    // When the id is not found the fields stay empty.
    if (store_.GetSnapshotInfo(id_, info)) {
        name_->setText(QString::fromStdString(info.SnapShotName));
        memo_->setPlainText(QString::fromStdString(info.Memo));
        compressed_->setChecked(info.IsCompress);
    }
    resize(380, 200);
}

bool TfmEditSnapShot::Apply() {
    // Trimmed first, so a name of only spaces counts as empty.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        balloon_->ShowAt(name_, QStringLiteral("提示"), QStringLiteral("快照名称不能为空。"), kIconInfo);
        return false;
    }
    TSnapShotInfo info;
    if (!store_.GetSnapshotInfo(id_, info))
        return true; // deleted meanwhile: nothing left to rename
    // Values read just now, not at dialog open, are written back, so only name and memo change.
    store_.UpdateSnapshotInfo(id_, name.toStdString(), memo_->toPlainText().toStdString(),
                              info.LastModifyDate, info.IsCompress, info.Type, info.AssociateID);
    return true;
}

} // namespace tarnwick
