#include "mainwindow/ui/TQueuePanel.h"

#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/QueueModel.h"

namespace tarnwick {

TQueuePanel::TQueuePanel(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("queueView"));
    setRootIsDecorated(false);
    setUniformRowHeights(true); // one line of text a row: the view need not measure each
}

void TQueuePanel::Build(TMainWindowLogic& logic) {
    logic_ = &logic;
    model_ = new QueueModel(logic.Transfers()->Queue(), this);
    setModel(model_);
}

void TQueuePanel::SetQueueHeader(const std::string& text) {
    if (model_)
        model_->SetHeader(QString::fromStdString(text));
}

void TQueuePanel::QueueChanged() {
    // The model follows the queue rows row by row; nothing to redo here.
}

} // namespace tarnwick
