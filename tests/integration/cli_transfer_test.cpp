// tarnwick-cli's data commands and option handling end to end, against the scripted servers: what
// a short or mismatched transfer reports, the get/put syntax, server text on a terminal, and the
// command line over a stored site.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_run.h"
#include "support/FakeDataServer.h"
#include "support/FakeFtpServer.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using test::FakeFtpConnection;
using test::RunCli;

namespace {

namespace fs = std::filesystem;

std::string Home() {
    static const std::string dir = test::MakeTempDir("tarnwick-cli-transfer-home");
    return dir;
}
std::string HomeEnv() {
    return "TARNWICK_HOME=" + test::Quote(Home());
}
std::string Url(uint16_t port) {
    return "ftp://user:secret@127.0.0.1:" + std::to_string(port);
}
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// A server that knows the size of /f and ends every download of it at byte sendUpTo (REST
// honoured), with a 226 and an opening reply that names the size only when announce is set.
void ServeTruncating(test::FakeFtpServer& server, const std::string& content, size_t sendUpTo,
                     bool announce) {
    server.On("SIZE", [content](FakeFtpConnection& c, const std::string&, const std::string& args) {
        c.Reply(args == "/f" ? "213 " + std::to_string(content.size()) : "550 No such file.");
    });
    server.On("REST", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
        c.State["rest"] = args;
        c.Reply("350 Restarting at " + args + ".");
    });
    server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.OpenPassive();
        c.Reply(c.PasvReply());
    });
    server.On("RETR",
              [content, sendUpTo, announce](FakeFtpConnection& c, const std::string&, const std::string&) {
                  const size_t from = c.State.count("rest") ? std::stoul(c.State["rest"]) : 0;
                  c.State.erase("rest");
                  c.Reply(announce ? "150 Opening BINARY mode data connection for /f (" +
                                         std::to_string(content.size()) + " bytes)."
                                   : std::string("150 Opening BINARY mode data connection."));
                  const int fd = c.AcceptData();
                  if (from < sendUpTo)
                      FakeFtpConnection::SendData(fd, content.substr(from, sendUpTo - from));
                  FakeFtpConnection::CloseData(fd);
                  c.Reply("226 Transfer complete.");
              });
}

} // namespace

// The size is checked whether the server announces it with the transfer (the engine checks, and
// queues the file again) or only answers SIZE (checked after the transfer).
TEST(CliTransfer, ADownloadShorterThanItsKnownSizeFails) {
    const std::string content(100, 'x');
    const struct {
        size_t SendUpTo;
        bool Announce;
        int Status;
        const char* Why;
    } cases[] = {{40, true, 1, "get failed: /f: 文件不完整"},
                 {40, false, 1, "get failed: /f: 文件不完整 (40 of 100 bytes arrived)"},
                 {100, true, 0, ""},
                 {100, false, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.SendUpTo) + (c.Announce ? " announced" : " not announced"));
        test::FakeFtpServer server;
        ServeTruncating(server, content, c.SendUpTo, c.Announce);
        const std::string dir = test::MakeTempDir("tarnwick-cli-short");
        const auto r = RunCli({Url(server.Port()), "get", "/f", "-o", dir}, HomeEnv());
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        if (c.Status != 0)
            EXPECT_NE(r.Err.find(c.Why), std::string::npos) << r.Err;
        else
            EXPECT_EQ(ReadFile(dir + "/f"), content);
    }
}

