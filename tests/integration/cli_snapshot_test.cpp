// tarnwick-cli's snapshots against a real server: "snapshot save" on a stored site's session,
// then "snapshot list" and "snapshot show" offline.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "cli_run.h"
#include "support/FakeFtpServer.h"
#include "support/TestEnv.h"

namespace tarnwick {
namespace {

TEST(CliSnapshot, SaveListAndShowAgainstARealServer) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string dir = test::MakeTempDir("tarnwick-cli-snapshot");
    const std::string home = "TARNWICK_HOME=" + test::Quote(dir);
    const auto add = test::RunCli(
        {"sites", "add", "--name", "real", "--host", test::EnvValue("FTP_HOST").value_or("127.0.0.1"),
         "--port", std::to_string(test::EnvPort("VSFTPD_PLAIN_PORT")), "--user",
         test::EnvValue("FTP_USER").value_or(""), "--password", test::EnvValue("FTP_PASSWORD").value_or("")},
        home);
    ASSERT_EQ(add.Status, 0) << add.Err;

    const auto full = test::RunCli({"--site", "real", "snapshot", "save", "全部", "--files"}, home);
    ASSERT_EQ(full.Status, 0) << full.Err;
    const std::string fullId = full.Out.substr(0, full.Out.find('\t'));
    ASSERT_FALSE(fullId.empty()) << full.Out;
    const auto folders = test::RunCli({"--site", "real", "snapshot", "save", "目录", "--depth", "1"}, home);
    ASSERT_EQ(folders.Status, 0) << folders.Err;
    const std::string foldersId = folders.Out.substr(0, folders.Out.find('\t'));

    const auto list = test::RunCli({"snapshot", "list"}, home);
    ASSERT_EQ(list.Status, 0) << list.Err;
    EXPECT_NE(list.Out.find(fullId + "\t全部\t"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("\n" + foldersId + "\t目录\t"), std::string::npos) << list.Out;
    EXPECT_NE(list.Out.find("\t是\t"), std::string::npos) << list.Out;

    const auto show = test::RunCli({"snapshot", "show", fullId}, home);
    ASSERT_EQ(show.Status, 0) << show.Err;
    EXPECT_EQ(show.Out.rfind("/\t(", 0), 0u) << show.Out;
    for (const char* line : {"中文目录\t(0 folders, 1 files, ", "│└中文文件.txt\t13 B\n", "hello.txt\t37 B\n",
                             "inner file.txt\t"})
        EXPECT_NE(show.Out.find(line), std::string::npos) << line << "\n" << show.Out;
    // Folders only, one level: the first level's folders and nothing below them.
    const auto shallow = test::RunCli({"snapshot", "show", foldersId}, home);
    EXPECT_NE(shallow.Out.find("中文目录"), std::string::npos) << shallow.Out;
    EXPECT_EQ(shallow.Out.find("hello.txt"), std::string::npos) << shallow.Out;
    EXPECT_EQ(shallow.Out.find("中文文件.txt"), std::string::npos) << shallow.Out;

    // Mistakes: no stored site to own the snapshot, no such snapshot, bad arguments.
    const std::string url = "ftp://" + test::EnvValue("FTP_USER").value_or("") + ":" +
                            test::EnvValue("FTP_PASSWORD").value_or("") + "@" +
                            test::EnvValue("FTP_HOST").value_or("127.0.0.1") + ":" +
                            std::to_string(test::EnvPort("VSFTPD_PLAIN_PORT")) + "/";
    const auto owner = test::RunCli({url, "snapshot", "save", "x"}, home);
    EXPECT_EQ(owner.Status, 1);
    EXPECT_NE(owner.Err.find("stored site or favourite"), std::string::npos) << owner.Err;
    EXPECT_EQ(test::RunCli({"snapshot", "show", "999"}, home).Status, 1);
    EXPECT_EQ(test::RunCli({"--site", "real", "snapshot", "save"}, home).Status, 2);
    EXPECT_EQ(test::RunCli({"--site", "real", "snapshot", "save", "x", "--depth", "0"}, home).Status, 2);
    std::filesystem::remove_all(dir);
}

// A server that lists a subfolder in every folder: without --depth the save stops where the
// window's walks stop, says so, and keeps what it read.
TEST(CliSnapshot, AnEndlessTreeIsSavedToTheWalksDepthLimit) {
    test::FakeFtpServer server;
    std::atomic<int> lists{0};
    server.On("PASV", [](test::FakeFtpConnection& c, const std::string&, const std::string&) {
        c.OpenPassive();
        c.Reply(c.PasvReply());
    });
    server.On("LIST", [&](test::FakeFtpConnection& c, const std::string&, const std::string&) {
        ++lists;
        const int fd = c.AcceptData();
        c.Reply("150 Here comes the listing.");
        test::FakeFtpConnection::SendData(fd, "drwxr-xr-x 2 u g 0 Jan 01 2024 sub\r\n");
        test::FakeFtpConnection::CloseData(fd);
        c.Reply("226 Done.");
    });
    const std::string dir = test::MakeTempDir("tarnwick-cli-snapshot-endless");
    const std::string home = "TARNWICK_HOME=" + test::Quote(dir);
    ASSERT_EQ(test::RunCli({"sites", "add", "--name", "endless", "--host", "127.0.0.1", "--port",
                            std::to_string(server.Port()), "--user", "user", "--password", "secret"},
                           home)
                  .Status,
              0);
    const auto save = test::RunCli({"--site", "endless", "snapshot", "save", "深"}, home);
    EXPECT_EQ(save.Status, 0) << save.Err;
    EXPECT_NE(save.Err.find("deeper than 128 levels"), std::string::npos) << save.Err;
    EXPECT_EQ(lists.load(), 128);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tarnwick
