#include "mainwindow/ui/QtMainThread.h"

#include <QMetaObject>
#include <exception>

namespace tarnwick {

QtMainThread::QtMainThread(QObject* parent) : QObject(parent), owner_(std::this_thread::get_id()) {}

QtMainThread::~QtMainThread() {
    // A worker still waiting here would wait forever: serve it before going away.
    std::unique_lock lock(mutex_);
    while (ServeOneInvoke(lock)) {
    }
}

bool QtMainThread::IsMainThread() const {
    return std::this_thread::get_id() == owner_;
}

void QtMainThread::ScheduleDrain() {
    if (drainScheduled_)
        return;
    drainScheduled_ = true;
    // Called from any thread; the lambda runs on this object's (the GUI) thread.
    QMetaObject::invokeMethod(
        this, [this] { Drain(); }, Qt::QueuedConnection);
}

void QtMainThread::Invoke(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    Request request;
    request.Fn = &fn;
    std::unique_lock lock(mutex_);
    invokes_.push_back(&request);
    signal_.notify_all();
    ScheduleDrain();
    completed_.wait(lock, [&] { return request.Done; });
    if (request.Error)
        std::rethrow_exception(request.Error);
}

void QtMainThread::Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    posts_.push_back(std::move(fn));
    ScheduleDrain();
}

void QtMainThread::Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    signal_.notify_all();
}

bool QtMainThread::ServeOneInvoke(std::unique_lock<std::mutex>& lock) {
    if (invokes_.empty())
        return false;
    Request* request = invokes_.front();
    invokes_.pop_front();
    lock.unlock();
    try {
        (*request->Fn)();
    } catch (...) {
        request->Error = std::current_exception();
    }
    lock.lock();
    request->Done = true;
    completed_.notify_all();
    return true;
}

void QtMainThread::WaitServing(const std::function<bool()>& done) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (ServeOneInvoke(lock)) {
        }
        lock.unlock();
        const bool finished = done();
        lock.lock();
        if (finished)
            return;
        if (invokes_.empty() && !woken_)
            signal_.wait_for(lock, std::chrono::milliseconds(100));
        woken_ = false;
    }
}

void QtMainThread::Drain() {
    std::unique_lock lock(mutex_);
    drainScheduled_ = false;
    while (ServeOneInvoke(lock)) {
    }
    // Posted work runs one item at a time: an item may itself post, invoke or wait.
    while (!posts_.empty()) {
        auto fn = std::move(posts_.front());
        posts_.pop_front();
        lock.unlock();
        fn();
        lock.lock();
        while (ServeOneInvoke(lock)) {
        }
    }
}

} // namespace tarnwick
