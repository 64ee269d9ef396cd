#include "engine/TQTlsContext.h"

#include <algorithm>
#include <deque>
#include <mutex>

#include <openssl/ssl.h>

namespace tarnwick {

namespace {

// The sessions received on the connections of one context. It hangs on the SSL_CTX itself, so it
// lives exactly as long as any connection that may still deliver a ticket.
struct SessionStore {
    std::mutex Lock;
    std::deque<SSL_SESSION*> Unused; // newest last
    SSL_SESSION* Newest = nullptr;
    ~SessionStore() {
        for (SSL_SESSION* s : Unused)
            SSL_SESSION_free(s);
        if (Newest)
            SSL_SESSION_free(Newest);
    }
};

constexpr size_t kMaxUnusedSessions = 8;

void FreeStore(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
    delete static_cast<SessionStore*>(ptr);
}

int StoreIndex() {
    static const int index =
        CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, nullptr, nullptr, FreeStore);
    return index;
}

SessionStore* StoreOf(SSL_CTX* context) {
    return context ? static_cast<SessionStore*>(SSL_CTX_get_ex_data(context, StoreIndex())) : nullptr;
}

// Called by OpenSSL for every new session (TLS 1.3: every ticket, also those that arrive on data
// connections). Returning 1 keeps the reference we were given.
int OnNewSession(SSL* ssl, SSL_SESSION* session) {
    SessionStore* store = StoreOf(SSL_get_SSL_CTX(ssl));
    if (!store || !SSL_SESSION_is_resumable(session))
        return 0;
    std::lock_guard<std::mutex> lock(store->Lock);
    SSL_SESSION_up_ref(session);
    if (store->Newest)
        SSL_SESSION_free(store->Newest);
    store->Newest = session;
    store->Unused.push_back(session);
    if (store->Unused.size() > kMaxUnusedSessions) {
        SSL_SESSION_free(store->Unused.front());
        store->Unused.pop_front();
    }
    return 1;
}

} // namespace

TQTlsContext::TQTlsContext(uint8_t sslMethod, int minTlsVersion, int maxTlsVersion) {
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
    if (maxTlsVersion > 0)
        SSL_CTX_set_max_proto_version(Context, std::max(maxTlsVersion, minTlsVersion));
    // The handshake goes on whatever the certificate; the verdict is read afterwards and the session
    // decides (the user may accept a certificate that does not verify).
    SSL_CTX_set_verify(Context, SSL_VERIFY_NONE, nullptr);
    SSL_CTX_set_default_verify_paths(Context);
    // Data connections resume the control connection's session; we keep the sessions ourselves.
    SSL_CTX_set_ex_data(Context, StoreIndex(), new SessionStore);
    SSL_CTX_set_session_cache_mode(Context, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(Context, OnNewSession);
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

SSL_SESSION* TQTlsContext::TakeSessionForReuse() {
    return TakeSessionForReuse(Context);
}

SSL_SESSION* TQTlsContext::TakeSessionForReuse(SSL_CTX* context) {
    SessionStore* store = StoreOf(context);
    if (!store)
        return nullptr;
    std::lock_guard<std::mutex> lock(store->Lock);
    if (!store->Unused.empty()) {
        SSL_SESSION* session = store->Unused.back(); // the reference moves to the caller
        store->Unused.pop_back();
        return session;
    }
    if (store->Newest)
        SSL_SESSION_up_ref(store->Newest);
    return store->Newest;
}

} // namespace tarnwick
