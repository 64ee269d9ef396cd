// tarnwick-cli against a server that breaks off: a command that was never answered, or a download
// whose connection went before its final reply, must end the run with a failure.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_run.h"
#include "support/FakeFtpServer.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using test::FakeFtpConnection;
using test::RunCli;

TEST(CliUnfinished, UnansweredCommandsAndCutDownloadsFail) {
    const std::string home = test::MakeTempDir("tarnwick-cli-home");
    const std::string out = test::MakeTempDir("tarnwick-cli-out");
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        bool CloseInstead; // the server closes the connection instead of its final reply
        int Status;        // 0 = success
    };
    const Case cases[] = {
        {"rm answered", {"rm", "/f.bin"}, false, 0},
        {"rm never answered", {"rm", "/f.bin"}, true, 1},
        {"get complete", {"get", "/f.bin", "-o", out + "/"}, false, 0},
        {"get cut before its final reply", {"get", "/f.bin", "-o", out + "/"}, true, 1},
    };
    const std::string file(100000, 'z');
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        test::FakeFtpServer server;
        server.On("DELE", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            if (k.CloseInstead)
                c.Close();
            else
                c.Reply("250 Deleted.");
        });
        server.On("SIZE", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.Reply("213 " + std::to_string(file.size()));
        });
        server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.Reply(c.PasvReply());
        });
        server.On("RETR", [&](FakeFtpConnection& c, const std::string&, const std::string&) {
            const int fd = c.AcceptData();
            c.Reply("150 Opening BINARY mode data connection.");
            FakeFtpConnection::SendData(fd, k.CloseInstead ? file.substr(0, 40000) : file);
            FakeFtpConnection::CloseData(fd);
            if (k.CloseInstead)
                c.Close();
            else
                c.Reply("226 Transfer complete.");
        });
        std::vector<std::string> args = {"ftp://user:secret@127.0.0.1:" + std::to_string(server.Port())};
        args.insert(args.end(), k.Args.begin(), k.Args.end());
        const auto r = RunCli(args, "TARNWICK_HOME=" + test::Quote(home));
        if (k.Status == 0)
            EXPECT_EQ(r.Status, 0) << r.Err;
        else
            EXPECT_NE(r.Status, 0) << r.Err;
        std::filesystem::remove(out + "/f.bin");
    }
    std::filesystem::remove_all(home);
    std::filesystem::remove_all(out);
}
