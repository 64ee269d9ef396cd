#include "support/FakeFtpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tarnwick::test {

namespace {
// Binds port 0 on the loopback address so the kernel picks a free port, which getsockname then
// reads back into the out parameter. It throws if socket, bind or listen fails, closing the
// descriptor in the latter two cases.
int ListenOnLoopback(uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    // SO_REUSEADDR lets the port be bound again while earlier connections on it still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        throw std::runtime_error("bind/listen failed");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// True only when poll reports the descriptor readable within timeoutMs, so a timeout and a poll
// error both give false. A peer that has closed also counts as readable, and the following recv
// then returns 0.
bool WaitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) > 0;
}

// ASCII-only upper-casing that does not depend on the locale. "pasv" and On("Pasv") both become
// "PASV", so verbs from the client and handler keys meet case-insensitively; bytes outside a-z,
// UTF-8 included, stay as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}
} // namespace

// ---- TLS identity ----

FakeTlsIdentity::FakeTlsIdentity() {
    // A fresh P-256 key for every identity; together with the serial number below, this is what
    // makes two identities differ.
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* cert = X509_new();
    // One atomic counter shared by every identity, so successive certificates get serials 1, 2, 3
    // and so on, even when created from several threads.
    static std::atomic<long> serial{1};
    // The value 2 selects X.509 version 3 (the field counts from zero), which the subjectAltName
    // extension needs.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // The certificate is valid from one hour in the past to one day ahead, so small clock
    // differences cannot make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    // Issuer equals subject, so the certificate is self-signed; it is then signed with its own key
    // below.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    if (X509_EXTENSION* ext =
            X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1")) {
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(cert, key, EVP_sha256());
    // SSL_CTX_use_certificate and SSL_CTX_use_PrivateKey keep their own references, which is why
    // the local cert and key can be freed at the end.
    Ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(Ctx, cert);
    SSL_CTX_use_PrivateKey(Ctx, key);
    static const unsigned char kSessionContext[] = "fake-ftp";
    // The length excludes the terminating NUL of the string literal.
    SSL_CTX_set_session_id_context(Ctx, kSessionContext, sizeof kSessionContext - 1);
    X509_free(cert);
    EVP_PKEY_free(key);
}

FakeTlsIdentity::~FakeTlsIdentity() {
    SSL_CTX_free(Ctx);
}

// ---- Connection ----

FakeFtpConnection::FakeFtpConnection(FakeFtpServer& server, int fd, int index)
    : Server(server), Index(index), Fd(fd) {}

// Closes the control socket first, then frees the TLS state and any passive listener that was
// opened but never accepted.
FakeFtpConnection::~FakeFtpConnection() {
    Close();
    if (Tls)
        SSL_free(Tls);
    if (PassiveFd >= 0)
        ::close(PassiveFd);
}

// Fd is read once, so a concurrent Close cannot change it midway. Once StartTls has succeeded,
// bytes go through TLS. MSG_NOSIGNAL keeps a client that already left from raising SIGPIPE.
void FakeFtpConnection::Send(const std::string& raw) {
    const int fd = Fd;
    if (fd < 0)
        return;
    if (Tls)
        SSL_write(Tls, raw.data(), static_cast<int>(raw.size()));
    else
        ::send(fd, raw.data(), raw.size(), MSG_NOSIGNAL);
}

// SSL_accept blocks until the handshake ends. It refuses when the connection is closed or TLS is
// already on. On failure the SSL object is freed and the connection stays plain, so Send and
// ReadLine keep using the raw socket.
bool FakeFtpConnection::StartTls(SSL_CTX* context) {
    const int fd = Fd;
    if (fd < 0 || Tls)
        return false;
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return false;
    }
    Tls = ssl;
    return true;
}

