// Chinese file names with default settings through tarnwick-cli: a server that speaks GBK (the
// scripted fake server) and vsftpd on a UTF-8 file system. Each name is listed as it reads,
// downloaded, renamed and deleted; a name that is valid in neither encoding still can be.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "cli_run.h"
#include "common/Charset.h"
#include "support/FakeFtpServer.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using test::FakeFtpConnection;
using test::RunCli;
namespace fs = std::filesystem;

namespace {

std::string HomeEnv() {
    static const std::string dir = test::MakeTempDir("tarnwick-cli-charset-home");
    return "TARNWICK_HOME=" + test::Quote(dir);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A server that keeps its files in memory under names in GBK bytes, never says UTF8, and answers
// every file command by those bytes.
class GbkServer {
public:
    GbkServer() {
        Server.On("FEAT", [](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.Send("211-Features:\r\n SIZE\r\n211 End\r\n");
        });
        Server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
            c.OpenPassive();
            c.Reply(c.PasvReply());
        });
        Server.On("LIST", [this](FakeFtpConnection& c, const std::string&, const std::string&) {
            std::string listing;
            {
                std::lock_guard lock(Mutex);
                for (const auto& [name, data] : Files)
                    listing += "-rw-r--r--   1 owner group " + std::to_string(data.size()) +
                               " Jan 01  2024 " + name.substr(1) + "\r\n";
            }
            const int fd = c.AcceptData();
            c.Reply("150 Here comes the listing.");
            FakeFtpConnection::SendData(fd, listing);
            FakeFtpConnection::CloseData(fd);
            c.Reply("226 Done.");
        });
        Server.On("RETR", [this](FakeFtpConnection& c, const std::string&, const std::string& args) {
            std::string data;
            if (!Get(args, data))
                return c.Reply("550 No such file.");
            const int fd = c.AcceptData();
            c.Reply("150 Opening data connection.");
            FakeFtpConnection::SendData(fd, data);
            FakeFtpConnection::CloseData(fd);
            c.Reply("226 Done.");
        });
        Server.On("SIZE", [this](FakeFtpConnection& c, const std::string&, const std::string& args) {
            std::string data;
            c.Reply(Get(args, data) ? "213 " + std::to_string(data.size()) : "550 No such file.");
        });
        Server.On("DELE", [this](FakeFtpConnection& c, const std::string&, const std::string& args) {
            std::lock_guard lock(Mutex);
            c.Reply(Files.erase(args) ? "250 Deleted." : "550 No such file.");
        });
        Server.On("RNFR", [this](FakeFtpConnection& c, const std::string&, const std::string& args) {
            std::string data;
            c.State["from"] = args;
            c.Reply(Get(args, data) ? "350 Ready." : "550 No such file.");
        });
        Server.On("RNTO", [this](FakeFtpConnection& c, const std::string&, const std::string& args) {
            std::lock_guard lock(Mutex);
            auto node = Files.extract(c.State["from"]);
            if (node.empty())
                return c.Reply("550 No such file.");
            node.key() = args;
            Files.insert(std::move(node));
            c.Reply("250 Renamed.");
        });
    }

    void Put(const std::string& path, const std::string& data) {
        std::lock_guard lock(Mutex);
        Files[path] = data;
    }
    bool Has(const std::string& path) {
        std::lock_guard lock(Mutex);
        return Files.count(path) > 0;
    }
    std::string Url() const { return "ftp://user:secret@127.0.0.1:" + std::to_string(Server.Port()); }

    test::FakeFtpServer Server;

private:
    bool Get(const std::string& path, std::string& data) {
        std::lock_guard lock(Mutex);
        auto it = Files.find(path);
        if (it == Files.end())
            return false;
        data = it->second;
        return true;
    }
    std::mutex Mutex;
    std::map<std::string, std::string> Files;
};

} // namespace

