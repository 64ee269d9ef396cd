#pragma once
// The execution queue's panel: a list of the session's queued commands under a header that
// counts them. It is the queue feature's widget.
#include <QTreeView>

#include "mainwindow/queue/TQueueSurface.h"

namespace tarnwick {

class QueueModel;
class TMainWindowLogic;

class TQueuePanel final : public QTreeView, public TQueueSurface {
    Q_OBJECT
public:
    explicit TQueuePanel(QWidget* parent);
    // The model needs the logic, which needs this panel as its surface: it comes second.
    void Build(TMainWindowLogic& logic);

    void SetQueueHeader(const std::string& text) override;
    void QueueChanged() override;

private:
    TMainWindowLogic* logic_ = nullptr;
    QueueModel* model_ = nullptr;
};

} // namespace tarnwick
