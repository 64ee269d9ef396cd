// The answers of SOCKS4, SOCKS5 and HTTP proxies are read by the connector straight off the
// connection, so this target plays the proxy on a loopback port: any answer must end the handshake
// (with or without a tunnel) once the proxy stops sending, and after a tunnel is up the connection
// must yield exactly the bytes that followed the answer, none of the answer itself and nothing lost.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/TQConnector.h"
#include "engine/TQSocket.h"

using namespace tarnwick;

namespace {

// The proxy, one thread for the whole run (threads are costly under the sanitizers): for each
// connection it sends the current answer, ends its side, then reads what the client sends until
// the client closes (so that closing never turns into a reset that could swallow the answer).
struct Proxy {
    std::mutex Lock;
    std::string Answer;
    uint16_t Port = 0;
};

void Serve(Proxy* proxy, int listener) {
    for (;;) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0)
            continue;
        std::string answer;
        {
            std::lock_guard<std::mutex> guard(proxy->Lock);
            answer = proxy->Answer;
        }
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char sink[4096];
        pollfd c{fd, POLLIN, 0};
        while (::poll(&c, 1, 5000) == 1 && ::recv(fd, sink, sizeof sink, 0) > 0) {
        }
        // The client has closed: end without a TIME_WAIT entry, so that long runs never run out
        // of ports.
        const linger now{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        ::close(fd);
    }
}

Proxy& TheProxy() {
    static Proxy* proxy = [] {
        auto* p = new Proxy;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            __builtin_trap();
        p->Port = ntohs(address.sin_port);
        std::thread(Serve, p, fd).detach();
        return p;
    }();
    return *proxy;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Proxy& server = TheProxy();
    // First byte: the proxy type, whether we bring credentials, and a target by name or address.
    TQProxySettings proxy;
    proxy.Type = static_cast<uint8_t>(1 + data[0] % 3);
    proxy.Host = "127.0.0.1";
    proxy.Port = server.Port;
    if (data[0] & 4) {
        proxy.User = "user";
        proxy.Password = "secret";
    }
    // SOCKS4 resolves a named target itself: it always gets an address, so nothing leaves this host.
    const std::string target = (data[0] & 8) && proxy.Type != 1 ? "files.example" : "127.0.0.2";
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);

    {
        std::lock_guard<std::mutex> guard(server.Lock);
        server.Answer = answer;
    }
    std::string after;
    {
        TQSocket socket;
        TQConnectorEvents events;
        if (OpenSessionConnection(socket, target, 21, proxy, true, events) == 0) {
            char buffer[1024];
            for (int guard = 0; guard <= static_cast<int>(size); ++guard) {
                const int n = socket.Receive(buffer, sizeof buffer);
                if (n <= 0)
                    break;
                after.append(buffer, static_cast<size_t>(n));
            }
            if (after.size() > answer.size() ||
                answer.compare(answer.size() - after.size(), after.size(), after) != 0)
                __builtin_trap();
            // An HTTP tunnel starts right after the blank line that ends the answer head.
            if (proxy.Type == 3 && answer.substr(0, answer.size() - after.size()).find("\r\n\r\n") !=
                                       answer.size() - after.size() - 4)
                __builtin_trap();
        }
        socket.Close();
    }
    return 0;
}
