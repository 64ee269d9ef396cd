#include "engine/TQSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "engine/TQFdBio.h"
#include "engine/TQResolver.h"
#include "engine/TQTlsContext.h"

namespace tarnwick {

namespace {

constexpr int kTlsBulkReadBuffer = 256 * 1024;

thread_local int tLastError = 0;

void SetError(int code) {
    tLastError = code;
}
void SetErrno(int err) {
    tLastError = ErrnoToWinsock(err);
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// poll() for one event, at most timeoutMs (negative: no limit), resuming after signals.
// 1 ready (what happened in revents when given), 0 timed out, -1 error (errno set).
int PollFor(int fd, short events, int64_t timeoutMs, short* revents = nullptr) {
    const int64_t deadline = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0)
            wait = static_cast<int>(std::clamp<int64_t>(deadline - NowMs(), 0, INT_MAX));
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, wait);
        if (r > 0) {
            if (revents)
                *revents = p.revents;
            return 1;
        }
        if (r == 0)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

// ---- TQSocket --------------------------------------------------------------------------------

TQSocket::TQSocket() = default;

TQSocket::~TQSocket() {
    Close();
    FreeTls();
}

std::string TQSocket::Resolve(const std::string& host) {
    int code = 0;
    return ResolveHost(host, code);
}

void TQSocket::SetResolverForTesting(Resolver resolver) {
    SetHostResolverForTesting(std::move(resolver));
}

std::string TQSocket::ResolveCancellable(const std::string& host, int& code) {
    return ResolveHostCancellable(host, code, CancelFlag);
}

void TQSocket::TakeHandle(int fd) {
    std::lock_guard lock(FdLock);
    Handle = fd;
    // A Cancel that came before the handle existed still ends it: the first wait returns at once.
    if (CancelFlag && fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void TQSocket::Cancel() {
    std::lock_guard lock(FdLock);
    CancelFlag = true;
    const int fd = Handle.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

int TQSocket::Connect() {
    TlsActive = false;
    Close();
    ConnectedFlag = false;
    Pending.clear();

    // Resolve first: an empty address must never reach connect() (0.0.0.0 is this machine on Linux).
    bool slowDue = static_cast<bool>(OnSlowConnect);
    if (slowDue && !IsDottedAddress(Host)) {
        OnSlowConnect(); // a lookup may take long
        slowDue = false;
    }
    int code = 0;
    ResolvedAddress = ResolveCancellable(Host, code);
    if (CancelFlag) {
        SetError(kErrInterrupted);
        return -1;
    }
    if (ResolvedAddress.empty()) {
        SetError(ErrnoToWinsock(code == 0 ? EAI_NONAME : code));
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetErrno(errno);
        return -1;
    }
    TakeHandle(fd);
    if (SetBlocking(false) != 0)
        return -1;

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    inet_pton(AF_INET, ResolvedAddress.c_str(), &address.sin_addr);

    int result = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            SetErrno(errno);
            result = -1;
        } else if (CancelFlag) {
            // Cancelled before the connect started: its shutdown did not reach this attempt. Any
            // later Cancel shuts the connecting socket down, which ends the wait below.
            SetError(kErrInterrupted);
            result = -1;
        } else {
            const int64_t limitMs = static_cast<int64_t>(std::max(ConnectTimeout, 0)) * 1000;
            slowDue = slowDue && limitMs > kBriefWaitMs;
            int ready = PollFor(fd, POLLOUT, slowDue ? kBriefWaitMs : limitMs);
            if (ready == 0 && slowDue) {
                OnSlowConnect();
                ready = PollFor(fd, POLLOUT, limitMs - kBriefWaitMs);
            }
            if (ready == 0) {
                SetError(kErrTimedOut);
                result = -1;
            } else if (ready < 0) {
                SetErrno(errno);
                result = -1;
            } else {
                int soError = 0;
                socklen_t len = sizeof soError;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0)
                    soError = errno;
                // A shutdown from another thread also wakes the wait; only a real peer counts.
                sockaddr_in peer{};
                socklen_t peerLen = sizeof peer;
                if (soError == 0 && ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
                    soError = errno;
                if (soError != 0) {
                    SetErrno(soError);
                    result = -1;
                }
            }
        }
    }
    const int savedError = tLastError;
    SetBlocking(true);
    if (result != 0) {
        tLastError = savedError;
        return -1;
    }
    ConnectedAt = std::chrono::steady_clock::now();
    ConnectedFlag = true;
    return 0;
}

int TQSocket::CreateAndBind(const std::string& address, uint16_t port) {
    Close();
    ConnectedFlag = false;
    TlsActive = false;
    Pending.clear();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    if (address.empty())
        sa.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        SetError(kErrAddressNotAvailable);
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SetErrno(errno);
        return -1;
    }
    TakeHandle(fd);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        SetErrno(errno);
        return -1;
    }
    return 0;
}

int TQSocket::Listen(int backlog) {
    const int fd = Handle.load();
    if (fd < 0) {
        SetError(kErrNotSocket);
        return -1;
    }
    if (::listen(fd, backlog) != 0) {
        SetErrno(errno);
        return -1;
    }
    return 0;
}

int TQSocket::AcceptWithTimeout(std::string& peerAddress, int seconds) {
    const int fd = Handle.load();
    if (fd < 0) {
        SetError(kErrNotSocket);
        return -1;
    }
    if (seconds >= 0) {
        const int ready = PollFor(fd, POLLIN, static_cast<int64_t>(seconds) * 1000);
        if (ready <= 0) {
            if (ready == 0)
                SetError(kErrTimedOut);
            else
                SetErrno(errno);
            return -1;
        }
    }
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int accepted;
    do {
        accepted = ::accept4(fd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) {
        SetErrno(errno);
        return -1;
    }
    peerAddress = DottedAddress(peer.sin_addr);
    return accepted;
}

void TQSocket::Adopt(int handle) {
    Close();
    TlsActive = false;
    Pending.clear();
    TakeHandle(handle);
    ConnectedAt = std::chrono::steady_clock::now();
    ConnectedFlag = handle >= 0;
}

void TQSocket::Close() {
    // Callers shut the socket down and join its reader before closing (a closed number could be
    // reused at once by another socket or file).
    std::lock_guard lock(FdLock);
    const int fd = Handle.exchange(-1);
    if (fd >= 0)
        ::close(fd);
    ConnectedFlag = false;
}

int TQSocket::Shutdown(int how) {
    std::lock_guard lock(FdLock);
    const int fd = Handle.load();
    if (fd < 0) {
        SetError(kErrNotSocket);
        return -1;
    }
    if (::shutdown(fd, how) != 0) {
        SetErrno(errno);
        return -1;
    }
    return 0;
}

int TQSocket::ShutdownBoth() {
    return Shutdown(SHUT_RDWR);
}

void TQSocket::Unread(const std::string& bytes) {
    Pending.insert(0, bytes);
}

int TQSocket::WaitReadable(int wakeFd, int64_t timeoutMs) {
    if (!Pending.empty() || Deferred.Set || (TlsActive && TlsSession && SSL_has_pending(TlsSession)))
        return 1;
    const int fd = Handle.load();
    if (fd < 0)
        return 1; // Receive reports the closed socket
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int r =
        ::poll(p, wakeFd >= 0 ? 2 : 1, static_cast<int>(std::clamp<int64_t>(timeoutMs, 0, INT_MAX)));
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    if (p[0].revents != 0)
        return 1;
    return 2;
}

int64_t TQSocket::QueuedOnceSent(int timeoutMs) {
    const int fd = Handle.load();
    if (fd < 0)
        return -1;
    // Only POLLRDHUP is asked for: arriving data does not end the wait, the peer's end does.
    short events = 0;
    if (PollFor(fd, POLLRDHUP, timeoutMs, &events) <= 0 || (events & (POLLERR | POLLNVAL)))
        return -1;
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

int TQSocket::Receive(void* buffer, int size) {
    if (size <= 0)
        return 0;
    if (!Pending.empty()) {
        const size_t n = std::min(Pending.size(), static_cast<size_t>(size));
        std::memcpy(buffer, Pending.data(), n);
        Pending.erase(0, n);
        return static_cast<int>(n);
    }
    const int fd = Handle.load();
    if (fd < 0) {
        SetError(kErrNotSocket);
        return -1;
    }
    if (!TlsActive || !TlsSession) {
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, static_cast<size_t>(size), 0);
            if (n >= 0)
                return static_cast<int>(n);
            if (errno != EINTR) {
                SetErrno(errno);
                return -1;
            }
        }
    }
    FdBioState* state = FdBioStateOf(TlsSession);
    for (;;) {
        int n = 0;
        int savedErrno = 0;
        int e = 0;
        if (Deferred.Set) { // what ended the last block early
            n = Deferred.Result;
            savedErrno = Deferred.Errno;
            e = Deferred.Error;
            Deferred.Set = false;
        } else {
            ERR_clear_error();
            errno = 0;
            n = SSL_read(TlsSession, buffer, size);
            if (n > 0)
                return TlsBulkReads ? FillFromTls(static_cast<char*>(buffer), size, n) : n;
            savedErrno = errno;
            e = SSL_get_error(TlsSession, n);
        }
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            // The receive timeout expired with nothing buffered: hand the polling tick back to the
            // caller instead of spinning; the SSL object resumes where it stopped on the next call.
            if (SSL_pending(TlsSession) == 0 && state && state->TimedOut) {
                SetError(kErrTimedOut);
                return -1;
            }
            continue;
        }
        if (e == SSL_ERROR_ZERO_RETURN) {
            // Answer the server's close_notify with ours: servers with a session cache drop the
            // session of a connection that did not end cleanly, and the next data connection could
            // then not resume it.
            if (!(SSL_get_shutdown(TlsSession) & SSL_SENT_SHUTDOWN)) {
                ERR_clear_error();
                SSL_shutdown(TlsSession);
                ERR_clear_error();
            }
            return 0;
        }
        if (e == SSL_ERROR_SYSCALL && savedErrno != 0)
            SetErrno(savedErrno);
        else if (state && state->Eof)
            SetError(kErrReset);
        else
            SetError(kErrConnectionAborted);
        return n < 0 ? n : -1;
    }
}

