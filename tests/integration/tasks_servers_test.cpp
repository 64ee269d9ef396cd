// Background tasks against the real servers of scripts/test-env.sh: many tasks at once on two
// servers, tasks beside an interactive session, a resumed download, a refused login, a local file
// larger than the remote one, a download cut off by a server going down, and tarnwick-cli's task
// verbs across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "cli_run.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "store/TConfigManage.h"
#include "support/FakeFtpServer.h"
#include "support/ListenedSession.h"
#include "support/TestEnv.h"
#include "tasks/TTaskManage.h"

using namespace tarnwick;
namespace fs = std::filesystem;
using test::EnvPort;
using test::EnvValue;

namespace {

std::string RandomBytes(size_t n) {
    std::mt19937 gen(std::random_device{}());
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A file in the servers' root, owned like the root (the servers run as their own user).
void ServerFile(const std::string& name, const std::string& data) {
    const std::string root = EnvValue("FTP_ROOT").value_or("");
    WriteFile(root + "/" + name, data);
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0)
        (void)::chown((root + "/" + name).c_str(), st.st_uid, st.st_gid);
}

std::string Unique(const std::string& tag) {
    return "task-" + tag + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::random_device{}() % 100000);
}

struct Watch : TTaskSurface {
    TTaskManage* M = nullptr;
    std::map<int, bool> Finished;
    std::map<int, int> Connects; // sessions started per task
    std::map<int, uint8_t> Last;
    void TaskUpdated(int id) override {
        const TTaskData* t = M ? M->FindTask(id) : nullptr;
        if (!t)
            return;
        if (t->Status == TaskConnecting && Last[id] != TaskConnecting)
            ++Connects[id];
        Last[id] = t->Status;
    }
    void TaskFinished(int id, bool ok) override { Finished[id] = ok; }
};

class TaskServers : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = test::MakeTempDir("tarnwick-task-servers");
        fs::create_directories(Dir + "/Config");
        Config = std::make_unique<TConfigManage>(Dir + "/Config", Dir);
        M = std::make_unique<TTaskManage>(Loop, nullptr, *Config, &W);
        W.M = M.get();
        M->RestartDelay = 1;
        M->MaxRestartDelay = 4;
        M->MaxRestarts = 6;
        // An hour: every task below finishes only if its queued entries wake the control thread.
        M->IdlePollMs = 3600 * 1000;
    }
    void TearDown() override {
        M.reset();
        fs::remove_all(Dir);
    }
    static TTaskLogin Login(const char* portKey, const std::string& password = "") {
        return TTaskLogin{"127.0.0.1",
                          EnvPort(portKey),
                          EnvValue("FTP_USER").value_or(""),
                          password.empty() ? EnvValue("FTP_PASSWORD").value_or("") : password,
                          TPasswordType::Plain,
                          -1,
                          TSecurityMode::None};
    }
    // Until done() holds, ticking once a second like the window's timer; false after `seconds`.
    bool RunUntil(const std::function<bool()>& done, int seconds = 240) {
        for (int i = 0; i < seconds * 5 && !done(); ++i) {
            Loop.RunFor(std::chrono::milliseconds(200));
            if (i % 5 == 4)
                M->Tick();
        }
        return done();
    }
    // Until every session has ended.
    bool RunAll(int seconds = 240) {
        return RunUntil([this] { return M->RunningCount() == 0; }, seconds);
    }
    MainLoop Loop;
    std::string Dir;
    std::unique_ptr<TConfigManage> Config;
    Watch W;
    std::unique_ptr<TTaskManage> M;
};

} // namespace

