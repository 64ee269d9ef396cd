#include "engine/TQRetrThread.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/StringUtils.h"
#include "engine/TQModeZ.h"
#include "engine/TQSocket.h"
#include "engine/TQSpeedLimiter.h"

namespace tarnwick {

namespace {
// 1 MiB per receive: a sixteenth of the progress hand-overs to the main thread of 64 KiB blocks,
// which on fast links cost more than the data itself.
constexpr int kDownloadBlock = 1048576;
} // namespace

TQRetrThread::TQRetrThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings,
                           TQTransferEntry entry, bool resume)
    : TQDataThread(host, data, listen, std::move(settings)), Transfer(std::move(entry)), Resume(resume) {
    Transfer.Local = ApplyNameCase(CleanLocalFileName(Transfer.Local), Settings.DownloadNameCase);
}

TQRetrThread::~TQRetrThread() {
    Stop();
}

void TQRetrThread::Fail(const std::string& message) {
    OkFlag.store(false);
    SetMessage(message);
    if (!FailedFired) {
        FailedFired = true;
        Host.TransferFailed(Transfer, kDirectionDownload, message);
    }
}

bool TQRetrThread::WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        Pos.fetch_add(n);
    }
    return true;
}

void TQRetrThread::Run() {
    CompleteFlag.store(false);
    Pos.store(0);
    Data.SetReceiveTimeout(ReadTimeoutMs());
    // No fixed SO_RCVBUF: a fixed size switches off the kernel's window autotuning, which gives
    // far larger windows than 64 KiB on fast links.
    const int64_t started = NowMs();
    int64_t received = 0;
    int fd = -1;

    // The local folder and file.
    std::error_code ec;
    const std::filesystem::path local(Transfer.Local);
    if (local.has_parent_path())
        std::filesystem::create_directories(local.parent_path(), ec);
    // The lock comes before any change to the file: another download of the same file (another
    // instance, or the window and the command line) must find it intact, and fail here instead.
    // The file is truncated only once the lock is held.
    int lockFd = -1; // holds the lock while a read-only file is made writable
    struct stat st {};
    const bool exists = ::stat(Transfer.Local.c_str(), &st) == 0;
    bool refused = false;
    if (exists && !(st.st_mode & S_IWUSR)) {
        lockFd = ::open(Transfer.Local.c_str(), O_RDONLY | O_CLOEXEC);
        if (lockFd >= 0 && !Settings.ShareTransferFiles && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0)
            refused = true;
        else
            ::chmod(Transfer.Local.c_str(), st.st_mode | S_IWUSR); // only the file being written
    }
    if (!refused)
        fd = ::open(Transfer.Local.c_str(), O_RDWR | O_CLOEXEC | O_CREAT, 0644);
    if (fd >= 0 && !Settings.ShareTransferFiles && lockFd < 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
        refused = true;
    if (fd >= 0 && !refused && !(Resume && exists) && ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        ::close(fd);
        fd = -1;
        errno = err;
    }
    if (refused && fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        Fail(refused ? std::string("本地文件正被另一个传输写入") : std::string(std::strerror(errno)));
        CompleteFlag.store(true); // nothing to retry: the local side refused
    } else {
        if (Resume && exists) {
            const off_t end = ::lseek(fd, 0, SEEK_END);
            Pos.store(end < 0 ? 0 : end);
        }
        StartPos = Pos.load();
        OkFlag.store(true);
        Host.SetTransferState(kDirectionDownload, Transfer.Remote);
        Host.TransferStart(Transfer, kDirectionDownload, StartPos);

        TQSpeedLimiter limiter;
        std::unique_ptr<TQInflater> inflater;
        if (Settings.ModeZ)
            inflater = std::make_unique<TQInflater>();
        char* const buffer = BlockBuffer(kDownloadBlock);
        bool writeFailed = false;
        int64_t trailing = 0; // bytes after the end of a compressed stream

        while (!StopRequested()) {
            const int64_t limit = Host.DownloadLimit();
            limiter.SetLimit(limit);
            const int64_t allowed = limiter.Grant(kDownloadBlock);
            if (allowed <= 0) {
                SleepFor(limiter.WaitMilliseconds());
                continue;
            }
            BeforeBlocking(false);
            const int n = Data.Receive(buffer, static_cast<int>(allowed));
            if (n < 0) {
                Fail(WinsockErrorText(Data.LastError()));
                break;
            }
            if (n == 0 && StopRequested())
                break; // our own shutdown, not the server's end of the file
            if (n == 0) {
                if (inflater && !inflater->Finished()) {
                    // The server closed before the compressed stream ended: the file is truncated.
                    Fail("MODE Z: compressed data ended early");
                } else {
                    CompleteFlag.store(true);
                }
                break;
            }
            received += n;
            limiter.Consume(n);
            Host.AddDownloadBytes(n);
            Host.SetDataFlowed();
            if (inflater) {
                if (inflater->Finished()) {
                    // Ignore what follows the stream, but do not wait on a server that never stops.
                    trailing += n;
                    if (trailing > (1 << 20)) {
                        CompleteFlag.store(true);
                        break;
                    }
                    continue;
                }
                const bool fed = inflater->Feed(buffer, static_cast<size_t>(n), [&](const char* d, size_t s) {
                    if (WriteAll(fd, d, s))
                        return true;
                    writeFailed = true;
                    return false;
                });
                if (!fed) {
                    if (writeFailed) {
                        Fail(std::strerror(errno));
                        CompleteFlag.store(true);
                    } else {
                        Fail("MODE Z: " + inflater->Error());
                    }
                    break;
                }
            } else if (!WriteAll(fd, buffer, static_cast<size_t>(n))) {
                Fail(std::strerror(errno));
                CompleteFlag.store(true);
                break;
            }
            Host.TransferProgress(kDirectionDownload, Pos.load());
            if (limit > 0)
                SleepFor(TQSpeedLimiter::MinimumBlockPause(limit));
        }
    }

    Host.Log(Format("! %lld bytes received in %lld milliseconds.", static_cast<long long>(received),
                    static_cast<long long>(NowMs() - started)));
    if (fd >= 0)
        ::close(fd);
    if (lockFd >= 0)
        ::close(lockFd);
    CloseSockets();
    Host.DataThreadEnded(false);
    Host.SetTransferState(0, std::string());
    Host.TransferEnd(Transfer, kDirectionDownload, OkFlag.load(), Pos.load());
}

} // namespace tarnwick
