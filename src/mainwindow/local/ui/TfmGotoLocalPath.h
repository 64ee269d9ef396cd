#pragma once
// "定位路径": a folder typed or chosen, opened in the local pane.
#include <QDialog>
#include <functional>

class QLineEdit;

namespace tarnwick {

class TQBalloonHint;

class TfmGotoLocalPath final : public QDialog {
    Q_OBJECT
public:
    // open: shows the folder in the local pane; false when it is no folder.
    TfmGotoLocalPath(QWidget* parent, const QString& current, std::function<bool(const QString&)> open);
    QLineEdit* PathEdit() const { return path_; }
    QString LastMessage() const { return lastMessage_; }

    void accept() override;

private:
    QLineEdit* path_;
    TQBalloonHint* balloon_;
    std::function<bool(const QString&)> open_;
    QString lastMessage_;
};

} // namespace tarnwick
