// Sessions against scripted servers that break off, inject, refuse or swap certificates: a failure
// must be reported as one (to the transfer events and to the owner of the command), and nothing may
// go through TLS in a way the user did not agree to.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQSocket.h"
#include "support/FakeFtpServer.h"
#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using namespace std::chrono_literals;
using test::FakeFtpConnection;
using test::FakeTlsIdentity;
namespace fs = std::filesystem;

namespace {

// Builds n lowercase letters from a fixed formula, so every run gets the same bytes. The i / 251
// term shifts the 26-letter cycle every 251 bytes. Without it, two slices that start a multiple of
// 26 bytes apart would hold the same text. For example, i = 1 gives 'h' and i = 251 gives (1757 +
// 1) % 26 = 16, which is 'q'.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return s;
}

// Reads the whole file as binary. A path that cannot be opened yields an empty string, which then
// fails any comparison with the expected content.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One client session against one fake server, driven by its own main loop. Every event the tests
// look at is recorded into the fields below. Tests edit Cfg before calling Connect.
struct Session {
    MainLoop Loop;
    test::FakeFtpServer Server;
    std::unique_ptr<test::ListenedSession> S;
    TQFtpSettings Cfg; // handed to S by Connect
    // Every OnLog line, in order; Logged and AllLog search it.
    std::vector<std::string> Log;
    std::vector<std::string> Done; // "VERB ok" / "VERB failed"
    std::vector<bool> Ends;        // OnTransferEnd ok flags
    // Number of OnTransferFailed events, counted across every attempt of a transfer.
    int TransferFailed = 0;
    // Stays at -1 until OnLogin fires, then holds 1 or 0, so a wait can tell "not yet" from
    // "refused".
    int Login = -1;
    bool Disconnected = false;
    // The lines of the most recent OnListReceived; each listing replaces the one before.
    std::vector<std::string> Listing;

