#include "engine/TQConnector.h"

#include <chrono>
#include <cstring>
#include <iterator>
#include <vector>

#include <arpa/inet.h>

#include <openssl/evp.h>

#include "common/StringUtils.h"
#include "engine/TQSocket.h"

namespace tarnwick {

namespace {

constexpr int64_t kProxyReceiveTimeoutMs = 30000;
constexpr size_t kHttpHeaderCap = 8192;

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
        .count();
}

bool SendAll(TQSocket& socket, const std::string& bytes) {
    return socket.Send(bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
}

// Exactly n bytes, or false when the peer closes, fails or stays silent past the receive timeout.
bool ReceiveExact(TQSocket& socket, unsigned char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const int r = socket.Receive(out + got, static_cast<int>(n - got));
        if (r == 0)
            TQSocket::SetLastError(kErrReset);
        if (r <= 0)
            return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

std::string Base64(const std::string& text) {
    std::vector<unsigned char> out(4 * ((text.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n > 0 ? n : 0));
}

bool HasAsciiLetter(const std::string& text) {
    for (unsigned char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return true;
    return false;
}

void PutPort(std::string& out, uint16_t port) {
    out += static_cast<char>(port >> 8);
    out += static_cast<char>(port & 0xff);
}

// "HTTP/1.x 200" followed by a blank or the end of the line.
bool IsHttpOkStatus(const std::string& head) {
    const size_t eol = head.find("\r\n");
    const std::string line = head.substr(0, eol);
    if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[7] < '0' || line[7] > '9' ||
        line[8] != ' ')
        return false;
    if (line.compare(9, 3, "200") != 0)
        return false;
    return line.size() == 12 || line[12] == ' ';
}

int Socks4(TQSocket& socket, const std::string& host, uint16_t port, TQConnectorEvents& events) {
    // SOCKS4 carries only an address: the target is resolved here.
    int code = 0;
    const std::string dotted = socket.ResolveCancellable(host, code);
    in_addr address{};
    if (dotted.empty() || inet_pton(AF_INET, dotted.c_str(), &address) != 1) {
        TQSocket::SetLastError(kErrHostNotFound);
        events.Log("< 无法解析目标主机 " + host);
        events.ConnectedState(false);
        events.Connected(false, -1);
        return -1;
    }
    std::string request;
    request += '\x04';
    request += '\x01';
    PutPort(request, port);
    request.append(reinterpret_cast<const char*>(&address.s_addr), 4);
    request += '\0';
    unsigned char reply[8] = {};
    if (SendAll(socket, request) && ReceiveExact(socket, reply, sizeof reply)) {
        if (reply[0] == 0 && reply[1] == 90) {
            events.Connected(true, 0);
            return 0;
        }
        // 91 refused or failed; 92 and 93: the proxy's identd check failed.
        TQSocket::SetLastError(reply[1] == 92 || reply[1] == 93 ? kErrAccess : kErrRefused);
    }
    events.ConnectedState(false);
    events.Connected(false, -1);
    return -1;
}

int Socks5(TQSocket& socket, const std::string& host, uint16_t port, const TQProxySettings& proxy,
           TQConnectorEvents& events) {
    // Lengths travel as one byte each: longer values would wrap and desynchronise the proxy.
    if (proxy.User.size() > 255 || proxy.Password.size() > 255) {
        TQSocket::SetLastError(kErrInvalid);
        events.Log("< 代理用户名或密码超过 255 字节，无法使用 SOCKS5 代理");
        events.ConnectedState(false);
        events.ProxyNegotiated(false);
        return -1;
    }
    const bool useDomain = HasAsciiLetter(host);
    in_addr address{};
    if (useDomain ? host.size() > 255 : inet_pton(AF_INET, host.c_str(), &address) != 1) {
        TQSocket::SetLastError(kErrInvalid);
        events.Log(useDomain ? "< 目标主机名超过 255 字节，无法通过 SOCKS5 代理连接"
                             : "< 目标地址无效: " + host);
        events.ConnectedState(false);
        events.Connected(false, -1);
        return -1;
    }

    const bool withCredentials = !proxy.User.empty() || !proxy.Password.empty();
    std::string greeting = {'\x05', '\x01', withCredentials ? '\x02' : '\x00'};
    unsigned char choice[2] = {};
    if (!SendAll(socket, greeting) || !ReceiveExact(socket, choice, 2)) {
        events.ConnectedState(false);
        events.Connected(false, -1);
        return -1;
    }
    if (choice[0] == 5 && choice[1] == 2 && withCredentials) {
        std::string auth;
        auth += '\x01';
        auth += static_cast<char>(proxy.User.size());
        auth += proxy.User;
        auth += static_cast<char>(proxy.Password.size());
        auth += proxy.Password;
        unsigned char status[2] = {};
        const bool answered = SendAll(socket, auth) && ReceiveExact(socket, status, 2);
        if (answered && status[0] == 1 && status[1] == 0) {
            events.ProxyNegotiated(true);
        } else {
            if (answered)
                TQSocket::SetLastError(kErrAccess);
            events.ConnectedState(false);
            events.ProxyNegotiated(false);
            return -1;
        }
    } else if (!(choice[0] == 5 && choice[1] == 0)) {
        // Also a proxy that insists on a password when we have none to give.
        TQSocket::SetLastError(kErrAccess);
        events.ConnectedState(false);
        events.Log("< 认证方法不可接受");
        return -1;
    }

    std::string request = {'\x05', '\x01', '\x00'};
    if (useDomain) {
        request += '\x03';
        request += static_cast<char>(host.size());
        request += host;
    } else {
        request += '\x01';
        request.append(reinterpret_cast<const char*>(&address.s_addr), 4);
    }
    PutPort(request, port);
    // The reply's length depends on its address type: read the head, then exactly the rest, so
    // that nothing of the server's greeting is taken for the proxy's answer.
    unsigned char head[4] = {};
    bool ok = SendAll(socket, request) && ReceiveExact(socket, head, 4);
    if (ok && (head[0] != 5 || head[1] != 0)) {
        // RFC 1928 reply codes in the socket's terms.
        static const int kReplyCodes[] = {0,
                                          kErrRefused,
                                          kErrAccess,
                                          kErrNetworkUnreachable,
                                          kErrHostUnreachable,
                                          kErrRefused,
                                          kErrTimedOut,
                                          kErrOperationNotSupported,
                                          kErrAddressFamilyNotSupported};
        TQSocket::SetLastError(head[0] == 5 && head[1] < std::size(kReplyCodes) ? kReplyCodes[head[1]]
                                                                                : kErrRefused);
        ok = false;
    }
    if (ok) {
        size_t rest = 0;
        if (head[3] == 1) {
            rest = 4 + 2;
        } else if (head[3] == 4) {
            rest = 16 + 2;
        } else if (head[3] == 3) {
            unsigned char len = 0;
            ok = ReceiveExact(socket, &len, 1);
            rest = static_cast<size_t>(len) + 2;
        } else {
            TQSocket::SetLastError(kErrAddressFamilyNotSupported); // an address type RFC 1928 does not know
            ok = false;
        }
        unsigned char skip[258];
        ok = ok && ReceiveExact(socket, skip, rest);
    }
    if (ok) {
        events.Connected(true, 0);
        return 0;
    }
    events.ConnectedState(false);
    events.Connected(false, -1);
    return -1;
}

int HttpConnect(TQSocket& socket, const std::string& host, uint16_t port, const TQProxySettings& proxy,
                TQConnectorEvents& events) {
    const std::string request = "CONNECT " + host + ":" + std::to_string(port) + " HTTP/1.0\r\n" +
                                "Proxy-Authorization: Basic " + Base64(proxy.User + ":" + proxy.Password) +
                                "\r\n" + "User-Agent: Mozilla/4.0\r\n\r\n";
    // Read the whole answer head, and only the head: what follows it (a server greeting that came in
    // the same packet) belongs to the FTP reply reader.
    std::string answer;
    bool complete = false;
    if (SendAll(socket, request)) {
        char buffer[1024];
        while (answer.size() < kHttpHeaderCap) {
            const int n = socket.Receive(buffer, static_cast<int>(sizeof buffer));
            if (n == 0)
                TQSocket::SetLastError(kErrReset);
            if (n <= 0)
                break;
            answer.append(buffer, static_cast<size_t>(n));
            const size_t end = answer.find("\r\n\r\n");
            if (end != std::string::npos && end + 4 <= kHttpHeaderCap) {
                socket.Unread(answer.substr(end + 4));
                answer.resize(end + 4);
                complete = true;
                break;
            }
        }
    }
    if (complete && IsHttpOkStatus(answer)) {
        events.ProxyNegotiated(true);
        // The tunnel stands: the connection to the server is made, as after a SOCKS handshake.
        events.Connected(true, 0);
        return 0;
    }
    if (complete)
        TQSocket::SetLastError(answer.size() > 12 && answer.compare(0, 7, "HTTP/1.") == 0 &&
                                       answer.compare(8, 5, " 407 ") == 0
                                   ? kErrAccess
                                   : kErrRefused);
    else if (answer.size() >= kHttpHeaderCap)
        TQSocket::SetLastError(kErrMessageTooLong);
    events.ConnectedState(false);
    events.ProxyNegotiated(false);
    events.Connected(false, -1);
    return -1;
}

// A data connection reports nothing of its own: the connection and proxy events belong to the
// control connection (an owner resets its view on them). Only log lines pass.
class DataConnectionEvents final : public TQConnectorEvents {
public:
    explicit DataConnectionEvents(TQConnectorEvents& inner) : Inner(inner) {}
    void Log(const std::string& line) override { Inner.Log(line); }

private:
    TQConnectorEvents& Inner;
};

} // namespace

uint8_t SpeedClassFor(int64_t milliseconds) {
    if (milliseconds <= 1500)
        return 1;
    if (milliseconds <= 4000)
        return 2;
    if (milliseconds <= 8000)
        return 3;
    if (milliseconds <= 10000)
        return 4;
    if (milliseconds <= 12000)
        return 5;
    return 6;
}

int OpenSessionConnection(TQSocket& socket, const std::string& targetHost, uint16_t targetPort,
                          const TQProxySettings& proxy, bool isControl, TQConnectorEvents& ownerEvents) {
    DataConnectionEvents dataEvents(ownerEvents);
    TQConnectorEvents& events = isControl ? ownerEvents : dataEvents;
    if (proxy.Type == 0) {
        socket.SetHost(targetHost);
        socket.SetPort(targetPort);
        const auto start = std::chrono::steady_clock::now();
        if (isControl)
            events.Connecting();
        const int result = socket.Connect();
        if (result == 0)
            socket.SetReceiveTimeout(kProxyReceiveTimeoutMs);
        if (isControl) {
            if (result != 0) {
                events.SpeedClass(0);
                events.ConnectedState(false);
                events.Connected(false, -1);
            } else {
                events.SpeedClass(SpeedClassFor(ElapsedMs(start)));
                events.ConnectedState(true);
                events.Connected(true, 0);
            }
        }
        return result == 0 ? 0 : -1;
    }

    // The target travels inside the proxy's request: a line break or blank in it would add lines to an
    // HTTP request or change a SOCKS host name.
    if (targetHost.empty() || ContainsControlChars(targetHost) || targetHost.find(' ') != std::string::npos) {
        TQSocket::SetLastError(kErrInvalid);
        events.Log("< 目标主机名无效，无法通过代理连接");
        if (isControl)
            events.SpeedClass(0);
        events.ConnectedState(false);
        events.ProxyFailed();
        return -1;
    }

    // The socket points at the proxy; the target is passed anew on every attempt, so a reconnect
    // tunnels to the server again and never to the proxy itself.
    socket.SetHost(proxy.Host);
    socket.SetPort(proxy.Port);
    events.ProxyConnecting();
    const auto start = std::chrono::steady_clock::now();
    if (socket.Connect() != 0) {
        if (isControl)
            events.SpeedClass(0);
        events.ConnectedState(false);
        events.ProxyFailed();
        return -1;
    }
    // A silent proxy must not hold the thread: the handshake reads under the 30 s receive timeout.
    socket.SetReceiveTimeout(kProxyReceiveTimeoutMs);
    if (isControl)
        events.SpeedClass(SpeedClassFor(ElapsedMs(start)));
    events.ConnectedState(true);
    events.ProxyConnected();

    switch (proxy.Type) {
    case 1:
        return Socks4(socket, targetHost, targetPort, events);
    case 2:
        return Socks5(socket, targetHost, targetPort, proxy, events);
    case 3:
        return HttpConnect(socket, targetHost, targetPort, proxy, events);
    default:
        events.Log("< 未知的代理类型");
        events.ConnectedState(false);
        return -1;
    }
}

} // namespace tarnwick