TEST_F(TaskServers, DownloadsAndUploadsAtOnceOnTwoServersAreByteIdentical) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    const std::string root = EnvValue("FTP_ROOT").value_or("");
    struct Expect {
        int Id;
        std::string Local, Remote, Data;
    };
    std::vector<Expect> all;
    for (const char* server : {"VSFTPD_PLAIN_PORT", "PROFTPD_PLAIN_PORT"}) {
        for (int i = 0; i < 4; ++i) {
            const std::string name = Unique("down");
            const std::string data = RandomBytes(300000 + 7919 * size_t(i));
            ServerFile(name, data);
            const int id = M->AddTask(Login(server), TaskDownload, "/" + name, Dir + "/" + name);
            ASSERT_GT(id, 0);
            all.push_back({id, Dir + "/" + name, root + "/" + name, data});
        }
        for (int i = 0; i < 2; ++i) {
            const std::string name = Unique("up");
            const std::string data = RandomBytes(250000 + 104729 * size_t(i));
            WriteFile(Dir + "/" + name, data);
            const int id = M->AddTask(Login(server), TaskUpload, "/" + name, Dir + "/" + name);
            ASSERT_GT(id, 0);
            all.push_back({id, Dir + "/" + name, root + "/" + name, data});
        }
    }
    EXPECT_EQ(M->Groups().size(), 1u); // one host, "127.0.0.1"
    for (const auto& e : all)
        M->StartTask(e.Id, 0);
    EXPECT_EQ(M->RunningCount(), all.size());
    ASSERT_TRUE(RunAll());
    for (const auto& e : all) {
        SCOPED_TRACE(e.Remote);
        const TTaskData* t = M->FindTask(e.Id);
        EXPECT_EQ(t->Status, TaskCompleted) << t->Message;
        EXPECT_TRUE(W.Finished[e.Id]);
        EXPECT_EQ(t->DoneBytes, int64_t(e.Data.size()));
        EXPECT_TRUE(ReadFile(e.Local) == e.Data);
        EXPECT_TRUE(ReadFile(e.Remote) == e.Data);
        fs::remove(e.Remote);
    }
    EXPECT_EQ(M->TaskInfo(), ""); // cleared once the last session ended
    M->Tick();                    // and a late tick of the window's timer leaves it so
    EXPECT_EQ(M->TaskInfo(), "");
}

TEST_F(TaskServers, ResumeOnlyBelowTheRemoteSize) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string root = EnvValue("FTP_ROOT").value_or("");
    const std::string name = Unique("resume");
    const std::string data = RandomBytes(400000);
    ServerFile(name, data);
    struct Case {
        const char* what;
        std::string local; // what the local file holds before the start
        uint8_t status;
        std::string after;
    };
    const Case cases[] = {
        {"a partial copy resumes", data.substr(0, 150000), TaskCompleted, data},
        {"a larger local file fails and stays as it was", data + "tail", TaskDownloadFailed, data + "tail"},
        {"a local file of the same size fails", std::string(data.size(), 'z'), TaskDownloadFailed,
         std::string(data.size(), 'z')},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string local = Dir + "/r" + std::to_string(++n);
        WriteFile(local, c.local);
        const int id = M->AddTask(Login("VSFTPD_PLAIN_PORT"), TaskDownload, "/" + name, local);
        M->StartTask(id, 0);
        ASSERT_TRUE(RunAll());
        EXPECT_EQ(M->FindTask(id)->Status, c.status) << M->FindTask(id)->Message;
        EXPECT_EQ(W.Finished[id], c.status == TaskCompleted);
        EXPECT_EQ(W.Connects[id], 1); // never restarted
        EXPECT_TRUE(ReadFile(local) == c.after);
    }
    fs::remove(root + "/" + name);
}

TEST_F(TaskServers, ARefusedLoginStopsTheTask) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    const int id =
        M->AddTask(Login("PROFTPD_PLAIN_PORT", "wrong-password"), TaskDownload, "/x.bin", Dir + "/x.bin");
    M->StartTask(id, 0);
    ASSERT_TRUE(RunAll());
    EXPECT_EQ(M->FindTask(id)->Status, TaskLoginFailed);
    EXPECT_FALSE(W.Finished[id]);
    EXPECT_EQ(W.Connects[id], 1);
    EXPECT_FALSE(fs::exists(Dir + "/x.bin"));
}

