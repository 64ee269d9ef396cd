// Whole folder trees through the window's transfer logic on a real session: a hostile listing from
// the scripted fake server writes nothing outside the target and reports every refused name, and
// trees with empty folders and awkward names travel to vsftpd and proftpd (plain and TLS) and back
// byte-identically.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "cli_run.h"
#include "client/TTreeTransfer.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "support/FakeDataServer.h"
#include "support/FakeFtpServer.h"
#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;
namespace fs = std::filesystem;
using tarnwick::test::EnvPort;
using tarnwick::test::EnvValue;
using tarnwick::test::FakeFtpConnection;
using tarnwick::test::FakeFtpServer;
using tarnwick::test::Quote;
using tarnwick::test::RunCli;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every entry below root: relative path -> contents ("/" for a folder). Large files are named by
// their size and a digest, so that a difference stays readable.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    // An ordered map, so two snapshots compare entry by entry whatever order the directory walk
    // took.
    std::map<std::string, std::string> out;
    // Symlinked folders are not descended into, which is the default of the recursive iterator.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        std::string data = it->is_directory() ? "/" : ReadFile(it->path().string());
        // Above 64 bytes the contents become size and std::hash, e.g. "300000 bytes #..."; both
        // snapshots of a comparison come from one process, where the hash is stable.
        if (data.size() > 64)
            data = std::to_string(data.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(data));
        out[rel] = data;
    }
    return out;
}

// ---- hostile listing ---------------------------------------------------------------------------

