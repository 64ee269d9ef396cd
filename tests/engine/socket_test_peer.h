#pragma once
// In-process loopback peers for the socket, TLS and proxy tests: a listener on 127.0.0.1 whose thread
// accepts a given number of connections and runs a script on each.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::test {

// Reads exactly n bytes (less when the peer closes or 10 s pass).
inline std::string PeerReadExact(int fd, size_t n) {
    std::string out;
    char buf[4096];
    while (out.size() < n) {
        const ssize_t r = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0)
            break;
        out.append(buf, static_cast<size_t>(r));
    }
    return out;
}

// Reads byte by byte up to and including the marker.
inline std::string PeerReadUntil(int fd, const std::string& marker, size_t cap = 65536) {
    std::string out;
    char c;
    while (out.size() < cap && ::recv(fd, &c, 1, 0) == 1) {
        out += c;
        if (out.size() >= marker.size() &&
            out.compare(out.size() - marker.size(), marker.size(), marker) == 0)
            break;
    }
    return out;
}

inline bool PeerWrite(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

class LoopbackPeer {
public:
    using Script = std::function<void(int fd, int index)>;

    // concurrent: each connection gets a thread of its own (a control and a data connection open at
    // the same time); otherwise they are served one after the other.
    LoopbackPeer(Script script, int connections = 1, bool concurrent = false) : Run(std::move(script)) {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(Listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(Listener, 8);
        socklen_t len = sizeof sa;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&sa), &len);
        PortNumber = ntohs(sa.sin_port);
        Worker = std::thread([this, connections, concurrent] {
            BlockSigpipe();
            std::vector<std::thread> sessions;
            for (int i = 0; i < connections; ++i) {
                pollfd p{Listener, POLLIN, 0};
                if (::poll(&p, 1, 10000) <= 0)
                    break; // the client never came: the test fails on its own side
                const int fd = ::accept(Listener, nullptr, nullptr);
                if (fd < 0)
                    break;
                timeval tv{10, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
                auto serve = [this, fd, i] {
                    BlockSigpipe();
                    Run(fd, i);
                    ::close(fd);
                };
                if (concurrent)
                    sessions.emplace_back(serve);
                else
                    serve();
            }
            for (std::thread& t : sessions)
                t.join();
        });
    }
    // Waits until the scripts of all connections have run (what they recorded is then safe to read).
    void Join() {
        if (Worker.joinable())
            Worker.join();
    }
    ~LoopbackPeer() {
        ::shutdown(Listener, SHUT_RDWR);
        if (Worker.joinable())
            Worker.join();
        ::close(Listener);
    }
    uint16_t Port() const { return PortNumber; }

private:
    // A peer writing to a client that already left must not end the test program; the client side
    // never relies on this (its sends use MSG_NOSIGNAL).
    static void BlockSigpipe() {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    }

    Script Run;
    int Listener = -1;
    uint16_t PortNumber = 0;
    std::thread Worker;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
inline uint16_t UnusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

} // namespace tarnwick::test
