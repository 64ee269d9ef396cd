#include "mainwindow/local/ui/LocalFileModel.h"

#include <QDateTime>

#include "mainwindow/local/LocalView.h"

namespace tarnwick {

LocalFileModel::LocalFileModel(QObject* parent) : QFileSystemModel(parent) {}

QVariant LocalFileModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kLocalColCount)
        return QString::fromUtf8(LocalColumnTitle(section));
    return QFileSystemModel::headerData(section, orientation, role);
}

QVariant LocalFileModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole)
        return QFileSystemModel::data(index, role);
    // fileName() reads column 0 through data(): the other columns must not ask it of themselves.
    switch (index.column()) {
    case kLocalColSize:
        return QString::fromStdString(LocalSizeText(size(index), isDir(index)));
    case kLocalColType:
        return QString::fromStdString(
            LocalTypeText(fileName(index.siblingAtColumn(0)).toStdString(), isDir(index)));
    case kLocalColDate: {
        const QDateTime t = lastModified(index);
        if (!t.isValid())
            return QString();
        // The date of the window's own clock, as a day number of the stored formats.
        const QDate d = t.date();
        const QTime h = t.time();
        const TDateTime value =
            EncodeDateTime(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second());
        return QString::fromStdString(LocalDateText(value, dateFormat_ ? dateFormat_() : 0));
    }
    default:
        return QFileSystemModel::data(index, role);
    }
}

} // namespace tarnwick