// Adds the records already taken in to the first one's bytes: one large block for the caller instead
// of one per 16 KiB record. Anything but data (an error, the end, a timeout) stops it; a timeout is
// simply met again by the next Receive, the others are kept for it.
int TQSocket::FillFromTls(char* buffer, int size, int have) {
    while (have < size && SSL_has_pending(TlsSession)) {
        ERR_clear_error();
        errno = 0;
        const int n = SSL_read(TlsSession, buffer + have, size - have);
        if (n > 0) {
            have += n;
            continue;
        }
        // Kept for the next Receive, which reports it as if it had just happened (OpenSSL allows no
        // further read after a failure).
        Deferred.Errno = errno;
        Deferred.Error = SSL_get_error(TlsSession, n);
        Deferred.Result = n;
        Deferred.Set = Deferred.Error != SSL_ERROR_WANT_READ && Deferred.Error != SSL_ERROR_WANT_WRITE;
        break;
    }
    return have;
}

int TQSocket::Send(const void* buffer, int length, int flags) {
    if (length <= 0)
        return 0;
    const int fd = Handle.load();
    if (fd < 0) {
        SetError(kErrNotSocket);
        return -1;
    }
    if (!TlsActive || !TlsSession) {
        // A short send on a blocking socket (a signal, a send timeout) would cut a command in two:
        // keep sending until all of it is out or the connection fails.
        const char* p = static_cast<const char*>(buffer);
        int sent = 0;
        while (sent < length) {
            const ssize_t n = ::send(fd, p + sent, static_cast<size_t>(length - sent), flags | MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                SetErrno(errno);
                return -1;
            }
            sent += static_cast<int>(n);
        }
        return sent;
    }
    FdBioState* state = FdBioStateOf(TlsSession);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int n = SSL_write(TlsSession, buffer, length);
        if (n > 0)
            return n;
        const int savedErrno = errno;
        const int e = SSL_get_error(TlsSession, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            if (state && state->TimedOut) {
                SetError(kErrTimedOut);
                return -1;
            }
            continue;
        }
        if (e == SSL_ERROR_SYSCALL && savedErrno != 0)
            SetErrno(savedErrno);
        else
            SetError(kErrConnectionAborted);
        return -1;
    }
}

