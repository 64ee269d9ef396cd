#include "engine/MainThread.h"

#include <exception>

namespace tarnwick {

std::recursive_mutex& QueueLock() {
    static std::recursive_mutex lock;
    return lock;
}

struct MainThreadQueue::Request {
    const std::function<void()>* Fn = nullptr;
    bool Done = false;
    std::exception_ptr Error;
    std::condition_variable Completed; // only the worker that asked waits here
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
    Request request;
    request.Fn = &fn;
    std::unique_lock lock(Mutex);
    Invokes.push_back(&request);
    WorkArrived();
    request.Completed.wait(lock, [&] { return request.Done; });
    if (request.Error)
        std::rethrow_exception(request.Error);
}

void MainThreadQueue::Post(std::function<void()> fn) {
    std::lock_guard lock(Mutex);
    Posts.push_back(std::move(fn));
    WorkArrived();
}

void MainThreadQueue::WorkArrived() {
    Signal.notify_one(); // only the main thread waits there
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

void MainThreadQueue::Wake() {
    std::lock_guard lock(Mutex);
    Woken = true;
    Signal.notify_one(); // only the main thread waits there
}

bool MainThreadQueue::ServeOne(std::unique_lock<std::mutex>& lock, bool withPosts) {
    if (!Invokes.empty()) {
        Request* request = Invokes.front();
        Invokes.pop_front();
        lock.unlock();
        try {
            (*request->Fn)();
        } catch (...) {
            request->Error = std::current_exception();
        }
        lock.lock();
        request->Done = true;
        request->Completed.notify_one(); // under the lock: the request is gone once it is seen done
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
