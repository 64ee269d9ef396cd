#pragma once
// "界面布局方案": the saved layout names, several of which can be deleted at once.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

class QListWidget;

namespace tarnwick {

class TQBalloonHint;

class TfmManageLayerOut final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        std::function<std::vector<std::string>()> List;
        std::function<void(const std::string&)> Delete;
        std::function<void()> Changed; // the layout box is refilled
    };
    TfmManageLayerOut(QWidget* parent, Hooks hooks);
    QListWidget* Names() const { return list_; }
    QString LastMessage() const { return lastMessage_; }
    void DeleteSelected(); // "删除"

private:
    void Refill();
    QListWidget* list_;
    TQBalloonHint* balloon_;
    Hooks hooks_;
    QString lastMessage_;
};

} // namespace tarnwick
