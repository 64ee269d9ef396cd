#pragma once
// One TLS client context per FTP session, so that data connections can resume the control
// connection's TLS session (servers that require session reuse refuse them otherwise).
#include <cstdint>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_session_st SSL_SESSION;

namespace tarnwick {

class TQTlsContext {
public:
    // sslMethod keeps the stored numbering 0-3; every value negotiates TLS, at least minTlsVersion
    // (0x0303 = TLS 1.2 by default). The system CA store is loaded for verification.
    // maxTlsVersion (0 = the highest OpenSSL offers) is TLS 1.2 by default: a TLS 1.3 session ticket
    // resumes only once on servers with a session cache (vsftpd, proftpd), and proftpd sends no new
    // ticket on upload connections, so a run of uploads soon has none left to resume and the server
    // refuses the data connections. TLS 1.2 sessions resume any number of times.
    explicit TQTlsContext(uint8_t sslMethod = 0, int minTlsVersion = 0x0303, int maxTlsVersion = 0x0303);
    ~TQTlsContext();
    TQTlsContext(const TQTlsContext&) = delete;
    TQTlsContext& operator=(const TQTlsContext&) = delete;

    // Trusts the certificates of a PEM file besides the system store (a private CA). false on error.
    bool AddCaFile(const std::string& path);

    // A session for the next data connection to resume (the caller frees it with SSL_SESSION_free),
    // null when none arrived yet. Every session ticket that any connection of this context receives
    // is kept: servers with a session cache accept a TLS 1.3 ticket only once, so an unused ticket
    // goes first, and the newest one is offered again only when none is left.
    SSL_SESSION* TakeSessionForReuse();
    static SSL_SESSION* TakeSessionForReuse(SSL_CTX* context);

    SSL_CTX* Handle() const { return Context; }
    bool IsValid() const { return Context != nullptr; }

private:
    SSL_CTX* Context = nullptr;
};

} // namespace tarnwick