    // The defaults make a failure final and quick: no reconnects, no reconnect delay, 10-second
    // timeouts and one try. A test raises these before Connect when it needs retries.
    Session() {
        S = std::make_unique<test::ListenedSession>(Loop);
        Cfg.Host = "127.0.0.1";
        Cfg.Port = Server.Port();
        Cfg.UserName = "user";
        Cfg.Password = "secret";
        Cfg.ReconnectCount = 0;
        Cfg.ClosedReconnectDelay = 0;
        Cfg.CommandTimeout = 10;
        Cfg.DataReadTimeout = 10;
        Cfg.RetryLimit = 1;
        // The listeners are registered before any Connect, so no event of the session can be
        // missed.
        S->On(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string& line) { Log.push_back(line); });
        S->On(&TQFtpClient::OnLogin, [this](TQFtpClient&, bool ok) { Login = ok; });
        S->On(&TQFtpClient::OnDisconnect, [this](TQFtpClient&) { Disconnected = true; });
        S->On(&TQFtpClient::OnCommandDone,
              [this](TQFtpClient&, const std::string& verb, int64_t, int, bool ok, const std::string&) {
                  Done.push_back(verb + (ok ? " ok" : " failed"));
              });
        S->On(&TQFtpClient::OnTransferEnd,
              [this](TQFtpClient&, const std::string&, bool ok, int, const std::string&, int64_t, int64_t) {
                  Ends.push_back(ok);
              });
        S->On(&TQFtpClient::OnTransferFailed,
              [this](TQFtpClient&, const std::string&, int64_t, int, const std::string&, const std::string&) {
                  ++TransferFailed;
              });
        S->On(&TQFtpClient::OnListReceived, [this](TQFtpClient&, const std::vector<std::string>& lines,
                                                   const std::string&) { Listing = lines; });
        // The user accepts the test certificate (the check itself is tested elsewhere).
        S->On(&TQFtpClient::OnTlsHandshakeDone, [](TQFtpClient&, bool& accept) { accept = true; });
    }
    // S is reset explicitly because Log, Done and the other records are declared after S and would
    // otherwise be destroyed first. Any event fired while the session shuts down still finds them
    // alive.
    ~Session() { S.reset(); }
    // Copies Cfg into the session at this moment. Changes to Cfg made afterwards reach the client
    // only through the next Connect.
    void Connect(bool loginOnly = false) {
        S->SetSettings(Cfg);
        S->Connect(loginOnly);
    }

    // Runs the loop until pred holds or the limit passes, and returns whether pred held.
    bool Run(const std::function<bool()>& pred, std::chrono::seconds limit = 60s) {
        return Loop.RunUntil(pred, limit);
    }
    // Prefix match at the start of each entry, so "RETR" matches both "RETR ok" and "RETR failed".
    bool DoneWith(const std::string& verb) const {
        return std::any_of(Done.begin(), Done.end(),
                           [&](const std::string& d) { return d.rfind(verb, 0) == 0; });
    }
    // Scans from the newest entry, so a retried command reports its last result. For example,
    // {"RETR failed", "RETR ok"} gives "ok". It returns "none" when the verb was never reported.
    // Appending the space keeps "LIST" from matching a longer verb.
    std::string Outcome(const std::string& verb) const {
        for (auto it = Done.rbegin(); it != Done.rend(); ++it)
            if (it->rfind(verb + " ", 0) == 0)
                return it->substr(verb.size() + 1);
        return "none";
    }
    // Substring search over every log line.
    bool Logged(const std::string& text) const {
        return std::any_of(Log.begin(), Log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // Counts the commands the fake server received that start with prefix. For example, "USER"
    // also counts "USER second".
    int Sent(const std::string& prefix) const {
        const auto c = Server.Commands();
        return static_cast<int>(
            std::count_if(c.begin(), c.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // Joins the log with newlines so a failed expectation prints the whole conversation.
    std::string AllLog() const {
        std::string out;
        for (const auto& l : Log)
            out += l + "\n";
        return out;
    }
};

// PASV with a passive listener of the connection.
void ServePasv(test::FakeFtpServer& server) {
    // Answers PASV with the connection's own passive reply, so the data connection goes to the
    // fake server.
    server.On("PASV",
              [](FakeFtpConnection& c, const std::string&, const std::string&) { c.Reply(c.PasvReply()); });
}

} // namespace

// ---- Transfers: data end, final reply and size decide together ----

TEST(HostileServer, DownloadOutcomesFollowDataFinalReplyAndSize) {
    // 200000 bytes, so the 70000-byte cut of the first connection falls well inside the file.
    const std::string file = Pattern(200000);
    struct Case {
        const char* Name;
        size_t FirstBytes;      // what the first connection sends of the file, then closes the data
        const char* FirstFinal; // its final reply; "" closes the control connection instead
        bool AutoReconnect;     // a second connection serves the rest after REST
        bool ExpectOk;
    };
    const Case cases[] = {
        {"whole file and 226", file.size(), "226 Transfer complete.", false, true},
        {"part, then control and data closed", 70000, "", false, false},
        {"whole file, control closed before 226", file.size(), "", false, false},
        {"whole file and 451", file.size(), "451 Local error in processing.", false, false},
        {"part and 226 against SIZE", 70000, "226 Transfer complete.", false, false},
        {"part, control lost, resumed after reconnect", 70000, "", true, true},
    };
    // Each case gets a new session, server and temporary directory, so no state carries from one
    // case to the next.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        Session f;
        const std::string dir = test::MakeTempDir("tarnwick-hostile");
        const std::string local = dir + "/f.bin";
        f.Cfg.AutoReconnect = k.AutoReconnect;
        // Only the reconnect case gets more tries, so the resumed attempt can run. In every other
        // case the first failure is the final result.
        f.Cfg.RetryLimit = k.AutoReconnect ? 3 : 1;
        ServePasv(f.Server);
        // SIZE always announces the whole file. That is why "part and 226" must fail: 70000 bytes
        // arrive against 200000 announced.
        f.Server.On("SIZE", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.Reply("213 " + std::to_string(file.size()));
        });
        // The offset is stored per control connection, so only a RETR on that same connection
        // starts from it.
        f.Server.On("REST", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
            c.State["rest"] = args;
            c.Reply("350 Restarting at " + args + ".");
        });
        // Serves the file to the first connection as the case dictates, and in full (from any REST
        // offset) to later connections.
        f.Server.On("RETR", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            // A connection that never received REST starts at 0.
            const size_t from = c.State.count("rest") ? std::stoul(c.State["rest"]) : 0;
            const int fd = c.AcceptData();
            c.Reply("150 Opening BINARY mode data connection.");
            // Index 0 is the first control connection. A reconnected one serves up to the end of
            // the file.
            const bool first = c.Index == 0;
            // Clamping from to end keeps the substr length from wrapping around. The first
            // connection with FirstBytes 70000 sends bytes 0 to 70000. A reconnect with REST 70000
            // sends the remaining 130000.
            const size_t end = first ? std::min(file.size(), k.FirstBytes) : file.size();
            FakeFtpConnection::SendData(fd, file.substr(std::min(from, end), end - std::min(from, end)));
            FakeFtpConnection::CloseData(fd);
            // An empty FirstFinal drops the control connection right after the data, so no final
            // reply ever arrives.
            if (first && std::string(k.FirstFinal).empty()) {
                c.Close();
                return;
            }
            c.Reply(first ? k.FirstFinal : "226 Transfer complete.");
        });
        // The wait below also stops on Disconnected, because cases without a reconnect end with
        // the session gone.
        f.Connect();
        f.S->Retrieve(local, "/f.bin", 1, false, true, false, -1);
        // A retried attempt reports its own failure first: wait for the end of the work.
        ASSERT_TRUE(f.Run([&] { return (f.DoneWith("RETR") && f.S->IsIdle()) || f.Disconnected; }))
            << f.AllLog();
        // Outcome takes the last RETR report, so the failed first attempt of the reconnect case
        // does not count against it.
        EXPECT_EQ(f.Outcome("RETR"), k.ExpectOk ? "ok" : "failed") << f.AllLog();
        ASSERT_FALSE(f.Ends.empty());
        // The last transfer-end event must agree with the command's result.
        EXPECT_EQ(f.Ends.back(), k.ExpectOk);
        if (!k.ExpectOk) {
            // No attempt of a failed download may ever have reported a successful end.
            EXPECT_EQ(std::count(f.Ends.begin(), f.Ends.end(), true), 0);
            EXPECT_GE(f.TransferFailed, 1) << f.AllLog();
        } else {
            // The resumed file must equal the pattern byte for byte, so a misplaced REST offset
            // shows up as different text.
            EXPECT_TRUE(ReadFile(local) == file);
        }
        fs::remove_all(dir);
    }
}