TEST(CliTransfer, ResumeThatCannotGiveTheSourceFails) {
    test::FakeDataServer server({});
    const std::string dir = test::MakeTempDir("tarnwick-cli-resume");
    // get --resume with a local file longer than the remote one.
    server.PutFile("/short.bin", "0123456789");
    WriteFile(dir + "/short.bin", "0123456789abcdef");
    auto r = RunCli({"--resume", Url(server.Port()), "get", "/short.bin", "-o", dir}, HomeEnv());
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("larger than the remote one"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(dir + "/short.bin"), "0123456789abcdef");

    // put --resume onto a remote file longer than the local one.
    server.PutFile("/long.bin", "0123456789abcdef");
    WriteFile(dir + "/long.bin", "0123456789");
    r = RunCli({"--resume", Url(server.Port()), "put", dir + "/long.bin", "-O", "/long.bin"}, HomeEnv());
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("larger than the local one"), std::string::npos) << r.Err;
    EXPECT_EQ(server.File("/long.bin"), "0123456789abcdef");
    EXPECT_EQ(server.Count("STOR") + server.Count("APPE"), 0);

    // Resumes that can succeed still do, in both directions.
    server.PutFile("/part.bin", "01234");
    WriteFile(dir + "/part.bin", "0123456789");
    r = RunCli({"--resume", Url(server.Port()), "put", dir + "/part.bin", "-O", "/part.bin"}, HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(server.File("/part.bin"), "0123456789");
    server.PutFile("/down.bin", "0123456789");
    WriteFile(dir + "/down.bin", "0123");
    r = RunCli({"--resume", Url(server.Port()), "get", "/down.bin", "-o", dir}, HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(dir + "/down.bin"), "0123456789");

    // Several files at once: each one's own size decides (the sizes are asked together), with a
    // missing file in the middle of the list.
    server.PutFile("/m1.bin", "abcdef");
    server.PutFile("/m3.bin", "0123456789");
    server.PutFile("/m4.bin", "xy");
    WriteFile(dir + "/m1.bin", "abcdef"); // complete: nothing travels
    WriteFile(dir + "/m3.bin", "01234");  // resumed from 5
    WriteFile(dir + "/m4.bin", "xyz");    // longer than the remote one
    const int retrBefore = server.Count("RETR");
    r = RunCli({"--resume", Url(server.Port()), "get", "/m1.bin", "/m2.bin", "/m3.bin", "/m4.bin", "-o", dir},
               HomeEnv());
    EXPECT_EQ(r.Status, 1) << r.Err;
    EXPECT_NE(r.Err.find("/m4.bin"), std::string::npos) << r.Err;
    EXPECT_EQ(ReadFile(dir + "/m1.bin"), "abcdef");
    EXPECT_EQ(ReadFile(dir + "/m3.bin"), "0123456789");
    EXPECT_EQ(ReadFile(dir + "/m4.bin"), "xyz");
    EXPECT_EQ(server.Count("RETR") - retrBefore, 2); // /m2.bin (refused) and /m3.bin
}