TEST(TreeTransferFake, HostileNamesAreRefusedAndNothingLandsOutside) {
    FakeFtpServer server;
    const std::string dir = test::MakeTempDir("tarnwick-hostile");
    const std::string target = dir + "/target";
    // Listings by path. The names are what a server may send: "..", separators, control characters.
    const std::map<std::string, std::vector<std::string>> listings = {
        {"/evil",
         {"drwxr-xr-x 2 u g 0 Jan 01 2024 ..", "-rw-r--r-- 1 u g 3 Jan 01 2024 a\\b",
          "-rw-r--r-- 1 u g 3 Jan 01 2024 bell\x07.txt", "lrwxrwxrwx 1 u g 1 Jan 01 2024 root -> /",
          "drwxr-xr-x 2 u g 0 Jan 01 2024 sub", "-rw-r--r-- 1 u g 3 Jan 01 2024 good.txt",
          "-rw-r--r-- 1 u g 3 Jan 01 2024 x/y", "drwxr-xr-x 2 u g 0 Jan 01 2024 ..\\..\\up"}},
        {"/evil/sub", {"-rw-r--r-- 1 u g 3 Jan 01 2024 inner.txt", "-rw-r--r-- 1 u g 3 Jan 01 2024 ..%2f"}},
    };
    // Opens a passive listener on each PASV and replies with its address, so every LIST and RETR
    // gets its own data connection.
    server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.OpenPassive();
        c.Reply(c.PasvReply());
    });
    // args is the listed path; only "/evil" and "/evil/sub" match exactly, and any other path gets
    // an empty listing. The data connection is accepted before the 150 reply and closed before the
    // 226.
    server.On("LIST", [&](FakeFtpConnection& c, const std::string&, const std::string& args) {
        const int fd = c.AcceptData();
        c.Reply("150 Here comes the listing.");
        std::string text;
        auto it = listings.find(args);
        if (it != listings.end())
            for (const auto& line : it->second)
                text += line + "\r\n";
        FakeFtpConnection::SendData(fd, text);
        FakeFtpConnection::CloseData(fd);
        c.Reply("226 Done.");
    });
    // Every file claims three bytes and one fixed time, matching the three-byte bodies RETR sends.
    server.On("SIZE", [](FakeFtpConnection& c, const std::string&, const std::string&) { c.Reply("213 3"); });
    server.On("MDTM", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.Reply("213 20240101000000");
    });
    server.On("RETR", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
        const int fd = c.AcceptData();
        c.Reply("150 Opening data connection.");
        // Sends the last three characters of the requested path: "/evil/good.txt" gives "txt" and
        // "/evil/sub/..%2f" gives "%2f", so each local file's contents show which remote path it
        // came from.
        FakeFtpConnection::SendData(fd, args.substr(args.size() - 3));
        FakeFtpConnection::CloseData(fd);
        c.Reply("226 Done.");
    });

    MainLoop loop;
    test::ListenedSession s(loop);
    TQFtpSettings cfg = s.Settings();
    cfg.Host = "127.0.0.1";
    cfg.Port = server.Port();
    cfg.UserName = "user";
    cfg.Password = "secret";
    cfg.ReconnectCount = 0;
    s.SetSettings(cfg);
    s.Connect();
    // The tree run starts only on a connected session that has finished its login.
    ASSERT_TRUE(loop.RunUntil([&] { return s.IsConnected() && s.IsIdle(); }, std::chrono::seconds(20)));

    // The run listens beside the session's other listeners, and only for as long as it lasts.
    int endsHeard = 0;
    // Registered before the transfer is built, so the count covers every file the run fetched.
    s.On(&TQFtpClient::OnTransferEnd, [&](TQFtpClient&, const std::string&, bool, int, const std::string&,
                                          int64_t, int64_t) { ++endsHeard; });
    TTreeTransfer transfer(s.Events(), loop, TOverwriteAnswer::OverwriteAll);
    // Three files arrive, yet the refused names make Download return false.
    EXPECT_FALSE(transfer.Download({"/evil"}, {}, target)) << "refused names make the run fail";
    // The three fetched files: good.txt, inner.txt and ..%2f.
    EXPECT_EQ(endsHeard, 3);
    // After the run only the test's own end listener remains and no command or listing listener is
    // left, so the transfer's listeners are gone once it is done.
    EXPECT_EQ(s.Events().ListenerCount(&TQFtpClient::OnTransferEnd), 1u);
    for (size_t n : {s.Events().ListenerCount(&TQFtpClient::OnCommandDone),
                     s.Events().ListenerCount(&TQFtpClient::OnBeforeCommand),
                     s.Events().ListenerCount(&TQFtpClient::OnListReceived)})
        EXPECT_EQ(n, 0u);
    const auto got = Snapshot(dir);
    // Only entries below target/evil; "..%2f" lands as a literal file name inside sub, and nothing
    // appears beside target in the temporary folder.
    EXPECT_EQ(got, (std::map<std::string, std::string>{{"target", "/"},
                                                       {"target/evil", "/"},
                                                       {"target/evil/good.txt", "txt"},
                                                       {"target/evil/sub", "/"},
                                                       {"target/evil/sub/inner.txt", "txt"},
                                                       {"target/evil/sub/..%2f", "%2f"}}));
    // Failures carry full remote paths; sorting makes the check independent of the order in which
    // the walk refused them.
    std::vector<std::string> refused;
    for (const auto& f : transfer.Failures)
        refused.push_back(f.Path);
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{"/evil/..\\..\\up", "/evil/a\\b", "/evil/bell\x07.txt"}));
    // "..", "x/y" and the link never become entries; nothing was listed but the two folders.
    int lists = 0;
    // rfind from position 0 matches only at the start, so this counts commands beginning with
    // LIST.
    for (const auto& c : server.Commands())
        lists += c.rfind("LIST", 0) == 0;
    EXPECT_EQ(lists, 2);
    // The session is reset before its temporary folder is removed.
    s.Reset();
    fs::remove_all(dir);
}

// ---- real servers ------------------------------------------------------------------------------

struct ServerCase {
    const char* Name;
    const char* PortKey;
    // Environment variable naming the server's root, used only for cleanup, with FTP_ROOT as the
    // fallback.
    const char* RootKey;
    uint8_t Security;
};

class TreeTransferServers : public ::testing::TestWithParam<ServerCase> {};

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