// ---- Commands that were sent and never answered ----

TEST(HostileServer, CommandsWithoutAnAnswerFail) {
    // The same DELE is answered, refused or left unanswered, and the result reported to the
    // command's owner is checked.
    struct Case {
        const char* Name;
        const char* Reply; // "" closes the connection without answering
        bool AutoReconnect;
        const char* Expect;
    };
    // A 421 closing notice counts as a failure of the command it answers.
    const Case cases[] = {
        {"answered", "250 Deleted.", false, "ok"},
        {"refused", "550 No such file.", false, "failed"},
        {"connection closed", "", false, "failed"},
        {"closing notice 421", "421 Service closing.", false, "failed"},
        {"closed on every try, reconnecting", "", true, "failed"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        Session f;
        f.Cfg.AutoReconnect = k.AutoReconnect;
        f.Cfg.RetryLimit = 1;
        // An empty Reply drops the control connection without answering DELE.
        f.Server.On("DELE", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            if (std::string(k.Reply).empty())
                c.Close();
            else
                c.Reply(k.Reply);
        });
        // Logs in only and waits until idle, so DELE is the only queued command when it is sent.
        f.Connect(true);
        ASSERT_TRUE(f.Run([&] { return f.Login == 1 && f.S->IsIdle(); }));
        f.S->DeleteFile("/gone.txt", 7);
        // Without reconnects the wait may also end on the disconnect. If DELE was never reported,
        // Outcome then gives "none" and the check below fails.
        ASSERT_TRUE(f.Run([&] { return f.DoneWith("DELE") || (f.Disconnected && !k.AutoReconnect); }))
            << f.AllLog();
        EXPECT_EQ(f.Outcome("DELE"), k.Expect) << f.AllLog();
        // HasFailure covers the whole test, so once any case fails, the remaining cases are
        // skipped too.
        if (HasFailure())
            return;
        // Exactly one DELE report, even after reconnect attempts: one command gets one result.
        EXPECT_EQ(std::count_if(f.Done.begin(), f.Done.end(),
                                [](const std::string& d) { return d.rfind("DELE", 0) == 0; }),
                  1);
    }
}

// ---- A second download to the same local file ----

