#include "mainwindow/ui/TLocalPane.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeView>
#include <QVBoxLayout>

#include "mainwindow/ui/RemoteTreeModel.h"

namespace tarnwick {

TLocalPane::TLocalPane(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    path_ = new QLineEdit(QDir::homePath(), this);
    path_->setObjectName(QStringLiteral("localPath"));
    model_ = new QFileSystemModel(this);
    model_->setRootPath(QDir::rootPath());
    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("localView"));
    view_->setModel(model_);
    view_->setColumnWidth(0, 180);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setDragEnabled(true); // the model offers local files as text/uri-list
    view_->setDragDropMode(QAbstractItemView::DragOnly);
    view_->viewport()->setAcceptDrops(true); // remote rows only (see eventFilter)
    view_->viewport()->installEventFilter(this);
    layout->addWidget(path_);
    layout->addWidget(view_);
    connect(path_, &QLineEdit::returnPressed, this, [this] { GoTo(path_->text()); });
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        if (model_->isDir(index))
            GoTo(model_->filePath(index));
    });
    GoTo(QDir::homePath());
}

void TLocalPane::GoTo(const QString& folder) {
    if (!QFileInfo(folder).isDir())
        return;
    path_->setText(QDir::cleanPath(folder));
    view_->setRootIndex(model_->index(folder));
}

QString TLocalPane::Folder() const {
    return path_->text();
}

} // namespace tarnwick

namespace tarnwick {

bool TLocalPane::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched != view_->viewport() ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QWidget::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QString mime = QString::fromLatin1(RemoteTreeModel::kRemoteMime);
    if (!drop->mimeData() || !drop->mimeData()->hasFormat(mime)) {
        event->ignore();
        return true;
    }
    drop->acceptProposedAction();
    if (type != QEvent::Drop)
        return true;
    QStringList folders, files;
    for (const QByteArray& line : drop->mimeData()->data(mime).split('\n')) {
        if (line.size() < 3 || line[1] != '\t')
            continue;
        (line[0] == 'D' ? folders : files) << QString::fromUtf8(line.mid(2));
    }
    if (!folders.isEmpty() || !files.isEmpty())
        emit remoteDropped(folders, files);
    return true;
}

QStringList TLocalPane::SelectedPaths() const {
    QStringList paths;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        paths << model_->filePath(index);
    return paths;
}

} // namespace tarnwick
