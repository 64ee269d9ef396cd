#include "mainwindow/ui/QtMainThread.h"

#include <QMetaObject>

namespace tarnwick {

QtMainThread::QtMainThread(QObject* parent) : QObject(parent) {}

void QtMainThread::ScheduleDrain() {
    // Called from any thread; the lambda runs on this object's (the GUI) thread.
    // A worker's hand-overs come one after another, each a few hundred microseconds after the last
    // was served: they are served together, so that the window repaints at most every 15 ms instead
    // of after each of them.
    QMetaObject::invokeMethod(
        this, [this] { DrainBurst(std::chrono::milliseconds(2), std::chrono::milliseconds(15)); },
        Qt::QueuedConnection);
}

} // namespace tarnwick