TEST(HostileServer, SecondDownloadToTheSameFileFailsAndLeavesTheFirstIntact) {
    // The first download is cut at 150000 bytes and held there while the second one runs.
    const std::string file = Pattern(300000);
    const std::string dir = test::MakeTempDir("tarnwick-hostile");
    const std::string local = dir + "/same.bin";
    // The flag is shared between the test and the first server's RETR handler and is guarded by
    // lock. The handler waits on cv until the second download has finished.
    std::mutex lock;
    std::condition_variable cv;
    bool secondDone = false;

    // Two sessions, each with its own loop and fake server, download to the same local path.
    Session first, second;
    for (Session* f : {&first, &second}) {
        ServePasv(f->Server);
        // isFirst is captured by value because f points at the other session in the next
        // iteration.
        const bool isFirst = f == &first;
        f->Server.On("RETR", [&, isFirst](FakeFtpConnection& c, const std::string&, const std::string&) {
            const int fd = c.AcceptData();
            c.Reply("150 Opening BINARY mode data connection.");
            if (isFirst) {
                // Half the file, then hold on until the second download has come and gone.
                FakeFtpConnection::SendData(fd, file.substr(0, file.size() / 2));
                std::unique_lock g(lock);
                // wait_for bounds the hold to 30 seconds in case the second download never ends.
                cv.wait_for(g, 30s, [&] { return secondDone; });
                g.unlock();
                FakeFtpConnection::SendData(fd, file.substr(file.size() / 2));
            } else {
                // 1000 'X' bytes. If the second download wrote into the shared file, the final
                // content check would catch them.
                FakeFtpConnection::SendData(fd, std::string(1000, 'X'));
            }
            FakeFtpConnection::CloseData(fd);
            c.Reply("226 Transfer complete.");
        });
    }
    bool firstStarted = false;
    // The first progress event shows the first download has begun receiving, so the second one
    // starts while the local file is in use.
    first.S->On(&TQFtpClient::OnTransferProgress, [&](TQFtpClient&, int, int64_t) { firstStarted = true; });
    first.Connect();
    first.S->Retrieve(local, "/a.bin", 1, false, false, false, int64_t(file.size()));
    ASSERT_TRUE(first.Run([&] { return firstStarted; }));

    second.Connect();
    // Same local path, with an expected size of 1000.
    second.S->Retrieve(local, "/a.bin", 1, false, false, false, 1000);
    ASSERT_TRUE(second.Run([&] { return second.DoneWith("RETR"); }));
    EXPECT_EQ(second.Outcome("RETR"), "failed");
    // The refused download is reported as a transfer failure exactly once.
    EXPECT_EQ(second.TransferFailed, 1);
    {
        // The first server is released only now, so the first download's second half arrives after
        // the second download has ended.
        std::lock_guard g(lock);
        secondDone = true;
    }
    cv.notify_all();
    ASSERT_TRUE(first.Run([&] { return first.DoneWith("RETR"); }));
    EXPECT_EQ(first.Outcome("RETR"), "ok");
    // The shared file holds exactly the pattern: the refused second download left the first one's
    // file intact.
    EXPECT_TRUE(ReadFile(local) == file);
    fs::remove_all(dir);
}

// ---- TLS: replies injected before the handshake, refused PROT P, another data certificate ----

namespace {
// Control serves the control connection. Other gives the data connection a different certificate
// when a case asks for it.
struct TlsServer {
    FakeTlsIdentity Control;
    FakeTlsIdentity Other;
};

// AUTH sends authReply (raw) and shakes hands; PBSZ and PROT answer; LIST sends one line over a data
// connection protected as PROT asked, with the data identity given.
void ServeTls(Session& f, TlsServer& tls, const std::string& authReply, const std::string& protReply,
              bool otherDataCertificate) {
    // authReply is sent raw, so a case can put extra reply lines after the 234. The connection is
    // closed if the handshake fails. tls is captured by reference, so the TlsServer must outlive
    // these handlers.
    f.Server.On("AUTH", [&tls, authReply](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.Send(authReply);
        if (!c.StartTls(tls.Control.Context()))
            c.Close();
    });
    f.Server.On("PBSZ",
                [](FakeFtpConnection& c, const std::string&, const std::string&) { c.Reply("200 PBSZ=0"); });
    // The protection level is recorded only when the reply starts with "2". For example, "536 ..."
    // leaves the connection at "C", and LIST then answers in clear.
    f.Server.On("PROT", [protReply](FakeFtpConnection& c, const std::string&, const std::string& args) {
        const bool accepted = protReply.rfind("2", 0) == 0;
        c.State["prot"] = accepted ? args : "C";
        c.Reply(protReply);
    });
    ServePasv(f.Server);
    f.Server.On("LIST",
                [&tls, otherDataCertificate](FakeFtpConnection& c, const std::string&, const std::string&) {
                    const int fd = c.AcceptData();
                    c.Reply("150 Here comes the listing.");
                    const std::string line = "-rw-r--r-- 1 ftp ftp 5 Jan 01 2024 secret.txt\r\n";
                    // The listing goes over TLS only after an accepted PROT P.
                    if (c.State["prot"] == "P") {
                        // With otherDataCertificate the data handshake uses the Other identity,
                        // whose certificate differs from the control connection's.
                        SSL* ssl = FakeFtpConnection::AcceptDataTls(
                            fd, (otherDataCertificate ? tls.Other : tls.Control).Context());
                        FakeFtpConnection::SendDataTls(ssl, line);
                        FakeFtpConnection::CloseDataTls(ssl, fd);
                    } else {
                        FakeFtpConnection::SendData(fd, line);
                        FakeFtpConnection::CloseData(fd);
                    }
                    c.Reply("226 Directory send OK.");
                });
}
} // namespace

