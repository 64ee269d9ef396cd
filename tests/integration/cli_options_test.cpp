// tarnwick-cli's "options" and "proxies" commands on a fresh program folder: values read and
// changed in Config.ini with the options dialog's checks, the proxy list kept in its file.
#include "cli_run.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

class CliOptionsTest : public ::testing::Test {
protected:
    std::string home;
    std::string env;

    void SetUp() override {
        if (!fs::exists(CliPath()))
            GTEST_SKIP() << "tarnwick-cli not built (set TARNWICK_CLI)";
        home = MakeTempDir("tarnwick-cli-options-");
        env = "TARNWICK_HOME=" + Quote(home) + " TARNWICK_PASSWORD=";
    }
    void TearDown() override {
        std::error_code ec;
        if (!home.empty())
            fs::remove_all(home, ec);
    }
    CliRun Run(const std::vector<std::string>& args) { return RunCli(args, env); }
};

TEST_F(CliOptionsTest, GetAndSetWithTheDialogsChecks) {
    CliRun r = Run({"options", "get", "Transfer.IsPasvMode"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "1\n");

    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* ErrorPart; // in stderr when refused
    };
    const Case cases[] = {
        {{"options", "set", "Transfer.IsPortMode", "1"}, 0, ""},
        {{"options", "set", "ispasvmode", "off"}, 0, ""},
        {{"options", "set", "Connect.CommandTimeout", "90"}, 0, ""},
        {{"options", "set", "Connect.CommandTimeout", "5"}, 1, "Connect.CommandTimeout 的值必须在 10 到"},
        {{"options", "set", "Connect.CommandTimeout", "ten"}, 1, "必须是一个整数"},
        {{"options", "set", "Normal.AnonymousUseEmail", "nobody"}, 1, "邮件格式错误。例如: "},
        {{"options", "set", "Transfer.IsUploadSpeed", "1"}, 1, "Transfer.UploadSpeed 的值必须在 4 到"},
        {{"options", "set", "HighLight.FindKey", "a\n[Cipher]\nSiteKey=x"}, 1, "不能含有控制字符"},
        {{"options", "set", "Transfer.NoSuchKey", "1"}, 1, "no option"},
        {{"options", "set", "Transfer.IsPortMode"}, 2, "usage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args[2]);
        r = Run(c.Args);
        EXPECT_EQ(r.Status, c.Status) << r.Err;
        EXPECT_NE(r.Err.find(c.ErrorPart), std::string::npos) << r.Err;
    }
    // What was accepted is in Config.ini; what was refused is not.
    EXPECT_EQ(Run({"options", "get", "Transfer.IsPortMode"}).Out, "1\n");
    EXPECT_EQ(Run({"options", "get", "Transfer.IsPasvMode"}).Out, "0\n");
    EXPECT_EQ(Run({"options", "get", "CommandTimeout"}).Out, "90\n");
    EXPECT_EQ(Run({"options", "get", "Normal.AnonymousUseEmail"}).Out, "tarnwick@example.com\n");
    const CliRun list = Run({"options", "list", "Cipher"});
    EXPECT_NE(list.Out.find("Cipher.SiteKey=mintcove\n"), std::string::npos) << list.Out;
}

TEST_F(CliOptionsTest, ProxiesAddListRemoveWithFreshIds) {
    CliRun r = Run({"proxies", "add", "office", "--type", "socks5", "--host", "127.0.0.1", "--port", "1080",
                    "--user", "me", "--password", "secret"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "1\n");
    r = Run({"proxies", "add", "web", "--type", "http", "--host", "127.0.0.2", "--port", "3128"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "2\n");
    r = Run({"proxies", "add", "long", "--type", "socks5", "--host", "h", "--port", "1", "--user",
             std::string(17, 'u')});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("16"), std::string::npos) << r.Err;
    r = Run({"proxies", "add", "nohost", "--type", "socks4", "--port", "1080"});
    EXPECT_EQ(r.Status, 1);

    r = Run({"proxies", "list"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Out.find("1\toffice\tsocks5\t127.0.0.1:1080\tuser me"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find("secret"), std::string::npos) << "passwords are never printed";

    // Deleting the last proxy and adding another: a site still names the deleted id, so the new
    // proxy must not take it (the site would send its login through a proxy it never chose).
    ASSERT_EQ(Run({"sites", "add", "--name", "box", "--host", "127.0.0.1", "--proxy", "2"}).Status, 0);
    r = Run({"proxies", "remove", "2"});
    EXPECT_EQ(r.Status, 0);
    EXPECT_NE(r.Err.find("without a proxy"), std::string::npos) << r.Err;
    r = Run({"proxies", "add", "again", "--type", "http", "--host", "127.0.0.3", "--port", "8080"});
    EXPECT_EQ(r.Out, "3\n");
    EXPECT_EQ(Run({"proxies", "remove", "9"}).Status, 1);
}

} // namespace
} // namespace tarnwick::test