TEST(CliTransfer, GetAndPutNameTheirTargetsOnlyWithOptions) {
    test::FakeDataServer server({});
    server.PutFile("/a.txt", "alpha");
    server.PutFile("/b.txt", "beta");
    const std::string dir = test::MakeTempDir("tarnwick-cli-syntax");
    const std::string url = Url(server.Port());
    // Several remote files into a folder; one under a name of its own.
    auto r = RunCli({url, "get", "/a.txt", "/b.txt", "-o", dir, "get", "/a.txt", "-O", dir + "/renamed"},
                    HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(dir + "/a.txt"), "alpha");
    EXPECT_EQ(ReadFile(dir + "/b.txt"), "beta");
    EXPECT_EQ(ReadFile(dir + "/renamed"), "alpha");
    // "get A B" is two remote files, whatever the server has: B is never a local name.
    r = RunCli({url, "get", "/a.txt", "/nothing.txt", "-o", dir}, HomeEnv());
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("get failed: /nothing.txt"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(dir + "/nothing.txt"));

    WriteFile(dir + "/up1", "one");
    WriteFile(dir + "/up2", "two");
    r = RunCli({url, "put", dir + "/up1", dir + "/up2", "-o", "/in", "put", dir + "/up1", "-O", "/named"},
               HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(server.File("/in/up1"), "one");
    EXPECT_EQ(server.File("/in/up2"), "two");
    EXPECT_EQ(server.File("/named"), "one");

    // Misuse is refused before anything is sent: a usage mistake before connecting (status 2),
    // a target that cannot work before the first transfer (status 1).
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    } misuse[] = {
        {{"get", "/a.txt", "/b.txt", "-O", dir + "/x"}, 2, "-O names one file"},
        {{"get", "/a.txt", "-o", dir, "-O", dir + "/x"}, 2, "excludes"},
        {{"get"}, 2, "usage: get REMOTE..."},
        {{"pwd", "get", "/a.txt", "--bogus"}, 2, "--bogus"},
        {{"put", dir + "/up1", dir + "/up2", "-O", "/x"}, 2, "-O names one file"},
        {{"ls", "/", "--parsed", "--json"}, 2, "excludes"},
        {{"rename", "/a.txt"}, 2, "usage: rename FROM TO"},
        {{"get", "/a.txt", "-o", dir + "/missing-folder"}, 1, "is not a folder"},
        {{"get", "/x/a.txt", "/y/a.txt", "-o", dir}, 1, "would both become"},
    };
    for (const auto& m : misuse) {
        SCOPED_TRACE(m.Message);
        std::vector<std::string> args{url};
        args.insert(args.end(), m.Args.begin(), m.Args.end());
        const int transfers = server.Count("RETR") + server.Count("STOR");
        const int logins = server.Count("USER");
        r = RunCli(args, HomeEnv());
        EXPECT_EQ(r.Status, m.Status) << r.Err;
        EXPECT_NE(r.Err.find(m.Message), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
        EXPECT_EQ(server.Count("RETR") + server.Count("STOR"), transfers);
        if (m.Status == 2) {
            EXPECT_EQ(server.Count("USER"), logins);
        }
    }
}

TEST(CliTransfer, ServerTextReachesATerminalEscaped) {
    test::FakeFtpServer server;
    const std::string hostile = "evil\x1b]0;owned\x07\x1b[2J";
    server.SetWelcome("220 welcome \x1b[31mred\r\n");
    server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.OpenPassive();
        c.Reply(c.PasvReply());
    });
    server.On("LIST", [hostile](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.Reply("150 Here comes the listing.");
        const int fd = c.AcceptData();
        FakeFtpConnection::SendData(fd, "-rw-r--r-- 1 o g 5 Mar 14 09:30 " + hostile + "x\\y\r\n");
        FakeFtpConnection::CloseData(fd);
        c.Reply("226 Done.");
    });
    const std::string url = Url(server.Port());
    const auto tty = test::RunCliOnTerminal({"-v", url, "ls"}, {"TARNWICK_HOME=" + Home()});
    EXPECT_EQ(tty.Status, 0) << tty.Out;
    EXPECT_EQ(tty.Out.find('\x1b'), std::string::npos) << tty.Out;
    EXPECT_EQ(tty.Out.find('\x07'), std::string::npos) << tty.Out;
    EXPECT_NE(tty.Out.find("evil\\x1b]0;owned\\x07\\x1b[2Jx\\y"), std::string::npos) << tty.Out;
    EXPECT_NE(tty.Out.find("welcome \\x1b[31mred"), std::string::npos) << tty.Out;

    // Through a pipe: raw lines stay exact, --parsed uses its documented escapes, JSON its own.
    const auto raw = RunCli({url, "ls"}, HomeEnv());
    EXPECT_EQ(raw.Status, 0) << raw.Err;
    EXPECT_NE(raw.Out.find(hostile + "x\\y\n"), std::string::npos);
    const auto parsed = RunCli({url, "ls", "--parsed"}, HomeEnv());
    EXPECT_EQ(parsed.Out,
              "-\t5\t" + parsed.Out.substr(4, 16) + "\t-rw-r--r--\tevil\\x1b]0;owned\\x07\\x1b[2Jx\\\\y\n");
    const auto json = RunCli({url, "ls", "--json"}, HomeEnv());
    EXPECT_NE(json.Out.find("\"name\": \"evil\\u001b]0;owned\\u0007\\u001b[2Jx\\\\y\""), std::string::npos)
        << json.Out;
}

TEST(CliTransfer, CommandLineOptionsOverrideAStoredSite) {
    test::FakeFtpServer server;
    const std::string home = "TARNWICK_HOME=" + test::Quote(test::MakeTempDir("tarnwick-cli-override"));
    const auto add = RunCli({"sites", "add", "--name", "plain", "--host", "127.0.0.1", "--port",
                             std::to_string(server.Port()), "--user", "user", "--password", "secret"},
                            home);
    ASSERT_EQ(add.Status, 0) << add.Err;
    // The site is stored without TLS; asked for on the command line, TLS is used (and the fake
    // server's refusal of AUTH keeps the password from being sent in the clear).
    const auto r = RunCli({"--tls=explicit", "--site", "plain", "pwd"}, home);
    EXPECT_EQ(r.Status, 3) << r.Err;
    const auto cmds = server.Commands();
    ASSERT_FALSE(cmds.empty());
    EXPECT_EQ(cmds[0], "AUTH TLS");
    EXPECT_EQ(std::find(cmds.begin(), cmds.end(), "PASS secret"), cmds.end());
}

