// tarnwick-cli's "sites" and "favorites" commands, run as the built program on a fresh program
// folder. The program is found through $TARNWICK_CLI or beside the test binary's build folder.
#include "support/TestEnv.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

std::string CliPath() {
    if (const char* p = std::getenv("TARNWICK_CLI"); p && *p)
        return p;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    for (fs::path dir = exe.parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
        const fs::path candidate = dir / "src" / "cli" / "tarnwick-cli";
        if (fs::exists(candidate, ec))
            return candidate.string();
    }
    return {};
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class CliStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Cli = CliPath();
        if (Cli.empty())
            GTEST_SKIP() << "tarnwick-cli not built (set TARNWICK_CLI)";
        Home = MakeTempDir("tarnwick-cli-store-");
        setenv("TARNWICK_HOME", Home.c_str(), 1);
        unsetenv("TARNWICK_PASSWORD");
    }
    void TearDown() override {
        std::error_code ec;
        if (!Home.empty())
            fs::remove_all(Home, ec);
    }
    // Runs the program with the arguments; returns the exit status, stdout in out.
    int Run(const std::vector<std::string>& args, std::string& out, const std::string& env = "") {
        std::string cmd = env + " " + Quote(Cli);
        for (const auto& a : args)
            cmd += " " + Quote(a);
        cmd += " 2>/dev/null";
        out.clear();
        FILE* p = popen(cmd.c_str(), "r");
        if (!p)
            return -1;
        std::array<char, 4096> buffer{};
        size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0)
            out.append(buffer.data(), n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Cli, Home;
};

