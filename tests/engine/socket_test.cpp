/*
 * Checks TQSocket and its error helpers against real loopback connections served by LoopbackPeer.
 * Failed calls report Winsock-style numbers through LastError, errno values are mapped onto that
 * table, and the texts come from it. The tests cover resolution, refused and timed-out connects,
 * the slow-connect callback, blocking send and receive with timeouts, pushed-back bytes, shutdown
 * of a blocked reader, resets, listening and accepting, and timeout values too large for 32 bits.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>

#include <atomic>
#include <future>
#include <vector>

#include "engine/TQSocket.h"
#include "socket_test_peer.h"

using namespace tarnwick;
using tarnwick::test::LoopbackPeer;
using tarnwick::test::PeerReadExact;
using tarnwick::test::PeerWrite;

namespace {

// Returns an empty string both when the peer has closed and on an error, so callers that need
// bytes treat empty as failure.
std::string ReceiveSome(TQSocket& s) {
    char buf[256];
    const int n = s.Receive(buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

TEST(SocketErrors, TextsFollowTheWinsockTable) {
    const std::pair<int, const char*> cases[] = {
        {10004, "Interrupted function call."},
        {10035, "Resource temporarily unavailable."},
        {10048, "Address already in use. "}, // the trailing blank is part of the text
        {10054, "Connection reset by peer."},
        {10060, "Connection timed out."},
        {10061, "Connection refused."},
        {10065, "No route to host."},
        {10101, "Graceful shutdown in progress."},
        {11001, "Host not found."},
        {11004, "Valid name, no data record of requested type."},
        {0, "Unknown error."},
        {10005, "Unknown error."},
        {-1, "Unknown error."},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(WinsockErrorText(code), text) << code;
}

TEST(SocketErrors, ErrnoMapsOntoWinsockCodes) {
    // EAGAIN and EWOULDBLOCK map to the timed-out code, matching how a receive that hits its
    // timeout reports 10060 further down. Both name-lookup failures map to host not found, and 0
    // stays 0.
    const std::pair<int, int> cases[] = {
        {EAGAIN, 10060},        {EWOULDBLOCK, 10060},
        {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},
        {EADDRINUSE, 10048},    {ECONNRESET, 10054},
        {EHOSTUNREACH, 10065},  {ENETUNREACH, 10051},
        {EADDRNOTAVAIL, 10049}, {ENOTCONN, 10057},
        {EINTR, 10004},         {EAI_NONAME, 11001},
        {EAI_AGAIN, 11001},     {0, 0},
    };
    for (const auto& [err, code] : cases)
        EXPECT_EQ(ErrnoToWinsock(err), code) << err;
    // Anything outside the table reads as "Unknown error." rather than as a wrong known text.
    EXPECT_EQ(WinsockErrorText(ErrnoToWinsock(ENAMETOOLONG)), "Unknown error.");
    EXPECT_EQ(WinsockErrorText(ErrnoToWinsock(EDEADLK)), "Unknown error.");
}

TEST(Socket, FreshSocketState) {
    TQSocket s;
    EXPECT_EQ(s.Handle.load(), -1);
    EXPECT_EQ(s.ConnectTimeout, 2);
    EXPECT_EQ(s.ConnectTime(), -1);
    EXPECT_EQ(s.LocalAddress(), "");
    EXPECT_EQ(s.CipherName(), "");
    s.Close(); // closing a closed socket does nothing
    EXPECT_EQ(s.Handle.load(), -1);
}

TEST(Socket, UnresolvableHostFailsBeforeAnyConnect) {
    // An empty host fails the same way as a name that cannot resolve, before any socket handle is
    // taken.
    for (const char* host : {"", "no-such-host.invalid"}) {
        TQSocket s;
        s.SetHost(host);
        s.SetPort(21);
        EXPECT_EQ(s.Connect(), -1) << host;
        EXPECT_EQ(s.LastError(), kErrHostNotFound) << host;
        EXPECT_EQ(s.ResolvedAddress, "") << host;
        EXPECT_EQ(s.Handle.load(), -1) << "no socket may be opened for " << host;
    }
}

TEST(Socket, ResolveGivesDottedText) {
    EXPECT_EQ(TQSocket::Resolve("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(TQSocket::Resolve("localhost"), "127.0.0.1");
    EXPECT_EQ(TQSocket::Resolve(""), "");
}

TEST(Socket, RefusedConnectReports10061) {
    TQSocket s;
    s.SetHost("127.0.0.1");
    // The port was bound and then released, so nothing listens there and the connect is refused at
    // once. ConnectTime stays -1 because no connection was made.
    s.SetPort(tarnwick::test::UnusedLoopbackPort());
    EXPECT_EQ(s.Connect(), -1);
    EXPECT_EQ(s.LastError(), kErrRefused);
    EXPECT_EQ(s.ConnectTime(), -1);
}

TEST(Socket, ConnectToAFullListenerTimesOut) {
    // A listener whose accept queue is full drops further SYNs, so the connect can only time out.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    // A backlog of 0 lets the accept queue fill after very few connects. Three non-blocking
    // fillers are sent, and the poll waits up to 2 s for the first to be queued before the real
    // attempt.
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t len = sizeof sa;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        fillers.push_back(fd);
    }
    pollfd p{fillers[0], POLLOUT, 0};
    ::poll(&p, 1, 2000); // the first one is queued

    TQSocket s;
    s.SetHost("127.0.0.1");
    s.SetPort(ntohs(sa.sin_port));
    // A short connect timeout keeps the test fast; a fresh socket starts at 2.
    s.ConnectTimeout = 1;
    int slow = 0;
    s.OnSlowConnect = [&] { ++slow; };
    const int result = s.Connect();
    const int error = s.LastError();
    for (int fd : fillers)
        ::close(fd);
    ::close(listener);
    // Some kernels accept beyond the backlog, which leaves nothing to time out, so the test is
    // skipped rather than failed.
    if (result == 0)
        GTEST_SKIP() << "this kernel accepted the connection beyond the listen backlog";
    EXPECT_EQ(result, -1);
    EXPECT_EQ(error, kErrTimedOut);
    EXPECT_EQ(slow, 1) << "a connect that waits is reported once, and still waits its full timeout";
    EXPECT_NE(s.Handle.load(), -1) << "the handle stays open after a failed connect (the caller closes it)";
}

// A connect to a numeric address that completes at once is not slow; a host name lookup always is.
TEST(Socket, SlowConnectIsReportedForLookupsOnly) {
    TQSocket listener;
    ASSERT_EQ(listener.CreateAndBind("127.0.0.1", 0), 0);
    ASSERT_EQ(listener.Listen(4), 0);
    // The numeric address connects at once and is not reported; localhost goes through a lookup
    // and is reported once.
    for (const auto& [host, expected] : {std::pair{"127.0.0.1", 0}, std::pair{"localhost", 1}}) {
        TQSocket s;
        s.SetHost(host);
        s.SetPort(listener.LocalPort());
        int slow = 0;
        s.OnSlowConnect = [&] { ++slow; };
        ASSERT_EQ(s.Connect(), 0) << host;
        EXPECT_EQ(slow, expected) << host;
    }
}

TEST(Socket, ConnectSendReceiveAndAddresses) {
    LoopbackPeer peer([](int fd, int) {
        const std::string got = PeerReadExact(fd, 6);
        PeerWrite(fd, "echo:" + got);
    });
    TQSocket s;
    s.SetHost("localhost");
    s.SetPort(peer.Port());
    ASSERT_EQ(s.Connect(), 0);
    EXPECT_EQ(s.ResolvedAddress, "127.0.0.1");
    EXPECT_EQ(s.PeerAddress(), "127.0.0.1");
    EXPECT_EQ(s.LocalAddress(), "127.0.0.1");
    EXPECT_NE(s.LocalPort(), 0);
    EXPECT_GE(s.ConnectTime(), 0);
    EXPECT_EQ(fcntl(s.Handle.load(), F_GETFL) & O_NONBLOCK, 0) << "blocking again after the connect";
    EXPECT_EQ(s.Send("hello\n", 6), 6);
    std::string got;
    // The reply is 11 bytes, "echo:" plus the 6 sent, and may arrive split, so reads repeat until
    // all of it is in. An empty read means the peer closed or the read failed.
    while (got.size() < 11) {
        const std::string part = ReceiveSome(s);
        ASSERT_FALSE(part.empty());
        got += part;
    }
    EXPECT_EQ(got, "echo:hello\n");
    s.Close();
    EXPECT_EQ(s.ConnectTime(), -1);
}

TEST(Socket, ReceiveTimeoutGives10060AndTheSocketStaysUsable) {
    std::promise<void> go;
    auto goFuture = go.get_future();
    LoopbackPeer peer([&](int fd, int) {
        goFuture.wait();
        PeerWrite(fd, "220 late\r\n");
    });
    TQSocket s;
    s.SetHost("127.0.0.1");
    s.SetPort(peer.Port());
    ASSERT_EQ(s.Connect(), 0);
    // 100 ms pass while the peer still waits on the promise, so the receive fails with the
    // timed-out code. Raising the timeout afterwards shows the socket can still read the late
    // line.
    ASSERT_EQ(s.SetReceiveTimeout(100), 0);
    char buf[64];
    EXPECT_EQ(s.Receive(buf, sizeof buf), -1);
    EXPECT_EQ(s.LastError(), kErrTimedOut);
    go.set_value();
    ASSERT_EQ(s.SetReceiveTimeout(10000), 0);
    EXPECT_EQ(ReceiveSome(s), "220 late\r\n");
}

TEST(Socket, UnreadBytesComeFirst) {
    LoopbackPeer peer([](int fd, int) { PeerWrite(fd, "world"); });
    TQSocket s;
    s.SetHost("127.0.0.1");
    s.SetPort(peer.Port());
    ASSERT_EQ(s.Connect(), 0);
    s.Unread("hello ");
    char buf[4];
    // The 6 pushed-back bytes are served before any socket data. A 4-byte read gets "hell", and
    // the next read returns only the remaining "o " rather than joining it with "world".
    ASSERT_EQ(s.Receive(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "hell");
    EXPECT_EQ(ReceiveSome(s), "o ");
    std::string rest;
    while (rest.size() < 5)
        rest += ReceiveSome(s);
    EXPECT_EQ(rest, "world");
}

TEST(Socket, ShutdownWakesABlockedReader) {
    std::promise<void> done;
    auto doneFuture = done.get_future();
    // The peer keeps its end open until the test ends, so the 0 from Receive comes from
    // ShutdownBoth and not from the peer closing.
    LoopbackPeer peer([&](int, int) { doneFuture.wait(); });
    TQSocket s;
    s.SetHost("127.0.0.1");
    s.SetPort(peer.Port());
    ASSERT_EQ(s.Connect(), 0);
    std::atomic<int> result{99};
    std::thread reader([&] {
        char buf[16];
        result = s.Receive(buf, sizeof buf); // no receive timeout: blocks until woken
    });
    EXPECT_EQ(s.ShutdownBoth(), 0);
    reader.join();
    EXPECT_EQ(result.load(), 0);
    s.Close();
    EXPECT_EQ(s.Handle.load(), -1);
    // Releasing the peer lets its thread finish, so the LoopbackPeer destructor can join it.
    done.set_value();
}

TEST(Socket, SendingToAResetPeerFailsWithoutSignal) {
    std::promise<void> connected;
    auto connectedFuture = connected.get_future();
    LoopbackPeer peer([&](int fd, int) {
        connectedFuture.wait();
        linger l{1, 0}; // close with a reset
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    });
    TQSocket s;
    s.SetHost("127.0.0.1");
    s.SetPort(peer.Port());
    const int result0 = s.Connect();
    connected.set_value();
    ASSERT_EQ(result0, 0);
    ASSERT_EQ(s.SetReceiveTimeout(10000), 0);
    char buf[16];
    // The reset makes this receive return 0 or fail; either way the connection is gone.
    EXPECT_LE(s.Receive(buf, sizeof buf), 0);
    // Without MSG_NOSIGNAL the second send would raise SIGPIPE and end this test program.
    const std::string block(65536, 'x');
    int result = 0;
    // Up to 10 blocks of 64 KiB are sent until one fails, since the first sends after a reset can
    // still be accepted locally. The failing send must report 10054.
    for (int i = 0; i < 10 && result >= 0; ++i)
        result = s.Send(block.data(), static_cast<int>(block.size()));
    EXPECT_EQ(result, -1);
    EXPECT_EQ(s.LastError(), 10054);
}

TEST(Socket, ListenAndAcceptWithTimeout) {
    TQSocket listener;
    ASSERT_EQ(listener.CreateAndBind("127.0.0.1", 0), 0);
    ASSERT_EQ(listener.Listen(1), 0);
    const uint16_t port = listener.LocalPort();
    ASSERT_NE(port, 0);
    std::string peerAddress = "unchanged";
    // With a zero timeout the accept fails at once with the timed-out code and leaves peerAddress
    // as it was.
    EXPECT_EQ(listener.AcceptWithTimeout(peerAddress, 0), -1);
    EXPECT_EQ(listener.LastError(), kErrTimedOut);
    EXPECT_EQ(peerAddress, "unchanged");

    TQSocket client;
    client.SetHost("127.0.0.1");
    client.SetPort(port);
    ASSERT_EQ(client.Connect(), 0);
    const int accepted = listener.AcceptWithTimeout(peerAddress, 5);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(peerAddress, "127.0.0.1");
    TQSocket data;
    // Adopt takes over the handle from AcceptWithTimeout and sets a connect time, after which the
    // adopted socket receives the client's byte.
    data.Adopt(accepted);
    EXPECT_EQ(data.Handle.load(), accepted);
    EXPECT_GE(data.ConnectTime(), 0);
    EXPECT_EQ(client.Send("x", 1), 1);
    EXPECT_EQ(ReceiveSome(data), "x");

    TQSocket busy;
    // Binding the port the listener still holds fails with 10048, and a host that is not a dotted
    // address fails too.
    EXPECT_EQ(busy.CreateAndBind("127.0.0.1", port), -1);
    EXPECT_EQ(busy.LastError(), 10048);
    EXPECT_EQ(busy.CreateAndBind("not-an-address", 0), -1);
}

TEST(Socket, LargeTimeoutsDoNotOverflow) {
    LoopbackPeer peer([](int, int) {});
    TQSocket s;
    s.SetHost("127.0.0.1");
    s.SetPort(peer.Port());
    ASSERT_EQ(s.Connect(), 0);
    // 4,000,000 s in milliseconds does not fit 32 bits.
    ASSERT_EQ(s.SetReceiveTimeout(int64_t{4000000} * 1000), 0);
    timeval tv{};
    socklen_t len = sizeof tv;
    ASSERT_EQ(::getsockopt(s.Handle.load(), SOL_SOCKET, SO_RCVTIMEO, &tv, &len), 0);
    // 4,000,000,000 ms is 4,000,000 s, so a tv_sec above 1,000,000 shows the value did not wrap.
    EXPECT_GT(tv.tv_sec, 1000000);
    ASSERT_EQ(s.SetSendTimeout(1500), 0);
    ASSERT_EQ(::getsockopt(s.Handle.load(), SOL_SOCKET, SO_SNDTIMEO, &tv, &len), 0);
    // 1500 ms splits into 1 s and 500000 µs, which shows the timeout setters take milliseconds.
    EXPECT_EQ(tv.tv_sec, 1);
    EXPECT_EQ(tv.tv_usec, 500000);
}

} // namespace
