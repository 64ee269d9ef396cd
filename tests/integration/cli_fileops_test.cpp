// tarnwick-cli's file operations against the real servers: a nested tree removed with rm -r, a
// recursive chmod read back from a listing (also one that takes the folders' search bit), rename and move, a
// delete the server refuses (only the refused entries stay, and they are reported), and the refusals made
// before anything is sent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using test::EnvPort;
using test::EnvValue;
using test::RunCli;
namespace fs = std::filesystem;

namespace {

struct Server {
    const char* Name;
    const char* PortKey;
};

class CliFileOps : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override {
        TARNWICK_REQUIRE_ENV(GetParam().PortKey);
        root_ = EnvValue("FTP_ROOT").value_or("");
        struct stat st {};
        ASSERT_EQ(::stat(root_.c_str(), &st), 0) << root_;
        uid_ = st.st_uid;
        gid_ = st.st_gid;
        name_ = std::string("fileops-") + GetParam().Name + "-" + std::to_string(::getpid());
        home_ = test::MakeTempDir("tarnwick-cli-fileops-home");
    }
    void TearDown() override {
        std::error_code ec;
        if (!name_.empty())
            fs::remove_all(root_ + "/" + name_, ec);
        if (!home_.empty())
            fs::remove_all(home_, ec);
    }
    std::string Url() const {
        return "ftp://" + EnvValue("FTP_USER").value_or("") +
               "@127.0.0.1:" + std::to_string(EnvPort(GetParam().PortKey));
    }
    test::CliRun Cli(std::vector<std::string> args) const {
        args.insert(args.begin(), Url());
        return RunCli(args, "TARNWICK_HOME=" + test::Quote(home_) +
                                " TARNWICK_PASSWORD=" + test::Quote(EnvValue("FTP_PASSWORD").value_or("")));
    }
    // The tree under the server's root, owned by the FTP account like anything it made itself.
    void Make(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
        const std::string base = root_ + "/" + name_;
        fs::create_directories(base);
        for (const auto& f : folders)
            fs::create_directories(base + "/" + f);
        for (const auto& f : files)
            std::ofstream(base + "/" + f) << "data of " << f << "\n";
        for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it)
            ASSERT_EQ(::lchown(it->path().c_str(), uid_, gid_), 0);
        ASSERT_EQ(::lchown(base.c_str(), uid_, gid_), 0);
    }
    std::string Local(const std::string& rel) const {
        return root_ + "/" + name_ + (rel.empty() ? "" : "/" + rel);
    }
    std::string Remote(const std::string& rel) const { return "/" + name_ + (rel.empty() ? "" : "/" + rel); }

    std::string root_, name_, home_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

TEST_P(CliFileOps, RecursiveDeleteRemovesTheWholeNestedTree) {
    Make({"t/empty", "t/a/b/c", "t/a/also empty", "t/中文"},
         {"t/top.txt", "t/a/one.txt", "t/a/b/c/deep.txt", "t/中文/名 字.txt", "keep.txt"});
    const auto r = Cli({"rm", "-r", Remote("t")});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(fs::exists(Local("t")));
    EXPECT_TRUE(fs::exists(Local("keep.txt"))) << "a sibling of the tree stays";
}

