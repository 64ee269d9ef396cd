// tarnwick-cli's bookmarks and history against a real server: transfers made on a stored
// favourite are recorded, "history replay" repeats a download and an upload with the same files,
// an entry holding ".." is refused, and bookmarks are added, listed and removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "cli_run.h"
#include "store/THistoryMng.h"
#include "support/TestEnv.h"

using namespace tarnwick;
namespace fs = std::filesystem;
using tarnwick::test::EnvPort;
using tarnwick::test::EnvValue;
using tarnwick::test::Quote;
using tarnwick::test::RunCli;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of "history list", each split at its tabs.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::istringstream l(line);
        for (std::string cell; std::getline(l, cell, '\t');)
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

TEST(CliHistory, TransfersOnAFavouriteAreRecordedAndReplayedWithTheSameFiles) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const auto root = EnvValue("VSFTPD_ROOT").has_value() ? EnvValue("VSFTPD_ROOT") : EnvValue("FTP_ROOT");
    const std::string dir = test::MakeTempDir("tarnwick-clihist");
    const std::string env = "TARNWICK_HOME=" + Quote(dir + "/home");
    const std::string name = "hist-" + std::to_string(::getpid());
    fs::create_directories(dir + "/up/sub");
    fs::create_directories(dir + "/down");
    std::string data(70000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(dir + "/up/数据 1.bin", std::ios::binary) << data;
    std::ofstream(dir + "/up/sub/b.txt") << "bee";

    auto r = RunCli({"favorites", "add", "--host", "127.0.0.1", "--port",
                     std::to_string(EnvPort("VSFTPD_PLAIN_PORT")), "--user",
                     EnvValue("FTP_USER").value_or(""), "--password", EnvValue("FTP_PASSWORD").value_or("")},
                    env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string fav = r.Out.substr(0, r.Out.find('\n'));

    r = RunCli({"--favorite", fav, "mkdir", "/" + name, "put", dir + "/up/数据 1.bin", "-o", "/" + name,
                "put", "-r", dir + "/up/sub", "/" + name},
               env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = RunCli({"--favorite", fav, "get", "/" + name + "/数据 1.bin", "-o", dir + "/down"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    // A typed address records nothing.
    const std::string url = "ftp://" + EnvValue("FTP_USER").value_or("") + ":" +
                            EnvValue("FTP_PASSWORD").value_or("") +
                            "@127.0.0.1:" + std::to_string(EnvPort("VSFTPD_PLAIN_PORT")) + "/";
    r = RunCli({url, "get", "/" + name + "/数据 1.bin", "-o", dir + "/down"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;

    r = RunCli({"history", "list", "--favorite", fav}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.size(), 3u) << r.Out;
    std::string downloadId, fileUploadId, treeUploadId;
    for (const auto& row : rows) {
        ASSERT_EQ(row.size(), 5u);
        EXPECT_EQ(row[2], "3");
        EXPECT_EQ(row[3], fav);
        if (row[4].rfind("下载 1 F-<数据 1.bin>", 0) == 0)
            downloadId = row[0];
        else if (row[4].rfind("上传 1 F-<数据 1.bin>", 0) == 0)
            fileUploadId = row[0];
        else if (row[4].rfind("上传 1 D-<sub>", 0) == 0)
            treeUploadId = row[0];
    }
    ASSERT_FALSE(downloadId.empty() || fileUploadId.empty() || treeUploadId.empty()) << r.Out;

    // The download again, after the local copy went.
    fs::remove(dir + "/down/数据 1.bin");
    r = RunCli({"history", "replay", downloadId}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(ReadFile(dir + "/down/数据 1.bin"), data);

    // The uploads again, after the server's copies went.
    ASSERT_TRUE(root.has_value());
    fs::remove_all(*root + "/" + name);
    r = RunCli({"--favorite", fav, "mkdir", "/" + name}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    for (const std::string& id : {fileUploadId, treeUploadId}) {
        r = RunCli({"history", "replay", id}, env);
        ASSERT_EQ(r.Status, 0) << r.Err;
    }
    EXPECT_EQ(ReadFile(*root + "/" + name + "/数据 1.bin"), data);
    EXPECT_EQ(ReadFile(*root + "/" + name + "/sub/b.txt"), "bee");

    // Running an entry again leaves one entry per action, and the replayed one on top.
    r = RunCli({"history", "list", "--favorite", fav}, env);
    ASSERT_EQ(Rows(r.Out).size(), 3u) << r.Out;
    EXPECT_EQ(Rows(r.Out)[0][0], treeUploadId);

    // An entry whose target climbs out with ".." is refused before anything connects.
    {
        THistoryMng history(dir + "/home/DB/History.db");
        ASSERT_TRUE(history.AddHistory(std::stoi(fav), TSiteType::Favorite, dir + "/down/../..", {},
                                       {"/" + name + "/数据 1.bin"}, kHistoryDownload, 0));
    }
    r = RunCli({"history", "list"}, env);
    const std::string evilId = Rows(r.Out).back()[0];
    r = RunCli({"history", "replay", evilId}, env);
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("not safe"), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(fs::path(dir).parent_path() / "数据 1.bin"));

    // Removing the favourite takes its history along.
    r = RunCli({"favorites", "remove", fav}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = RunCli({"history", "list"}, env);
    EXPECT_EQ(r.Out, "");
    fs::remove_all(*root + "/" + name);
    fs::remove_all(dir);
}

TEST(CliHistory, BookmarksAreAddedListedAndRemoved) {
    const std::string dir = test::MakeTempDir("tarnwick-clibm");
    const std::string env = "TARNWICK_HOME=" + Quote(dir + "/home");
    fs::create_directories(dir + "/本地 目录");
    auto r = RunCli({"favorites", "add", "--host", "127.0.0.1", "--user", "u", "--password", "p"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string fav = r.Out.substr(0, r.Out.find('\n'));

    r = RunCli({"bookmarks", "add", dir + "/本地 目录"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string local = r.Out.substr(0, r.Out.find('\n'));
    r = RunCli({"bookmarks", "add", "--favorite", fav, "--name", "网站", "/www/html"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(RunCli({"bookmarks", "add", dir + "/missing"}, env).Status, 0);
    EXPECT_NE(RunCli({"bookmarks", "add", "--favorite", "999", "/x"}, env).Status, 0);
    EXPECT_NE(RunCli({"bookmarks", "add", "--site", "nobody", "/x"}, env).Status, 0);

    r = RunCli({"bookmarks", "list"}, env);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto rows = Rows(r.Out);
    ASSERT_EQ(rows.size(), 2u) << r.Out;
    EXPECT_EQ(rows[0][0], local);
    EXPECT_EQ(rows[0][1], "local");
    EXPECT_EQ(rows[0][5], "本地 目录");
    EXPECT_EQ(rows[0][6], dir + "/本地 目录");
    EXPECT_EQ(rows[1][1], "server");
    EXPECT_EQ(rows[1][2], "3");
    EXPECT_EQ(rows[1][3], fav);
    EXPECT_EQ(rows[1][5], "网站");

    EXPECT_EQ(RunCli({"bookmarks", "remove", local}, env).Status, 0);
    EXPECT_NE(RunCli({"bookmarks", "remove", local}, env).Status, 0);
    EXPECT_EQ(RunCli({"favorites", "remove", fav}, env).Status, 0);
    r = RunCli({"bookmarks", "list"}, env);
    EXPECT_EQ(r.Out, "") << "the favourite's bookmark went with it";
    fs::remove_all(dir);
}

} // namespace