TEST_P(TreeTransferServers, TreesGoUpAndComeBackIdentical) {
    const ServerCase c = GetParam();
    TARNWICK_REQUIRE_ENV(c.PortKey);
    const std::string dir = test::MakeTempDir("tarnwick-tree");
    const std::string name = std::string("tree-") + c.Name + "-" + std::to_string(::getpid());
    const std::string up = dir + "/" + name;
    // Fixed seed 42, so the 300000-byte file is the same in every run.
    std::mt19937 gen(42);
    std::string random(300000, '\0');
    for (auto& ch : random)
        ch = static_cast<char>(gen());
    // The tree holds an empty folder, a three-level chain whose top name has a blank, Chinese
    // names, quotes in a file name and an empty file: four files in all.
    fs::create_directories(up + "/empty");
    fs::create_directories(up + "/with blanks/deeper/deepest");
    fs::create_directories(up + "/中文目录");
    WriteFile(up + "/top.bin", random);
    WriteFile(up + "/with blanks/it's 'quoted'.txt", "quotes\n");
    WriteFile(up + "/with blanks/deeper/deepest/zero.txt", "");
    WriteFile(up + "/中文目录/文件 名.txt", "中文内容");

    MainLoop loop;
    test::ListenedSession s(loop);
    TQFtpSettings cfg = s.Settings();
    // Secured cases connect by TLS_SERVER_NAME, plain ones by 127.0.0.1.
    cfg.Host = c.Security != 0 ? EnvValue("TLS_SERVER_NAME").value_or("localhost") : "127.0.0.1";
    cfg.Port = static_cast<uint16_t>(EnvPort(c.PortKey));
    cfg.UserName = EnvValue("FTP_USER").value_or("");
    cfg.Password = EnvValue("FTP_PASSWORD").value_or("");
    cfg.SecurityMode = static_cast<TSecurityMode>(c.Security);
    cfg.ExtraCaFile = EnvValue("TLS_CA_FILE").value_or("");
    cfg.Utf8Mode = TUtf8Mode::IfFeat;
    cfg.ReconnectCount = 0;
    s.SetSettings(cfg);
    std::string log;
    s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) { log += line + "\n"; });
    s.Connect();
    ASSERT_TRUE(loop.RunUntil([&] { return s.IsConnected() && s.IsIdle(); }, std::chrono::seconds(30)))
        << log;

    {
        TTreeTransfer upload(s.Events(), loop, TOverwriteAnswer::OverwriteAll);
        // Uploading the local folder into "/" creates /<name> on the server, the path the download
        // below fetches.
        EXPECT_TRUE(upload.Upload({up}, {}, "/")) << log;
        for (const auto& f : upload.Failures)
            ADD_FAILURE() << f.Path << ": " << f.Reason;
        // Four files; folders are not counted.
        EXPECT_EQ(upload.Progress().FilesTotal, 4);
    }
    {
        TTreeTransfer download(s.Events(), loop, TOverwriteAnswer::OverwriteAll);
        // Fetched into dir/down, so the copy lands at dir/down/<name> beside the original tree.
        EXPECT_TRUE(download.Download({"/" + name}, {}, dir + "/down")) << log;
        for (const auto& f : download.Failures)
            ADD_FAILURE() << f.Path << ": " << f.Reason;
        EXPECT_EQ(download.Progress().FilesDone, 4);
    }
    // The snapshots cover the empty folder, the empty file and every name, not only file contents.
    EXPECT_EQ(Snapshot(dir + "/down/" + name), Snapshot(up)) << log;

    {
        // Again with skip-existing: no byte moves (only the empty file counts as missing), nothing fails.
        TTreeTransfer again(s.Events(), loop, TOverwriteAnswer::SkipAll);
        EXPECT_TRUE(again.Download({"/" + name}, {}, dir + "/down")) << log;
        // In files the empty one may be redone, but in bytes nothing may move.
        EXPECT_LE(again.Progress().FilesDone, 1);
        EXPECT_EQ(again.Progress().Bytes, 0);
    }
    // Cleanup works straight on the server's root; with neither variable set, the remote tree
    // stays.
    if (auto root = EnvValue(c.RootKey).has_value() ? EnvValue(c.RootKey) : EnvValue("FTP_ROOT"))
        fs::remove_all(*root + "/" + name);
    s.Reset();
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TreeTransferServers,
    ::testing::Values(ServerCase{"VsftpdPlain", "VSFTPD_PLAIN_PORT", "VSFTPD_ROOT", 0},
                      ServerCase{"VsftpdTls", "VSFTPD_EXPLICIT_PORT", "VSFTPD_ROOT", 3},
                      ServerCase{"ProftpdPlain", "PROFTPD_PLAIN_PORT", "PROFTPD_ROOT", 0},
                      ServerCase{"ProftpdTls", "PROFTPD_EXPLICIT_PORT", "PROFTPD_ROOT", 3}),
    [](const auto& p) { return std::string(p.param.Name); });

