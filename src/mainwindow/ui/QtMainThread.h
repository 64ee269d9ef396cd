#pragma once
// The main-thread hand-over on the Qt event loop: the engine's call queue, drained by a queued
// call on the GUI thread whenever work arrives. WaitServing drains only this queue, never the
// whole event loop, so no user input or timer can run while the GUI thread joins a worker (which
// is what made nested loops dangerous).
#include <QObject>

#include "engine/MainThread.h"

namespace tarnwick {

class QtMainThread final : public QObject, public MainThreadQueue {
    Q_OBJECT
public:
    // Must be created on the GUI thread.
    explicit QtMainThread(QObject* parent = nullptr);

private:
    void ScheduleDrain() override;
};

} // namespace tarnwick
