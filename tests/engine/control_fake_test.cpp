// The control thread against the scripted fake server: login variants, faults and odd replies.
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/FakeFtpServer.h"
#include "support/ListenedSession.h"

using namespace tarnwick;
using namespace std::chrono_literals;
using test::FakeFtpConnection;

namespace {
// Records log lines, completions as "VERB code ok|failed", the login result and whether the
// session disconnected. Reconnects are off and the command timeout is 10 s unless a test changes
// Cfg before Connect.
struct Fixture {
    MainLoop Loop;
    test::FakeFtpServer Server;
    std::unique_ptr<test::ListenedSession> S;
    TQFtpSettings Cfg; // handed to S by Connect
    std::vector<std::string> Log;
    std::vector<std::string> Done; // "VERB code ok"
    // -1 until the login event arrives; the handler then stores the bool as 1 or 0.
    int Login = -1;
    bool Disconnected = false;

    Fixture() {
        S = std::make_unique<test::ListenedSession>(Loop);
        Cfg.Host = "127.0.0.1";
        Cfg.Port = Server.Port();
        Cfg.UserName = "user";
        Cfg.Password = "secret";
        Cfg.ReconnectCount = 0;
        Cfg.ClosedReconnectDelay = 0;
        Cfg.CommandTimeout = 10;
        S->On(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string& line) { Log.push_back(line); });
        S->On(&TQFtpClient::OnLogin, [this](TQFtpClient&, bool ok) { Login = ok; });
        S->On(&TQFtpClient::OnDisconnect, [this](TQFtpClient&) { Disconnected = true; });
        S->On(&TQFtpClient::OnCommandDone,
              [this](TQFtpClient&, const std::string& verb, int64_t, int code, bool ok, const std::string&) {
                  Done.push_back(verb + " " + std::to_string(code) + (ok ? " ok" : " failed"));
              });
    }
    // Resetting S first destroys the session before Log, Done, Login and Disconnected, which its
    // handlers write. Declared after S, those members would otherwise be destroyed before it.
    ~Fixture() { S.reset(); }
    // Cfg is copied into the session only here, so every change to Cfg must come before this call.
    void Connect(bool loginOnly = false) {
        S->SetSettings(Cfg);
        S->Connect(loginOnly);
    }
    bool Run(const std::function<bool()>& pred, std::chrono::seconds limit = 30s) {
        return Loop.RunUntil(pred, limit);
    }
    bool RunIdleAfterLogin() {
        // Also stops on disconnect, so a failed login ends the wait early instead of running out
        // the 30 s limit.
        return Run([&] { return (Login == 1 && S->IsIdle()) || Disconnected; });
    }
    bool Logged(const std::string& text) const {
        return std::any_of(Log.begin(), Log.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    // Counts the commands the server received that start with the prefix; a shorter prefix
    // therefore also counts longer arguments.
    int Sent(const std::string& prefix) const {
        const auto c = Server.Commands();
        return static_cast<int>(
            std::count_if(c.begin(), c.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
};
} // namespace

TEST(ControlFake, LoginCommandsAndMaskedPassword) {
    Fixture f;
    f.Cfg.SendFeat = true;
    f.Connect();
    f.S->AddCommand("CWD /a\"b", 1);
    f.S->PrintDir(2);
    f.S->MakeDir("/new/", 3);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_EQ(f.Login, 1);
    EXPECT_EQ(f.S->SystemType(), "UNIX Type: L8");
    EXPECT_EQ(f.S->CurrentDir(), "/a\"b"); // the doubled quote of the reply stands for one
    // The log shows PASS with a mask, and the clear password appears in no log line.
    EXPECT_TRUE(f.Logged("> PASS *********"));
    EXPECT_FALSE(f.Logged("secret"));
    EXPECT_EQ(f.S->FeatureLines().size(), 5u);
    const std::vector<std::string> expected = {"USER 230 ok"};
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "PASS 230 ok"), f.Done.end());
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "MKD 257 ok"), f.Done.end());
    EXPECT_EQ(f.Sent("MKD /new"), 1);
    EXPECT_FALSE(f.Disconnected);
}

