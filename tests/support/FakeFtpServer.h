#pragma once
// A scripted FTP server on 127.0.0.1 for what no real server offers: one-time-password
// challenges, SITE PSWD, injected faults and hostile replies. Each control connection is served on
// a thread of its own. Handlers for single verbs can replace the built-in answers; they get the
// connection and can open or accept data connections.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace tarnwick::test {

class FakeFtpServer;

// A server certificate made on the spot (self-signed, for "localhost" and 127.0.0.1), and the TLS
// server context that presents it. Two of them differ in key and certificate.
class FakeTlsIdentity {
public:
    FakeTlsIdentity();
    ~FakeTlsIdentity();
    FakeTlsIdentity(const FakeTlsIdentity&) = delete;
    FakeTlsIdentity& operator=(const FakeTlsIdentity&) = delete;
    SSL_CTX* Context() const { return Ctx; }

private:
    SSL_CTX* Ctx = nullptr;
};

class FakeFtpConnection {
public:
    FakeFtpConnection(FakeFtpServer& server, int fd, int index);
    ~FakeFtpConnection();

    void Send(const std::string& raw);   // bytes as they stand
    void Reply(const std::string& line); // line + CR LF
    void Close();                        // closes the control connection
    void Shutdown();                     // ends both directions, keeps the descriptor
    // Shakes hands as a TLS server on the control connection; from then on Send and ReadLine go
    // through TLS. false when the handshake fails.
    bool StartTls(SSL_CTX* context);
    bool Closed() const { return Fd < 0; }
    // The next command line (without CR LF); false when the client closed or timeoutMs passed.
    bool ReadLine(std::string& line, int timeoutMs = 10000);

    // Data connections. Passive: listen on an ephemeral port and return it (the 227 text is
    // PasvReply()); then AcceptData. Active: ConnectData to the address of a PORT argument.
    uint16_t OpenPassive();
    std::string PasvReply(); // "227 Entering Passive Mode (127,0,0,1,p1,p2)."
    int AcceptData(int timeoutMs = 10000);
    int ConnectData(const std::string& portArgument); // "h1,h2,h3,h4,p1,p2"
    static void SendData(int fd, const std::string& bytes);
    static std::string ReadAllData(int fd);
    static void CloseData(int fd);
    // TLS on an accepted data connection (null when the handshake fails); sending; a clean close.
    static SSL* AcceptDataTls(int fd, SSL_CTX* context);
    static void SendDataTls(SSL* ssl, const std::string& bytes);
    static void CloseDataTls(SSL* ssl, int fd);

    FakeFtpServer& Server;
    const int Index;                          // 0 for the first connection of the server
    std::map<std::string, std::string> State; // scratch space for handlers
    std::string User;

private:
    std::atomic<int> Fd;
    SSL* Tls = nullptr;
    int PassiveFd = -1;
    std::string Buffer;
};

// verb is upper-cased, args the text after the first blank.
using FakeHandler =
    std::function<void(FakeFtpConnection& c, const std::string& verb, const std::string& args)>;

class FakeFtpServer {
public:
    FakeFtpServer();
    ~FakeFtpServer();
    FakeFtpServer(const FakeFtpServer&) = delete;
    FakeFtpServer& operator=(const FakeFtpServer&) = delete;

    uint16_t Port() const { return ListenPort; }

    // Raw bytes sent when a client connects ("220 fake server ready\r\n" by default). The function
    // form gets the connection (it may close it, send nothing, trickle ...).
    void SetWelcome(const std::string& raw);
    void SetWelcome(std::function<void(FakeFtpConnection&)> welcome);
    void SetLogin(const std::string& user, const std::string& password);
    void On(const std::string& verb, FakeHandler handler);

    // Every command line received, in order, over all connections ("PASS" lines as sent).
    std::vector<std::string> Commands() const;
    int Connections() const { return ConnectionCount.load(); }
    // Closes every open control connection (the server keeps listening).
    void DropConnections();

private:
    friend class FakeFtpConnection;
    void AcceptLoop();
    void Serve(std::shared_ptr<FakeFtpConnection> c);
    std::vector<std::shared_ptr<FakeFtpConnection>> LiveConnections();
    void Builtin(FakeFtpConnection& c, const std::string& verb, const std::string& args);

    int ListenFd = -1;
    uint16_t ListenPort = 0;
    std::atomic<bool> Stopping{false};
    std::atomic<int> ConnectionCount{0};
    std::thread Acceptor;
    mutable std::mutex Mutex;
    std::vector<std::thread> Workers;
    std::vector<std::weak_ptr<FakeFtpConnection>> Live;
    std::vector<std::string> Received;
    std::map<std::string, FakeHandler> Handlers;
    std::function<void(FakeFtpConnection&)> Welcome;
    std::string LoginUser = "user";
    std::string LoginPassword = "secret";
};

} // namespace tarnwick::test
