#pragma once
// The main-thread hand-over on the Qt event loop. Workers queue their requests under a mutex
// and a queued call drains them on the GUI thread. WaitServing drains only these requests,
// never the whole event loop, so no user input or timer can run while the GUI thread joins a
// worker (which is what made nested loops dangerous).
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/MainThread.h"

namespace tarnwick {

class QtMainThread final : public QObject, public MainThread {
    Q_OBJECT
public:
    // Must be created on the GUI thread.
    explicit QtMainThread(QObject* parent = nullptr);
    ~QtMainThread() override;

    bool IsMainThread() const override;
    void Invoke(const std::function<void()>& fn) override;
    void Post(std::function<void()> fn) override;
    void WaitServing(const std::function<bool()>& done) override;
    void Wake() override;

private:
    struct Request {
        const std::function<void()>* Fn = nullptr;
        bool Done = false;
        std::exception_ptr Error;
    };
    void ScheduleDrain(); // caller holds the mutex
    void Drain();         // GUI thread: serves every waiting request, then the posted work
    bool ServeOneInvoke(std::unique_lock<std::mutex>& lock);

    std::thread::id owner_;
    std::mutex mutex_;
    std::condition_variable signal_;    // the GUI thread waits here inside WaitServing
    std::condition_variable completed_; // workers wait here for their Invoke to finish
    std::deque<Request*> invokes_;
    std::deque<std::function<void()>> posts_;
    bool drainScheduled_ = false;
    bool woken_ = false;
};

} // namespace tarnwick