TEST(ControlFake, OneTimePasswordAnswers) {
    struct Case {
        TOtpMode mode;
        const char* challenge;
        const char* answer;
    };
    // RFC 2289 test vectors (pass phrase "This is a test.", seed "TeSt").
    const Case cases[] = {
        {TOtpMode::OtpMd5, "331 Response to otp-md5 0 TeSt required for skey",
         "INCH SEA ANNE LONG AHEM TOUR"},
        {TOtpMode::OtpMd4, "331 Response to otp-md4 99 TeSt required for skey",
         "NOTE OUT IBIS SINK NAVE MODE"},
        // The digest follows the session's mode, not the challenge.
        {TOtpMode::OtpMd4, "331 otp-md5 0 TeSt ext", "ROME MUG FRED SCAN LIVE LACE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Fixture f;
        // Copied into strings so that each handler captures its own text by value.
        const std::string challenge = c.challenge, answer = c.answer;
        f.Server.On("USER", [challenge](FakeFtpConnection& con, const std::string&, const std::string&) {
            con.Reply(challenge);
        });
        f.Server.On("PASS", [answer](FakeFtpConnection& con, const std::string&, const std::string& args) {
            con.Reply(args == answer ? "230 Welcome." : "530 Wrong answer.");
        });
        f.Cfg.Password = "This is a test.";
        f.Cfg.OtpMode = c.mode;
        // No retries, so a wrong answer ends the login at once.
        f.Cfg.RetryLimit = 0;
        // Connects and logs in without running any further queued commands.
        f.Connect(true);
        ASSERT_TRUE(f.Run([&] { return f.Login != -1; }));
        EXPECT_EQ(f.Login, 1);
        EXPECT_TRUE(f.Logged("> PASS " + answer)); // the one-time answer stays visible
    }
}

TEST(ControlFake, MalformedOtpChallengeStopsTheLogin) {
    Fixture f;
    f.Server.On("USER", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        // The client rejects this challenge as malformed: it sends no PASS, reports a failed login
        // and disconnects.
        con.Reply("331 otp-md5 4000000000 seed");
    });
    f.Cfg.OtpMode = TOtpMode::OtpMd5;
    f.Connect(true);
    ASSERT_TRUE(f.Run([&] { return f.Disconnected; }));
    EXPECT_EQ(f.Login, 0);
    EXPECT_EQ(f.Sent("PASS"), 0);
}

TEST(ControlFake, SitePswdAdvertisedAndMasked) {
    Fixture f;
    f.Server.On("FEAT", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        con.Send("211-Extensions:\r\n SITE PSWD\r\n SITE CHMOD\r\n211 END\r\n");
    });
    f.Server.On("SITE", [](FakeFtpConnection& con, const std::string&, const std::string& args) {
        // The server accepts only the old and new passwords in clear, so a 230 shows that they
        // were sent unmasked even though the log hides both.
        con.Reply(args == "PSWD secret n3w" ? "230 Password changed." : "530 No.");
    });
    f.Cfg.SendFeat = true;
    f.Connect();
    f.S->ChangePassword("secret", "n3w", 9);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_TRUE(f.S->State().SitePswdSupported);
    EXPECT_TRUE(f.S->State().SiteChmodSupported);
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "SITE 230 ok"), f.Done.end());
    EXPECT_TRUE(f.Logged("> SITE PSWD <***> <***>"));
    EXPECT_FALSE(f.Logged("n3w"));
}