TEST_F(TaskServers, AMissingRemoteFileIsRetriedWithBackoffThenGivenUp) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    M->MaxRestarts = 2;
    const int id = M->AddTask(Login("VSFTPD_PLAIN_PORT"), TaskDownload, "/" + Unique("missing"), Dir + "/m");
    M->StartTask(id, 0);
    ASSERT_TRUE(RunAll());
    EXPECT_EQ(W.Connects[id], 3); // the first session and two restarts
    EXPECT_FALSE(W.Finished[id]);
    EXPECT_EQ(M->FindTask(id)->Status, TaskDownloadFailed);
}

TEST_F(TaskServers, DownloadsBesideAnInteractiveSessionThatListsFolders) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    const std::string root = EnvValue("FTP_ROOT").value_or("");
    // A folder the interactive session lists again and again.
    const std::string folder = Unique("folder");
    const std::vector<std::string> names = {"alpha.txt", "beta.bin", "gamma"};
    ASSERT_TRUE(fs::create_directory(root + "/" + folder));
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0)
        (void)::chown((root + "/" + folder).c_str(), st.st_uid, st.st_gid);
    for (const auto& n : names)
        ServerFile(folder + "/" + n, n);

    struct Expect {
        int Id;
        std::string Local, Remote, Data;
    };
    std::vector<Expect> all;
    std::vector<int> ids;
    for (const char* server : {"VSFTPD_PLAIN_PORT", "PROFTPD_PLAIN_PORT"})
        for (int i = 0; i < 3; ++i) {
            const std::string name = Unique("beside");
            const std::string data = RandomBytes((1 << 20) + 7919 * size_t(i));
            ServerFile(name, data);
            const int id = M->AddTask(Login(server), TaskDownload, "/" + name, Dir + "/" + name);
            ASSERT_GT(id, 0);
            all.push_back({id, Dir + "/" + name, root + "/" + name, data});
            ids.push_back(id);
        }

    test::ListenedSession s(Loop);
    TQFtpSettings cfg = s.Settings();
    cfg.Host = "127.0.0.1";
    cfg.Port = static_cast<uint16_t>(EnvPort("VSFTPD_PLAIN_PORT"));
    cfg.UserName = EnvValue("FTP_USER").value_or("");
    cfg.Password = EnvValue("FTP_PASSWORD").value_or("");
    cfg.ReconnectCount = 0;
    cfg.AutoReconnect = false;
    cfg.CommandTimeout = 30;
    s.SetSettings(cfg);
    std::string log;
    int listings = 0, wrongListings = 0, failedCommands = 0;
    bool disconnected = false;
    s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) { log += line + "\n"; });
    s.On(&TQFtpClient::OnCommandDone,
         [&](TQFtpClient&, const std::string& verb, int64_t, int, bool ok, const std::string&) {
             if (!ok && (verb == "CWD" || verb == "LIST"))
                 ++failedCommands;
         });
    // The rounds alternate: the folder, then the root (which holds the folder).
    s.On(&TQFtpClient::OnListReceived, [&](TQFtpClient&, const std::vector<std::string>& lines,
                                           const std::string&) {
        const auto has = [&](const std::string& name) {
            return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
                return l.size() > name.size() &&
                       l.compare(l.size() - name.size() - 1, std::string::npos, " " + name) == 0;
            });
        };
        const bool good = listings++ % 2 == 0 ? std::all_of(names.begin(), names.end(), has) : has(folder);
        if (!good)
            ++wrongListings;
    });
    s.On(&TQFtpClient::OnDisconnect, [&](TQFtpClient&) { disconnected = true; });
    const auto round = [&] {
        s.ChangeDir("/" + folder, 1);
        s.List("", 2);
        s.ChangeDir("/", 3);
        s.List("", 4);
    };

    // The tasks crawl until the interactive session has listed a few times while every one of them
    // is transferring; then they run at full speed to the end.
    for (const auto& e : all)
        M->StartTask(e.Id, 0);
    M->SetTaskSpeedLimit(ids, 8);
    s.Connect();
    round();
    int listedBefore = -1; // listings when every task was transferring
    bool released = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (listedBefore < 0 && std::all_of(ids.begin(), ids.end(), [&](int id) {
                    return M->FindTask(id)->Status == TaskDownloading;
                }))
                listedBefore = listings;
            if (!released && listedBefore >= 0 && listings - listedBefore >= 6) {
                M->SetTaskSpeedLimit(ids, 0);
                released = true;
            }
            if (M->RunningCount() == 0)
                return true;
            if (s.IsIdle())
                round();
            return false;
        },
        300))
        << log;
    EXPECT_TRUE(released);
    s.AddCommand("QUIT", 9);
    ASSERT_TRUE(Loop.RunUntil([&] { return disconnected && s.IsIdle(); }, std::chrono::seconds(60))) << log;

    EXPECT_EQ(wrongListings, 0) << log;
    EXPECT_EQ(failedCommands, 0) << log;
    EXPECT_EQ(log.find("RETR"), std::string::npos); // the tasks' traffic stays in their own sessions
    for (const auto& e : all) {
        SCOPED_TRACE(e.Remote);
        const TTaskData* t = M->FindTask(e.Id);
        EXPECT_EQ(t->Status, TaskCompleted) << t->Message;
        EXPECT_TRUE(W.Finished[e.Id]);
        EXPECT_EQ(W.Connects[e.Id], 1);
        EXPECT_TRUE(ReadFile(e.Local) == e.Data);
        fs::remove(e.Remote);
    }
    fs::remove_all(root + "/" + folder);
}