TEST(HostileServer, BytesAfterTheAuthReplyAbortTheConnection) {
    struct Case {
        const char* Name;
        TSecurityMode Mode;
        const char* AuthReply;
        bool ExpectLogin;
    };
    const Case cases[] = {
        {"clean AUTH TLS", TSecurityMode::AuthTls, "234 Proceed with negotiation.\r\n", true},
        {"clean AUTH SSL, multi-line", TSecurityMode::AuthSsl, "234-Proceed\r\n234 with negotiation.\r\n",
         true},
        {"PBSZ and PROT replies injected", TSecurityMode::AuthTls,
         "234 Proceed.\r\n200 PBSZ=0\r\n200 PROT now Private.\r\n", false},
        {"login reply injected after AUTH SSL", TSecurityMode::AuthSsl, "234 Proceed.\r\n230 Logged in.\r\n",
         false},
        {"one stray byte", TSecurityMode::AuthTls, "234 Proceed.\r\n\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TlsServer tls; // outlives the server's handlers
        Session f;
        ServeTls(f, tls, k.AuthReply, "200 PROT now Private.", false);
        f.Cfg.SecurityMode = k.Mode;
        f.Connect(true);
        // Ends on the login result or on a disconnect, whichever comes first.
        ASSERT_TRUE(f.Run([&] { return f.Login != -1 || f.Disconnected; }));
        EXPECT_EQ(f.Login == 1, k.ExpectLogin) << f.AllLog();
        // The message about extra data is logged exactly in the cases where the login fails.
        EXPECT_EQ(f.Logged("Unexpected data after the server's AUTH reply"), !k.ExpectLogin);
        if (!k.ExpectLogin) {
            // USER never reached the server, so the credentials did not go out after the injected
            // lines.
            EXPECT_EQ(f.Sent("USER"), 0);
        }
    }
}

TEST(HostileServer, RefusedProtPAndForeignDataCertificatesStopTheData) {
    struct Case {
        const char* Name;
        const char* ProtReply;
        bool Fallback;
        bool OtherDataCertificate;
        bool ExpectListing;
        const char* ExpectLog;
    };
    // Only the accepted case and the fallback case may list. The other two must stop the data.
    const Case cases[] = {
        {"PROT P accepted", "200 PROT now Private.", false, false, true, "TLS Shook hands with success"},
        {"PROT P refused", "536 PROT P not supported.", false, false, false, "is not sent"},
        {"PROT P refused, plain fallback allowed", "536 PROT P not supported.", true, false, true,
         "data connections go unencrypted (plain fallback is allowed)"},
        {"data certificate of another server", "200 PROT now Private.", false, true, false,
         "another certificate than the control connection"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        TlsServer tls;
        Session f;
        ServeTls(f, tls, "234 Proceed.\r\n", k.ProtReply, k.OtherDataCertificate);
        f.Cfg.SecurityMode = TSecurityMode::AuthTls;
        f.Cfg.AllowPlainFallback = k.Fallback;
        f.Connect(true);
        // A refused PROT P must not stop the login itself, so every case requires Login == 1
        // before it lists.
        ASSERT_TRUE(f.Run([&] { return (f.Login == 1 && f.S->IsIdle()) || f.Disconnected; }));
        ASSERT_EQ(f.Login, 1) << f.AllLog();
        f.S->List("/", 3);
        ASSERT_TRUE(f.Run([&] { return f.DoneWith("LIST") || f.Disconnected; })) << f.AllLog();
        EXPECT_EQ(f.Outcome("LIST"), k.ExpectListing ? "ok" : "failed") << f.AllLog();
        // Listing is filled only by OnListReceived, so a stopped data connection leaves it empty.
        EXPECT_EQ(f.Listing.size(), k.ExpectListing ? 1u : 0u);
        EXPECT_TRUE(f.Logged(k.ExpectLog)) << f.AllLog();
        // The certificate case is excluded because PASV and LIST were sent there and the TLS
        // handshake of the data connection is what fails.
        if (!k.ExpectListing && !k.OtherDataCertificate) {
            EXPECT_EQ(f.Sent("PASV") + f.Sent("LIST"), 0); // nothing went to the server in clear
        }
    }
}

// ---- Exceptions of event handlers ----

TEST(HostileServer, HandlerExceptionsAreLoggedAndTheSessionGoesOn) {
    const std::string file = Pattern(5000);
    // Each slot is an event whose handler throws during an otherwise normal download followed by
    // QUIT.
    enum Slot { CommandDone, TransferStart, Log, Disconnect };
    for (Slot slot : {CommandDone, TransferStart, Log, Disconnect}) {
        SCOPED_TRACE(static_cast<int>(slot));
        Session f;
        const std::string dir = test::MakeTempDir("tarnwick-hostile");
        ServePasv(f.Server);
        f.Server.On("RETR", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            const int fd = c.AcceptData();
            c.Reply("150 Opening.");
            FakeFtpConnection::SendData(fd, file);
            FakeFtpConnection::CloseData(fd);
            c.Reply("226 Transfer complete.");
        });
        // boom counts before it throws, so the test can see that the handler actually ran.
        int thrown = 0;
        auto boom = [&] {
            ++thrown;
            throw std::runtime_error("database is locked");
        };
        switch (slot) {
        case CommandDone: // after the session's own listener
            f.S->On(&TQFtpClient::OnCommandDone,
                    [&](TQFtpClient&, const std::string& verb, int64_t, int, bool, const std::string&) {
                        if (verb == "SYST")
                            boom();
                    });
            break;
        case TransferStart:
            f.S->On(&TQFtpClient::OnTransferStart, [&](TQFtpClient&, const std::string&, bool, int,
                                                       const std::string&, int64_t, int64_t) { boom(); });
            break;
        case Log:
            // Throws only on the log line of the SYST command being sent.
            f.S->On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) {
                if (line.rfind("> SYST", 0) == 0)
                    boom();
            });
            break;
        case Disconnect:
            // Sets Disconnected before throwing, so the wait below ends on this event.
            f.S->On(&TQFtpClient::OnDisconnect, [&](TQFtpClient&) {
                f.Disconnected = true;
                boom();
            });
            break;
        }
        f.Connect();
        f.S->Retrieve(dir + "/f.bin", "/f.bin", 1, false, false, false, int64_t(file.size()));
        // QUIT is queued after the download, so the session ends on its own and the wait on
        // Disconnected can finish.
        f.S->AddCommand("QUIT", 0);
        ASSERT_TRUE(f.Run([&] { return f.Disconnected; })) << f.AllLog();
        // The handler threw at least once, and the download still succeeded with the whole file
        // written.
        EXPECT_GE(thrown, 1);
        EXPECT_EQ(f.Outcome("RETR"), "ok") << f.AllLog();
        EXPECT_TRUE(ReadFile(dir + "/f.bin") == file);
        if (slot != Log && slot != Disconnect) {
            EXPECT_TRUE(f.Logged("An event handler failed: database is locked")) << f.AllLog();
        }
        fs::remove_all(dir);
    }
}

