#include "mainwindow/ui/QueueModel.h"

namespace tarnwick {

QueueModel::QueueModel(TQueueList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), header_(QString::fromStdString(list.Header())),
      shown_(list.RowCount()) {
    list_.SetListener(this);
}

QueueModel::~QueueModel() {
    list_.SetListener(nullptr);
}

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shown_;
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= list_.RowCount())
        return QVariant();
    if (role == Qt::DisplayRole)
        return QString::fromStdString(list_.Row(index.row()));
    if (role == Qt::ToolTipRole)
        return QString::fromStdString(list_.Hint(index.row()));
    return QVariant();
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return header_;
    return QVariant();
}

void QueueModel::SetHeader(const QString& header) {
    if (header == header_)
        return;
    header_ = header;
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

void QueueModel::QueueRowsInserted(int first, int count) {
    beginInsertRows(QModelIndex(), first, first + count - 1);
    shown_ += count;
    endInsertRows();
}

void QueueModel::QueueRowsRemoved(int first, int count) {
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    shown_ -= count;
    endRemoveRows();
}

void QueueModel::QueueRowChanged(int row) {
    emit dataChanged(index(row), index(row));
}

void QueueModel::QueueReset() {
    beginResetModel();
    shown_ = list_.RowCount();
    endResetModel();
}

void QueueModel::QueueHeaderChanged() {
    SetHeader(QString::fromStdString(list_.Header()));
}

} // namespace tarnwick