TEST(ControlFake, ServerClosingMidQueueReconnectsLogsInAndGoesOn) {
    Fixture f;
    f.Server.On("MKD", [](FakeFtpConnection& con, const std::string&, const std::string& args) {
        // Index is the connection's number; only the first connection closes at /b, so the retried
        // /b succeeds on the second.
        if (args == "/b" && con.Index == 0) {
            con.Reply("421 Service closing.");
            con.Close();
        } else {
            con.Reply("257 \"" + args + "\" created.");
        }
    });
    f.Cfg.AutoReconnect = true;
    f.Cfg.ReconnectCount = 3;
    f.Cfg.ReconnectDelay = 0;
    f.Cfg.SendClnt = true;
    f.Connect();
    for (const char* d : {"/a", "/b", "/c"})
        f.S->MakeDir(d, 1);
    ASSERT_TRUE(f.Run([&] {
        return std::count(f.Done.begin(), f.Done.end(), std::string("MKD 257 ok")) == 3 || f.Disconnected;
    }));
    // Exactly one reconnect happened.
    EXPECT_EQ(f.Server.Connections(), 2);
    // The second connection logs in again, then retries the interrupted command and goes on.
    auto cmds = f.Server.Commands();
    // The search starts after the first command, so it finds the USER that begins the second
    // login.
    const auto second = std::find(cmds.begin() + 1, cmds.end(), "USER user");
    ASSERT_NE(second, cmds.end());
    const std::vector<std::string> tail(second, cmds.end());
    // The second login sets the transfer type and restart offset again, then retries /b; /a is not
    // repeated.
    const std::vector<std::string> expected = {"USER user", "PASS secret", "SYST",   "CLNT Tarnwick",
                                               "TYPE I",    "REST 0",      "MKD /b", "MKD /c"};
    EXPECT_EQ(tail, expected);
}

TEST(ControlFake, RefusedPasswordAnswersAreBounded) {
    Fixture f;
    f.Server.On("PASS", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        con.Reply("500 Not understood.");
    });
    f.Cfg.RetryLimit = 2;
    f.Cfg.AutoReconnect = true; // a refused login does not reconnect
    f.Connect(true);
    ASSERT_TRUE(f.Run([&] { return f.Disconnected; }));
    EXPECT_EQ(f.Login, 0);
    // RetryLimit 2 allows two answers after the first one, three PASS on one connection, and no
    // reconnect follows.
    EXPECT_EQ(f.Sent("PASS"), 3);
    EXPECT_EQ(f.Server.Connections(), 1);
    EXPECT_TRUE(f.Logged("< Connection has been closed."));
}

TEST(ControlFake, TricklingReplyHitsTheDeadline) {
    Fixture f;
    f.Server.On("PWD", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        con.Send("257-");
        // Trickles one byte every 25 ms for up to 10 s without ever ending the line, and stops
        // early once the client closes.
        for (int i = 0; i < 400 && !con.Closed(); ++i) {
            con.Send("x");
            std::this_thread::sleep_for(25ms);
        }
    });
    // With a 1 s limit the reply must be given up even though bytes keep arriving.
    f.Cfg.CommandTimeout = 1;
    f.Connect();
    f.S->PrintDir(0);
    ASSERT_TRUE(f.Run([&] { return f.Disconnected; }, 60s));
    EXPECT_TRUE(f.Logged("did not complete"));
}

TEST(ControlFake, SilentServerHitsTheCommandTimeout) {
    Fixture f;
    // The handler never answers, so only the timeout can end the wait.
    f.Server.On("MKD", [](FakeFtpConnection&, const std::string&, const std::string&) {});
    int waiting = 0;
    f.S->On(&TQFtpClient::OnCommandWaiting,
            [&](TQFtpClient&, const std::string& verb, int, const std::string&) {
                if (verb == "MKD")
                    ++waiting;
            });
    f.Cfg.CommandTimeout = 1;
    f.Connect();
    f.S->MakeDir("/x", 0);
    ASSERT_TRUE(f.Run([&] { return f.Disconnected; }, 60s));
    // The waiting event fired for MKD before the timeout ended the session.
    EXPECT_GT(waiting, 0);
    EXPECT_TRUE(f.Logged("No reply within 1 seconds"));
}