// ---- Stopping during a host lookup ----

TEST(HostileServer, ResetDoesNotWaitForAHostLookup) {
    // Entered is set when the lookup starts blocking, Released by the test to let it go, and
    // Returned once it has finished. All three are guarded by Lock.
    struct Gate {
        std::mutex Lock;
        std::condition_variable Cv;
        bool Entered = false, Released = false, Returned = false;
    };
    // Shared ownership keeps the gate alive for the resolver, which outlives the session's scope
    // below.
    auto gate = std::make_shared<Gate>();
    // Restores the resolver at scope exit, even when an ASSERT returns early.
    struct Unhook {
        ~Unhook() { TQSocket::SetResolverForTesting(nullptr); }
    } unhook;
    TQSocket::SetResolverForTesting([gate](const std::string& host, int& code) -> std::string {
        if (host != "slow-name-server.test")
            return host; // the fake server's dotted address
        std::unique_lock g(gate->Lock);
        gate->Entered = true;
        gate->Cv.notify_all();
        // Blocks up to 20 seconds until released, then reports EAI_NONAME with an empty address.
        gate->Cv.wait_for(g, 20s, [&] { return gate->Released; });
        gate->Returned = true;
        gate->Cv.notify_all();
        code = EAI_NONAME;
        return std::string();
    });
    bool returnedBeforeTheLookup = false;
    {
        // The session lives in its own scope, so it is destroyed before the lookup is released.
        Session f;
        f.Cfg.Host = "slow-name-server.test";
        f.Connect();
        // The lookup runs off the main loop, which nothing wakes when it starts: look every tick.
        auto entered = [&] {
            std::lock_guard g(gate->Lock);
            return gate->Entered;
        };
        // At most 2000 ticks of 10 ms, which is 20 seconds.
        for (int i = 0; i < 2000 && !entered(); ++i)
            f.Loop.RunFor(10ms);
        ASSERT_TRUE(entered());
        f.S->Reset();
        std::lock_guard g(gate->Lock);
        // The lookup cannot return before Released is set, which happens only after this scope. If
        // Reset had waited for it, the 20-second wait_for would have run out and Returned would
        // already be true.
        returnedBeforeTheLookup = !gate->Returned;
    }
    {
        // Releases the resolver and waits for it to finish, so it does not run past the test and
        // the Unhook.
        std::unique_lock g(gate->Lock);
        gate->Released = true;
        gate->Cv.notify_all();
        gate->Cv.wait_for(g, 20s, [&] { return gate->Returned; });
    }
    EXPECT_TRUE(returnedBeforeTheLookup);
}

