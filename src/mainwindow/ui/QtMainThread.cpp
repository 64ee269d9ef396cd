#include "mainwindow/ui/QtMainThread.h"

#include <QMetaObject>

namespace tarnwick {

QtMainThread::QtMainThread(QObject* parent) : QObject(parent) {}

void QtMainThread::ScheduleDrain() {
    // Called from any thread; the lambda runs on this object's (the GUI) thread.
    QMetaObject::invokeMethod(
        this, [this] { DrainAll(); }, Qt::QueuedConnection);
}

} // namespace tarnwick
