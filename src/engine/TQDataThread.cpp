#include "engine/TQDataThread.h"

#include <chrono>

#include <sys/socket.h>

#include "engine/TQSocket.h"

namespace tarnwick {

TQDataThread::TQDataThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings)
    : Host(host), Data(data), Listen(listen), Settings(std::move(settings)) {}

TQDataThread::~TQDataThread() {
    Stop();
}

void TQDataThread::Start() {
    Worker = std::thread([this] { Body(); });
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
        if (!SocketsClosed && Worker.joinable() && !Done.load())
            Data.ShutdownBoth();
    }
    Wake.notify_all();
}

void TQDataThread::Join() {
    // The control thread and the main thread may both wait for the same data thread.
    std::lock_guard<std::mutex> guard(JoinLock);
    if (Worker.joinable() && Worker.get_id() != std::this_thread::get_id())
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

bool TQDataThread::SleepFor(int64_t ms) {
    if (ms <= 0)
        return !StopRequested();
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

int64_t TQDataThread::ReadTimeoutMs() const {
    // Seconds from the settings may be large; milliseconds are kept in 64 bits.
    const int64_t seconds = Settings.DataReadTimeoutSeconds <= 0 ? 120 : Settings.DataReadTimeoutSeconds;
    return seconds > (int64_t(1) << 40) ? (int64_t(1) << 50) : seconds * 1000;
}

} // namespace tarnwick