TEST_P(CliFileOps, RecursiveChmodReachesEveryEntry) {
    Make({"m/sub/deeper"}, {"m/a.txt", "m/sub/b.txt", "m/sub/deeper/c.txt"});
    auto r = Cli({"chmod", "-R", "700", Remote("m")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = Cli({"ls", "--parsed", Remote("m"), "ls", "--parsed", Remote("m/sub"), "ls", "--parsed",
             Remote("m/sub/deeper")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    int entries = 0;
    std::istringstream lines(r.Out);
    for (std::string line; std::getline(lines, line);) {
        // kind, size, date, attributes, name
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');)
            f.push_back(x);
        if (f.size() < 5 || f[4] == "." || f[4] == "..")
            continue;
        ++entries;
        EXPECT_EQ(f[3].substr(1, 9), "rwx------") << line;
    }
    EXPECT_EQ(entries, 5) << r.Out;
    struct stat st {};
    ASSERT_EQ(::stat(Local("m").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the root of the walk itself";
}

// A mode without the owner's search bit: each folder changes after everything inside it, so the
// walk is never locked out of a folder it has already changed.
TEST_P(CliFileOps, RecursiveChmodWithoutTheSearchBitStillReachesEveryEntry) {
    Make({"n/sub/deeper"}, {"n/a.txt", "n/sub/b.txt", "n/sub/deeper/c.txt"});
    const auto r = Cli({"chmod", "-R", "600", Remote("n")});
    EXPECT_EQ(r.Status, 0) << r.Err;
    for (const char* rel : {"n", "n/a.txt", "n/sub", "n/sub/b.txt", "n/sub/deeper", "n/sub/deeper/c.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat(Local(rel).c_str(), &st), 0) << rel;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << rel;
    }
}

TEST_P(CliFileOps, RenameAndMove) {
    Make({"r/into"}, {"r/a.txt", "r/b.txt"});
    const auto r = Cli({"rename", Remote("r/a.txt"), Remote("r/renamed a.txt"), "mv",
                        Remote("r/renamed a.txt"), Remote("r/b.txt"), Remote("r/into")});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(fs::exists(Local("r/into/renamed a.txt")));
    EXPECT_TRUE(fs::exists(Local("r/into/b.txt")));
    EXPECT_FALSE(fs::exists(Local("r/a.txt")));
    // A folder cannot go into itself; nothing is sent.
    const auto self = Cli({"mv", Remote("r"), Remote("r/into")});
    EXPECT_EQ(self.Status, 1);
    EXPECT_NE(self.Err.find("into itself"), std::string::npos) << self.Err;
    EXPECT_TRUE(fs::exists(Local("r/into/b.txt")));
}

TEST_P(CliFileOps, ARefusedDeleteIsReportedAndOnlyTheRefusedEntriesStay) {
    Make({"p/locked", "p/free/sub"}, {"p/locked/keep.txt", "p/free/sub/x.txt", "p/y.txt"});
    // A folder the FTP account may not change: its file cannot be deleted.
    ASSERT_EQ(::chown(Local("p/locked").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(Local("p/locked").c_str(), 0755), 0);
    const auto r = Cli({"rm", "-r", Remote("p")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_NE(r.Err.find("rm failed: " + Remote("p/locked/keep.txt") + ": DELE 550"), std::string::npos)
        << r.Err;
    EXPECT_TRUE(fs::exists(Local("p/locked/keep.txt")));
    EXPECT_FALSE(fs::exists(Local("p/free")));
    EXPECT_FALSE(fs::exists(Local("p/y.txt")));
    ::chown(Local("p/locked").c_str(), uid_, gid_);
}

INSTANTIATE_TEST_SUITE_P(Servers, CliFileOps,
                         ::testing::Values(Server{"vsftpd", "VSFTPD_PLAIN_PORT"},
                                           Server{"proftpd", "PROFTPD_PLAIN_PORT"},
                                           Server{"pyftpd", "PYFTPD_PORT"}),
                         [](const auto& p) { return std::string(p.param.Name); });

// Refusals made before anything is deleted, and what url and tree print.
TEST(CliFileOpsPlain, RootAndLoginFolderNeedForceAndUrlsHideThePassword) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    const std::string root = EnvValue("FTP_ROOT").value_or("");
    const std::string name = "fileops-url-" + std::to_string(::getpid());
    fs::create_directories(root + "/" + name + "/a b");
    std::ofstream(root + "/" + name + "/a b/中.txt") << "x";
    const std::string port = std::to_string(EnvPort("PROFTPD_PLAIN_PORT"));
    const std::string user = EnvValue("FTP_USER").value_or("");
    const std::string password = EnvValue("FTP_PASSWORD").value_or("");
    const std::string url = "ftp://" + user + "@127.0.0.1:" + port;
    const std::string env = "TARNWICK_HOME=" + test::Quote(test::MakeTempDir("tarnwick-cli-fileops-home")) +
                            " TARNWICK_PASSWORD=" + test::Quote(password);
    for (const char* refused : {"/", "."}) {
        const auto r = RunCli({url, "rm", "-r", refused}, env);
        EXPECT_EQ(r.Status, 1) << refused;
        EXPECT_NE(r.Err.find("refusing to remove"), std::string::npos) << r.Err;
    }
    EXPECT_TRUE(fs::exists(root + "/" + name + "/a b/中.txt"));

    auto r = RunCli({url, "url", "/" + name + "/a b/中.txt"}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out, "ftp://" + user + "@127.0.0.1:" + port + "/" + name + "/a%20b/%E4%B8%AD.txt\n");
    EXPECT_EQ(r.Out.find(password), std::string::npos);
    r = RunCli({url, "url", "--with-password", "/x"}, env);
    EXPECT_NE(r.Out.find(":" + password + "@"), std::string::npos);
    EXPECT_NE(r.Err.find("warning"), std::string::npos);

    r = RunCli({url, "tree", "/" + name}, env);
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(r.Out,
              name + "\t(1 folders, 0 files, 0 B)\n└a b\t(0 folders, 1 files, 1 B)\n\u3000└中.txt\t1 B\n");
    r = RunCli({url, "tree", "/" + name, "--depth", "1"}, env);
    EXPECT_EQ(r.Out, name + "\t(1 folders, 0 files, 0 B)\n└a b\t(0 folders, 0 files, 0 B)\n");
    fs::remove_all(root + "/" + name);
}

} // namespace