TEST(CliCharset, GbkServerNamesWithDefaultSettings) {
    const std::string gbkFile = "/\xD6\xD0\xCE\xC4\xCE\xC4\xBC\xFE.txt"; // 中文文件.txt
    const std::string gbkRenamed = "/\xB8\xC4\xC3\xFB.txt";              // 改名.txt
    const std::string gbkGone = "/\xC9\xBE\xB3\xFD.txt";                 // 删除.txt
    const std::string broken = "/\xD6\xD0\xFF.txt";                      // 中, then a byte of nothing
    GbkServer server;
    server.Put(gbkFile, "gbk file\n");
    server.Put(gbkGone, "to delete\n");
    server.Put(broken, "broken name\n");
    const std::string dir = test::MakeTempDir("tarnwick-cli-gbk");

    const auto r = RunCli({server.Url(), "ls", "--parsed", "get", "/中文文件.txt", "-o", dir + "/", "rename",
                           "/中文文件.txt", "/改名.txt", "rm", "/删除.txt"},
                          HomeEnv());
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("\t中文文件.txt\n"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("\t删除.txt\n"), std::string::npos) << r.Out;
    // The name that is no GBK is printed as the server's bytes, which --parsed writes as \xHH.
    EXPECT_NE(r.Out.find("\t中\\xff.txt\n"), std::string::npos) << r.Out;
    EXPECT_EQ(ReadFile(dir + "/中文文件.txt"), "gbk file\n");
    EXPECT_FALSE(server.Has(gbkFile));
    EXPECT_TRUE(server.Has(gbkRenamed));
    EXPECT_FALSE(server.Has(gbkGone));

    // A new session that acts before listing: the server's FEAT has no UTF8, so GBK it is. The
    // broken name comes back from the command line as the same bytes.
    const auto again = RunCli({server.Url(), "get", "/中\xFF.txt", "-o", dir + "/", "rm", "/中\xFF.txt", "rm",
                               "/改名.txt", "ls", "--json"},
                              HomeEnv());
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_EQ(ReadFile(dir + "/中\xFF.txt"), "broken name\n");
    EXPECT_FALSE(server.Has(broken));
    EXPECT_FALSE(server.Has(gbkRenamed));
    EXPECT_EQ(again.Out, "[]\n");
    fs::remove_all(dir);
}

TEST(CliCharset, Vsftpd) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string root = test::EnvValue("FTP_ROOT").value_or("");
    ASSERT_FALSE(root.empty());
    const std::string folder = "字符集-" + std::to_string(::getpid());
    const std::string dir = test::MakeTempDir("tarnwick-cli-utf8");
    // Names as a Linux server holds them: UTF-8 (文件 is valid GBK too, 中 is not), and bytes that
    // are neither.
    const std::map<std::string, std::string> files = {
        {"文件.txt", "utf-8 file\n"},
        {"中.txt", "not gbk\n"},
        {"文件 000000.dat", "numbered\n"},
        {"\xFF\xFE-bad.txt", "bad name\n"},
    };
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    fs::create_directory(root + "/" + folder);
    (void)::chown((root + "/" + folder).c_str(), st.st_uid, st.st_gid);
    for (const auto& [name, data] : files) {
        const std::string path = root + "/" + folder + "/" + name;
        std::ofstream(path, std::ios::binary) << data;
        (void)::chown(path.c_str(), st.st_uid, st.st_gid);
    }
    const std::string url = "ftp://" + test::EnvValue("FTP_USER").value_or("") + ":" +
                            test::EnvValue("FTP_PASSWORD").value_or("") +
                            "@127.0.0.1:" + std::to_string(test::EnvPort("VSFTPD_PLAIN_PORT"));
    const std::string base = "/" + folder + "/";

    const auto listed = RunCli({url, "ls", "--parsed", base}, HomeEnv());
    EXPECT_EQ(listed.Status, 0) << listed.Err;
    for (const auto& [name, data] : files) {
        // --parsed writes bytes that are not UTF-8 as \xHH.
        const std::string shown = name[0] == '\xFF' ? "\\xff\\xfe-bad.txt" : name;
        EXPECT_NE(listed.Out.find("\t" + shown + "\n"), std::string::npos) << name << "\n" << listed.Out;
    }

    // Every name downloaded, renamed and deleted, each in a session of its own that has not listed.
    for (const auto& [name, data] : files) {
        SCOPED_TRACE(name);
        const auto r = RunCli({url, "get", base + name, "-o", dir + "/", "rename", base + name,
                               base + "改-" + name, "rm", base + "改-" + name},
                              HomeEnv());
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(ReadFile(dir + "/" + name), data);
        EXPECT_FALSE(fs::exists(root + "/" + folder + "/" + name));
        EXPECT_FALSE(fs::exists(root + "/" + folder + "/改-" + name));
    }
    const auto empty = RunCli({url, "ls", "--json", base, "rmdir", base}, HomeEnv());
    EXPECT_EQ(empty.Status, 0) << empty.Err;
    EXPECT_EQ(empty.Out, "[]\n");
    fs::remove_all(root + "/" + folder);
    fs::remove_all(dir);
}