TEST(ControlFake, StrayAndUnreadableRepliesAreWaitedPast) {
    Fixture f;
    f.Server.On("CWD", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        // The stray 150, the 214 and the line without a code are all passed over; only the 250
        // completes CWD.
        con.Send("150 stray data reply\r\n214 help text\r\nno code here\r\n250 Directory changed.\r\n");
    });
    f.Connect();
    f.S->ChangeDir("/d", 4);
    f.S->PrintDir(5);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "CWD 250 ok"), f.Done.end());
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "PWD 257 ok"), f.Done.end());
    EXPECT_EQ(f.S->CurrentDir(), "/"); // the fake server ignores CWD here; PWD got its own reply
}

TEST(ControlFake, NoWelcome) {
    {
        Fixture f; // closes at once
        // The welcome handler closes the connection without sending anything.
        f.Server.SetWelcome([](FakeFtpConnection& con) { con.Close(); });
        f.Connect();
        ASSERT_TRUE(f.Run([&] { return f.Disconnected; }));
        EXPECT_TRUE(f.Logged("< Connection has been gracefully closed."));
        EXPECT_EQ(f.Sent("USER"), 0);
    }
    {
        Fixture f; // says nothing; retried with AutoReconnect until the welcome failures run out
        f.Server.SetWelcome([](FakeFtpConnection&) {});
        // One second to wait for a welcome and two failures allowed, so the connect is tried twice
        // and then given up.
        f.Cfg.WelcomeTimeout = 1;
        f.Cfg.WelcomeFailLimit = 2;
        f.Cfg.AutoReconnect = true;
        f.Connect();
        ASSERT_TRUE(f.Run([&] { return f.Disconnected; }, 60s));
        EXPECT_TRUE(f.Logged("No welcome"));
        EXPECT_EQ(f.Server.Connections(), 2);
    }
}

TEST(ControlFake, RefusedAuthEndsTheLoginUnlessFallbackIsAllowed) {
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback);
        Fixture f;
        f.Server.On("AUTH", [](FakeFtpConnection& con, const std::string&, const std::string&) {
            con.Reply("500 AUTH not understood.");
        });
        // AUTH TLS is refused with 500.
        f.Cfg.SecurityMode = TSecurityMode::AuthTls;
        f.Cfg.AllowPlainFallback = fallback;
        f.Cfg.RetryLimit = 0;
        f.Connect(true);
        ASSERT_TRUE(f.Run([&] { return f.Login != -1; }));
        // Only with fallback allowed does the login continue in plain text.
        EXPECT_EQ(f.Login, fallback ? 1 : 0);
        EXPECT_EQ(f.Sent("USER"), fallback ? 1 : 0);
    }
}

TEST(ControlFake, RefusedRenameDropsItsOwnRnto) {
    Fixture f;
    f.Server.On("RNFR", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        // Every RNFR is refused.
        con.Reply("550 No such file.");
    });
    f.Connect();
    // RenameRaw queues RNFR /a with its RNTO /b.
    f.S->RenameRaw("/a", "/b", 1);
    f.S->AddCommand("RNFR /c", 0);
    f.S->AddCommand("NOOP", 0); // between a RNFR and its RNTO: must survive
    f.S->AddCommand("RNTO /d", 2);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    // Neither RNTO is sent: each refused RNFR drops the RNTO that belongs to it, while the NOOP
    // between them is kept.
    EXPECT_EQ(f.Sent("RNTO"), 0);
    EXPECT_EQ(f.Sent("NOOP"), 1);
}