// ---- The ending thread keeps its own settings ----

TEST(HostileServer, ConnectFromInsideAnEventLeavesTheEndingThreadItsSettings) {
    // A Connect made while the stopped thread is still ending changes the session's settings for
    // the next connection only; the ending thread keeps the copy it started with (run it under
    // ThreadSanitizer to see that the two never share them).
    Session f;
    // Counts the successful logins, up to the second one, which ends the wait.
    int logins = 0;
    f.S->On(&TQFtpClient::OnLogin, [&](TQFtpClient& s, bool ok) {
        f.Login = ok;
        // On the first successful login, a new Connect with changed settings is posted to the
        // loop, and the running session is reset from inside the event. The posted Connect runs
        // only after this handler returns.
        if (ok && ++logins == 1)
            f.Loop.Post([&] {
                f.Cfg.UserName = "second";
                // Every changed field differs from the copy the first connection started with.
                f.Cfg.AutoReconnect = !f.Cfg.AutoReconnect;
                f.Cfg.RetryLimit = 7;
                f.Connect(true);
            });
        // Only the first login resets; the second connection stays up.
        if (logins == 1)
            s.Reset();
    });
    // Each USER is answered with a login, so both connections log in and the name sent can be
    // counted.
    f.Server.On("USER", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
        c.User = args;
        c.Reply("230 Welcome " + args + ".");
    });
    f.Connect(true);
    ASSERT_TRUE(f.Run([&] { return logins == 2; }));
    // The new user name went out exactly once, on the new connection only.
    EXPECT_EQ(f.Sent("USER second"), 1);
}

// ---- Connection events and the server's address through a proxy ----

namespace {
// A SOCKS5 proxy without authentication on 127.0.0.3 that relays each connection to the target
// the client asks for (so its own address differs from the server's).
class Socks5Relay {
public:
    Socks5Relay() {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.3", &a.sin_addr);
        ::bind(Listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(Listener, 8);
        socklen_t len = sizeof a;
        ::getsockname(Listener, reinterpret_cast<sockaddr*>(&a), &len);
        ListenPort = ntohs(a.sin_port);
        // Accepts until accept fails, which the destructor's shutdown causes. Each client gets its
        // own relay thread, added under Lock.
        Acceptor = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                std::lock_guard g(Lock);
                Relays.emplace_back([fd] { Relay(fd); });
            }
        });
    }
    // Shutting the listener down wakes accept, so the acceptor can be joined. The relays end when
    // either side closes or after 20 seconds without traffic.
    ~Socks5Relay() {
        ::shutdown(Listener, SHUT_RDWR);
        Acceptor.join();
        ::close(Listener);
        for (auto& t : Relays)
            t.join();
    }
    uint16_t Port() const { return ListenPort; }

