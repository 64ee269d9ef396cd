#include "engine/TQTlsContext.h"

#include <openssl/ssl.h>

namespace tarnwick {

TQTlsContext::TQTlsContext(uint8_t sslMethod, int minTlsVersion) {
    // The stored method numbers (0 SSL 2, 1 SSL 3, 2 SSL 2/3, 3 TLS 1.0) all name protocols that no
    // longer deserve trust; every one of them negotiates the best version both sides speak.
    (void)sslMethod;
    Context = SSL_CTX_new(TLS_client_method());
    if (!Context)
        return;
    if (minTlsVersion <= 0)
        minTlsVersion = TLS1_2_VERSION;
    // Versions below TLS 1.2 are refused by OpenSSL 3 above security level 0; a user who lowered the
    // minimum on purpose gets what was asked for.
    if (minTlsVersion < TLS1_2_VERSION)
        SSL_CTX_set_security_level(Context, 0);
    SSL_CTX_set_min_proto_version(Context, minTlsVersion);
    // The handshake goes on whatever the certificate; the verdict is read afterwards and the session
    // decides (the user may accept a certificate that does not verify).
    SSL_CTX_set_verify(Context, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_verify_paths(Context);
    // Data connections resume the control connection's session.
    SSL_CTX_set_session_cache_mode(Context, SSL_SESS_CACHE_CLIENT);
    SSL_CTX_set_mode(Context, SSL_MODE_AUTO_RETRY);
}

TQTlsContext::~TQTlsContext() {
    if (Context)
        SSL_CTX_free(Context);
}

bool TQTlsContext::AddCaFile(const std::string& path) {
    if (!Context || path.empty())
        return false;
    return SSL_CTX_load_verify_locations(Context, path.c_str(), nullptr) == 1;
}

} // namespace tarnwick
