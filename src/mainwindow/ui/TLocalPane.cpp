#include "mainwindow/ui/TLocalPane.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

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

QStringList TLocalPane::SelectedPaths() const {
    QStringList paths;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        paths << model_->filePath(index);
    return paths;
}

} // namespace tarnwick
