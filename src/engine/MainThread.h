#pragma once
// The hand-over to the main thread. Every session event and every change of a session's queue runs
// on the main thread while the worker that asked for it waits. The GUI implements this interface
// on its event loop; the CLI and the tests use MainLoop below.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarnwick {

class MainThread {
public:
    virtual ~MainThread() = default;

    virtual bool IsMainThread() const = 0;
    // Runs fn on the main thread and returns once it has run; inline when called there.
    // An exception thrown by fn is raised again in the caller.
    virtual void Invoke(const std::function<void()>& fn) = 0;
    // Queues fn to run later on the main thread (never inline).
    virtual void Post(std::function<void()> fn) = 0;
    // Main thread only: returns when done() holds, serving Invoke calls (not posted work) meanwhile,
    // so that the main thread can join a worker that is itself waiting on an Invoke. done() is
    // checked again after each served call and after each Wake().
    virtual void WaitServing(const std::function<bool()>& done) = 0;
    // Any thread: makes a waiting WaitServing (or MainLoop::RunUntil) check its condition again.
    virtual void Wake() = 0;
    // Any thread: as Wake, for a change that only a WaitServing condition looks at (a worker's
    // end); a main thread that is not inside WaitServing is left asleep.
    virtual void WakeServing() { Wake(); }
};

// The one lock that brackets every change of any session's queue, program-wide.
std::recursive_mutex& QueueLock();

// The call queue every implementation shares: invoked and posted work under one mutex, served on
// the thread that created the object. An event loop (the GUI's) only schedules DrainAll when work
// arrives; a plain loop (MainLoop) waits for work itself.
class MainThreadQueue : public MainThread {
public:
    ~MainThreadQueue() override;
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    bool IsMainThread() const override;
    void Invoke(const std::function<void()>& fn) override;
    void Post(std::function<void()> fn) override;
    void WaitServing(const std::function<bool()>& done) override;
    void Wake() override;
    void WakeServing() override;

protected:
    MainThreadQueue(); // the calling thread becomes the main thread

    // Serves invoked (and, with withPosts, posted) work until pred() holds or the deadline passes;
    // true when pred held.
    bool Loop(const std::function<bool()>& pred, bool withPosts,
              std::chrono::steady_clock::time_point deadline);
    // Main thread: serves every waiting Invoke, then the posted work one item at a time (an item
    // may itself post, invoke or wait). What an event loop runs after ScheduleDrain.
    void DrainAll();
    // As DrainAll, and then keeps serving what arrives within linger of the last item, for up to
    // slice in all: a worker's run of hand-overs (a file's commands, a tree's files) is served in one
    // turn of the event loop instead of one turn, and one repaint of the window, each.
    void DrainBurst(std::chrono::microseconds linger, std::chrono::microseconds slice);
    // Called (with the queue's lock held, from any thread) once when work arrives after the last
    // DrainAll: an event loop queues a call of DrainAll on the main thread here.
    virtual void ScheduleDrain() {}

private:
    struct Request;
    // Runs one pending item (invokes first, posts when allowed); false when nothing was pending.
    bool ServeOne(std::unique_lock<std::mutex>& lock, bool withPosts);
    void WorkArrived(); // lock held; the caller wakes the main thread after letting go of it

    std::thread::id Owner;
    std::mutex Mutex;
    std::condition_variable Signal; // the main thread waits here for work or a wake-up
    std::deque<std::shared_ptr<Request>> Invokes;
    std::deque<std::function<void()>> Posts;
    bool Woken = false;
    bool DrainScheduled = false;
    int Serving = 0; // WaitServing calls under way
};

// A plain main loop for programs without a GUI toolkit and for tests. The thread that creates it
// is its main thread.
class MainLoop final : public MainThreadQueue {
public:
    MainLoop() = default;

    // Serves invoked and posted work until pred() holds or the timeout passes; true when pred held.
    bool RunUntil(const std::function<bool()>& pred,
                  std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
    // Serves work for the given time.
    void RunFor(std::chrono::milliseconds duration);
};

} // namespace tarnwick
