/*
 * Drives OpenSessionConnection against a scripted peer on the loopback interface, both directly
 * (proxy type 0) and through SOCKS4, SOCKS5 and HTTP CONNECT tunnels (types 1, 2 and 3 in these
 * tests). Each peer reads the exact bytes the client sent and answers with a canned reply, often
 * followed in the same write by the server's greeting. The tests then check the result code, the
 * socket's LastError, the bytes left to read and the ordered list of events recorded by
 * RecordingEvents. The control flag decides whether any events fire: control connections report
 * progress, while data connections stay silent.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "engine/TQConnector.h"
#include "engine/TQSocket.h"
#include "socket_test_peer.h"

using namespace tarnwick;
using tarnwick::test::LoopbackPeer;
using tarnwick::test::PeerReadExact;
using tarnwick::test::PeerReadUntil;
using tarnwick::test::PeerWrite;

namespace {

// Every event as a short text, in order.
class RecordingEvents : public TQConnectorEvents {
public:
    // Events are kept in the order they fired, while log lines go to Logs, so event lists compare
    // exactly whatever gets logged.
    std::vector<std::string> Seen;
    std::vector<std::string> Logs;
    void Connecting() override { Seen.push_back("Connecting"); }
    void Connected(bool ok, int result) override {
        Seen.push_back(std::string("Connected(") + (ok ? "true" : "false") + "," + std::to_string(result) +
                       ")");
    }
    void ProxyConnecting() override { Seen.push_back("ProxyConnecting"); }
    void ProxyConnected() override { Seen.push_back("ProxyConnected"); }
    void ProxyFailed() override { Seen.push_back("ProxyFailed"); }
    void ProxyNegotiated(bool ok) override {
        Seen.push_back(ok ? "ProxyNegotiated(true)" : "ProxyNegotiated(false)");
    }
    void Log(const std::string& line) override { Logs.push_back(line); }
    // Only zero against non-zero is kept, because a loopback connect takes a varying time.
    // SpeedClassFor grades even 0 ms as 1, so a success records SpeedClass(>0) and the failures
    // here record SpeedClass(0).
    void SpeedClass(uint8_t grade) override {
        Seen.push_back(grade == 0 ? "SpeedClass(0)" : "SpeedClass(>0)");
    }
    void ConnectedState(bool connected) override {
        Seen.push_back(connected ? "Connected=1" : "Connected=0");
    }
};

// The proxy host is always the loopback address, and the port is normally the port of the test's
// peer; type 0 with port 0 is the direct case.
TQProxySettings Proxy(uint8_t type, uint16_t port, std::string user = "", std::string password = "") {
    TQProxySettings p;
    p.Type = type;
    p.Host = "127.0.0.1";
    p.Port = port;
    p.User = std::move(user);
    p.Password = std::move(password);
    return p;
}

// Taking ints lets the byte tables hold values above 127 and embedded zeros; each value is
// narrowed to a char.
std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Everything the socket yields within its receive timeout.
std::string ReceiveText(TQSocket& s, size_t expected) {
    std::string out;
    char buf[256];
    // The loop stops once expected bytes are in, or once Receive returns zero or less (closed or
    // timed out). A missing greeting therefore shows up as a short string instead of a hang.
    while (out.size() < expected) {
        const int n = s.Receive(buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

// This is what a control connection through a proxy reports once the proxy itself is reached. Here
// Connected=1 refers to the proxy link, and the tunnel's outcome follows it.
const std::vector<std::string> kProxyControlPrefix = {"ProxyConnecting", "SpeedClass(>0)", "Connected=1",
                                                      "ProxyConnected"};

std::vector<std::string> WithPrefix(std::initializer_list<std::string> rest) {
    std::vector<std::string> out = kProxyControlPrefix;
    out.insert(out.end(), rest);
    return out;
}

TEST(ProxySpeedClass, GradesTheConnectTime) {
    // Each grade's upper bound is inclusive, with bounds at 1500, 4000, 8000, 10000 and 12000: for
    // example, 1500 ms is still grade 1 and 1501 is grade 2. Anything past 12000, even 2^40 ms,
    // stays at 6.
    const std::pair<int64_t, int> cases[] = {{0, 1},     {1500, 1},  {1501, 2},  {4000, 2},
                                             {4001, 3},  {8000, 3},  {8001, 4},  {10000, 4},
                                             {10001, 5}, {12000, 5}, {12001, 6}, {int64_t{1} << 40, 6}};
    for (const auto& [ms, grade] : cases)
        EXPECT_EQ(SpeedClassFor(ms), grade) << ms;
}

TEST(ProxyDirect, ControlFiresConnectEventsAndDataFiresNone) {
    // This peer serves both connections made in this test, the control one and the data one.
    LoopbackPeer peer([](int fd, int) { PeerWrite(fd, "220 hi\r\n"); }, 2);
    TQSocket control;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(control, "127.0.0.1", peer.Port(), Proxy(0, 0), true, events), 0);
    // Without a proxy the sequence opens with Connecting rather than ProxyConnecting, and ends
    // with Connected(true,0).
    EXPECT_EQ(events.Seen,
              (std::vector<std::string>{"Connecting", "SpeedClass(>0)", "Connected=1", "Connected(true,0)"}));
    EXPECT_EQ(control.Host, "127.0.0.1");
    EXPECT_EQ(control.Port, peer.Port());
    EXPECT_EQ(ReceiveText(control, 8), "220 hi\r\n");

    TQSocket data;
    RecordingEvents dataEvents;
    // The same call with control set to false connects just as well but must fire nothing.
    EXPECT_EQ(OpenSessionConnection(data, "127.0.0.1", peer.Port(), Proxy(0, 0), false, dataEvents), 0);
    EXPECT_TRUE(dataEvents.Seen.empty());
}

TEST(ProxyDirect, FailedControlConnect) {
    TQSocket control;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(control, "127.0.0.1", tarnwick::test::UnusedLoopbackPort(), Proxy(0, 0),
                                    true, events),
              -1);
    // A failed direct connect still reports every step, with grade 0 and the result -1 in the
    // final event.
    EXPECT_EQ(events.Seen, (std::vector<std::string>{"Connecting", "SpeedClass(0)", "Connected=0",
                                                     "Connected(false,-1)"}));
}

TEST(ProxyConnect, UnreachableProxyFails) {
    TQSocket control;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(control, "ftp.example", 21,
                                    Proxy(2, tarnwick::test::UnusedLoopbackPort()), true, events),
              -1);
    // The proxy is dialed first, so the target name is never looked up. The sequence ends in
    // ProxyFailed instead of a Connected event.
    EXPECT_EQ(events.Seen,
              (std::vector<std::string>{"ProxyConnecting", "SpeedClass(0)", "Connected=0", "ProxyFailed"}));
}

TEST(ProxySocks4, TunnelsToTheLocallyResolvedTarget) {
    std::string request;
    LoopbackPeer peer([&](int fd, int) {
        // The request is nine bytes: version 4, command 1, the port high byte first, four address
        // bytes, and the zero that ends an empty user id.
        request = PeerReadExact(fd, 9);
        // An eight-byte grant shares one write with the greeting, so the client must consume
        // exactly eight bytes and leave the rest for the session.
        PeerWrite(fd, Bytes({0, 90, 0, 0, 0, 0, 0, 0}) + "220 via socks4\r\n");
    });
    TQSocket s;
    RecordingEvents events;
    // SOCKS4 carries only a numeric address, so the client resolves the name itself and localhost
    // goes out as 127, 0, 0, 1.
    EXPECT_EQ(OpenSessionConnection(s, "localhost", 2121, Proxy(1, peer.Port()), true, events), 0);
    EXPECT_EQ(events.Seen, WithPrefix({"Connected(true,0)"}));
    EXPECT_EQ(ReceiveText(s, 16), "220 via socks4\r\n");
    peer.Join();
    EXPECT_EQ(request, Bytes({4, 1, 2121 >> 8, 2121 & 255, 127, 0, 0, 1, 0}));
    EXPECT_EQ(s.Host, "127.0.0.1") << "the socket keeps naming the proxy";
}

TEST(ProxySocks4, RejectionFails) {
    LoopbackPeer peer([](int fd, int) {
        PeerReadExact(fd, 9);
        PeerWrite(fd, Bytes({0, 91, 0, 0, 0, 0, 0, 0}));
    });
    TQSocket s;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(s, "127.0.0.1", 21, Proxy(1, peer.Port()), true, events), -1);
    EXPECT_EQ(s.LastError(), kErrRefused);
    // Reaching the proxy already fired Connected=1, so a refused tunnel reports Connected=0 before
    // the failed Connected event.
    EXPECT_EQ(events.Seen, WithPrefix({"Connected=0", "Connected(false,-1)"}));
}

// A SOCKS5 proxy without authentication that answers the connect request with reply and then the
// server's greeting in the same packet.
struct Socks5Script {
    std::string Greeting, Request;
    std::string Reply;
    void operator()(int fd) {
        Greeting = PeerReadExact(fd, 3);
        PeerWrite(fd, Bytes({5, 0}));
        Request = PeerReadExact(fd, 4);
        // After the four header bytes, the rest depends on the address type. A domain (type 3)
        // brings a length byte, the name and two port bytes; anything else is read as six bytes,
        // an IPv4 address and a port.
        if (Request.size() == 4 && Request[3] == 3) {
            const std::string len = PeerReadExact(fd, 1);
            Request += len + PeerReadExact(fd, static_cast<unsigned char>(len[0]) + 2);
        } else {
            Request += PeerReadExact(fd, 6);
        }
        PeerWrite(fd, Reply + "220 welcome\r\n");
    }
};

// The client must skip the reply's bound address, whose length depends on its type: 4 bytes for
// IPv4, a length byte plus 13 for the domain, or 16 for IPv6, each followed by 2 port bytes.
// Misjudging any of these would either swallow part of the greeting or leave stray bytes in front
// of it.
TEST(ProxySocks5, RepliesOfEveryAddressTypeLeaveTheGreetingIntact) {
    struct Case {
        const char* Name;
        std::string ReplyTail; // after 5 0 0
    };
    const Case cases[] = {
        {"IPv4", Bytes({1, 10, 0, 0, 1, 0x1f, 0x90})},
        {"domain", Bytes({3, 13}) + "proxy.example" + Bytes({0x1f, 0x90})},
        {"IPv6", Bytes({4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1f, 0x90})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Socks5Script script;
        script.Reply = Bytes({5, 0, 0}) + c.ReplyTail;
        LoopbackPeer peer([&](int fd, int) { script(fd); });
        TQSocket s;
        RecordingEvents events;
        ASSERT_EQ(OpenSessionConnection(s, "ftp.example", 21, Proxy(2, peer.Port()), true, events), 0);
        EXPECT_EQ(events.Seen, WithPrefix({"Connected(true,0)"}));
        EXPECT_EQ(ReceiveText(s, 13), "220 welcome\r\n");
        peer.Join();
        EXPECT_EQ(script.Greeting, Bytes({5, 1, 0})) << "no credentials: method 0 only";
        // The target name travels unresolved as address type 3 with its length 11, followed by
        // port 21 as two bytes.
        EXPECT_EQ(script.Request, Bytes({5, 1, 0, 3, 11}) + "ftp.example" + Bytes({0, 21}));
    }
}

TEST(ProxySocks5, DottedTargetGoesAsFourAddressBytes) {
    Socks5Script script;
    script.Reply = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 21});
    LoopbackPeer peer([&](int fd, int) { script(fd); });
    TQSocket s;
    RecordingEvents events;
    ASSERT_EQ(OpenSessionConnection(s, "127.0.0.2", 990, Proxy(2, peer.Port()), false, events), 0);
    peer.Join();
    // A dotted address goes as type 1 with four bytes, and port 990 splits into 3 and 222.
    EXPECT_EQ(script.Request, Bytes({5, 1, 0, 1, 127, 0, 0, 2, 990 >> 8, 990 & 255}));
}

TEST(ProxySocks5, UserAndPassword) {
    struct Case {
        const char* Name;
        int Status;
        int Result;
        std::vector<std::string> Events;
        int Error;
    };
    // With credentials the client offers method 2 only. A sub-negotiation status of 0 lets the
    // connect request follow, while status 1 ends the attempt with -1.
    const Case cases[] = {
        {"accepted", 0, 0, WithPrefix({"ProxyNegotiated(true)", "Connected(true,0)"}), 0},
        {"refused", 1, -1, WithPrefix({"Connected=0", "ProxyNegotiated(false)"}), 10013},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string greeting, auth;
        LoopbackPeer peer([&](int fd, int) {
            greeting = PeerReadExact(fd, 3);
            PeerWrite(fd, Bytes({5, 2}));
            // The sub-negotiation is 14 bytes: version 1, then the user and the password, each
            // behind its length byte (5 and 6).
            auth = PeerReadExact(fd, 1 + 1 + 5 + 1 + 6);
            PeerWrite(fd, Bytes({1, c.Status}));
            // After a refused login the script stops, so the client must give up without sending a
            // connect request.
            if (c.Status != 0)
                return;
            // This is the connect request for ftp.example: 4 header bytes, a length byte, 11 name
            // bytes and 2 port bytes.
            PeerReadExact(fd, 4 + 1 + 11 + 2);
            PeerWrite(fd, Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
        });
        TQSocket s;
        RecordingEvents events;
        EXPECT_EQ(OpenSessionConnection(s, "ftp.example", 21, Proxy(2, peer.Port(), "alice", "secret"), true,
                                        events),
                  c.Result);
        EXPECT_EQ(events.Seen, c.Events);
        if (c.Result != 0) {
            EXPECT_EQ(s.LastError(), c.Error);
        }
        peer.Join();
        EXPECT_EQ(greeting, Bytes({5, 1, 2}));
        EXPECT_EQ(auth, Bytes({1, 5}) + "alice" + Bytes({6}) + "secret");
    }
}

TEST(ProxySocks5, ProxyInsistingOnAPasswordWeDoNotHave) {
    std::string greeting;
    LoopbackPeer peer([&](int fd, int) {
        greeting = PeerReadExact(fd, 3);
        // The peer picks method 2 although the greeting offered only method 0.
        PeerWrite(fd, Bytes({5, 2}));
        PeerReadExact(fd, 1); // whatever comes (nothing should)
    });
    TQSocket s;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(s, "ftp.example", 21, Proxy(2, peer.Port()), true, events), -1);
    // Closing first ends the peer's one-byte read at end of stream, which Join is waiting on.
    s.Close();
    peer.Join();
    EXPECT_EQ(greeting, Bytes({5, 1, 0}));
    // Exactly one log line is expected, and the error text shows that LastError was set to a
    // permission error.
    EXPECT_EQ(events.Logs, std::vector<std::string>{"< 认证方法不可接受"});
    EXPECT_EQ(WinsockErrorText(s.LastError()), "Permission denied.");
    // Unlike a refused tunnel, this failure fires Connected=0 and no final Connected event.
    EXPECT_EQ(events.Seen, WithPrefix({"Connected=0"}));
}

TEST(ProxySocks5, FieldsOver255BytesAreRefusedBeforeSending) {
    struct Case {
        const char* Name;
        std::string Host, User, Password;
    };
    // Each field is sent behind a one-byte length, so nothing longer than 255 bytes fits. The
    // cases are a 256-byte user, a 300-byte password and a 258-character host.
    const Case cases[] = {
        {"user", "ftp.example", std::string(256, 'u'), "p"},
        {"password", "ftp.example", "u", std::string(300, 'p')},
        {"host", std::string(250, 'h') + ".example", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::promise<std::string> received;
        // The promise carries the peer thread's read result back to the test; the test reads it
        // only after Close, once the read can end.
        LoopbackPeer peer([&](int fd, int) { received.set_value(PeerReadExact(fd, 1)); });
        TQSocket s;
        RecordingEvents events;
        EXPECT_EQ(
            OpenSessionConnection(s, c.Host, 21, Proxy(2, peer.Port(), c.User, c.Password), true, events),
            -1);
        ASSERT_EQ(events.Logs.size(), 1u);
        // The single log line must name the 255 limit.
        EXPECT_NE(events.Logs[0].find("255"), std::string::npos) << events.Logs[0];
        s.Close(); // the proxy sees the end of the connection without a byte
        EXPECT_EQ(received.get_future().get(), "");
    }
}

TEST(ProxySocks5, ConnectRefusedByTheProxy) {
    LoopbackPeer peer([](int fd, int) {
        PeerReadExact(fd, 3);
        PeerWrite(fd, Bytes({5, 0}));
        PeerReadExact(fd, 4 + 1 + 11 + 2);
        PeerWrite(fd, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})); // connection refused
    });
    TQSocket s;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(s, "ftp.example", 21, Proxy(2, peer.Port()), true, events), -1);
    EXPECT_EQ(events.Seen, WithPrefix({"Connected=0", "Connected(false,-1)"}));
    // Reply code 5 leads to the same kErrRefused as a SOCKS4 rejection.
    EXPECT_EQ(s.LastError(), kErrRefused);
}

TEST(ProxySocks5, ReconnectTunnelsToTheServerAgain) {
    std::vector<std::string> requests;
    LoopbackPeer peer(
        [&](int fd, int) {
            PeerReadExact(fd, 3);
            PeerWrite(fd, Bytes({5, 0}));
            requests.push_back(PeerReadExact(fd, 4 + 1 + 11 + 2));
            PeerWrite(fd, Bytes({5, 0, 0, 1, 0, 0, 0, 0, 0, 0}) + "220 x\r\n");
            // Each connection's script waits for the client to close before returning, so both
            // attempts run against a live peer.
            PeerReadExact(fd, 1); // until the client goes away
        },
        2);
    TQSocket s;
    RecordingEvents events;
    // The same TQSocket is reused for both attempts. Each attempt must run the whole SOCKS5
    // handshake and send the same request, while Host and Port keep naming the proxy.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_EQ(OpenSessionConnection(s, "ftp.example", 21, Proxy(2, peer.Port()), true, events), 0);
        EXPECT_EQ(ReceiveText(s, 7), "220 x\r\n");
        EXPECT_EQ(s.Host, "127.0.0.1");
        EXPECT_EQ(s.Port, peer.Port());
        // Shutting down and closing ends the peer's trailing read for this connection.
        s.ShutdownBoth();
        s.Close();
    }
    peer.Join();
    const std::string expected = Bytes({5, 1, 0, 3, 11}) + "ftp.example" + Bytes({0, 21});
    EXPECT_EQ(requests, (std::vector<std::string>{expected, expected}));
}

TEST(ProxyHttp, SendsTheConnectRequestAndKeepsTheGreeting) {
    struct Case {
        const char* User;
        const char* Password;
        const char* Authorization;
    };
    const Case cases[] = {
        {"u", "p", "dTpw"}, {"", "", "Og=="}, {"proxyuser", "proxy-pw", "cHJveHl1c2VyOnByb3h5LXB3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.User);
        std::string request;
        LoopbackPeer peer([&](int fd, int) {
            // The request is read up to the blank line that ends its head.
            request = PeerReadUntil(fd, "\r\n\r\n");
            PeerWrite(fd,
                      "HTTP/1.0 200 Connection established\r\nProxy-agent: fake/1.0\r\n\r\n220 welcome\r\n");
        });
        TQSocket s;
        RecordingEvents events;
        ASSERT_EQ(OpenSessionConnection(s, "ftp.example", 2121, Proxy(3, peer.Port(), c.User, c.Password),
                                        true, events),
                  0);
        peer.Join();
        // The request is a CONNECT to host:port in HTTP/1.0, then Proxy-Authorization, then a
        // fixed User-Agent, then an empty line, in that order.
        EXPECT_EQ(request, std::string("CONNECT ftp.example:2121 HTTP/1.0\r\nProxy-Authorization: Basic ") +
                               c.Authorization + "\r\nUser-Agent: Mozilla/4.0\r\n\r\n");
        EXPECT_EQ(events.Seen, WithPrefix({"ProxyNegotiated(true)", "Connected(true,0)"}));
        // The proxy's whole response head, its extra header included, is consumed, and the
        // greeting behind it stays readable.
        EXPECT_EQ(ReceiveText(s, 13), "220 welcome\r\n");
    }
}

TEST(ProxyHttp, AnswersAreJudgedByTheirStatusLine) {
    struct Case {
        const char* Name;
        std::vector<std::string> Packets;
        int Result;
        int Error = 0;
    };
    // Each filler header is over 600 bytes, so the head spans several reads.
    const std::string longHeader = "X-Filler: " + std::string(600, 'f') + "\r\n";
    // Only a status line that starts with HTTP/ and carries exactly 200 succeeds. A 200 in the
    // body, in a header or in a non-HTTP banner does not count, and neither does 2000. A head
    // still unfinished after 9000 bytes fails with 10040, and a close before the blank line fails
    // with 10054.
    const Case cases[] = {
        {"407 with 200 in the body",
         {"HTTP/1.0 407 Proxy Authentication Required\r\nContent-Length: 3\r\n\r\n200"},
         -1,
         10013},
        {"200 in a header only", {"HTTP/1.1 403 Forbidden\r\nX-Code: 200\r\n\r\n"}, -1, 10061},
        {"not HTTP", {"SSH-2.0-200\r\n\r\n"}, -1},
        {"HTTP/1.1 200 over several packets",
         {"HTTP/1.1 2", "00 OK\r\n" + longHeader, longHeader + "\r\n"},
         0},
        {"status without reason", {"HTTP/1.0 200\r\n\r\n"}, 0},
        {"2000 is not 200", {"HTTP/1.0 2000 odd\r\n\r\n"}, -1},
        {"head never ends", {"HTTP/1.0 200 OK\r\n" + std::string(9000, 'x')}, -1, 10040},
        {"closed before the head ends", {"HTTP/1.0 200 OK\r\n"}, -1, 10054},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        LoopbackPeer peer([&](int fd, int) {
            PeerReadUntil(fd, "\r\n\r\n");
            for (const std::string& packet : c.Packets) {
                PeerWrite(fd, packet);
                // The pause between writes makes the packets likely to arrive as separate reads,
                // so the client has to join a status line split across them.
                usleep(20000);
            }
        });
        TQSocket s;
        RecordingEvents events;
        EXPECT_EQ(OpenSessionConnection(s, "ftp.example", 21, Proxy(3, peer.Port()), true, events), c.Result);
        // An HTTP tunnel reports the connection to the server as the SOCKS ones do.
        ASSERT_GE(events.Seen.size(), 2u);
        // Only the last two events are compared, since what comes before them differs from case to
        // case.
        EXPECT_EQ(events.Seen[events.Seen.size() - 2],
                  c.Result == 0 ? "ProxyNegotiated(true)" : "ProxyNegotiated(false)");
        EXPECT_EQ(events.Seen.back(), c.Result == 0 ? "Connected(true,0)" : "Connected(false,-1)");
        if (c.Error != 0) {
            EXPECT_EQ(s.LastError(), c.Error);
        }
    }
}

TEST(ProxyConnect, DataConnectionsFireNoEventsThroughAnyProxy) {
    // The connection events belong to the control connection: a data connection through a proxy,
    // made or failed, must not look like a new login to the owner.
    struct Case {
        const char* Name;
        uint8_t Type;
        std::string Answer;
        int Result;
    };
    const Case cases[] = {
        {"SOCKS4 granted", 1, Bytes({0, 90, 0, 0, 0, 0, 0, 0}), 0},
        {"SOCKS4 refused", 1, Bytes({0, 91, 0, 0, 0, 0, 0, 0}), -1},
        {"SOCKS5 granted", 2, Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 21}), 0},
        {"SOCKS5 refused", 2, Bytes({5, 5, 0, 1, 0, 0, 0, 0, 0, 0}), -1},
        {"HTTP granted", 3, "HTTP/1.0 200 Connection established\r\n\r\n", 0},
        {"HTTP refused", 3, "HTTP/1.0 403 Forbidden\r\n\r\n", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Socks5Script socks5;
        socks5.Reply = c.Answer;
        LoopbackPeer peer([&](int fd, int) {
            if (c.Type == 1) {
                PeerReadExact(fd, 9);
                PeerWrite(fd, c.Answer);
            } else if (c.Type == 2) {
                socks5(fd);
            } else {
                PeerReadUntil(fd, "\r\n\r\n");
                PeerWrite(fd, c.Answer);
            }
        });
        TQSocket s;
        RecordingEvents events;
        EXPECT_EQ(OpenSessionConnection(s, "127.0.0.1", 2121, Proxy(c.Type, peer.Port()), false, events),
                  c.Result);
        peer.Join();
        // The message reads front() only when the check fails, which is exactly when the list is
        // not empty.
        EXPECT_TRUE(events.Seen.empty()) << events.Seen.front();
    }
    // Nor does a data connection whose proxy cannot be reached.
    TQSocket s;
    RecordingEvents events;
    EXPECT_EQ(OpenSessionConnection(s, "127.0.0.1", 2121, Proxy(2, tarnwick::test::UnusedLoopbackPort()),
                                    false, events),
              -1);
    EXPECT_TRUE(events.Seen.empty());
}

TEST(ProxyConnect, TargetsThatWouldChangeTheRequestAreRefused) {
    int connections = 0;
    // The callback counts connections, and the test expects none at all.
    LoopbackPeer peer([&](int, int) { ++connections; }, 0);
    // A line break could add a header line to the HTTP request, a space would split the request
    // target, and an empty name leaves nothing to connect to.
    for (const char* host : {"ftp.example\r\nX-Injected: 1", "ftp example", ""}) {
        for (uint8_t type : {1, 2, 3}) {
            TQSocket s;
            RecordingEvents events;
            EXPECT_EQ(OpenSessionConnection(s, host, 21, Proxy(type, peer.Port()), true, events), -1);
            // The target is checked before the proxy is dialed. For every proxy type there is no
            // ProxyConnecting, only the failure events and one log line.
            EXPECT_EQ(events.Seen, (std::vector<std::string>{"SpeedClass(0)", "Connected=0", "ProxyFailed"}));
            EXPECT_EQ(events.Logs.size(), 1u);
            EXPECT_EQ(s.Handle.load(), -1) << "the proxy is not even contacted";
        }
    }
    peer.Join();
    EXPECT_EQ(connections, 0);
}

} // namespace
