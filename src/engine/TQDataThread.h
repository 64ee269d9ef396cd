#pragma once
// The common frame of the three data threads: one worker thread that moves the data of one data
// connection and reports through a TQDataHost. The owner (the session, on the control thread or the
// main thread) stops it by waking it and joining; it never closes a socket under a running thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "engine/TQDataTransfer.h"

namespace tarnwick {

class TQDataThread {
public:
    // data: the connected (and, with PROT P, already encrypted) data socket; listen: the active-mode
    // listen socket or null. Both belong to the session and outlive the thread.
    TQDataThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings);
    virtual ~TQDataThread();
    TQDataThread(const TQDataThread&) = delete;
    TQDataThread& operator=(const TQDataThread&) = delete;

    void Start();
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
    // Waits ms milliseconds, or less when stopped; false when stopped.
    bool SleepFor(int64_t ms);
    void SetMessage(const std::string& text);
    // Ends the connection: close_notify and a half close first when graceful, else just closes.
    void CloseSockets();
    // Resets the connection so that the server sees an abort, not a complete upload.
    void ResetSockets();
    static int64_t NowMs();
    int64_t ReadTimeoutMs() const;

    TQDataHost& Host;
    TQSocket& Data;
    TQSocket* Listen;
    TQDataSettings Settings;
    std::atomic<bool> CompleteFlag{false};
    std::atomic<bool> OkFlag{false};
    std::atomic<int64_t> Pos{0};

private:
    void Body();
    void Abandon(const char* what) noexcept;

    std::thread Worker;
    std::atomic<bool> StopFlag{false};
    std::atomic<bool> Done{false};
    std::mutex JoinLock;
    mutable std::mutex Lock; // guards the sockets' last close against a concurrent Stop
    bool SocketsClosed = false;
    std::condition_variable Wake;
    std::string MessageText;
};

} // namespace tarnwick
