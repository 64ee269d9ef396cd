#include "mainwindow/ui/TQueuePanel.h"

#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/QueueModel.h"

namespace tarnwick {

TQueuePanel::TQueuePanel(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("queueView"));
    setRootIsDecorated(false);
}

void TQueuePanel::Build(TMainWindowLogic& logic) {
    logic_ = &logic;
    model_ = new QueueModel(logic, this);
    setModel(model_);
}

void TQueuePanel::SetQueueHeader(const std::string& text) {
    model_->Refresh(QString::fromStdString(text));
}

void TQueuePanel::QueueChanged() {
    model_->Refresh(QString::fromStdString(logic_->QueueHeader()));
}

} // namespace tarnwick
