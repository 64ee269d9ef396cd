#include "mainwindow/ui/QueueModel.h"

#include "common/Charset.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"

namespace tarnwick {

QueueModel::QueueModel(TMainWindowLogic& logic, QObject* parent)
    : QAbstractListModel(parent), logic_(logic), header_(QString::fromStdString(logic.QueueHeader())) {}

int QueueModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(logic_.Session().Queue.size());
}

QVariant QueueModel::data(const QModelIndex& index, int role) const {
    const auto& queue = logic_.Session().Queue;
    if (!index.isValid() || index.row() >= static_cast<int>(queue.size()))
        return QVariant();
    if (role == Qt::DisplayRole) {
        const std::string& text = queue[static_cast<size_t>(index.row())].Text;
        // The password of a queued login never shows.
        if (text.rfind("PASS ", 0) == 0)
            return QStringLiteral("PASS *********");
        return QString::fromStdString(ShowRawBytes(text));
    }
    return QVariant();
}

QVariant QueueModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section == 0)
        return header_;
    return QVariant();
}

void QueueModel::Refresh(const QString& header) {
    beginResetModel();
    header_ = header;
    endResetModel();
    emit headerDataChanged(Qt::Horizontal, 0, 0);
}

} // namespace tarnwick
