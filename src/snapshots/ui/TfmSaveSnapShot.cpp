/*
 * Dialog that saves a tree the caller captured in a TSnapshotSaveContext. The constructor fills
 * the name and memo from the open snapshot, then in Save mode replaces the name with the current
 * time; the compression box starts checked. Save checks the name, builds a TSnapshotSaveRequest
 * from the fields and context, calls SaveSnapshot, keeps the resulting id in the context and emits
 * saved(id) for the caller to adopt.
 */
#include "snapshots/ui/TfmSaveSnapShot.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "store/TSnapShotDatabaseMng.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

// Local current time in the pattern shown, used as a default snapshot name.
QString NowName() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy年MM月dd HH:mm:ss"));
}

} // namespace

TfmSaveSnapShot::TfmSaveSnapShot(TSnapShotDatabaseMng& store, TSnapshotSaveContext context, QWidget* parent)
    : QDialog(parent), store_(store), context_(std::move(context)), balloon_(new TQBalloonHint(this)) {
    setObjectName(QStringLiteral("TfmSaveSnapShot"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* server = new QLineEdit(QString::fromStdString(context_.ServerText));
    server->setReadOnly(true);
    form->addRow(QStringLiteral("服务器"), server);
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(name_);
    auto* now = new QLabel(QStringLiteral("<a href=\"now\">当前系统时间</a>"));
    now->setTextFormat(Qt::RichText);
    // The link replaces whatever name was typed with the current time.
    connect(now, &QLabel::linkActivated, this, [this] { name_->setText(NowName()); });
    nameRow->addWidget(now);
    form->addRow(QStringLiteral("快照名称"), nameRow);
    memo_ = new QPlainTextEdit;
    memo_->setMaximumHeight(70);
    form->addRow(QStringLiteral("备注"), memo_);
    layout->addLayout(form);
    compress_ = new QCheckBox(QStringLiteral("压缩快照数据(建议压缩)"));
    compress_->setChecked(true);
    onlyFolders_ = new QCheckBox(QStringLiteral("仅保存目录"));
    layout->addWidget(compress_);
    layout->addWidget(onlyFolders_);
    auto* note =
        new QLabel(QStringLiteral("提示: 快照相当于是一个目录树的结构的视图。保存后可随时打开快照来显示目录"
                                  "树结构，可快速访问服务器文件系统。"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The open snapshot's name and memo; a plain save takes the time as its name.
    std::string name, memo;
    // Only ids of 1 or more are looked up; otherwise name and memo start empty.
    if (context_.OpenId >= 1)
        store_.GetSnapshotTitle(context_.OpenId, name, memo);
    name_->setText(QString::fromStdString(name));
    memo_->setPlainText(QString::fromStdString(memo));
    // Save As keeps the open snapshot's name as a starting point; plain Save keeps only its memo.
    if (context_.Mode == TSnapshotSaveMode::SaveAsNew) {
        setWindowTitle(QStringLiteral("另存为快照(新建一个快照)"));
    } else {
        setWindowTitle(context_.OpenId >= 1
                           ? QStringLiteral("保存快照(覆盖ID为%1的快照)").arg(context_.OpenId)
                           : QStringLiteral("保存快照"));
        name_->setText(NowName());
    }
    resize(460, 300);
}

bool TfmSaveSnapShot::Save() {
    const QString name = name_->text().trimmed();
    // An empty name keeps the dialog open with a hint at the field and focus on it.
    if (name.isEmpty()) {
        balloon_->ShowAt(name_, QStringLiteral("提示"), QStringLiteral("快照名不能为空。"), kIconInfo);
        name_->setFocus();
        return false;
    }
    TSnapshotSaveRequest request;
    request.Mode = context_.Mode;
    request.Name = name.toStdString();
    request.Memo = memo_->toPlainText().toStdString();
    request.OnlyFolders = onlyFolders_->isChecked();
    request.Compress = compress_->isChecked();
    request.Time = Now();
    request.AssociateID = context_.AssociateID;
    request.Type = context_.Type;
    // Starts as the open id; SaveSnapshot overwrites it with the new id when it adds a snapshot.
    int32_t id = context_.OpenId;
    std::string error;
    // False with an empty error means there were no entries, and no message is shown.
    if (!SaveSnapshot(store_, context_.Entries, request, id, error)) {
        if (!error.empty())
            QMessageBox::warning(this, QStringLiteral("提示"), QString::fromStdString(error));
        return false;
    }
    // The id is kept so the context names the snapshot just written.
    context_.OpenId = id;
    emit saved(id);
    return true;
}

} // namespace tarnwick