TEST(ControlFake, LineBreaksInCommandsAreRefused) {
    Fixture f;
    f.Connect();
    // A path with CR LF is refused before anything is sent; it completes as MKD 0 failed, and the
    // next command still runs.
    f.S->MakeDir("a\r\nDELE b", 1);
    f.S->MakeDir("ok", 2);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_EQ(f.Sent("DELE"), 0);
    EXPECT_EQ(f.Sent("MKD a"), 0);
    EXPECT_EQ(f.Sent("MKD ok"), 1);
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "MKD 0 failed"), f.Done.end());

    Fixture g;
    // A user name with line breaks ends the login without sending USER at all.
    g.Cfg.UserName = "user\r\nDELE x";
    g.Connect();
    ASSERT_TRUE(g.Run([&] { return g.Disconnected; }));
    EXPECT_EQ(g.Login, 0);
    EXPECT_EQ(g.Sent("USER"), 0);
    EXPECT_EQ(g.Sent("DELE"), 0);
}

TEST(ControlFake, LateReplyOfADeletedCommandIsDiscarded) {
    Fixture f;
    // Atomic because the server's handler sets it on another thread while the test thread reads
    // it.
    std::atomic<bool> mkdSeen{false};
    // MKD gets no reply of its own; the reply for it arrives with PWD below.
    f.Server.On("MKD", [&](FakeFtpConnection&, const std::string&, const std::string&) { mkdSeen = true; });
    f.Server.On("PWD", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        con.Reply("257 \"/slow\" created."); // the late answer to MKD comes first
        con.Reply("257 \"/real\" is the current directory.");
    });
    bool sentMkd = false;
    f.S->On(&TQFtpClient::OnCommandSent,
            [&](TQFtpClient&, const std::string& verb, int64_t, int, bool, const std::string&) {
                if (verb == "MKD")
                    sentMkd = true;
            });
    f.Connect();
    f.S->MakeDir("/slow", 1);
    f.S->AddCommand("NOOP", 2);
    // Waits until the server has seen MKD and one entry is left in the queue.
    ASSERT_TRUE(f.Run([&] { return sentMkd && mkdSeen.load() && f.S->Queue().size() == 1; }));
    ASSERT_EQ(f.S->Queue().size(), 1u);
    f.S->DeleteQueueCommand(0); // the owner gives up: the thread no longer waits for MKD's reply
    f.S->PrintDir(3);
    ASSERT_TRUE(f.Run([&] { return std::find(f.Done.begin(), f.Done.end(), "PWD 257 ok") != f.Done.end(); }));
    // The first 257 is taken as MKD's late reply and dropped, so PWD takes the second reply.
    EXPECT_EQ(f.S->CurrentDir(), "/real");
}

TEST(ControlFake, Utf8NamesWhenFeatListsUtf8EvenIfOptsIsRefused) {
    Fixture f;
    // OPTS UTF8 is refused.
    f.Server.On("OPTS", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        con.Reply("501 Option not understood.");
    });
    f.Cfg.SendFeat = true;
    f.Cfg.Utf8Mode = TUtf8Mode::IfFeat;
    f.Connect();
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_EQ(f.Sent("OPTS UTF8 ON"), 1);
    // UTF-8 stays active because FEAT listed it, even though OPTS was refused.
    EXPECT_TRUE(f.S->State().Utf8Active);
    // The option comes right after FEAT.
    const auto cmds = f.Server.Commands();
    const auto feat = std::find(cmds.begin(), cmds.end(), "FEAT");
    ASSERT_NE(feat, cmds.end());
    // OPTS must be the command that comes directly after FEAT.
    EXPECT_EQ(*(feat + 1), "OPTS UTF8 ON");
}