// The control thread's idle wait is set to an hour: a tree that goes up, comes back twice and is
// deleted finishes only if every entry the transfer and the walk queue wakes the thread at once,
// including the checks the overwrite answer skips (a skipped entry sends nothing and gets no reply).
TEST(TreeTransferIdle, TreesAndWalksNeverWaitForTheIdleTick) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string dir = test::MakeTempDir("tarnwick-idle");
    const std::string name = "idle-" + std::to_string(::getpid());
    const std::string up = dir + "/" + name;
    fs::create_directories(up + "/sub/deeper");
    // Each file holds its own relative path as text, e.g. "/sub/c.txt", short enough for the
    // snapshot to compare literally.
    for (const char* file : {"/a.txt", "/b.txt", "/sub/c.txt", "/sub/deeper/d.txt"})
        WriteFile(up + file, file);

    MainLoop loop;
    test::ListenedSession s(loop);
    TQFtpSettings cfg = s.Settings();
    cfg.Host = "127.0.0.1";
    cfg.Port = static_cast<uint16_t>(EnvPort("VSFTPD_PLAIN_PORT"));
    cfg.UserName = EnvValue("FTP_USER").value_or("");
    cfg.Password = EnvValue("FTP_PASSWORD").value_or("");
    cfg.ReconnectCount = 0;
    // One hour in milliseconds; any step that waited for this tick would outlast the watchdog's
    // two minutes.
    cfg.IdlePollMs = 3600 * 1000;
    s.SetSettings(cfg);
    std::string log;
    s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) { log += line + "\n"; });

    // A run that hangs ends the test program instead of waiting an hour.
    std::mutex lock;
    std::condition_variable finished;
    bool over = false;
    // Runs beside the loop, which occupies the main thread; if two minutes pass before over is
    // set, it prints a message and calls std::_Exit(1), ending the process without unwinding.
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        // The predicate form returns at once if over was already set and ignores spurious wakeups.
        if (!finished.wait_for(held, std::chrono::minutes(2), [&] { return over; })) {
            std::fprintf(stderr, "A tree transfer waited for the control thread's idle tick.\n");
            std::_Exit(1);
        }
    });

    s.Connect();
    // EXPECT rather than ASSERT here and below: an early return would destroy the joinable
    // watchdog thread, and that calls std::terminate.
    EXPECT_TRUE(loop.RunUntil([&] { return s.IsConnected() && s.IsIdle(); }, std::chrono::seconds(30)))
        << log;
    {
        TTreeTransfer upload(s.Events(), loop, TOverwriteAnswer::OverwriteAll);
        EXPECT_TRUE(upload.Upload({up}, {}, "/")) << log;
        EXPECT_EQ(upload.Progress().FilesDone, 4);
    }
    for (int round = 0; round < 2; ++round) { // the second round overwrites what the first wrote
        TTreeTransfer download(s.Events(), loop, TOverwriteAnswer::OverwriteAll);
        EXPECT_TRUE(download.Download({"/" + name}, {}, dir + "/down")) << log;
        EXPECT_EQ(download.Progress().FilesDone, 4);
    }
    EXPECT_EQ(Snapshot(dir + "/down/" + name), Snapshot(up));
    {
        TTreeTransfer remove(s.Events(), loop, TOverwriteAnswer::OverwriteAll);
        // Removes the remote tree; the check below looks for it through the server's root.
        EXPECT_TRUE(remove.Delete({"/" + name}, {})) << log;
    }
    {
        // over is set under the lock, then the watchdog is woken and joined before any cleanup.
        std::lock_guard held(lock);
        over = true;
    }
    finished.notify_all();
    watchdog.join();
    if (auto root = EnvValue("VSFTPD_ROOT").has_value() ? EnvValue("VSFTPD_ROOT") : EnvValue("FTP_ROOT")) {
        EXPECT_FALSE(fs::exists(*root + "/" + name));
    }
    s.Reset();
    fs::remove_all(dir);
}

