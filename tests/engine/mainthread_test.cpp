#include "engine/MainThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace tarnwick;
using namespace std::chrono_literals;

TEST(MainLoop, InvokeRunsOnTheMainThreadAndWaits) {
    MainLoop loop;
    std::atomic<bool> ranOnMain{false}, returned{false};
    int value = 0;
    std::thread worker([&] {
        loop.Invoke([&] {
            ranOnMain = loop.IsMainThread();
            value = 42;
        });
        returned = true;
        loop.Wake();
    });
    EXPECT_TRUE(loop.RunUntil([&] { return returned.load(); }, 10s));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(value, 42);
}

TEST(MainLoop, InvokeOnTheMainThreadRunsInline) {
    MainLoop loop;
    bool ran = false;
    loop.Invoke([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(MainLoop, InvokeRaisesTheCallersExceptionInTheWorker) {
    MainLoop loop;
    std::atomic<bool> caught{false}, done{false};
    std::thread worker([&] {
        try {
            loop.Invoke([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        done = true;
        loop.Wake();
    });
    loop.RunUntil([&] { return done.load(); }, 10s);
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(MainLoop, PostedWorkRunsLaterInOrder) {
    MainLoop loop;
    std::vector<int> order;
    loop.Post([&] { order.push_back(1); });
    loop.Post([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    loop.RunUntil([&] { return order.size() == 2; }, 10s);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// Joining a worker that keeps asking the main thread for work must not deadlock.
TEST(MainLoop, WaitServingServesInvokesButNotPosts) {
    MainLoop loop;
    std::atomic<bool> finished{false};
    std::atomic<int> served{0};
    bool posted = false;
    loop.Post([&] { posted = true; });
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            loop.Invoke([&] { ++served; });
        finished = true;
        loop.Wake();
    });
    loop.WaitServing([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(served, 50);
    EXPECT_FALSE(posted);
    loop.RunUntil([&] { return posted; }, 10s);
    EXPECT_TRUE(posted);
}

// A worker's end wakes a main thread that waits to join it, whether it ends before or during the wait.
TEST(MainLoop, WakeServingEndsAWaitServing) {
    for (const auto delay : {0ms, 30ms}) {
        MainLoop loop;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            std::this_thread::sleep_for(delay);
            finished = true;
            loop.WakeServing();
        });
        loop.WaitServing([&] { return finished.load(); });
        worker.join();
        EXPECT_TRUE(finished);
    }
}

TEST(MainLoop, RunUntilGivesUpAtItsTimeout) {
    MainLoop loop;
    EXPECT_FALSE(loop.RunUntil([] { return false; }, 50ms));
}

namespace tarnwick {
namespace {

// A queue as an event loop drives it: a drain is only scheduled (counted here) when work arrives.
class ScheduledQueue final : public MainThreadQueue {
public:
    using MainThreadQueue::DrainBurst;
    std::atomic<int> Scheduled{0};

private:
    void ScheduleDrain() override { ++Scheduled; }
};

// A worker's hand-overs one after another are served in one burst: the event loop (and the
// window's repaint) gets a turn only when none has come within the linger time.
TEST(MainThreadBurst, AWorkersRunOfInvokesIsServedInOneTurn) {
    ScheduledQueue queue;
    std::atomic<int> served{0};
    std::thread worker([&] {
        for (int i = 0; i < 50; ++i)
            queue.Invoke([&] { ++served; });
    });
    while (queue.Scheduled.load() == 0)
        std::this_thread::yield();
    queue.DrainBurst(std::chrono::seconds(2), std::chrono::seconds(60));
    EXPECT_EQ(served.load(), 50);
    while (served.load() < 50) // only after a failure: the worker still waits for the rest
        queue.DrainBurst(std::chrono::microseconds(0), std::chrono::seconds(60));
    worker.join();
}

// The slice bounds a burst: with none, the first item is served and the turn ends there.
TEST(MainThreadBurst, TheSliceEndsABurst) {
    ScheduledQueue queue;
    std::atomic<int> served{0};
    std::thread worker([&] {
        for (int i = 0; i < 2; ++i)
            queue.Invoke([&] { ++served; });
    });
    while (queue.Scheduled.load() == 0)
        std::this_thread::yield();
    queue.DrainBurst(std::chrono::seconds(5), std::chrono::microseconds(0));
    EXPECT_EQ(served.load(), 1);
    while (served.load() < 2)
        queue.DrainBurst(std::chrono::microseconds(0), std::chrono::seconds(60));
    worker.join();
}

} // namespace
} // namespace tarnwick