TEST(CliTransfer, OptionsParseTheUsualWays) {
    test::FakeFtpServer server;
    const std::string url = Url(server.Port());
    const auto help = RunCli({"--help"}, HomeEnv());
    EXPECT_EQ(help.Status, 0);
    for (const char* text :
         {"--site", "--tls", "--retries", "get REMOTE... [-o FOLDER]", "ls --parsed", "\\xHH", "exit status"})
        EXPECT_NE(help.Out.find(text), std::string::npos) << text;
    EXPECT_EQ(RunCli({}, HomeEnv()).Status, 2);

    const auto ok = RunCli({"--connect-timeout=5", "--retries", "0", "--utf8=off", url, "pwd"}, HomeEnv());
    EXPECT_EQ(ok.Status, 0) << ok.Err;
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } bad[] = {
        {{"--frobnicate", url, "pwd"}, "--frobnicate"},
        {{"--retries=many", url, "pwd"}, "--retries"},
        {{"--connect-timeout", "0", url, "pwd"}, "--connect-timeout"},
        {{"--tls"}, "--tls"},
        {{"--favorite", "1", "--site", "x", "pwd"}, "excludes"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.Message);
        const auto r = RunCli(b.Args, HomeEnv());
        EXPECT_EQ(r.Status, 2) << r.Err;
        EXPECT_NE(r.Err.find(b.Message), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err;
    }
    EXPECT_EQ(server.Connections(), 1);

    // The offline verbs read their options the same way.
    const std::string home = "TARNWICK_HOME=" + test::Quote(test::MakeTempDir("tarnwick-cli-offline"));
    EXPECT_EQ(
        RunCli({"sites", "add", "--name=eq", "--host=h", "--user", "u", "--password", "-starts-with-dash"},
               home)
            .Status,
        0);
    EXPECT_NE(RunCli({"sites", "show", "eq"}, home).Out.find("Host: h\n"), std::string::npos);
    const auto unknown = RunCli({"sites", "add", "--name", "x", "--bogus"}, home);
    EXPECT_NE(unknown.Status, 0);
    EXPECT_NE(unknown.Err.find("--bogus"), std::string::npos) << unknown.Err;
}

TEST(CliTransfer, RoundTripThroughRealServers) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string user = test::EnvValue("FTP_USER").value_or("");
    const std::string password = test::EnvValue("FTP_PASSWORD").value_or("");
    const std::string dir = test::MakeTempDir("tarnwick-cli-real");
    std::string content;
    for (int i = 0; i < 50000; ++i)
        content += static_cast<char>('a' + i % 26);
    WriteFile(dir + "/up.bin", content);
    for (const char* key : {"VSFTPD_PLAIN_PORT", "PROFTPD_PLAIN_PORT", "PUREFTPD_PORT"}) {
        if (!test::EnvValue(key))
            continue;
        SCOPED_TRACE(key);
        const std::string url =
            "ftp://" + user + ":" + password + "@127.0.0.1:" + std::to_string(test::EnvPort(key)) + "/";
        const std::string remote = "cli-rt-" + std::to_string(::getpid()) + ".bin";
        const std::string local = dir + "/" + std::string(key) + ".bin";
        // A partial local copy is resumed to the whole file; the sizes the servers give make the
        // download check its length.
        WriteFile(local, content.substr(0, 1234));
        auto r = RunCli({url, "put", dir + "/up.bin", "-O", remote, "get", remote, "-O", local + ".full"},
                        HomeEnv());
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(ReadFile(local + ".full"), content);
        r = RunCli({"--resume", url, "get", remote, "-O", local, "rm", remote}, HomeEnv());
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(ReadFile(local), content);
    }
}