TEST(ControlFake, ResetEndsAReconnectWaitAtOnce) {
    MainLoop loop;
    test::ListenedSession s(loop);
    TQFtpSettings cfg;
    cfg.Host = "127.0.0.1";
    { // a port nobody listens on
        // The server is destroyed when the block ends, so connects to its port are refused.
        test::FakeFtpServer gone;
        cfg.Port = gone.Port();
    }
    cfg.ReconnectCount = 3;
    // One hour between reconnects; only a Reset that interrupts the wait lets the test end in
    // time.
    cfg.ReconnectDelay = 3600 * 1000;
    s.SetSettings(cfg);
    bool waiting = false;
    s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) {
        // The test waits for a log line containing this marker and then resets.
        if (line.find("秒之后重连") != std::string::npos)
            waiting = true;
    });
    s.Connect();
    ASSERT_TRUE(loop.RunUntil([&] { return waiting; }, 30s));
    s.Reset(); // would wait an hour if the delay were a plain sleep
    // Right after Reset there is no control thread and the queue is empty.
    EXPECT_FALSE(s.HasControlThread());
    EXPECT_TRUE(s.Queue().empty());
}

TEST(ControlFake, QuitWhenIdleEndsTheThread) {
    Fixture f;
    f.Cfg.QuitWhenIdle = true;
    f.Connect();
    ASSERT_TRUE(f.Run([&] { return f.Disconnected; }));
    EXPECT_EQ(f.Login, 1);
}

TEST(ControlFake, ResetFromInsideAnEventDoesNotWaitForTheThread) {
    Fixture f;
    bool reset = false;
    f.S->On(&TQFtpClient::OnLogin, [&](TQFtpClient& s, bool) {
        s.Reset(); // the thread waits for this very event
        reset = true;
    });
    f.Connect();
    ASSERT_TRUE(f.Run([&] { return reset && f.Disconnected; }));
    // Runs the loop briefly so that it can join the stopped thread before the fixture is
    // destroyed.
    f.Loop.RunFor(100ms); // the stopped thread is joined from the loop
}

TEST(ControlFake, OwnerDecidesBeforeEachCommand) {
    Fixture f;
    int offered = 0;
    f.S->On(&TQFtpClient::OnBeforeCommand, [&](TQFtpClient&, const std::string& verb, bool& remove,
                                               bool& execute, int64_t, const std::string& params) {
        // The first two offers are declined and kept at the head; the third goes through.
        if (verb == "MKD" && params == "/later" && ++offered < 3) {
            execute = false; // not yet: stays at the head and is offered again
            remove = false;
        }
        if (verb == "RMD")
            execute = false; // skipped and dropped
    });
    f.Connect();
    f.S->MakeDir("/later", 1);
    f.S->RemoveDir("/never", 2);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_EQ(offered, 3);
    EXPECT_EQ(f.Sent("MKD /later"), 1);
    EXPECT_EQ(f.Sent("RMD"), 0);
    EXPECT_EQ(f.Done.back(), "RMD 0 ok"); // the queue ran empty with the skipped entry
}

TEST(ControlFake, LocalCommandsGoToTheOwner) {
    Fixture f;
    std::vector<std::string> seen;
    f.S->On(&TQFtpClient::OnLocalCommand, [&](TQFtpClient&, bool, std::string& text) {
        seen.push_back(text);
        if (text == "00002")
            text = "MKD /made-by-owner"; // turned into an FTP command
    });
    f.Connect();
    // Local commands go to the OnLocalCommand handler instead of to the server.
    f.S->AddLocalCommand("00001", 0);
    f.S->AddLocalCommand("00002", 0);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_EQ(seen, (std::vector<std::string>{"00001", "00002"}));
    // A local command completes with its own text as the verb and code 0.
    EXPECT_NE(std::find(f.Done.begin(), f.Done.end(), "00001 0 ok"), f.Done.end());
    EXPECT_EQ(f.Sent("MKD /made-by-owner"), 1);
    // No local command text ever reaches the server.
    EXPECT_EQ(f.Sent("0000"), 0);
}

