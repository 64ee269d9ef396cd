#pragma once
// One IPv4 TCP socket, optionally carrying TLS. A socket is used by one thread at a time; the main
// thread only shuts it down (to wake a blocked reader) and reads addresses and TLS details.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <netinet/in.h>

#include "engine/TQCertNames.h"
#include "engine/TQSocketErrors.h"

typedef struct ssl_st SSL;
typedef struct ssl_session_st SSL_SESSION;

namespace tarnwick {

class TQTlsContext;

class TQSocket {
public:
    TQSocket();
    ~TQSocket();
    TQSocket(const TQSocket&) = delete;
    TQSocket& operator=(const TQSocket&) = delete;

    // Connects to Host:Port within ConnectTimeout. 0 ok, -1 failed (LastError tells why);
    // an unresolvable host fails before any connect.
    int Connect();
    int CreateAndBind(const std::string& address, uint16_t port); // result of bind (0 / -1)
    int Listen(int backlog);
    // A new handle, -1 on timeout or error; seconds = -1 waits without limit. peerAddress gets the
    // dotted address of the connecting side.
    int AcceptWithTimeout(std::string& peerAddress, int seconds);
    // Takes over an accepted handle (closing the current one).
    void Adopt(int handle);
    // Close and Shutdown exclude each other, so that a shutdown from another thread never reaches a
    // descriptor number that was just closed (and may already belong to another socket or file).
    void Close();          // closes the handle if open; TLS objects are kept
    int Shutdown(int how); // SHUT_WR / SHUT_RDWR; wakes a thread blocked on this socket
    int ShutdownBoth();
    // Any thread: ends this socket's work for good (its session is stopping). A host lookup under way
    // is abandoned, a connect or a blocked read returns at once, and every later Connect fails.
    void Cancel();
    bool Cancelled() const { return CancelFlag.load(); }

    // Plain or TLS. Receive: bytes, 0 = closed by peer, -1 = error (LastError kErrTimedOut on
    // timeout; a TLS read can be repeated after it). Bytes handed back with Unread are returned
    // first. A server's close_notify is answered with ours: servers with a session cache keep a
    // session only after a clean end. Sends never raise SIGPIPE.
    int Receive(void* buffer, int size);
    int Send(const void* buffer, int length, int flags = 0);
    void Unread(const std::string& bytes);

    // TLS client handshake over the open handle. verifyHost: the name the certificate must carry.
    // reuse: a session to resume (data connections resume the control connection's session).
    // The handshake fails only on protocol errors; verification is reported by VerifyResult().
    // The handshake waits up to HandshakeTimeoutMs in total, whatever receive timeout the socket has.
    // With IgnoreUnexpectedEof set (data connections), a peer that closes without close_notify reads
    // as a normal end of data: the final FTP reply decides whether the transfer succeeded.
    bool StartTls(TQTlsContext& context, const std::string& verifyHost, SSL_SESSION* reuse = nullptr);
    void FreeTls();
    // Sends close_notify (data connections end their uploads with it), and takes in, without waiting,
    // what the server already sent (its TLS 1.3 session tickets), discarding any data.
    void TlsShutdown();
    SSL* TlsHandle() const { return TlsSession; }
    const TQTlsVerifyResult& VerifyResult() const { return Verify; }
    // A TLS session for the next data connection to resume (the caller frees it with SSL_SESSION_free),
    // null without TLS: a ticket not used yet, received on any connection of the same TQTlsContext,
    // else this connection's session. With TLS 1.3 the server sends its tickets after the handshake,
    // so on the control connection take it only after the first reply has been read over TLS.
    SSL_SESSION* TlsSessionForReuse() const;
    bool TlsSessionReused() const;                  // whether the last handshake resumed a session
    std::string PeerFingerprint() const;            // SHA-256 of the server certificate, lower-case hex
    TQTlsVerifyResult VerifyResultSnapshot() const; // a copy, safe from any thread

