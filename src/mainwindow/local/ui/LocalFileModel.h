#pragma once
// The local file system as the local pane shows it: Chinese column titles, sizes in the window's
// size format, the type by extension, dates in the window's date format. Sorting stays the file
// system model's own (by the real sizes and times, folders first).
#include <QFileSystemModel>
#include <functional>

namespace tarnwick {

class LocalFileModel final : public QFileSystemModel {
    Q_OBJECT
public:
    explicit LocalFileModel(QObject* parent);
    // The date format index (ServerDateTimeFormat), asked whenever a date is shown.
    void SetDateFormat(std::function<int()> format) { dateFormat_ = std::move(format); }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::function<int()> dateFormat_;
};

} // namespace tarnwick