// tarnwick-cli's recursive transfers: the same walk from the command line, a failure exit and a
// list of what failed.
TEST(TreeTransferCli, PutAndGetWholeTrees) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string dir = test::MakeTempDir("tarnwick-clitree");
    const std::string name = "clitree-" + std::to_string(::getpid());
    const std::string up = dir + "/" + name;
    fs::create_directories(up + "/a b/empty");
    fs::create_directories(up + "/中文");
    WriteFile(up + "/a b/one.txt", "one");
    WriteFile(up + "/中文/二.txt", "two");
    const std::string url = "ftp://" + EnvValue("FTP_USER").value_or("") + ":" +
                            EnvValue("FTP_PASSWORD").value_or("") +
                            "@127.0.0.1:" + std::to_string(EnvPort("VSFTPD_PLAIN_PORT")) + "/";
    // Keeps the CLI's home inside the temporary folder.
    const std::string env = "TARNWICK_HOME=" + Quote(dir);
    auto r = RunCli({url, "put", "-r", up, "/"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    r = RunCli({url, "get", "-r", "/" + name, "-o", dir + "/down"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Snapshot(dir + "/down/" + name), Snapshot(up));
    // Runs over the tree already fetched; skipping existing files must still exit with 0.
    r = RunCli({url, "get", "-r", "/" + name, "-o", dir + "/down", "--skip-existing"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    // A missing remote folder gives exit status 1 and an error naming it.
    r = RunCli({url, "get", "-r", "/" + name + "-missing", "-o", dir + "/down"}, env);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("-missing"), std::string::npos) << r.Err;
    // --overwrite together with --resume must be rejected.
    r = RunCli({url, "get", "-r", "/" + name, "--overwrite", "--resume", "-o", dir + "/down"}, env);
    EXPECT_NE(r.Status, 0) << "one answer only";
    r = RunCli({url, "put", "-r", up, "/" + name + "/again"}, env);
    EXPECT_NE(r.Status, 0) << "the remote folder must exist: " << r.Err;
    // With mkdir first in the same call, the put into the new folder succeeds, so one call runs
    // its commands in turn.
    r = RunCli({url, "mkdir", "/" + name + "/again", "put", "-r", up, "/" + name + "/again"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    if (auto root = EnvValue("VSFTPD_ROOT").has_value() ? EnvValue("VSFTPD_ROOT") : EnvValue("FTP_ROOT"))
        fs::remove_all(*root + "/" + name);
    fs::remove_all(dir);
}

// A link inside an uploaded folder (here to a private key beside it) is left out and named unless
// --follow-links asks for the file it points at.
TEST(TreeTransferCli, PutLeavesLinksOutUnlessAskedToFollowThem) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string dir = test::MakeTempDir("tarnwick-clilinks");
    const std::string name = "clilinks-" + std::to_string(::getpid());
    fs::create_directories(dir + "/" + name);
    WriteFile(dir + "/" + name + "/plain.txt", "plain");
    WriteFile(dir + "/id_key", "private");
    // key.txt inside the uploaded folder links to id_key outside it.
    fs::create_symlink(dir + "/id_key", dir + "/" + name + "/key.txt");
    const std::string url = "ftp://" + EnvValue("FTP_USER").value_or("") + ":" +
                            EnvValue("FTP_PASSWORD").value_or("") +
                            "@127.0.0.1:" + std::to_string(EnvPort("VSFTPD_PLAIN_PORT")) + "/";
    const std::string env = "TARNWICK_HOME=" + Quote(dir);
    const auto root = EnvValue("VSFTPD_ROOT").has_value() ? EnvValue("VSFTPD_ROOT") : EnvValue("FTP_ROOT");
    ASSERT_TRUE(root.has_value());
    // Without --follow-links the put still exits with 0, names key.txt in its error output and
    // leaves it off the server.
    auto r = RunCli({url, "put", "-r", dir + "/" + name, "/"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("key.txt"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(*root + "/" + name + "/plain.txt"), "plain");
    EXPECT_FALSE(fs::exists(*root + "/" + name + "/key.txt"));
    // With the flag, the server's key.txt holds the contents of the file the link points at.
    r = RunCli({url, "put", "-r", dir + "/" + name, "/", "--follow-links"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(*root + "/" + name + "/key.txt"), "private");
    fs::remove_all(*root + "/" + name);
    fs::remove_all(dir);
}

// A tree holding a sparse file above 4 GiB, of which the other side already has all but the tail:
// with "resume all" the walk sends and fetches only the tail, in both directions.
TEST(TreeTransferLarge, SparseFileAbove4GiBResumesInsideATree) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const auto root = EnvValue("VSFTPD_ROOT").has_value() ? EnvValue("VSFTPD_ROOT") : EnvValue("FTP_ROOT");
    ASSERT_TRUE(root.has_value());
    struct statvfs vfs {};
    if (::statvfs(root->c_str(), &vfs) != 0 ||
        int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize) < (int64_t(1) << 30))
        GTEST_SKIP() << "the server's disk lacks room for the sparse test files";
    // 4294967296 + 2097152 = 4297064448 bytes.
    const int64_t size = (int64_t(4) << 30) + (2 << 20); // 4 GiB and 2 MiB
    // 4294971617 bytes, so the tail is 2097152 - 4321 = 2092831 bytes and the REST offset needs
    // more than 32 bits.
    const int64_t have = (int64_t(4) << 30) + 4321;      // what the other side holds already
    std::mt19937 gen(7);
    std::string tail(static_cast<size_t>(size - have), '\0');
    for (auto& ch : tail)
        ch = static_cast<char>(gen());
    // A sparse file of `length` bytes: zeros, then the tail when the file is whole.
    auto sparse = [&](const std::string& path, int64_t length) {
        { std::ofstream(path, std::ios::binary); }
        // Opening with in as well as out needs an existing file, which the line above creates
        // empty; the write at `have` leaves a hole of zeros before the tail. A shorter length gets
        // only zeros, from resize_file.
        if (length == size) {
            std::ofstream out(path, std::ios::binary | std::ios::in);
            out.seekp(have);
            out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
        } else {
            fs::resize_file(path, static_cast<uintmax_t>(length));
        }
    };
    // Reads from offset `have` to the end: the only part that has to travel.
    auto tailOf = [&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(have);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto ownLikeRoot = [&](const std::string& path) {
        struct stat st {};
        if (::stat(root->c_str(), &st) == 0)
            (void)::chown(path.c_str(), st.st_uid, st.st_gid);
    };

    const std::string dir = test::MakeTempDir("tarnwick-bigtree");
    const std::string name = "bigtree-" + std::to_string(::getpid());
    const std::string up = dir + "/" + name;
    fs::create_directories(up + "/inner");
    sparse(up + "/inner/big.bin", size);
    WriteFile(up + "/small.txt", "small");
    // The server's partial copy.
    fs::create_directories(*root + "/" + name + "/inner");
    ownLikeRoot(*root + "/" + name);
    ownLikeRoot(*root + "/" + name + "/inner");
    sparse(*root + "/" + name + "/inner/big.bin", have);
    ownLikeRoot(*root + "/" + name + "/inner/big.bin");

    MainLoop loop;
    test::ListenedSession s(loop);
    TQFtpSettings cfg = s.Settings();
    cfg.Host = "127.0.0.1";
    cfg.Port = static_cast<uint16_t>(EnvPort("VSFTPD_PLAIN_PORT"));
    cfg.UserName = EnvValue("FTP_USER").value_or("");
    cfg.Password = EnvValue("FTP_PASSWORD").value_or("");
    cfg.ReconnectCount = 0;
    s.SetSettings(cfg);
    std::string log;
    s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) { log += line + "\n"; });
    s.Connect();
    ASSERT_TRUE(loop.RunUntil([&] { return s.IsConnected() && s.IsIdle(); }, std::chrono::seconds(30)))
        << log;

    {
        TTreeTransfer upload(s.Events(), loop, TOverwriteAnswer::ResumeAll);
        EXPECT_TRUE(upload.Upload({up}, {}, "/")) << log;
        for (const auto& f : upload.Failures)
            ADD_FAILURE() << f.Path << ": " << f.Reason;
    }
    const std::string remoteBig = *root + "/" + name + "/inner/big.bin";
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(remoteBig)), size);
    EXPECT_TRUE(tailOf(remoteBig) == tail);
    EXPECT_EQ(ReadFile(*root + "/" + name + "/small.txt"), "small");
    // The REST offset 4294971617 must appear in the log.
    EXPECT_NE(log.find("REST " + std::to_string(have)), std::string::npos) << log;
    // A full upload would exceed 4 GiB; the limit is the tail plus 1 MiB, which leaves room for
    // small.txt.
    EXPECT_LT(static_cast<int64_t>(s.State().UploadBytes), size - have + (1 << 20))
        << "only the tail travels";

    // Download into a folder that holds the same partial copy.
    const std::string down = dir + "/down";
    fs::create_directories(down + "/" + name + "/inner");
    sparse(down + "/" + name + "/inner/big.bin", have);
    // The counter grows over the whole session, so only the difference measures this download.
    const int64_t before = static_cast<int64_t>(s.State().DownloadBytes);
    {
        TTreeTransfer download(s.Events(), loop, TOverwriteAnswer::ResumeAll);
        EXPECT_TRUE(download.Download({"/" + name}, {}, down)) << log;
        for (const auto& f : download.Failures)
            ADD_FAILURE() << f.Path << ": " << f.Reason;
    }
    const std::string localBig = down + "/" + name + "/inner/big.bin";
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(localBig)), size);
    EXPECT_TRUE(tailOf(localBig) == tail);
    EXPECT_EQ(ReadFile(down + "/" + name + "/small.txt"), "small");
    EXPECT_LT(static_cast<int64_t>(s.State().DownloadBytes) - before, size - have + (1 << 20));
    s.Reset();
    fs::remove_all(*root + "/" + name);
    fs::remove_all(dir);
}

