#include "engine/TQDataThread.h"

#include <chrono>

#include <poll.h>
#include <sys/socket.h>

#include "engine/TQSocket.h"

namespace tarnwick {

TQDataThread::TQDataThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings)
    : Host(host), Data(data), Listen(listen), Settings(std::move(settings)) {}

TQDataWorker::~TQDataWorker() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Signal.notify_all();
    if (Kept.joinable())
        Kept.join();
    for (auto& e : Extras)
        e.Thread.join();
}

void TQDataWorker::Run(std::function<void()> body, std::function<void()> after) {
    std::unique_lock<std::mutex> guard(Lock);
    if (!Busy) {
        Busy = true;
        Job = std::move(body);
        After = std::move(after);
        if (!Kept.joinable()) {
            ++Started;
            Kept = std::thread([this] { Loop(); });
        }
        guard.unlock();
        Signal.notify_all();
        return;
    }
    for (auto it = Extras.begin(); it != Extras.end();) {
        if (it->Done->load()) {
            it->Thread.join();
            it = Extras.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++Started;
    Extras.push_back({std::thread([body = std::move(body), after = std::move(after), done] {
                          body();
                          after();
                          done->store(true);
                      }),
                      done});
}

int TQDataWorker::ThreadsStarted() const {
    std::lock_guard<std::mutex> guard(Lock);
    return Started;
}

void TQDataWorker::Loop() {
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        Signal.wait(guard, [this] { return Quit || Job; });
        if (!Job)
            return; // Quit with nothing left to run
        auto job = std::move(Job);
        auto after = std::move(After);
        Job = nullptr;
        After = nullptr;
        guard.unlock();
        job();
        job = nullptr;
        guard.lock();
        Busy = false;
        guard.unlock();
        after();
        guard.lock();
    }
}

TQDataThread::~TQDataThread() {
    Stop();
}

TQDataThread::Runnable TQDataThread::Prepare() {
    auto state = State;
    Runnable r;
    r.Body = [this, state] {
        {
            std::lock_guard<std::mutex> guard(state->Lock);
            state->Runner = std::this_thread::get_id();
        }
        Body();
    };
    // Nothing of this object is touched from here on: its owner may destroy it at once.
    r.After = [state] {
        std::lock_guard<std::mutex> guard(state->Lock);
        state->Over = true;
        state->Ended.notify_all();
    };
    Launched.store(true);
    return r;
}

void TQDataThread::Start(TQDataWorker* worker) {
    Runnable r = Prepare();
    if (worker) {
        worker->Run(std::move(r.Body), std::move(r.After));
    } else {
        Worker = std::thread([r = std::move(r)] {
            r.Body();
            r.After();
        });
    }
}

void TQDataThread::RunHere() {
    const Runnable r = Prepare();
    r.Body();
    r.After();
}

void TQDataThread::Body() {
    try {
        Run();
    } catch (const std::exception& e) {
        Abandon(e.what());
    } catch (...) {
        Abandon("unknown error");
    }
    Done.store(true);
    Host.ThreadFinished();
}

void TQDataThread::Abandon(const char* what) noexcept {
    // Nothing may leave a thread body: the transfer ends as failed, its sockets closed.
    OkFlag.store(false);
    CompleteFlag.store(false);
    try {
        SetMessage(what);
        CloseSockets();
        Host.Log(std::string("! The data connection failed: ") + what);
    } catch (...) {
    }
    try {
        Host.DataThreadEnded(IsListing());
    } catch (...) {
    }
}

void TQDataThread::Stop() {
    RequestStop();
    Join();
}

void TQDataThread::RequestStop() {
    {
        std::lock_guard<std::mutex> guard(Lock);
        StopFlag.store(true);
        // shutdown() wakes a thread blocked in recv/send; close() would not, and could hand the
        // descriptor number to another file while the thread still uses it.
        if (!SocketsClosed && Launched.load() && !Done.load())
            Data.ShutdownBoth();
    }
    Wake.notify_all();
}

void TQDataThread::Join() {
    // The control thread and the main thread may both wait for the same data thread.
    std::lock_guard<std::mutex> guard(JoinLock);
    if (!Launched.load())
        return;
    {
        std::unique_lock<std::mutex> g(State->Lock);
        if (State->Runner == std::this_thread::get_id())
            return; // its own body
        State->Ended.wait(g, [this] { return State->Over; });
    }
    if (Worker.joinable())
        Worker.join();
}

std::string TQDataThread::Message() const {
    std::lock_guard<std::mutex> guard(Lock);
    return MessageText;
}

void TQDataThread::SetMessage(const std::string& text) {
    std::lock_guard<std::mutex> guard(Lock);
    MessageText = text;
}

void TQDataThread::BeforeBlocking(bool write) {
    if (!write) {
        // A download the server keeps waiting only briefly is not stalled: its figures go out on
        // the usual interval. (A fast download waits for the server thousands of times a second; a
        // delivery each time would wake the main thread as often.)
        if (Data.WaitReadable(-1, TQSocket::kBriefWaitMs) == 0)
            Host.BeforeWait();
        return;
    }
    // A send that would block shows the figures at once.
    pollfd p{Data.Handle.load(), POLLOUT, 0};
    if (p.fd >= 0 && ::poll(&p, 1, 0) == 0)
        Host.BeforeWait();
}

bool TQDataThread::SleepFor(int64_t ms) {
    if (ms <= 0)
        return !StopRequested();
    Host.BeforeWait();
    std::unique_lock<std::mutex> guard(Lock);
    Wake.wait_for(guard, std::chrono::milliseconds(ms), [this] { return StopFlag.load(); });
    return !StopFlag.load();
}

void TQDataThread::CloseSockets() {
    std::lock_guard<std::mutex> guard(Lock);
    if (SocketsClosed)
        return;
    Data.Shutdown(SHUT_RDWR);
    Data.Close();
    if (Listen)
        Listen->Close();
    SocketsClosed = true;
}

void TQDataThread::ResetSockets() {
    std::lock_guard<std::mutex> guard(Lock);
    if (SocketsClosed)
        return;
    ResetDataConnection(Data);
    if (Listen)
        Listen->Close();
    SocketsClosed = true;
}

int64_t TQDataThread::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

char* TQDataThread::BlockBuffer(size_t size) {
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    if (capacity < size) {
        buffer.reset(new char[size]);
        capacity = size;
    }
    return buffer.get();
}

int64_t TQDataThread::ReadTimeoutMs() const {
    // Seconds from the settings may be large; milliseconds are kept in 64 bits.
    const int64_t seconds = Settings.DataReadTimeoutSeconds <= 0 ? 120 : Settings.DataReadTimeoutSeconds;
    return seconds > (int64_t(1) << 40) ? (int64_t(1) << 50) : seconds * 1000;
}

} // namespace tarnwick
