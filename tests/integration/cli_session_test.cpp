// tarnwick-cli end to end: against the scripted fake server (always) and the real servers.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "support/FakeFtpServer.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using test::FakeFtpConnection;
using test::RunCli;

namespace {
std::string HomeEnv() {
    static const std::string dir = test::MakeTempDir("tarnwick-cli-home");
    return "TARNWICK_HOME=" + test::Quote(dir);
}
std::string FakeUrl(const test::FakeFtpServer& s, const std::string& userInfo = "user:secret@") {
    return "ftp://" + userInfo + "127.0.0.1:" + std::to_string(s.Port());
}
} // namespace

TEST(CliSession, CommandsAgainstTheFakeServer) {
    test::FakeFtpServer server;
    const auto r = RunCli({FakeUrl(server) + "/start%20dir", "pwd", "mkdir", "/x", "quote", "NOOP", "rename",
                           "/a", "/b", "chmod", "644", "/f", "site-pswd", "old", "new"},
                          HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("/start dir\n"), std::string::npos) << r.Out; // the URL's path, decoded
    EXPECT_NE(r.Out.find("200 OK."), std::string::npos);
    const auto cmds = server.Commands();
    for (const char* expected : {"CWD /start dir", "MKD /x", "NOOP", "RNFR /a", "RNTO /b",
                                 "SITE CHMOD 644 /f", "SITE PSWD old new", "QUIT"})
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), expected), cmds.end()) << expected;
}

TEST(CliSession, PasswordFromTheEnvironmentAndVerboseLogIsMasked) {
    test::FakeFtpServer server;
    const auto r = RunCli({"-v", FakeUrl(server, "user@"), "pwd"}, HomeEnv() + " TARNWICK_PASSWORD=secret");
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("> PASS *********"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("secret"), std::string::npos);
}

TEST(CliSession, ErrorExits) {
    test::FakeFtpServer server;
    server.On("DELE", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.Reply("550 No such file.");
    });
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{FakeUrl(server), "rm", "/missing"}, 1, "rm failed: 550 No such file."},
        {{FakeUrl(server, "user:wrong@"), "pwd"}, 3, "login refused"},
        {{"ftp://127.0.0.1:70000/"}, 2, "bad URL"},
        {{"ftp://user:a%0d%0aDELE%20x@127.0.0.1:21/"}, 2, "line break"},
        {{"ftp://127.0.0.1:1/", "pwd"}, 3, "connection failed"},
        {{FakeUrl(server), "frobnicate"}, 2, "unknown command"},
        {{"--tls", "sideways", FakeUrl(server)}, 2, "--tls"},
        {{"--proxy", "gopher://h:1", FakeUrl(server)}, 2, "bad proxy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto r = RunCli(c.args, HomeEnv() + " TARNWICK_PASSWORD=");
        EXPECT_EQ(r.Status, c.status) << r.Err;
        EXPECT_NE(r.Err.find(c.message), std::string::npos) << r.Err;
        EXPECT_EQ(std::count(r.Err.begin(), r.Err.end(), '\n'), 1) << r.Err; // one clear line
    }
}

TEST(CliSession, OneTimePasswordLogin) {
    test::FakeFtpServer server;
    server.On("USER", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.Reply("331 Response to otp-md5 0 TeSt required for skey");
    });
    server.On("PASS", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
        c.Reply(args == "INCH SEA ANNE LONG AHEM TOUR" ? "230 In." : "530 No.");
    });
    const auto r = RunCli(
        {"--otp", "md5", "ftp://u:This%20is%20a%20test.@127.0.0.1:" + std::to_string(server.Port()), "pwd"},
        HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
}

TEST(CliSession, StoredSiteConnects) {
    test::FakeFtpServer server;
    const std::string home = "TARNWICK_HOME=" + test::Quote(test::MakeTempDir("tarnwick-cli-site"));
    const auto add = RunCli({"sites", "add", "--name", "fake", "--host", "127.0.0.1", "--port",
                             std::to_string(server.Port()), "--user", "user", "--password", "secret",
                             "--remote-path", "/stored"},
                            home);
    ASSERT_EQ(add.Status, 0) << add.Err;
    const auto r = RunCli({"--site", "fake", "pwd"}, home);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("/stored"), std::string::npos) << r.Out;
    const auto missing = RunCli({"--site", "nothing-here", "pwd"}, home);
    EXPECT_EQ(missing.Status, 2);
}

TEST(CliSession, RealServers) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string user = test::EnvValue("FTP_USER").value_or("");
    const std::string password = test::EnvValue("FTP_PASSWORD").value_or("");
    const std::string name = "cli-dir-" + std::to_string(::getpid());
    const auto url = [&](const char* key) {
        return "ftp://" + user + ":" + password + "@" +
               test::EnvValue("TLS_SERVER_NAME").value_or("localhost") + ":" +
               std::to_string(test::EnvPort(key)) + "/";
    };
    {
        const auto r =
            RunCli({url("VSFTPD_PLAIN_PORT"), "mkdir", name, "cd", name, "pwd", "cd", "/", "rmdir", name},
                   HomeEnv());
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_NE(r.Out.find(name), std::string::npos) << r.Out;
    }
    if (test::EnvValue("PROFTPD_EXPLICIT_PORT") && test::EnvValue("TLS_CA_FILE")) {
        const auto r = RunCli({"--tls", "explicit", "--ca-file", *test::EnvValue("TLS_CA_FILE"),
                               url("PROFTPD_EXPLICIT_PORT"), "pwd"},
                              HomeEnv());
        EXPECT_EQ(r.Status, 0) << r.Err;
    }
    if (test::EnvValue("SELF_SIGNED_PORT")) {
        const auto refused = RunCli({"--tls", "explicit", url("SELF_SIGNED_PORT"), "pwd"}, HomeEnv());
        EXPECT_EQ(refused.Status, 3);
        EXPECT_NE(refused.Err.find("certificate rejected"), std::string::npos) << refused.Err;
        const auto accepted =
            RunCli({"--tls", "explicit", "--insecure", url("SELF_SIGNED_PORT"), "pwd"}, HomeEnv());
        EXPECT_EQ(accepted.Status, 0) << accepted.Err;
    }
    if (test::EnvValue("SOCKS5_PORT")) {
        const auto r =
            RunCli({"--proxy", "socks5://127.0.0.1:" + std::to_string(test::EnvPort("SOCKS5_PORT")),
                    url("VSFTPD_PLAIN_PORT"), "pwd"},
                   HomeEnv());
        EXPECT_EQ(r.Status, 0) << r.Err;
    }
}
