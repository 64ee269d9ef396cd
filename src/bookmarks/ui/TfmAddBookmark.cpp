/*
 * Runs one bookmark dialog. The constructor builds a name box and a path box, with a folder picker
 * only for local bookmarks. SetValues loads the values of a new or an existing bookmark. The
 * accept button goes through Save, which checks the boxes and then either adds a bookmark (id 0)
 * or updates the one being edited. On an update Save emits edited; in both cases it then emits
 * saved with the bookmark type and, for a server bookmark, its owner.
 */
#include "bookmarks/ui/TfmAddBookmark.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/DateTime.h"
#include "store/TBookmarkMng.h"

namespace tarnwick {

TfmAddBookmark::TfmAddBookmark(TBookmarkMng& bookmarks, bool server, int32_t siteId, TSiteType siteType,
                               QWidget* parent)
    : QDialog(parent), bookmarks_(bookmarks), server_(server), siteId_(siteId), siteType_(siteType) {
    setObjectName(QStringLiteral("TfmAddBookmark"));
    setWindowTitle(QStringLiteral("添加书签"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("提示: 书签可以快速定位到文件夹。"), this));
    auto* form = new QFormLayout;
    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("bookmarkName"));
    form->addRow(QStringLiteral("书签标题"), name_);
    auto* pathRow = new QHBoxLayout;
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("bookmarkPath"));
    browse_ = new QPushButton(QStringLiteral("..."), this);
    // Only local folders of this system can be picked, so the button is hidden for a server
    // bookmark.
    browse_->setVisible(!server);
    pathRow->addWidget(path_, 1);
    pathRow->addWidget(browse_);
    form->addRow(server ? QStringLiteral("远程路径") : QStringLiteral("本地路径"), pathRow);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // The dialog closes only when Save stores the bookmark; a refused value leaves it open with a
    // balloon on the box to fix.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });
    setFixedWidth(460);
}

void TfmAddBookmark::SetValues(int32_t id, const QString& name, const QString& path) {
    id_ = id;
    setWindowTitle(QString(id == 0 ? QStringLiteral("添加") : QStringLiteral("编辑")) +
                   (server_ ? QStringLiteral("服务器书签") : QStringLiteral("本地书签")));
    // A bookmark with no name takes its path as the name, and the whole name is selected so typing
    // replaces it.
    name_->setText(name.isEmpty() ? path : name);
    name_->selectAll();
    name_->setFocus();
    path_->setText(path);
}

void TfmAddBookmark::Balloon(QWidget* at, const QString& text) {
    // The tip sits just below the box's lower left corner, and focus moves to the box so it can be
    // corrected at once.
    QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), QStringLiteral("提示\n") + text, at);
    at->setFocus();
}

void TfmAddBookmark::Browse() {
    const QString start = QFileInfo(path_->text()).isDir() ? path_->text() : QString();
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择一个文件夹"), start);
    if (folder.isEmpty())
        return;
    path_->setText(QDir::toNativeSeparators(folder));
    const QString last = QFileInfo(folder).fileName();
    // The name becomes the chosen folder's last component, so /home/a/docs gives docs; a root
    // folder has no last component, so the whole path is used.
    name_->setText(last.isEmpty() ? folder : last);
}

bool TfmAddBookmark::Save() {
    if (name_->text().trimmed().isEmpty()) {
        Balloon(name_, QStringLiteral("请输入一个书签名称"));
        return false;
    }
    // The path is trimmed before it is checked and stored, while the name is only checked trimmed
    // and is stored as typed.
    const QString path = path_->text().trimmed();
    if (server_) {
        if (path.isEmpty()) {
            Balloon(path_, QStringLiteral("请输入一个服务器目录,如: /aaa/bbb"));
            return false;
        }
    } else if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isDir()) {
        // Every local path names a folder of this system, so each is checked.
        Balloon(path_, QStringLiteral("请选择或输入一个有效目录"));
        return false;
    }
    if (id_ == 0) {
        // A local bookmark is stored with owner 0 and type Site whatever the dialog was given, so
        // only server bookmarks carry an owner.
        bookmarks_.AddBookmark(name_->text().toStdString(), path.toStdString(),
                               server_ ? siteType_ : TSiteType::Site, server_ ? siteId_ : 0,
                               server_ ? kBookmarkServer : kBookmarkLocal, Now());
    } else {
        bookmarks_.UpdateBookmark(id_, name_->text().toStdString(), path.toStdString());
        // edited is emitted before saved, and only for an existing bookmark, so a listener can
        // patch its row before it reacts to saved.
        emit edited(id_, name_->text(), path);
    }
    emit saved(server_ ? kBookmarkServer : kBookmarkLocal, server_ ? siteId_ : 0,
               server_ ? siteType_ : TSiteType::Site);
    return true;
}

} // namespace tarnwick
