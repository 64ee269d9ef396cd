#pragma once
// The common frame of the three data threads: one worker thread that moves the data of one data
// connection and reports through a TQDataHost. The owner (the session, on the control thread or the
// main thread) stops it by waking it and joining; it never closes a socket under a running thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/TQDataTransfer.h"

namespace tarnwick {

// A thread kept for a session's data connections: it runs one data thread's body after another,
// so that each file does not cost a thread of its own. A body that arrives while another one still
// runs (one stopped inside its own event may still be ending) gets a thread of its own.
class TQDataWorker {
public:
    TQDataWorker() = default;
    ~TQDataWorker(); // waits for the bodies under way, then ends the threads
    TQDataWorker(const TQDataWorker&) = delete;
    TQDataWorker& operator=(const TQDataWorker&) = delete;

    // Runs body, then after (once the thread counts as free again, so that a body handed over right
    // after it finds the kept thread free); after must not touch the data thread's object.
    void Run(std::function<void()> body, std::function<void()> after);
    // Threads started so far (the kept one included).
    int ThreadsStarted() const;

private:
    void Loop();
    mutable std::mutex Lock;
    std::condition_variable Signal;
    std::function<void()> Job, After; // waiting for the kept thread
    bool Busy = false;                // the kept thread has a body
    bool Quit = false;
    int Started = 0;
    std::thread Kept;
    struct Extra {
        std::thread Thread;
        std::shared_ptr<std::atomic<bool>> Done;
    };
    std::vector<Extra> Extras;
};

class TQDataThread {
public:
    // data: the connected (and, with PROT P, already encrypted) data socket; listen: the active-mode
    // listen socket or null. Both belong to the session and outlive the thread.
    TQDataThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings);
    virtual ~TQDataThread();
    TQDataThread(const TQDataThread&) = delete;
    TQDataThread& operator=(const TQDataThread&) = delete;

    // Runs the body on worker's kept thread, or on a thread of its own without one.
    void Start(TQDataWorker* worker = nullptr);
    // Runs the body on the calling thread instead, and returns at its end (for data that is
    // already here in full: the body must not wait for long).
    void RunHere();
    // Asks the thread to stop: wakes its waits and its blocked socket call. Returns at once.
    void RequestStop();
    // RequestStop, then waits for the thread's end.
    void Stop();
    // Waits for the thread's own end.
    void Join();
    bool Finished() const { return Done.load(); }

    // Valid once the thread has ended.
    bool Complete() const { return CompleteFlag.load(); } // saw the normal end of its data
    bool Ok() const { return OkFlag.load(); }
    int64_t Position() const { return Pos.load(); }
    std::string Message() const;

protected:
    virtual void Run() = 0;
    virtual bool IsListing() const { return false; }

    bool StopRequested() const { return StopFlag.load(); }
    // Before a read (write = false) or a send on the data connection: when a read would block for
    // more than a moment, or a send would block, the host hears BeforeWait first.
    void BeforeBlocking(bool write);
    // Waits ms milliseconds, or less when stopped; false when stopped.
    bool SleepFor(int64_t ms);
    void SetMessage(const std::string& text);
    // Ends the connection: close_notify and a half close first when graceful, else just closes.
    void CloseSockets();
    // Resets the connection so that the server sees an abort, not a complete upload.
    void ResetSockets();
    static int64_t NowMs();
    int64_t ReadTimeoutMs() const;
    // A block buffer of at least size bytes, kept by the running thread for the next body (not
    // cleared: every byte read is written before it is used).
    static char* BlockBuffer(size_t size);

    TQDataHost& Host;
    TQSocket& Data;
    TQSocket* Listen;
    TQDataSettings Settings;
    std::atomic<bool> CompleteFlag{false};
    std::atomic<bool> OkFlag{false};
    std::atomic<int64_t> Pos{0};

private:
    // The body as a runner runs it (noting which thread that is, for Join), and the end it marks
    // after, which touches nothing of this object.
    struct Runnable {
        std::function<void()> Body, After;
    };
    Runnable Prepare();
    void Body();
    void Abandon(const char* what) noexcept;

    // The end of the body, shared with the thread that runs it (which may outlive this object).
    struct RunState {
        std::mutex Lock;
        std::condition_variable Ended;
        bool Over = false;
        std::thread::id Runner;
    };
    std::shared_ptr<RunState> State = std::make_shared<RunState>();
    std::atomic<bool> Launched{false};
    std::thread Worker; // only when the body has a thread of its own
    std::atomic<bool> StopFlag{false};
    std::atomic<bool> Done{false};
    std::mutex JoinLock;
    mutable std::mutex Lock; // guards the sockets' last close against a concurrent Stop
    bool SocketsClosed = false;
    std::condition_variable Wake;
    std::string MessageText;
};

} // namespace tarnwick
