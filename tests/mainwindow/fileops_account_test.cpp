// The login-password wizard's page checks and the connected server stored as a site: what may be
// sent, what stays out of every notice, and what lands in the site database.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "client/TFileOperations.h"
#include "store/TSiteDatabaseMng.h"
#include "store/TSiteOptions.h"

using namespace tarnwick;

namespace {

TEST(ChangePasswordWizard, PageChecks) {
    const struct {
        int Page;
        const char* Old;
        const char* New;
        const char* Confirm;
        const char* Balloon;
        int Field;
    } cases[] = {
        {1, "", "", "", "请输入原登录密码", 0},
        {1, "old secret", "", "", "密码中不能包含空格或控制字符", 0},
        {1, "old\r\nDELE x", "", "", "密码中不能包含空格或控制字符", 0},
        {1, "old", "", "", "", -1}, // page 1 looks at the old password only
        {2, "old", "", "x", "请输入新登录密码", 1},
        {2, "old", "n3w", "", "请输入确认登录密码", 2},
        {2, "old", "n3w", "N3w", "原新密码与确认密码不同,请重新输入", 1}, // exact comparison
        {2, "old", "n3w pw", "n3w pw", "密码中不能包含空格或控制字符", 1},
        {2, "old", "n3w\nQUIT", "n3w\nQUIT", "密码中不能包含空格或控制字符", 1},
        {2, "old", "新密码", "新密码", "", -1},
        {3, "", "", "", "", -1},
    };
    for (const auto& c : cases) {
        const TPasswordCheck r = CheckPasswordPage(c.Page, c.Old, c.New, c.Confirm);
        EXPECT_EQ(r.Balloon, c.Balloon) << c.Page << " " << c.Old << " " << c.New;
        EXPECT_EQ(r.Field, c.Field) << c.Page << " " << c.Old << " " << c.New;
        // A balloon never repeats what was typed.
        for (const char* secret : {c.Old, c.New, c.Confirm}) {
            if (*secret) {
                EXPECT_EQ(r.Balloon.find(secret), std::string::npos);
            }
        }
    }
}

// ---- the connection as a stored site -------------------------------------------------------------

class SiteFromConnection : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tarnwick-addsite-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        sites_ = std::make_unique<TSiteDatabaseMng>((dir_ / "Site.db").string());
    }
    void TearDown() override {
        sites_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string FileBytes() {
        sites_.reset(); // everything written back to the file
        std::ifstream in(dir_ / "Site.db", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        sites_ = std::make_unique<TSiteDatabaseMng>((dir_ / "Site.db").string());
        return bytes;
    }

    std::filesystem::path dir_;
    std::unique_ptr<TSiteDatabaseMng> sites_;
};

TEST_F(SiteFromConnection, AddsUnderTheRootWithTheConnectionsSecurityAndProxy) {
    const struct {
        TConnectionSite Connection;
        bool Added;
        const char* Notice;
    } cases[] = {
        {{"127.0.0.1", 2121, "alice", "Pw-Alice-91", TSecurityMode::Implicit, 3},
         true,
         "站点[127.0.0.1]已成功导入到站点管理器中。"},
        // Same address, port and user: refused, whatever the password.
        {{"127.0.0.1", 2121, "alice", "other", TSecurityMode::None, -1}, false, "站点[127.0.0.1]已经存在。"},
        // Another user or port is another site.
        {{"127.0.0.1", 2121, "bob", "Pw-Bob-72", TSecurityMode::AuthTls, -1},
         true,
         "站点[127.0.0.1]已成功导入到站点管理器中。"},
        {{"127.0.0.1", 21, "alice", "Pw-Alice-91", TSecurityMode::None, 0},
         true,
         "站点[127.0.0.1]已成功导入到站点管理器中。"},
    };
    for (const auto& c : cases) {
        bool added = !c.Added;
        EXPECT_EQ(AddConnectionToSites(*sites_, c.Connection, added), c.Notice) << c.Connection.User;
        EXPECT_EQ(added, c.Added) << c.Connection.User;
    }

    TSiteTree tree;
    sites_->LoadSiteTree(tree);
    std::vector<int32_t> ids;
    tree.ForEach([&](TSiteTreeNode& n) {
        if (&n != tree.Root()) {
            EXPECT_EQ(n.Parent, tree.Root()) << n.Text; // each one a child of the root
            EXPECT_EQ(n.Text, "127.0.0.1");
            ids.push_back(n.SiteID);
        }
    });
    ASSERT_EQ(ids.size(), 3u);
    const struct {
        const char* User;
        int Port;
        const char* Password;
        bool NoSsl, AuthSsl, Implicit, AuthTls;
        int Proxy;
    } stored[] = {{"alice", 2121, "Pw-Alice-91", false, false, true, false, 3},
                  {"bob", 2121, "Pw-Bob-72", false, false, false, true, -1},
                  {"alice", 21, "Pw-Alice-91", true, false, false, false, -1}};
    for (size_t i = 0; i < ids.size(); ++i) {
        SiteInfo s;
        ASSERT_TRUE(sites_->GetSite(ids[i], s));
        const auto& e = stored[i];
        EXPECT_EQ(s.ServerName, "127.0.0.1");
        EXPECT_EQ(s.ServerAddr, "127.0.0.1");
        EXPECT_EQ(s.UserName, e.User);
        EXPECT_EQ(s.Port, e.Port);
        EXPECT_EQ(s.Password, e.Password);
        const TSiteOptions o = TSiteOptions::Decode(s.Options);
        EXPECT_EQ(o.IsNoSSL, e.NoSsl) << i;
        EXPECT_EQ(o.IsAuthSSL, e.AuthSsl) << i;
        EXPECT_EQ(o.IsAbsoluteSSL, e.Implicit) << i;
        EXPECT_EQ(o.IsAuthTLS, e.AuthTls) << i;
        EXPECT_EQ(o.ProxyServerID, e.Proxy) << i;
    }
    // At rest the passwords are enciphered: the file never holds them as typed.
    const std::string bytes = FileBytes();
    EXPECT_NE(bytes.find("alice"), std::string::npos);
    for (const char* secret : {"Pw-Alice-91", "Pw-Bob-72"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

} // namespace
