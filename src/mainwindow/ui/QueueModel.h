#pragma once
// The execution-queue panel's model: one row per entry of the session's queue, header
// "队列(%d)". The queue changes only on the user-interface thread, so a reset per change is safe.
#include <QAbstractListModel>

namespace tarnwick {

class TMainWindowLogic;

class QueueModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit QueueModel(TMainWindowLogic& logic, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void Refresh(const QString& header);

private:
    TMainWindowLogic& logic_;
    QString header_;
};

} // namespace tarnwick
