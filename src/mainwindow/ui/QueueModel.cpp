/*
 * Mirrors the head of a TQueueList into a flat list model: shown_ counts the rows the view has
 * been told of and is kept at min(list size, kShownRows). The list reports each change after
 * making it, so each handler first announces only the part that falls inside the shown head, and
 * then Refill evens shown_ up or down against the list.
 */
#include "mainwindow/ui/QueueModel.h"

#include <algorithm>

namespace tarnwick {

QueueModel::QueueModel(TQueueList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list), header_(QString::fromStdString(list.Header())),
      shown_(std::min(list.RowCount(), kShownRows)) {
    // The list calls back into this model from here on; the destructor clears the listener so that
    // no call reaches a destroyed model.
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
    // An insertion is announced only if it lands inside the shown head or the head is not yet
    // full. Example: with shown_ at 500 and 10 rows inserted at 495, inserted is 5 and shown_
    // becomes 505, so rows 500-504 are then dropped again.
    if (first < shown_ || shown_ < kShownRows) {
        const int inserted = std::min(count, kShownRows - first);
        if (inserted > 0) {
            beginInsertRows(QModelIndex(), first, first + inserted - 1);
            shown_ += inserted;
            endInsertRows();
        }
    }
    if (shown_ > kShownRows) { // rows pushed out at the end
        beginRemoveRows(QModelIndex(), kShownRows, shown_ - 1);
        shown_ = kShownRows;
        endRemoveRows();
    }
    Refill();
}

void QueueModel::QueueRowsRemoved(int first, int count) {
    // Rows beyond the head were never shown, so they are not announced; Refill then pulls later
    // rows up to fill the gap.
    const int removed = std::min(count, shown_ - first);
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), first, first + removed - 1);
        shown_ -= removed;
        endRemoveRows();
    }
    Refill();
}

void QueueModel::Refill() {
    const int wanted = std::min(list_.RowCount(), kShownRows);
    if (wanted > shown_) {
        beginInsertRows(QModelIndex(), shown_, wanted - 1);
        shown_ = wanted;
        endInsertRows();
    } else if (wanted < shown_) {
        beginRemoveRows(QModelIndex(), wanted, shown_ - 1);
        shown_ = wanted;
        endRemoveRows();
    }
}

void QueueModel::QueueRowChanged(int row) {
    if (row < shown_)
        emit dataChanged(index(row), index(row));
}

void QueueModel::QueueReset() {
    beginResetModel();
    shown_ = std::min(list_.RowCount(), kShownRows);
    endResetModel();
}

void QueueModel::QueueHeaderChanged() {
    SetHeader(QString::fromStdString(list_.Header()));
}

} // namespace tarnwick