TEST(ControlFake, LocalCommandsWithoutAnOwnerHandlerAreNeverSent) {
    Fixture f;
    f.Connect();
    // With no handler set, the local command is dropped, and the MKD after it still runs.
    f.S->AddLocalCommand("00006/some/folder", 0);
    f.S->MakeDir("/after", 1);
    ASSERT_TRUE(f.RunIdleAfterLogin());
    EXPECT_EQ(f.Sent("0000"), 0);
    EXPECT_EQ(f.Sent("MKD /after"), 1);
}

TEST(ControlFake, ServerClosingDuringTheLoginReportsAFailedLogin) {
    Fixture f;
    // Like servers that hang up after a refused password, before the client gives up by itself.
    f.Server.On("PASS", [](FakeFtpConnection& con, const std::string&, const std::string&) {
        con.Reply("530 Login incorrect.");
        con.Close();
    });
    // Five retries are allowed, but the server's close ends the login first, and it is reported as
    // failed.
    f.Cfg.RetryLimit = 5;
    f.Connect(true);
    ASSERT_TRUE(f.Run([&] { return f.Disconnected; }));
    EXPECT_EQ(f.Login, 0);
}

TEST(ControlFake, ConnectFailuresAreLoggedWithTheirTextsAndRetried) {
    MainLoop loop;
    test::ListenedSession s(loop);
    TQFtpSettings cfg;
    cfg.Host = "127.0.0.1";
    {
        test::FakeFtpServer gone;
        cfg.Port = gone.Port();
    }
    cfg.ReconnectCount = 2;
    cfg.ReconnectDelay = 0;
    s.SetSettings(cfg);
    std::vector<std::string> log;
    std::vector<std::pair<bool, int>> connects;
    bool disconnected = false;
    s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) { log.push_back(line); });
    s.On(&TQFtpClient::OnConnect,
         [&](TQFtpClient&, bool ok, int result) { connects.emplace_back(ok, result); });
    s.On(&TQFtpClient::OnDisconnect, [&](TQFtpClient&) { disconnected = true; });
    s.Connect();
    ASSERT_TRUE(loop.RunUntil([&] { return disconnected; }, 60s));
    // Three refused attempts, with a line between them that carries the number of reconnects left,
    // first 2 and then 1.
    const std::vector<std::string> expected = {"< Connection refused.", "< 还将会重连 2 次",
                                               "< Connection refused.", "< 还将会重连 1 次",
                                               "< Connection refused."};
    EXPECT_EQ(log, expected);
    // Each attempt reports a failed connect with result -1.
    EXPECT_EQ(connects, (std::vector<std::pair<bool, int>>(3, {false, -1})));
    EXPECT_FALSE(s.IsConnected());
    EXPECT_TRUE(s.Queue().empty()); // a thread that ends on its own leaves no queue behind
}

// Destroying a busy session calls no handler: the owner destroying it may already have lost what
// its handlers use (members declared after the session are gone first).
TEST(ControlFake, DestroyingABusySessionCallsNoHandler) {
    Fixture f;
    f.Connect();
    ASSERT_TRUE(f.RunIdleAfterLogin());
    bool destroying = false;
    int calledWhileDestroying = 0;
    // Counts handler calls made while destroying is set.
    const auto watch = [&] { calledWhileDestroying += destroying; };
    f.S->On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string&) { watch(); });
    f.S->On(&TQFtpClient::OnCommandDone,
            [&](TQFtpClient&, const std::string&, int64_t, int, bool, const std::string&) { watch(); });
    f.S->On(&TQFtpClient::OnDisconnect, [&](TQFtpClient&) { watch(); });
    for (int i = 0; i < 20; ++i)
        f.S->AddCommand("NOOP", i);
    // Some of them are answered, their events waiting for the next hand-over, when it goes.
    ASSERT_TRUE(f.Run([&] { return f.Sent("NOOP") >= 3; }));
    destroying = true;
    // Destroys the session while answered events are still pending; none of them may reach a
    // handler.
    f.S.reset();
    EXPECT_EQ(calledWhileDestroying, 0);
}