// A data connection cut in the middle of a file of a tree: the session resumes it where its own
// partial copy ends, whatever the person answered about existing files (a "skip all" must not leave
// the partial file behind as if it had been there before), and the walk goes on with the next file.
TEST(TreeTransferFake, CutDownloadInsideATreeIsResumed) {
    std::mt19937 gen(11);
    // a.bin is 1 MiB, above the 400000-byte cut; b.bin is 300000 bytes, below it.
    std::string a(1 << 20, '\0'), b(300000, '\0');
    for (auto& ch : a)
        ch = static_cast<char>(gen());
    for (auto& ch : b)
        ch = static_cast<char>(gen());
    // The same scenario under all three answers; each round builds a fresh server, folder, loop
    // and session, so nothing carries over.
    for (TOverwriteAnswer answer :
         {TOverwriteAnswer::OverwriteAll, TOverwriteAnswer::SkipAll, TOverwriteAnswer::ResumeAll}) {
        // Tags any failure with the answer's integer value.
        SCOPED_TRACE(static_cast<int>(answer));
        test::FakeDataServer::Options o;
        o.CutDownloadAt = 400000;
        test::FakeDataServer server(o);
        server.PutFile("/d/a.bin", a);
        server.PutFile("/d/b.bin", b);
        const std::string dir = test::MakeTempDir("tarnwick-cuttree");

        MainLoop loop;
        test::ListenedSession s(loop);
        TQFtpSettings cfg = s.Settings();
        cfg.Host = "127.0.0.1";
        cfg.Port = server.Port();
        cfg.UserName = "user";
        cfg.Password = "secret";
        cfg.ReconnectCount = 0;
        cfg.RetryLimit = 3;
        cfg.DataReadTimeout = 10;
        s.SetSettings(cfg);
        std::string log;
        s.On(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string& line) { log += line + "\n"; });
        s.Connect();
        ASSERT_TRUE(loop.RunUntil([&] { return s.IsConnected() && s.IsIdle(); }, std::chrono::seconds(20)))
            << log;
        {
            TTreeTransfer download(s.Events(), loop, answer);
            // The run must succeed with no failures even though one download was cut.
            EXPECT_TRUE(download.Download({"/d"}, {}, dir)) << log;
            for (const auto& f : download.Failures)
                ADD_FAILURE() << f.Path << ": " << f.Reason;
            EXPECT_EQ(download.Progress().FilesDone, 2);
        }
        // Both files are whole whatever the answer, so the partial a.bin was never skipped as an
        // existing file.
        EXPECT_TRUE(ReadFile(dir + "/d/a.bin") == a) << log;
        EXPECT_TRUE(ReadFile(dir + "/d/b.bin") == b) << log;
        // Largest offset among the REST commands the server received; above zero means the retry
        // started after the bytes already fetched.
        int64_t rest = 0;
        for (const auto& c : server.Commands())
            if (c.rfind("REST ", 0) == 0)
                rest = std::max<int64_t>(rest, std::stoll(c.substr(5)));
        EXPECT_GT(rest, 0) << "resumed, not fetched again from the start\n" << log;
        // Three RETR: one for each file plus the resumed one.
        EXPECT_EQ(server.Count("RETR"), 3);
        s.Reset();
        fs::remove_all(dir);
    }
}

} // namespace
