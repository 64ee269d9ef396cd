// The window logic against a real server: quick connect through the favourite store, re-login
// after a refused password, a disconnect by the server, and a stored site's own options.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "engine/MainThread.h"
#include "mainwindow/FakeWindow.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "store/TSiteOptions.h"
#include "store/TStores.h"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

class MainWindowConnectTest : public ::testing::Test {
protected:
    test::ScopedHome home;
    std::unique_ptr<TStores> stores;
    std::unique_ptr<TStoreConnectStores> connectStores;
    MainLoop loop;
    std::unique_ptr<TQFtpClient> session;
    test::FakeWindow window;
    test::FakePrompts prompts;
    std::unique_ptr<TMainWindowLogic> logic;
    std::string host, user, password;
    int port = 0;

    void SetUp() override {
        TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
        host = *test::EnvValue("FTP_HOST");
        user = *test::EnvValue("FTP_USER");
        password = *test::EnvValue("FTP_PASSWORD");
        port = test::EnvPort("PROFTPD_PLAIN_PORT");
        stores = std::make_unique<TStores>(home.Path);
        stores->Config->ControlConnectRepeatCount = 1;
        connectStores = std::make_unique<TStoreConnectStores>(*stores);
        session = std::make_unique<TQFtpClient>(loop);
        logic = std::make_unique<TMainWindowLogic>(*session, window.Surfaces(), prompts, *connectStores,
                                                   *stores->Config);
        logic->Attach();
    }
    void TearDown() override {
        if (session) {
            session->Reset();
            logic->Detach();
        }
    }
    bool Listed(const std::string& path = "/hello.txt") {
        return loop.RunUntil([&] { return logic->View().TreeView().FindNode(path) != nullptr; }, 30s);
    }
    bool Idle() {
        return loop.RunUntil([&] { return session->IsConnected() && session->IsIdle(); }, 30s);
    }
    bool Disconnected() {
        return loop.RunUntil([&] { return !session->HasControlThread() || !session->IsConnected(); }, 30s) &&
               loop.RunUntil([&] { return window.Log.Contains("disConnected"); }, 30s);
    }
};

TEST_F(MainWindowConnectTest, QuickConnectLogsInAndKeepsTheFavourite) {
    ASSERT_TRUE(logic->Flow().QuickConnect({"ftp://" + host, std::to_string(port), user, password}));
    ASSERT_TRUE(Listed()) << "listing never arrived";
    EXPECT_NE(logic->View().TreeView().FindNode("/folder with blank"), nullptr);
    EXPECT_NE(logic->View().TreeView().FindNode("/中文目录"), nullptr); // UTF-8 names, default settings
    EXPECT_EQ(logic->View().FolderTree().FindNode("/hello.txt"), nullptr);
    EXPECT_EQ(logic->State().CurrentSiteType, TSiteType::Favorite);
    EXPECT_FALSE(window.Log.Contains(password));
    EXPECT_TRUE(window.Log.Contains("> PASS *********"));
    const auto hosts = connectStores->FavoriteHosts();
    ASSERT_EQ(hosts.size(), 1u);
    EXPECT_EQ(hosts[0].second, host);
    const int32_t id = logic->State().CurrentSiteID;

    ASSERT_TRUE(Idle());
    logic->Flow().Disconnect();
    EXPECT_EQ(logic->State().CurrentSiteType, TSiteType::None);
    EXPECT_TRUE(prompts.Questions.empty()); // a user disconnect never asks for a snapshot
    const auto stored = connectStores->GetFavorite(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Traffic.LoginCount, 1);
    EXPECT_GT(stored->Traffic.LastReplyBytes, 0);
}

TEST_F(MainWindowConnectTest, RefusedPasswordOffersTheReloginDialog) {
    const std::string wrong = password + "X";
    // The session gives up before the server's own limit of failed logins closes the connection.
    stores->Config->CommandFailRepeatCount = 1;
    ASSERT_TRUE(logic->Flow().QuickConnect({host, std::to_string(port), user, wrong}));
    prompts.ReloginOk = true;
    prompts.Relogin = {user, password, TOtpMode::Plain};
    ASSERT_TRUE(
        loop.RunUntil([&] { return !prompts.Trays.empty() && !window.Messages.Posted.empty(); }, 60s));
    EXPECT_EQ(prompts.Trays.front(), "登录失败");
    window.Messages.RunPosted(); // the re-login dialog, then a fresh connect with its entries
    EXPECT_EQ(prompts.ReloginShown, 1);
    EXPECT_EQ(logic->State().CurrentSiteType, TSiteType::Favorite);
    ASSERT_TRUE(Listed());
    window.Messages.RunPosted(); // the old connection's disconnect message leaves the new one alone
    EXPECT_EQ(logic->State().CurrentSiteType, TSiteType::Favorite);
    EXPECT_NE(logic->View().TreeView().FindNode("/hello.txt"), nullptr);
    EXPECT_EQ(connectStores->GetFavorite(logic->State().CurrentSiteID)->Password, wrong);
}

TEST_F(MainWindowConnectTest, ServerDisconnectAsksForTheSnapshotOnce) {
    ASSERT_TRUE(logic->Flow().QuickConnect({host, std::to_string(port), user, password}));
    ASSERT_TRUE(Listed());
    ASSERT_TRUE(Idle());
    session->AddCommand("QUIT", 0);
    ASSERT_TRUE(Disconnected());
    window.Messages.RunPosted();
    EXPECT_EQ(prompts.Questions.size(), 1u);
    EXPECT_EQ(logic->State().CurrentSiteType, TSiteType::None);
    EXPECT_TRUE(logic->View().TreeView().Empty());
}

TEST_F(MainWindowConnectTest, StoredSiteUsesItsOwnOptions) {
    TSiteOptions options;
    options.IsShowAllServerFile = true; // list with "CWD", "PWD", "LIST -al"
    options.WaitTimeAfterGracefullyClosed = 0;
    options.IsFreeSendKeepConnectCommand = true;
    options.FreeKeepConnectCommand = 1;
    options.SendCommandIntervalTime = 45;
    SiteInfo site;
    site.ServerName = "测试站点";
    site.ServerAddr = host;
    site.Port = port;
    site.UserName = user;
    site.Password = password;
    site.RemotePath = "/folder with blank";
    site.Options = options.Encode();
    const int32_t id = stores->Sites->AddSite(site);
    ASSERT_GT(id, 0);

    ASSERT_TRUE(logic->Flow().ConnectSite(id));
    EXPECT_TRUE(session->Settings().ListByChangeDir);
    EXPECT_EQ(session->Settings().ClosedReconnectDelay, 8); // a stored 0 means the usual 8 seconds
    EXPECT_TRUE(window.Connection.KeepAlive);
    EXPECT_EQ(window.Connection.KeepAliveMs, 45000);
    EXPECT_EQ(stores->Config->LastLoginSiteID, id);
    ASSERT_TRUE(Listed("/folder with blank/inner file.txt"));
    ASSERT_TRUE(Idle());
    logic->KeepAliveTick();
    ASSERT_FALSE(session->Queue().empty());
    EXPECT_EQ(session->Queue().back().Text, "PWD");
}

} // namespace
} // namespace tarnwick