private:
    // Loops over short reads. It returns false on end of stream or an error before n bytes have
    // arrived.
    static bool ReadExact(int fd, unsigned char* out, size_t n) {
        size_t got = 0;
        while (got < n) {
            const ssize_t r = ::recv(fd, out + got, n - got, 0);
            if (r <= 0)
                return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    // Reads a 3-byte SOCKS5 greeting and answers version 5 with method 0, no authentication. It
    // then reads the 4-byte request head, accepts only address type 1 (IPv4), and copies the 4
    // address bytes and 2 network-order port bytes straight into sockaddr_in.
    static void Relay(int client) {
        unsigned char head[4], address[4], port[2];
        const unsigned char choice[2] = {5, 0};
        int server = -1;
        if (ReadExact(client, head, 3) && ::send(client, choice, 2, MSG_NOSIGNAL) == 2 &&
            ReadExact(client, head, 4) && head[3] == 1 && ReadExact(client, address, 4) &&
            ReadExact(client, port, 2)) {
            server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            std::memcpy(&a.sin_addr, address, 4);
            std::memcpy(&a.sin_port, port, 2);
            const unsigned char ok[10] = {5, 0, 0, 1, 127, 0, 0, 3, 0, 0};
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                ::send(client, ok, sizeof ok, MSG_NOSIGNAL) == sizeof ok) {
                pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
                char buf[16384];
                // Relays until 20 seconds pass without traffic, or until either side ends or
                // fails.
                while (::poll(p, 2, 20000) > 0) {
                    // The client side is served first when both are ready. A hang-up or error is
                    // picked up too, so recv returns 0 or -1 and the loop ends.
                    const int from = (p[0].revents & (POLLIN | POLLHUP | POLLERR)) ? 0 : 1;
                    const ssize_t n = ::recv(p[from].fd, buf, sizeof buf, 0);
                    if (n <= 0 || ::send(p[1 - from].fd, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n)
                        break;
                }
            }
        }
        // The server socket exists only if the request was read completely.
        if (server >= 0)
            ::close(server);
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
    }

    int Listener = -1;
    uint16_t ListenPort = 0;
    std::thread Acceptor;
    std::mutex Lock;
    std::vector<std::thread> Relays;
};
} // namespace

TEST(HostileServer, DataConnectionsThroughAProxyFireNoConnectionEvents) {
    Socks5Relay proxy;
    Session f;
    f.Cfg.ProxyType = 2;
    f.Cfg.ProxyHost = "127.0.0.3";
    f.Cfg.ProxyPort = proxy.Port();
    ServePasv(f.Server);
    f.Server.On("LIST", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        const int fd = c.AcceptData();
        c.Reply("150 Here comes the listing.");
        FakeFtpConnection::SendData(fd, "-rw-r--r-- 1 ftp ftp 5 Jan 01 2024 a.txt\r\n");
        FakeFtpConnection::CloseData(fd);
        c.Reply("226 Directory send OK.");
    });
    // Connection events are counted to show that only the control connection fires them.
    int proxyConnecting = 0, connects = 0;
    std::string serverAddress, peerAddress;
    f.S->On(&TQFtpClient::OnProxyConnecting, [&](TQFtpClient&) { ++proxyConnecting; });
    // The addresses are read on the successful connect, while the control connection is up.
    f.S->On(&TQFtpClient::OnConnect, [&](TQFtpClient& s, bool ok, int) {
        ++connects;
        if (ok) {
            serverAddress = s.ServerAddress();
            peerAddress = s.PeerAddress();
        }
    });
    f.Connect(true);
    ASSERT_TRUE(f.Run([&] { return (f.Login == 1 && f.S->IsIdle()) || f.Disconnected; }));
    // Two listings open two data connections through the proxy, and neither may fire a connection
    // event.
    f.S->List("/", 1);
    f.S->List("/", 2);
    ASSERT_TRUE(f.Run([&] { return f.Done.size() >= 2 && f.Outcome("LIST") != "none" && f.S->IsIdle(); }));
    EXPECT_EQ(f.Outcome("LIST"), "ok") << f.AllLog();
    // Exactly one proxy-connecting event and one connect event, both from the control connection.
    EXPECT_EQ(proxyConnecting, 1) << "only the control connection";
    EXPECT_EQ(connects, 1);
    // The peer of the socket is the proxy at 127.0.0.3.
    EXPECT_EQ(peerAddress, "127.0.0.3");
    EXPECT_EQ(serverAddress, "127.0.0.1") << "the location is looked up for the server, not the proxy";
}