// Runs the same server handshake on a data socket. The caller owns the returned object and
// releases it with CloseDataTls.
SSL* FakeFtpConnection::AcceptDataTls(int fd, SSL_CTX* context) {
    if (fd < 0)
        return nullptr;
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

// Repeats SSL_write until every byte is out; the first error or close ends it silently. A null ssl
// sends nothing.
void FakeFtpConnection::SendDataTls(SSL* ssl, const std::string& bytes) {
    size_t sent = 0;
    while (ssl && sent < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// SSL_shutdown sends close_notify before the socket goes, so the client sees a clean TLS end
// rather than a truncated stream.
void FakeFtpConnection::CloseDataTls(SSL* ssl, int fd) {
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    CloseData(fd);
}

void FakeFtpConnection::Reply(const std::string& line) {
    Send(line + "\r\n");
}

// exchange(-1) lets exactly one caller close, even when a handler's QUIT and DropConnections race.
// Later Send and ReadLine calls see -1 and do nothing. shutdown before close wakes a thread
// blocked in recv.
void FakeFtpConnection::Close() {
    const int fd = Fd.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// Wakes a blocked reader but keeps the descriptor number allocated, so it cannot be reused for
// another socket while a thread is still inside recv on it.
void FakeFtpConnection::Shutdown() {
    const int fd = Fd.load();
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

// Complete lines already buffered are returned before the socket is read again. For example, "USER
// a\r\nPASS" yields "USER a" and keeps "PASS" for the next call. Stopping is checked on each pass.
// On timeout, EOF or a read error it returns false, and the partial line stays in Buffer.
bool FakeFtpConnection::ReadLine(std::string& line, int timeoutMs) {
    for (;;) {
        const auto nl = Buffer.find('\n');
        if (nl != std::string::npos) {
            line = Buffer.substr(0, nl);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Buffer.erase(0, nl + 1);
            return true;
        }
        const int fd = Fd;
        if (fd < 0 || Server.Stopping)
            return false;
        // TLS may already hold decrypted bytes that poll cannot see on the socket, so the wait is
        // skipped when SSL_pending reports some.
        if (!(Tls && SSL_pending(Tls) > 0) && !WaitReadable(fd, timeoutMs))
            return false;
        char buf[4096];
        const ssize_t n = Tls ? SSL_read(Tls, buf, sizeof buf) : ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return false;
        Buffer.append(buf, static_cast<size_t>(n));
    }
}

// A listener from an earlier PASV that was never accepted is closed first, so each connection has
// at most one pending passive port.
uint16_t FakeFtpConnection::OpenPassive() {
    if (PassiveFd >= 0)
        ::close(PassiveFd);
    uint16_t port = 0;
    PassiveFd = ListenOnLoopback(port);
    return port;
}

std::string FakeFtpConnection::PasvReply() {
    const uint16_t port = OpenPassive();
    return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + "," +
           std::to_string(port % 256) + ").";
}

// On timeout it returns -1 and leaves the listener open for a later call. After one accept the
// listener is closed, so each OpenPassive allows a single data connection. An accept4 failure is
// returned as -1.
int FakeFtpConnection::AcceptData(int timeoutMs) {
    if (PassiveFd < 0 || !WaitReadable(PassiveFd, timeoutMs))
        return -1;
    const int fd = ::accept4(PassiveFd, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(PassiveFd);
    PassiveFd = -1;
    return fd;
}

int FakeFtpConnection::ConnectData(const std::string& portArgument) {
    int v[6] = {0};
    if (std::sscanf(portArgument.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(v[4] * 256 + v[5]));
    const std::string host = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) +
                             "." + std::to_string(v[3]);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Loops over partial sends until every byte is written or send fails; a negative fd sends nothing.
void FakeFtpConnection::SendData(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (fd >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<size_t>(n);
    }
}

// Reads until the peer closes, recv fails, or 10 s pass with no data, and returns whatever
// arrived, so an upload cut short yields only its partial bytes.
std::string FakeFtpConnection::ReadAllData(int fd) {
    std::string out;
    char buf[65536];
    while (fd >= 0 && WaitReadable(fd, 10000)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// Negative descriptors are ignored, so the result of a failed AcceptData or ConnectData can be
// passed straight in.
void FakeFtpConnection::CloseData(int fd) {
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        ::close(fd);
    }
}

// ---- Server ----

FakeFtpServer::FakeFtpServer() {
    // The listener exists before the acceptor thread starts, so Port() is valid as soon as the
    // constructor returns.
    ListenFd = ListenOnLoopback(ListenPort);
    SetWelcome("220 fake server ready\r\n");
    Acceptor = std::thread([this] {
        // OpenSSL writes to its sockets with write(): a client that already left must not end the
        // test program with SIGPIPE. The connection threads inherit the mask; the client side never
        // relies on it (its sends use MSG_NOSIGNAL).
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        AcceptLoop();
    });
}

FakeFtpServer::~FakeFtpServer() {
    // Stopping is set before the listener is shut down, so the acceptor, woken by an accept4
    // error, returns instead of retrying.
    Stopping = true;
    ::shutdown(ListenFd, SHUT_RDWR);
    if (Acceptor.joinable())
        Acceptor.join();
    ::close(ListenFd);
    // Wake the connection threads, and close their sockets only once they have ended: a close while
    // a thread may still be in recv on the descriptor would race with it.
    for (auto& c : LiveConnections())
        c->Shutdown();
    // The workers are swapped out under the lock but joined without it, because they still take
    // Mutex to log commands. The acceptor has already been joined, so no worker can be added
    // meanwhile.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(Mutex);
        workers.swap(Workers);
    }
    for (auto& w : workers)
        w.join();
    DropConnections();
}

// The raw bytes are captured by copy and sent exactly as given, so the caller supplies the CR LF.
// The function form below can send nothing, send in pieces, or close.
void FakeFtpServer::SetWelcome(const std::string& raw) {
    std::lock_guard lock(Mutex);
    Welcome = [raw](FakeFtpConnection& c) { c.Send(raw); };
}

void FakeFtpServer::SetWelcome(std::function<void(FakeFtpConnection&)> welcome) {
    std::lock_guard lock(Mutex);
    Welcome = std::move(welcome);
}

// These credentials are read only by the built-in PASS reply, and only at the time each command
// arrives.
void FakeFtpServer::SetLogin(const std::string& user, const std::string& password) {
    std::lock_guard lock(Mutex);
    LoginUser = user;
    LoginPassword = password;
}

// The verb is stored upper-cased so that Serve's lookup matches in any case; registering the same
// verb again replaces the earlier handler.
void FakeFtpServer::On(const std::string& verb, FakeHandler handler) {
    std::lock_guard lock(Mutex);
    Handlers[Upper(verb)] = std::move(handler);
}

std::vector<std::string> FakeFtpServer::Commands() const {
    std::lock_guard lock(Mutex);
    return Received;
}

// Connections already destroyed are skipped. The shared pointers returned keep the others alive
// while the caller uses them. Expired entries stay in Live.
std::vector<std::shared_ptr<FakeFtpConnection>> FakeFtpServer::LiveConnections() {
    std::vector<std::shared_ptr<FakeFtpConnection>> live;
    std::lock_guard lock(Mutex);
    for (auto& w : Live)
        if (auto c = w.lock())
            live.push_back(c);
    return live;
}

// After Close, the worker's ReadLine sees Fd at -1 or a failing read, so its loop ends; the
// listener stays open for new clients.
void FakeFtpServer::DropConnections() {
    for (auto& c : LiveConnections())
        c->Close();
}

void FakeFtpServer::AcceptLoop() {
    while (!Stopping) {
        const int fd = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // EINTR and ECONNABORTED only interrupt a single accept and are retried; any other
            // error, or Stopping, ends the loop.
            if (Stopping || (errno != EINTR && errno != ECONNABORTED))
                return;
            continue;
        }
        if (Stopping) {
            ::close(fd);
            return;
        }
        // Indexes count from 0 in accept order, across every connection the server has taken.
        const int index = ConnectionCount++;
        auto c = std::make_shared<FakeFtpConnection>(*this, fd, index);
        // Holding the lock while the connection and worker are recorded keeps the destructor's
        // swap of Workers from missing a thread. The lambda's copy of c keeps the connection alive
        // for the whole session.
        std::lock_guard lock(Mutex);
        Live.push_back(c);
        Workers.emplace_back([this, c] { Serve(c); });
    }
}

void FakeFtpServer::Serve(std::shared_ptr<FakeFtpConnection> c) {
    // The welcome is copied under the lock and called outside it, so a slow or trickling welcome
    // does not block other connections or SetWelcome.
    std::function<void(FakeFtpConnection&)> welcome;
    {
        std::lock_guard lock(Mutex);
        welcome = Welcome;
    }
    if (welcome)
        welcome(*c);
    std::string line;
    // Waits up to 200 s for each command. The session ends on Stopping, on a handler or QUIT
    // closing the connection, when the client leaves, or on that timeout.
    while (!Stopping && !c->Closed() && c->ReadLine(line, 200000)) {
        // The verb is the text before the first blank, and the args are everything after it. "stor
        // my file.bin" gives "STOR" and "my file.bin"; a line with no blank is all verb with empty
        // args.
        const auto blank = line.find(' ');
        const std::string verb = Upper(line.substr(0, blank));
        const std::string args = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        FakeHandler handler;
        {
            // The raw line, PASS included, is logged before dispatch. The handler is copied and
            // called after the lock is released, so it can call On or Commands itself.
            std::lock_guard lock(Mutex);
            Received.push_back(line);
            const auto it = Handlers.find(verb);
            if (it != Handlers.end())
                handler = it->second;
        }
        if (handler)
            handler(*c, verb, args);
        else
            Builtin(*c, verb, args);
    }
    c->Close();
}

void FakeFtpServer::Builtin(FakeFtpConnection& c, const std::string& verb, const std::string& args) {
    std::string user, password;
    {
        std::lock_guard lock(Mutex);
        user = LoginUser;
        password = LoginPassword;
    }
    if (verb == "USER") {
        c.User = args;
        c.Reply("331 Password required for " + args + ".");
    } else if (verb == "PASS") {
        // Compares the name that USER stored on this same connection; PASS without an earlier USER
        // compares an empty name.
        if (c.User == user && args == password)
            c.Reply("230 User logged in.");
        else
            c.Reply("530 Login incorrect.");
    } else if (verb == "SYST") {
        c.Reply("215 UNIX Type: L8");
    } else if (verb == "TYPE" || verb == "NOOP" || verb == "MODE" || verb == "OPTS" || verb == "CLNT") {
        c.Reply("200 OK.");
    } else if (verb == "REST") {
        c.Reply("350 Restarting at " + args + ".");
    } else if (verb == "PWD") {
        // Reads the folder that CWD stored, "/" by default, and doubles any embedded quote as 257
        // replies do: a"b is sent as "a""b".
        const auto it = c.State.find("cwd");
        std::string dir = it == c.State.end() ? "/" : it->second, quoted;
        for (char ch : dir)
            quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
        c.Reply("257 \"" + quoted + "\" is the current directory.");
    } else if (verb == "CWD") {
        // Any path is accepted unchecked and only remembered for PWD.
        c.State["cwd"] = args;
        c.Reply("250 Directory changed.");
    } else if (verb == "MKD") {
        c.Reply("257 \"" + args + "\" created.");
    } else if (verb == "RMD" || verb == "DELE" || verb == "RNTO") {
        c.Reply("250 OK.");
    } else if (verb == "RNFR") {
        c.Reply("350 Ready for RNTO.");
    } else if (verb == "FEAT") {
        c.Send("211-Features:\r\n MDTM\r\n SIZE\r\n UTF8\r\n211 End\r\n");
    } else if (verb == "SITE") {
        c.Reply("200 SITE command successful.");
    } else if (verb == "QUIT") {
        // Closing here makes Serve's loop stop at its Closed() check.
        c.Reply("221 Goodbye.");
        c.Close();
    } else {
        c.Reply("500 Unknown command.");
    }
}

} // namespace tarnwick::test