TEST_F(TaskServers, ADownloadCutOffByTheServerGoingDownResumesWhereItStopped) {
    // The server goes down in the middle of the file (both connections close, no final reply) and
    // turns new connections away while it is down. Coming back, it serves the rest of the file;
    // staying down, the task gives up after its restarts without progress and keeps what it has.
    using test::FakeFtpConnection;
    const std::string data = RandomBytes(3 << 20);
    const size_t cut = 1 << 20;
    struct Case {
        const char* What;
        int TurnedAway; // connections after the cut that are closed before the greeting
        int MaxRestarts;
        bool Completes;
        int Connects;
    };
    const Case cases[] = {
        {"back after one refused connection", 1, 6, true, 3},
        {"down for good", 1000, 2, false, 3}, // the cut session and two restarts
    };
    int n = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.What);
        M->MaxRestarts = k.MaxRestarts;
        std::atomic<bool> wentDown{false};
        test::FakeFtpServer server;
        server.SetWelcome([&k](FakeFtpConnection& c) {
            if (c.Index >= 1 && c.Index <= k.TurnedAway)
                c.Close();
            else
                c.Send("220 fake server ready\r\n");
        });
        server.On("SIZE", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.Reply("213 " + std::to_string(data.size()));
        });
        server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.Reply(c.PasvReply());
        });
        server.On("REST", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
            c.State["rest"] = args;
            c.Reply("350 Restarting at " + args + ".");
        });
        server.On("RETR", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            size_t from = 0;
            if (auto it = c.State.find("rest"); it != c.State.end())
                from = std::min<size_t>(std::strtoull(it->second.c_str(), nullptr, 10), data.size());
            c.State.erase("rest");
            const int fd = c.AcceptData();
            c.Reply("150 Opening BINARY mode data connection.");
            if (!wentDown.exchange(true)) {
                FakeFtpConnection::SendData(fd, data.substr(from, cut > from ? cut - from : 0));
                FakeFtpConnection::CloseData(fd);
                c.Close();
                return;
            }
            FakeFtpConnection::SendData(fd, data.substr(from));
            FakeFtpConnection::CloseData(fd);
            c.Reply("226 Transfer complete.");
        });

        const std::string local = Dir + "/cut" + std::to_string(++n);
        const int id = M->AddTask(TTaskLogin{"127.0.0.1", server.Port(), "user", "secret",
                                             TPasswordType::Plain, -1, TSecurityMode::None},
                                  TaskDownload, "/cut.bin", local);
        ASSERT_GT(id, 0);
        M->StartTask(id, 0);
        ASSERT_TRUE(RunAll(120));
        const TTaskData* t = M->FindTask(id);
        ASSERT_EQ(W.Finished.count(id), 1u);
        EXPECT_EQ(W.Finished[id], k.Completes);
        EXPECT_EQ(t->Status == TaskCompleted, k.Completes) << t->Message;
        EXPECT_EQ(W.Connects[id], k.Connects);
        const std::string got = ReadFile(local);
        if (k.Completes) {
            EXPECT_EQ(t->DoneBytes, int64_t(data.size()));
            EXPECT_TRUE(got == data);
        } else {
            // What arrived before the cut stays for a later resume.
            EXPECT_GT(got.size(), 0u);
            EXPECT_LE(got.size(), cut);
            EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
        }
        int64_t resumedAt = -1;
        int retrievals = 0;
        for (const auto& line : server.Commands()) {
            if (line.rfind("REST ", 0) == 0)
                resumedAt = std::strtoll(line.c_str() + 5, nullptr, 10);
            retrievals += line.rfind("RETR ", 0) == 0;
        }
        EXPECT_EQ(retrievals, k.Completes ? 2 : 1);
        if (k.Completes) {
            EXPECT_GT(resumedAt, 0);
            EXPECT_LE(resumedAt, int64_t(cut));
        }
    }
}

