#include "engine/MainThread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace tarnwick {

std::recursive_mutex& QueueLock() {
    static std::recursive_mutex lock;
    return lock;
}

// One Invoke. Shared by the asking worker and the main thread, so that neither has to care which
// of them lets go of it last: the worker may return the moment it sees Done.
struct MainThreadQueue::Request {
    const std::function<void()>* Fn = nullptr;
    std::exception_ptr Error; // written before Done
    std::atomic<int> Done{0}; // the worker waits on this alone (no lock on either side)
};

MainThreadQueue::MainThreadQueue() : Owner(std::this_thread::get_id()) {}

MainThreadQueue::~MainThreadQueue() {
    // Workers that still wait here would wait forever; serve them before going away.
    std::unique_lock lock(Mutex);
    while (ServeOne(lock, false)) {
    }
}

bool MainThreadQueue::IsMainThread() const {
    return std::this_thread::get_id() == Owner;
}

void MainThreadQueue::Invoke(const std::function<void()>& fn) {
    if (IsMainThread()) {
        fn();
        return;
    }
    auto request = std::make_shared<Request>();
    request->Fn = &fn;
    {
        std::lock_guard lock(Mutex);
        Invokes.push_back(request);
        WorkArrived();
    }
    // Woken outside the lock, so that the main thread does not wake into a mutex still held here.
    Signal.notify_one();
    request->Done.wait(0, std::memory_order_acquire);
    if (request->Error)
        std::rethrow_exception(request->Error);
}

void MainThreadQueue::Post(std::function<void()> fn) {
    {
        std::lock_guard lock(Mutex);
        Posts.push_back(std::move(fn));
        WorkArrived();
    }
    Signal.notify_one(); // only the main thread waits there
}

void MainThreadQueue::WorkArrived() {
    if (!DrainScheduled) {
        DrainScheduled = true;
        ScheduleDrain();
    }
}

void MainThreadQueue::DrainAll() {
    std::unique_lock lock(Mutex);
    DrainScheduled = false;
    while (ServeOne(lock, true)) {
    }
}

void MainThreadQueue::DrainBurst(std::chrono::microseconds linger, std::chrono::microseconds slice) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + slice;
    std::unique_lock lock(Mutex);
    DrainScheduled = false;
    for (;;) {
        while (ServeOne(lock, true)) {
            if (Clock::now() >= end)
                return;
        }
        const auto until = std::min(Clock::now() + linger, end);
        if (!Signal.wait_until(lock, until, [this] { return !Invokes.empty() || !Posts.empty(); }))
            return;
    }
}

void MainThreadQueue::WakeServing() {
    {
        std::lock_guard lock(Mutex);
        if (Serving == 0)
            return; // WaitServing looks at its condition first when it starts
        Woken = true;
    }
    Signal.notify_one();
}

void MainThreadQueue::Wake() {
    {
        std::lock_guard lock(Mutex);
        Woken = true;
    }
    Signal.notify_one(); // only the main thread waits there
}

bool MainThreadQueue::ServeOne(std::unique_lock<std::mutex>& lock, bool withPosts) {
    if (!Invokes.empty()) {
        std::shared_ptr<Request> request = std::move(Invokes.front());
        Invokes.pop_front();
        lock.unlock();
        try {
            (*request->Fn)();
        } catch (...) {
            request->Error = std::current_exception();
        }
        request->Done.store(1, std::memory_order_release);
        request->Done.notify_one();
        lock.lock();
        return true;
    }
    if (withPosts && !Posts.empty()) {
        auto fn = std::move(Posts.front());
        Posts.pop_front();
        lock.unlock();
        fn();
        lock.lock();
        return true;
    }
    return false;
}

bool MainThreadQueue::Loop(const std::function<bool()>& pred, bool withPosts,
                           std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (pred())
            return true;
        std::unique_lock lock(Mutex);
        if (ServeOne(lock, withPosts))
            continue;
        if (Woken) {
            Woken = false;
            continue;
        }
        if (deadline == std::chrono::steady_clock::time_point::max()) {
            Signal.wait(lock);
        } else if (Signal.wait_until(lock, deadline) == std::cv_status::timeout && !Woken &&
                   Invokes.empty() && (!withPosts || Posts.empty())) {
            lock.unlock();
            return pred();
        }
        Woken = false;
    }
}

void MainThreadQueue::WaitServing(const std::function<bool()>& done) {
    {
        std::lock_guard lock(Mutex);
        ++Serving;
    }
    struct Leave {
        MainThreadQueue& Q;
        ~Leave() {
            std::lock_guard lock(Q.Mutex);
            --Q.Serving;
        }
    } leave{*this};
    Loop(done, false, std::chrono::steady_clock::time_point::max());
}

bool MainLoop::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::time_point::max();
    if (timeout != std::chrono::milliseconds::max())
        deadline = std::chrono::steady_clock::now() + timeout;
    return Loop(pred, true, deadline);
}

void MainLoop::RunFor(std::chrono::milliseconds duration) {
    RunUntil([] { return false; }, duration);
}

} // namespace tarnwick