bool TQSocket::StartTls(TQTlsContext& context, const std::string& verifyHost, SSL_SESSION* reuse) {
    TlsActive = false;
    FreeTls();
    Verify = TQTlsVerifyResult{};
    const int fd = Handle.load();
    if (!context.IsValid() || fd < 0) {
        SetError(fd < 0 ? kErrNotSocket : kErrInvalid);
        return false;
    }
    SSL* ssl = SSL_new(context.Handle());
    BIO* bio = NewFdBio(fd);
    if (!ssl || !bio) {
        if (bio)
            BIO_free(bio);
        if (ssl)
            SSL_free(ssl);
        SetError(kErrNoBuffers);
        return false;
    }
    SSL_set_bio(ssl, bio, bio);
    TlsSession = ssl;
    if (IgnoreUnexpectedEof)
        SSL_set_options(ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
    if (TlsBulkReads) {
        // One recv for many records instead of two (header, body) for each.
        SSL_set_default_read_buffer_len(ssl, kTlsBulkReadBuffer);
        SSL_set_read_ahead(ssl, 1);
    }
    if (!verifyHost.empty() && !IsDottedAddress(verifyHost))
        SSL_set_tlsext_host_name(ssl, verifyHost.c_str());
    if (reuse)
        SSL_set_session(ssl, reuse);

    // The handshake has its own limit: the control socket may carry a short polling timeout.
    FdBioState* state = FdBioStateOf(bio);
    const int64_t deadline = NowMs() + std::max<int64_t>(HandshakeTimeoutMs, 0);
    for (;;) {
        ERR_clear_error();
        errno = 0;
        const int r = SSL_connect(ssl);
        if (r > 0)
            break;
        const int savedErrno = errno;
        const int e = SSL_get_error(ssl, r);
        if ((e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) && NowMs() < deadline &&
            Handle.load() == fd)
            continue;
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
            SetError(kErrTimedOut);
        else if (e == SSL_ERROR_SYSCALL && savedErrno != 0)
            SetErrno(savedErrno);
        else
            SetError(state->Eof ? kErrReset : kErrConnectionAborted);
        return false;
    }

    // Everything the main thread may want is read here, on the handshaking thread.
    auto info = std::make_shared<const TQPeerCertificate>(ReadPeerCertificate(ssl, verifyHost));
    Verify = info->Verify;
    {
        std::lock_guard<std::mutex> lock(CertLock);
        Cert = std::move(info);
    }
    TlsActive = true;
    return true;
}

void TQSocket::FreeTls() {
    TlsActive = false;
    Deferred = DeferredTlsFailure{};
    if (TlsSession) {
        SSL_free(TlsSession);
        TlsSession = nullptr;
    }
    std::lock_guard<std::mutex> lock(CertLock);
    Cert.reset();
}

void TQSocket::TlsShutdown() {
    if (!TlsSession || !TlsActive)
        return;
    // One call sends our close_notify; the peer's answer is not waited for.
    ERR_clear_error();
    SSL_shutdown(TlsSession);
    // An upload never reads, so the session tickets that a TLS 1.3 server sent after the handshake
    // are still unread: take in whatever has arrived (without waiting), so the next data connection
    // has a fresh ticket to resume with.
    const int fd = Handle.load();
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL, 0) : -1;
    if (flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        char scratch[4096];
        for (int i = 0; i < 64; ++i) {
            ERR_clear_error();
            if (SSL_read(TlsSession, scratch, sizeof scratch) <= 0)
                break;
        }
        ::fcntl(fd, F_SETFL, flags);
    }
    ERR_clear_error();
}

