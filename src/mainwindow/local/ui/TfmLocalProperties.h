#pragma once
// "属性": what the local pane knows of one file or folder (name, place, kind, size, times, owner
// and access rights), read-only.
#include <QDialog>

namespace tarnwick {

class TfmLocalProperties final : public QDialog {
    Q_OBJECT
public:
    TfmLocalProperties(QWidget* parent, const QString& path, int dateFormat);
};

} // namespace tarnwick
