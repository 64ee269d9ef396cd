#pragma once
// The execution-queue panel's model over the queue rows of the transfers: one row per queue entry,
// changed row by row (a whole walk level arrives as one insertion), header "队列(%d)" with the
// whole count. Only the head of the queue is shown (kShownRows entries): a view lays out all of
// its rows at each change, and a tree of 20,000 files would pay for that at every file.
#include <QAbstractListModel>

#include "mainwindow/queue/TQueueList.h"

namespace tarnwick {

class QueueModel final : public QAbstractListModel, private TQueueListListener {
    Q_OBJECT
public:
    static constexpr int kShownRows = 500;

    explicit QueueModel(TQueueList& list, QObject* parent = nullptr);
    ~QueueModel() override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void SetHeader(const QString& header);

private:
    // TQueueListListener: the list has changed already, so each change is reported as a whole.
    void QueueRowsInserted(int first, int count) override;
    void QueueRowsRemoved(int first, int count) override;
    void QueueRowChanged(int row) override;
    void QueueReset() override;
    void QueueHeaderChanged() override;

    // Shows rows up to min(queue size, kShownRows) again after a change.
    void Refill();

    TQueueList& list_;
    QString header_;
    int shown_ = 0; // rows the view knows of
};

} // namespace tarnwick