    static std::string Resolve(const std::string& host); // dotted text, empty on failure
    // The same lookup, but given up (empty result, code EAI_CANCELED) as soon as Cancel is called:
    // a slow name server must not hold a stopping session. The lookup itself ends in the background.
    std::string ResolveCancellable(const std::string& host, int& code);
    // Replaces the system's host lookup (for tests of slow name servers); an empty function restores it.
    using Resolver = std::function<std::string(const std::string& host, int& code)>;
    static void SetResolverForTesting(Resolver resolver);

    void SetHost(const std::string& host);
    void SetPort(uint16_t port);
    int SetBlocking(bool on);
    int SetReceiveTimeout(int64_t ms);
    // Waits until there is something to read (bytes this socket or its TLS layer already holds
    // count at once) or wakeFd becomes readable, at most timeoutMs. 1 readable, 2 wakeFd, 0 timed
    // out, -1 failed.
    int WaitReadable(int wakeFd, int64_t timeoutMs);
    // Waits at most timeoutMs for the peer to end its sending side (its FIN). Then the bytes that
    // wait in the socket to be read; -1 when the peer has not ended or the socket failed. Reads
    // nothing.
    int64_t QueuedOnceSent(int timeoutMs);
    int SetSendTimeout(int64_t ms);
    int SetReceiveBuffer(int bytes);
    int SetSendBuffer(int bytes);
    int64_t ConnectTime() const;        // seconds connected, -1 when not connected
    int LastError() const;              // this thread's last Winsock-style code
    static void SetLastError(int code); // for layers above (a proxy that refused the tunnel)
    std::string LocalAddress() const;
    std::string PeerAddress() const;
    uint16_t LocalPort() const;

    // TLS details, captured right after the handshake (safe to read from the main thread).
    std::string CipherName() const;
    int CipherBits() const;
    std::string PeerSubject() const; // one-line form "/C=../CN=.."
    std::string PeerIssuer() const;
    std::string PeerSubjectCN() const; // read field by field, never by splitting the one-line form
    std::string PeerIssuerCN() const;
    // The seven fields of the subject (subject = true) or issuer; absent keys leave outputs as they are.
    void CertificateFields(bool subject, std::string& L, std::string& OU, std::string& O,
                           std::string& emailAddress, std::string& CN, std::string& C, std::string& ST) const;

    // Fields named as in the socket's description.
    std::string Host;
    std::string ResolvedAddress;
    uint16_t Port = 0;
    int ConnectTimeout = 2; // seconds
    std::atomic<bool> TlsActive{false};
    std::atomic<int> Handle{-1};
    uint8_t SslMethod = 0;
    bool IgnoreUnexpectedEof = false;
    // A wait on a socket up to this long is brief: what the session keeps back for its owner may
    // wait for it. Longer waits deliver it first (replies, connects, downloads that stall).
    static constexpr int kBriefWaitMs = 20;
    // Called once on the connecting thread when Connect has to look a host name up or its connect
    // takes longer than kBriefWaitMs.
    std::function<void()> OnSlowConnect;
    // Data connections only (nothing but TLS ever follows on them): TLS reads ahead into a large
    // buffer, and Receive fills the caller's buffer from every record already taken in.
    bool TlsBulkReads = false;
    int64_t HandshakeTimeoutMs = 30000;

private:
    int FillFromTls(char* buffer, int size, int have);
    struct DeferredTlsFailure {
        bool Set = false;
        int Result = 0;
        int Errno = 0;
        int Error = 0;
    } Deferred;
    mutable std::mutex FdLock; // Close, Shutdown, Cancel and the taking of a new handle
    std::atomic<bool> CancelFlag{false};
    void TakeHandle(int fd);
    SSL* TlsSession = nullptr;
    TQTlsVerifyResult Verify;
    std::shared_ptr<const TQPeerCertificate> Cert; // replaced whole after each handshake
    mutable std::mutex CertLock;                   // guards Cert (read by the main thread)
    std::shared_ptr<const TQPeerCertificate> CertSnapshot() const;
    std::string Pending; // bytes handed back by Unread
    // Read by ConnectTime from any thread.
    std::atomic<std::chrono::steady_clock::time_point> ConnectedAt{};
    std::atomic<bool> ConnectedFlag{false};
};

} // namespace tarnwick