TEST(TaskCli, AddListRunAndRemoveAcrossRuns) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string home = test::MakeTempDir("tarnwick-task-cli");
    const std::string env = "TARNWICK_HOME=" + test::Quote(home) +
                            " TARNWICK_PASSWORD=" + test::Quote(EnvValue("FTP_PASSWORD").value_or(""));
    const std::string root = EnvValue("FTP_ROOT").value_or("");
    const std::string name = Unique("cli");
    const std::string data = RandomBytes(200000);
    ServerFile(name, data);
    const std::string base = "ftp://" + EnvValue("FTP_USER").value_or("") +
                             "@127.0.0.1:" + std::to_string(EnvPort("VSFTPD_PLAIN_PORT"));
    const std::string out = home + "/out";
    auto r = test::RunCli({"task", "add", base + "/" + name, "-o", out}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "1\n");
    WriteFile(home + "/up.bin", data);
    r = test::RunCli({"task", "add", base + "/" + name + ".up", "--upload", home + "/up.bin"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = test::RunCli(
        {"task", "add",
         "ftp://baduser:nope@127.0.0.1:" + std::to_string(EnvPort("VSFTPD_PLAIN_PORT")) + "/" + name, "-o",
         home + "/bad"},
        "TARNWICK_HOME=" + test::Quote(home));
    ASSERT_EQ(r.Status, 0) << r.Err;

    r = test::RunCli({"task", "list"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 3) << r.Out;
    EXPECT_EQ(r.Out.find(EnvValue("FTP_PASSWORD").value_or("?")), std::string::npos);
    EXPECT_EQ(r.Out.find("nope"), std::string::npos);

    r = test::RunCli({"task", "run", "--retry-delay", "1"}, env);
    EXPECT_EQ(r.Status, 1) << r.Out << r.Err;                            // the refused login
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 3) << r.Out; // one line per task
    EXPECT_TRUE(ReadFile(out + "/" + name) == data);
    EXPECT_TRUE(ReadFile(root + "/" + name + ".up") == data);

    r = test::RunCli({"task", "list"}, env);
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 3);
    EXPECT_NE(r.Out.find("已完成"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("登录失败"), std::string::npos) << r.Out;

    r = test::RunCli({"task", "remove", "1", "--with-file"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(fs::exists(out + "/" + name));
    r = test::RunCli({"task", "list"}, env);
    EXPECT_EQ(std::count(r.Out.begin(), r.Out.end(), '\n'), 2) << r.Out;
    r = test::RunCli({"task", "start", "9"}, env);
    EXPECT_EQ(r.Status, 1);
    fs::remove(root + "/" + name);
    fs::remove(root + "/" + name + ".up");
    fs::remove_all(home);
}
