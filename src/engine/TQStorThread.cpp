#include "engine/TQStorThread.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/StringUtils.h"
#include "engine/TQModeZ.h"
#include "engine/TQSocket.h"

namespace tarnwick {

namespace {
// 256 KiB blocks in both modes: one progress hand-over to the main thread per 8 KiB block cost more
// than the transfer itself on fast links.
constexpr size_t kUploadBlock = 262144;
} // namespace

TQStorThread::TQStorThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings,
                           TQTransferEntry entry, bool resume, int64_t startOffset)
    : TQDataThread(host, data, listen, std::move(settings)), Transfer(std::move(entry)), Resume(resume),
      StartOffset(startOffset < 0 ? 0 : startOffset) {
    Transfer.Remote = ApplyNameCase(Transfer.Remote, Settings.UploadNameCase);
}

TQStorThread::~TQStorThread() {
    Stop();
}

void TQStorThread::Fail(const std::string& message) {
    OkFlag.store(false);
    SetMessage(message);
    if (!FailedFired) {
        FailedFired = true;
        Host.TransferFailed(Transfer, kDirectionUpload, message);
    }
}

bool TQStorThread::SendBlock(const char* data, size_t size, int64_t advance) {
    while (size > 0) {
        Limiter.SetLimit(Host.UploadLimit());
        const int64_t allowed = Limiter.Grant(static_cast<int64_t>(size));
        if (allowed <= 0) {
            if (!SleepFor(Limiter.WaitMilliseconds())) {
                SendError = kErrInterrupted; // interrupted by a stop
                return false;
            }
            continue;
        }
        BeforeBlocking(true);
        const int n = Data.Send(data, static_cast<int>(allowed));
        if (n <= 0) {
            SendError = Data.LastError();
            return false;
        }
        Limiter.Consume(n);
        Host.SetDataFlowed();
        Host.AddUploadBytes(n);
        data += n;
        size -= static_cast<size_t>(n);
        if (advance >= 0)
            Pos.fetch_add(n);
        Host.TransferProgress(kDirectionUpload, Pos.load());
    }
    return true;
}

void TQStorThread::Run() {
    CompleteFlag.store(false);
    const int64_t started = NowMs();
    Pos.store(StartOffset);
    bool sendFailed = false;
    bool reset = false;
    int fd = -1;

    struct stat st {};
    if (::stat(Transfer.Local.c_str(), &st) != 0) {
        Fail("文件<" + Transfer.Local + ">不存在");
        CompleteFlag.store(true); // nothing to retry
        reset = true;             // the server must not store an empty file as complete
    } else {
        Data.SetSendTimeout(ReadTimeoutMs());
        // No fixed SO_SNDBUF, so that the kernel's autotuning keeps its larger buffers.
        fd = ::open(Transfer.Local.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && !Settings.ShareTransferFiles && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            fd = -1;
            errno = err;
        }
        if (fd < 0 || (StartOffset > 0 && ::lseek(fd, StartOffset, SEEK_SET) != StartOffset)) {
            Fail(std::strerror(errno));
            reset = true;
        }
    }

    if (fd >= 0 && !reset) {
        OkFlag.store(true);
        Host.SetTransferState(kDirectionUpload, Transfer.Remote);
        Host.TransferStart(Transfer, kDirectionUpload, StartOffset);
        char* const buffer = BlockBuffer(kUploadBlock);
        std::unique_ptr<TQDeflater> deflater;
        if (Settings.ModeZ)
            deflater = std::make_unique<TQDeflater>();

        while (!StopRequested()) {
            const ssize_t n = ::read(fd, buffer, kUploadBlock);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // A local read error must never look like the end of the file to the server.
                Fail(std::strerror(errno));
                reset = true;
                break;
            }
            const bool end = n == 0;
            bool sent;
            if (deflater) {
                sent = deflater->Feed(buffer, static_cast<size_t>(n), end,
                                      [&](const char* d, size_t s) { return SendBlock(d, s, -1); });
                if (sent) {
                    Pos.fetch_add(n);
                    if (n > 0)
                        Host.TransferProgress(kDirectionUpload, Pos.load());
                }
            } else {
                sent = end || SendBlock(buffer, static_cast<size_t>(n), n);
            }
            if (!sent) {
                sendFailed = true;
                Fail("数据通道发生错误:" + WinsockErrorText(SendError));
                break;
            }
            if (end) {
                CompleteFlag.store(true);
                break;
            }
        }
        if (StopRequested() && !CompleteFlag.load() && !sendFailed && !reset)
            reset = true; // stopped halfway: abort rather than end the file here
    }

    Host.Log(Format("! %lld bytes sent in %lld milliseconds.",
                    static_cast<long long>(Pos.load() - StartOffset),
                    static_cast<long long>(NowMs() - started)));
    if (fd >= 0)
        ::close(fd);
    if (reset) {
        ResetSockets();
    } else {
        if (!sendFailed) {
            // A TLS upload ends with close_notify, so that the server can tell the end of the file
            // from a cut connection; then the half close, and the server closes after storing.
            if (Data.TlsActive.load())
                Data.TlsShutdown();
            // The server closes once it has stored everything; a reset instead means that part of
            // what we sent never reached it, whatever its final reply says. The reset may come
            // before the half close (which then fails) or after it.
            bool cut = Data.Shutdown(SHUT_WR) != 0;
            if (!cut) {
                Data.SetReceiveTimeout(120000);
                char drain[8192];
                cut = Data.Receive(drain, sizeof drain) < 0 && Data.LastError() != kErrTimedOut;
            }
            if (cut && !StopRequested()) {
                CompleteFlag.store(false);
                Fail("数据通道发生错误:" + WinsockErrorText(Data.LastError()));
            }
        }
        CloseSockets();
    }
    Host.DataThreadEnded(false);
    Host.SetTransferState(0, std::string());
    Host.TransferEnd(Transfer, kDirectionUpload, OkFlag.load(), Pos.load());
}

} // namespace tarnwick