SSL_SESSION* TQSocket::TlsSessionForReuse() const {
    if (!TlsSession)
        return nullptr;
    // Prefer a ticket nobody has used yet (from this or any later connection of the same context).
    if (SSL_SESSION* session = TQTlsContext::TakeSessionForReuse(SSL_get_SSL_CTX(TlsSession)))
        return session;
    return SSL_get1_session(TlsSession);
}

std::shared_ptr<const TQPeerCertificate> TQSocket::CertSnapshot() const {
    std::lock_guard<std::mutex> lock(CertLock);
    return Cert;
}

bool TQSocket::TlsSessionReused() const {
    const auto c = CertSnapshot();
    return c && c->Reused;
}

std::string TQSocket::PeerFingerprint() const {
    const auto c = CertSnapshot();
    return c ? c->Fingerprint : std::string();
}

TQTlsVerifyResult TQSocket::VerifyResultSnapshot() const {
    const auto c = CertSnapshot();
    return c ? c->Verify : TQTlsVerifyResult{};
}

void TQSocket::SetHost(const std::string& host) {
    if (Host != host)
        Host = host;
}

void TQSocket::SetPort(uint16_t port) {
    if (Port != port)
        Port = port;
}

int TQSocket::SetBlocking(bool on) {
    const int fd = Handle.load();
    const int flags = fd >= 0 ? ::fcntl(fd, F_GETFL, 0) : -1;
    if (flags < 0 || ::fcntl(fd, F_SETFL, on ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) != 0) {
        SetErrno(fd < 0 ? EBADF : errno);
        return -1;
    }
    return 0;
}