TEST_F(CliStoreTest, SitesAddListShowExportImportAndRemove) {
    std::string out;
    ASSERT_EQ(Run({"sites", "add", "--type", "group", "--name", "Work"}, out), 0);
    ASSERT_EQ(Run({"sites", "add", "--name", "box", "--host", "127.0.0.1", "--port", "2121", "--user", "bob",
                   "--group", "Work", "--tls", "auth-tls"},
                  out, "TARNWICK_PASSWORD='s3cret:1'"),
              0);
    ASSERT_EQ(Run({"sites", "add", "--name", "anon", "--host", "127.0.0.2"}, out), 0);
    EXPECT_NE(Run({"sites", "add", "--name", "bad", "--host", "a/b", "--user", "u", "--password", "p"}, out),
              0);
    EXPECT_NE(Run({"sites", "add", "--name", "bad", "--host", "h", "--port", "70000"}, out), 0);

    ASSERT_EQ(Run({"sites", "list"}, out), 0);
    EXPECT_NE(out.find("\tgroup\t1\tWork\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\tsite\t2\tbox\t127.0.0.1\t2121\tbob\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\tsite\t1\tanon\t127.0.0.2\t21\tanonymous\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("s3cret"), std::string::npos);

    ASSERT_EQ(Run({"sites", "show", "box"}, out), 0);
    EXPECT_NE(out.find("Host: 127.0.0.1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Group: /Work\n"), std::string::npos);
    EXPECT_NE(out.find("Security: auth-tls\n"), std::string::npos);
    EXPECT_NE(out.find("Password: (stored)\n"), std::string::npos);
    EXPECT_EQ(out.find("s3cret"), std::string::npos);

    const std::string file = Home + "/work.tsd";
    ASSERT_EQ(Run({"sites", "export", file}, out), 0);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_EQ(Run({"sites", "add", "--type", "group", "--name", "Copy"}, out), 0);
    ASSERT_EQ(Run({"sites", "import", file, "--group", "Copy"}, out), 0);
    EXPECT_EQ(out, "3\n");
    ASSERT_EQ(Run({"sites", "list"}, out), 0);
    EXPECT_NE(out.find("\tsite\t3\tbox\t127.0.0.1\t2121\tbob\n"), std::string::npos) << out;

    ASSERT_EQ(Run({"sites", "remove", "Copy"}, out), 0);
    ASSERT_EQ(Run({"sites", "list"}, out), 0);
    EXPECT_EQ(out.find("Copy"), std::string::npos) << out;
    EXPECT_NE(Run({"sites", "show", "Copy"}, out), 0);
}

TEST_F(CliStoreTest, SitesEditAndMoveCheckAsTheSiteManagerDoes) {
    std::string out;
    ASSERT_EQ(Run({"sites", "add", "--type", "group", "--name", "Work"}, out), 0);
    ASSERT_EQ(Run({"sites", "add", "--type", "group", "--name", "Old", "--group", "Work"}, out), 0);
    ASSERT_EQ(
        Run({"sites", "add", "--name", "box", "--host", "127.0.0.1", "--user", "bob", "--password", "pw"},
            out),
        0);
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* shown; // a line "sites show box" prints afterwards
    } cases[] = {
        {{"--tls", "explicit", "--active", "--port", "2121"}, 0, "Security: auth-tls\n"},
        {{"--tls", "implicit"}, 0, "Security: implicit\n"},
        {{"--tls", "none", "--passive"}, 0, "DataConnection: passive\n"},
        {{"--tls", "sometimes"}, 1, "Security: none\n"},
        {{"--active", "--passive"}, 1, "DataConnection: passive\n"},
        {{"--host", "a/b"}, 1, "Host: 127.0.0.1\n"},
        {{"--port", "70000"}, 1, "Port: 2121\n"},
        {{"--password", ""}, 1, "Password: (stored)\n"},
        {{"--proxy", "5"}, 1, "Proxy: -1\n"}, // no such proxy in the list
        {{"--command-timeout", "5"}, 1, "Host: 127.0.0.1\n"},
        {{"--utf8", "on", "--mode-z"}, 0, "Charset: utf8\n"},
        {{"--note", std::string(201, 'x')}, 1, "ModeZ: on\n"},
        {{"--name", "box2", "--host", "127.0.0.9"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"sites", "edit", "box"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args, out), c.status) << args[3];
        if (!c.shown)
            continue;
        ASSERT_EQ(Run({"sites", "show", "box"}, out), 0);
        EXPECT_NE(out.find(c.shown), std::string::npos) << args[3] << "\n" << out;
    }
    ASSERT_EQ(Run({"sites", "show", "box2"}, out), 0);
    EXPECT_NE(out.find("Host: 127.0.0.9\n"), std::string::npos) << out;

    // Moves follow the drop rule; the tree in the file changes with them.
    EXPECT_EQ(Run({"sites", "move", "box2", "Work/Old"}, out), 0);
    EXPECT_NE(Run({"sites", "move", "Work", "Old"}, out), 0); // into its own child
    EXPECT_NE(Run({"sites", "move", "box2", "Old"}, out), 0); // into its own group
    EXPECT_NE(Run({"sites", "move", "box2", "Nowhere"}, out), 0);
    EXPECT_EQ(Run({"sites", "move", "Old", "/"}, out), 0);
    ASSERT_EQ(Run({"sites", "list"}, out), 0);
    EXPECT_NE(out.find("\tgroup\t1\tWork\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\tgroup\t1\tOld\t"), std::string::npos) << out;
    EXPECT_NE(out.find("\tsite\t2\tbox2\t127.0.0.9\t2121\tbob\n"), std::string::npos) << out;
}

TEST_F(CliStoreTest, FavoritesAddListRemove) {
    std::string out;
    ASSERT_EQ(Run({"favorites", "add", "--host", "ftp://127.0.0.1", "--user", "ann", "--port", "2121"}, out,
                  "TARNWICK_PASSWORD=pw"),
              0);
    const std::string id = out.substr(0, out.find('\n'));
    ASSERT_EQ(Run({"favorites", "list"}, out), 0);
    EXPECT_EQ(out, id + "\t127.0.0.1\t127.0.0.1\t2121\tann\n");
    EXPECT_NE(Run({"favorites", "add", "--host", "h", "--user", "u"}, out), 0); // no password
    ASSERT_EQ(Run({"favorites", "remove", id}, out), 0);
    ASSERT_EQ(Run({"favorites", "list"}, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_NE(Run({"favorites", "remove", id}, out), 0);
}

} // namespace
} // namespace tarnwick::test