namespace {
int SetTimeoutOption(int fd, int option, int64_t ms) {
    timeval tv{};
    if (ms > 0) {
        tv.tv_sec = static_cast<time_t>(ms / 1000);
        tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    }
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) {
        SetErrno(fd < 0 ? EBADF : errno);
        return -1;
    }
    return 0;
}

int SetIntOption(int fd, int option, int value) {
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, option, &value, sizeof value) != 0) {
        SetErrno(fd < 0 ? EBADF : errno);
        return -1;
    }
    return 0;
}
} // namespace

int TQSocket::SetReceiveTimeout(int64_t ms) {
    return SetTimeoutOption(Handle.load(), SO_RCVTIMEO, ms);
}
int TQSocket::SetSendTimeout(int64_t ms) {
    return SetTimeoutOption(Handle.load(), SO_SNDTIMEO, ms);
}
int TQSocket::SetReceiveBuffer(int bytes) {
    return SetIntOption(Handle.load(), SO_RCVBUF, bytes);
}
int TQSocket::SetSendBuffer(int bytes) {
    return SetIntOption(Handle.load(), SO_SNDBUF, bytes);
}

int64_t TQSocket::ConnectTime() const {
    if (Handle.load() < 0 || !ConnectedFlag)
        return -1;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() -
                                                            ConnectedAt.load())
        .count();
}

int TQSocket::LastError() const {
    return tLastError;
}

void TQSocket::SetLastError(int code) {
    tLastError = code;
}

std::string TQSocket::LocalAddress() const {
    const int fd = Handle.load();
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return DottedAddress(sa.sin_addr);
}

std::string TQSocket::PeerAddress() const {
    const int fd = Handle.load();
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return {};
    return DottedAddress(sa.sin_addr);
}

uint16_t TQSocket::LocalPort() const {
    const int fd = Handle.load();
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
        return 0;
    return ntohs(sa.sin_port);
}

std::string TQSocket::CipherName() const {
    const auto c = CertSnapshot();
    return c ? c->Cipher : std::string();
}

int TQSocket::CipherBits() const {
    const auto c = CertSnapshot();
    return c ? c->Bits : 0;
}

std::string TQSocket::PeerSubject() const {
    const auto c = CertSnapshot();
    return c ? c->Subject : std::string();
}

std::string TQSocket::PeerIssuer() const {
    const auto c = CertSnapshot();
    return c ? c->Issuer : std::string();
}

std::string TQSocket::PeerSubjectCN() const {
    const auto c = CertSnapshot();
    return c ? c->Field(true, NID_commonName) : std::string();
}

std::string TQSocket::PeerIssuerCN() const {
    const auto c = CertSnapshot();
    return c ? c->Field(false, NID_commonName) : std::string();
}

void TQSocket::CertificateFields(bool subject, std::string& L, std::string& OU, std::string& O,
                                 std::string& emailAddress, std::string& CN, std::string& C,
                                 std::string& ST) const {
    const auto c = CertSnapshot();
    if (!c)
        return;
    const auto& fields = subject ? c->SubjectFields : c->IssuerFields;
    const std::pair<int, std::string*> outputs[] = {
        {NID_localityName, &L},        {NID_organizationalUnitName, &OU},
        {NID_organizationName, &O},    {NID_pkcs9_emailAddress, &emailAddress},
        {NID_commonName, &CN},         {NID_countryName, &C},
        {NID_stateOrProvinceName, &ST}};
    for (const auto& [nid, out] : outputs) {
        const auto it = fields.find(nid);
        if (it != fields.end())
            *out = it->second;
    }
}

} // namespace tarnwick
