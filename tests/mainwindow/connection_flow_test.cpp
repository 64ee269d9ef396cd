#include <gtest/gtest.h>

#include "FakeWindow.h"
#include "engine/MainThread.h"
#include "mainwindow/TMainWindowLogic.h"

namespace tarnwick {
namespace {

// A loopback port nothing listens on: connects fail at once.
constexpr const char* kClosedHost = "127.0.0.1";
constexpr const char* kClosedPort = "1";

class ConnectionFlowTest : public ::testing::Test {
protected:
    test::ScopedHome home;
    MainLoop loop;
    TQFtpClient session{loop};
    test::FakeWindow window;
    test::FakePrompts prompts;
    test::FakeStores stores;
    TWindowOptions options;
    TMainWindowLogic logic{session, window.Surfaces(), prompts, stores, options};

    void SetUp() override { logic.Attach(); }
    void TearDown() override {
        session.Reset();
        logic.Detach();
    }
    // Lets the control thread finish its failed connect.
    void SettleSession() {
        loop.RunUntil([&] { return !session.IsConnected() && session.IsIdle(); }, std::chrono::seconds(20));
        session.Reset();
        loop.RunFor(std::chrono::milliseconds(0));
    }
};

TEST_F(ConnectionFlowTest, AddressBarRejectsBadInput) {
    struct Case {
        TAddressBarInput input;
        TUiControl control;
        std::string text;
    } cases[] = {
        {{"   ", "21", "", ""}, TUiControl::HostBox, "请输入服务器地址。"},
        {{"a|b", "", "", ""}, TUiControl::HostBox, "不能出现非法字符，如 | \" ' < > / \\"},
        {{"a<b", "", "", ""}, TUiControl::HostBox, "不能出现非法字符，如 | \" ' < > / \\"},
        {{"host", "2x", "", ""}, TUiControl::PortBox, "端口必须是 0 到 65535 之间的数字。"},
        {{"host", "70000", "", ""}, TUiControl::PortBox, "端口必须是 0 到 65535 之间的数字。"},
    };
    for (const Case& c : cases) {
        prompts.Balloons.clear();
        prompts.BalloonControls.clear();
        EXPECT_FALSE(logic.Flow().QuickConnect(c.input));
        ASSERT_EQ(prompts.Balloons.size(), 1u) << c.input.Host;
        EXPECT_EQ(prompts.Balloons[0], c.text);
        EXPECT_EQ(prompts.BalloonControls[0], c.control);
    }
    EXPECT_TRUE(stores.Favorites.empty());
}

TEST_F(ConnectionFlowTest, QuickConnectCreatesThenUpdatesTheFavourite) {
    options.AnonymousUseEmail = "anon@example.org";
    ASSERT_TRUE(logic.Flow().QuickConnect({std::string("ftp://") + kClosedHost, kClosedPort, "", ""}));
    ASSERT_EQ(stores.Favorites.size(), 1u);
    const TFavoriteRecord first = stores.Favorites.begin()->second;
    EXPECT_EQ(first.ServerAddr, kClosedHost); // stored without the prefix
    EXPECT_EQ(first.ServerName, kClosedHost);
    EXPECT_EQ(first.UserName, "anonymous");
    EXPECT_EQ(first.Password, "anon@example.org");
    EXPECT_EQ(first.Port, 1);
    EXPECT_EQ(logic.State().CurrentSiteType, TSiteType::Favorite);
    EXPECT_EQ(logic.State().CurrentSiteID, first.ID);
    EXPECT_EQ(session.Settings().Host, kClosedHost);
    EXPECT_EQ(session.Settings().UserName, "anonymous");
    EXPECT_EQ(window.Connection.AddressCleared, 1);
    EXPECT_EQ(stores.GlobalApplied, 1);
    SettleSession();

    // Same address, port and user with a password that differs only in letter case: stored.
    ASSERT_TRUE(logic.Flow().QuickConnect({kClosedHost, kClosedPort, "anonymous", "ANON@example.org"}));
    EXPECT_EQ(stores.Favorites.size(), 1u);
    EXPECT_EQ(stores.Favorites.begin()->second.Password, "ANON@example.org");
    EXPECT_EQ(session.Settings().Password, "ANON@example.org");
    SettleSession();
    // Every disconnect wrote the favourite's traffic record.
    ASSERT_EQ(stores.SavedFavoriteTraffic.count(first.ID), 1u);
    EXPECT_GE(stores.SavedFavoriteTraffic[first.ID].LoginCount, 1);
}

TEST_F(ConnectionFlowTest, WholeAddressInTheHostBoxIsTakenApart) {
    // Port 1 on loopback: the connect fails at once, after the address has been taken apart.
    ASSERT_TRUE(logic.Flow().QuickConnect({"ftp://bob:s3cr%40t@127.0.0.1:1/pub/x", "21", "", ""}));
    ASSERT_EQ(stores.Favorites.size(), 1u);
    const TFavoriteRecord f = stores.Favorites.begin()->second;
    EXPECT_EQ(f.ServerAddr, "127.0.0.1");
    EXPECT_EQ(f.ServerName, "127.0.0.1");
    EXPECT_EQ(f.Port, 1);
    EXPECT_EQ(f.UserName, "bob");
    EXPECT_EQ(f.Password, "s3cr@t");
    EXPECT_EQ(f.RemotePath, "/pub/x");
    EXPECT_EQ(session.Settings().Host, "127.0.0.1");
    EXPECT_EQ(session.Settings().Port, 1);
    EXPECT_EQ(session.Settings().UserName, "bob");
    EXPECT_EQ(session.Settings().Password, "s3cr@t");
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::None);
    EXPECT_EQ(logic.State().InitialRemoteDir, "/pub/x");
    SettleSession();
    // The password is nowhere but in the password fields.
    for (const auto& [id, text] : stores.FavoriteHosts())
        EXPECT_EQ(text.find("s3cr"), std::string::npos);
    for (const auto& [id, text] : stores.FavoriteNames())
        EXPECT_EQ(text.find("s3cr"), std::string::npos);
    EXPECT_FALSE(window.Log.Contains("s3cr"));
    EXPECT_EQ(logic.State().SiteDisplayName, "127.0.0.1");

    // Without a scheme, with a login but no port: the port box's port stays.
    ASSERT_TRUE(logic.Flow().QuickConnect({"ann:pw@127.0.0.1", "1", "", ""}));
    EXPECT_EQ(session.Settings().Host, "127.0.0.1");
    EXPECT_EQ(session.Settings().UserName, "ann");
    EXPECT_EQ(session.Settings().Password, "pw");
    EXPECT_EQ(session.Settings().Port, 1);
    SettleSession();
}

TEST_F(ConnectionFlowTest, QuickConnectChoosesTlsFromTheSchemeOrPort) {
    struct Case {
        TAddressBarInput input;
        int port;
        TSecurityMode security;
    } cases[] = {
        {{"ftpes://127.0.0.1:1", "21", "u", "p"}, 1, TSecurityMode::AuthTls},
        {{"FTPS://u:p@127.0.0.1:1/", "21", "", ""}, 1, TSecurityMode::Implicit},
        {{"ftps://127.0.0.1", "21", "u", "p"}, 990, TSecurityMode::Implicit},
        {{"127.0.0.1", "990", "u", "p"}, 990, TSecurityMode::Implicit},
        {{"ftp://127.0.0.1:1", "21", "u", "p"}, 1, TSecurityMode::None},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(logic.Flow().QuickConnect(c.input)) << c.input.Host;
        EXPECT_EQ(session.Settings().Port, c.port) << c.input.Host;
        EXPECT_EQ(session.Settings().SecurityMode, c.security) << c.input.Host;
        SettleSession();
    }
    // Other schemes are refused, and nothing of the address is stored.
    const size_t stored = stores.Favorites.size();
    prompts.Balloons.clear();
    EXPECT_FALSE(logic.Flow().QuickConnect({"sftp://u:secret@127.0.0.1", "21", "", ""}));
    EXPECT_EQ(prompts.Balloons.size(), 1u);
    EXPECT_EQ(stores.Favorites.size(), stored);
}

TEST_F(ConnectionFlowTest, RefusedPlainLoginOffersTls) {
    EXPECT_TRUE(
        LoginRefusalOffersTls(TSecurityMode::None, {}, "530 Non-anonymous sessions must use encryption."));
    EXPECT_TRUE(LoginRefusalOffersTls(TSecurityMode::None, {" AUTH TLS", " UTF8"}, "530 Login incorrect."));
    EXPECT_FALSE(LoginRefusalOffersTls(TSecurityMode::None, {" UTF8"}, "530 Login incorrect."));
    EXPECT_FALSE(LoginRefusalOffersTls(TSecurityMode::AuthTls, {" AUTH TLS"}, "530 Login incorrect."));
    EXPECT_FALSE(LoginRefusalOffersTls(TSecurityMode::None, {}, "550 SSL file not found"));

    // The flow keeps the refusal from the log and offers TLS; accepting reconnects with AUTH TLS.
    logic.State().CurrentSiteType = TSiteType::Favorite;
    logic.State().CurrentSiteID = 3;
    TQFtpSettings settings = session.Settings();
    settings.SecurityMode = TSecurityMode::None;
    settings.Host = kClosedHost;
    settings.Port = 1;
    stores.Settings(settings);
    session.SetSettings(settings);
    session.OnLog(session, "> USER bob\n< 530 Non-anonymous sessions must use encryption.");
    logic.Flow().OnLogin(false);
    prompts.ReloginOk = true;
    prompts.Relogin = {"bob", "pw", TOtpMode::Plain, true, true};
    window.Messages.RunPosted();
    EXPECT_TRUE(prompts.ReloginOffered);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::AuthTls);
    EXPECT_EQ(session.Settings().UserName, "bob");
    EXPECT_EQ(stores.Favorites[3].SecurityMode, TSecurityMode::AuthTls); // the favourite keeps the choice
    SettleSession();
}

TEST_F(ConnectionFlowTest, AFavouriteConnectsWithItsRememberedTlsChoice) {
    // The typed scheme is remembered on the favourite it ends in; connecting the favourite later
    // (menu, dialog) uses it; an explicit scheme typed again replaces it.
    ASSERT_TRUE(logic.Flow().QuickConnect({"ftpes://u:p@127.0.0.1:1", "21", "", ""}));
    ASSERT_EQ(stores.Favorites.size(), 1u);
    const int32_t id = stores.Favorites.begin()->first;
    EXPECT_EQ(stores.Favorites[id].SecurityMode, TSecurityMode::AuthTls);
    SettleSession();
    struct Case {
        std::optional<TSecurityMode> remembered;
        TSecurityMode expected;
    } cases[] = {{TSecurityMode::AuthTls, TSecurityMode::AuthTls},
                 {TSecurityMode::Implicit, TSecurityMode::Implicit},
                 {TSecurityMode::None, TSecurityMode::None},
                 {std::nullopt, TSecurityMode::None}};
    for (const Case& c : cases) {
        stores.Favorites[id].SecurityMode = c.remembered;
        ASSERT_TRUE(logic.Flow().ConnectFavourite(id));
        EXPECT_EQ(session.Settings().SecurityMode, c.expected)
            << (c.remembered ? int(ToStored(*c.remembered)) : -1);
        SettleSession();
    }
    ASSERT_TRUE(logic.Flow().QuickConnect({"ftps://u:p@127.0.0.1:1", "21", "", ""}));
    EXPECT_EQ(stores.Favorites.size(), 1u);
    EXPECT_EQ(stores.Favorites[id].SecurityMode, TSecurityMode::Implicit);
    SettleSession();
    ASSERT_TRUE(logic.Flow().QuickConnect({"ftp://u:p@127.0.0.1:1", "21", "", ""}));
    EXPECT_EQ(stores.Favorites[id].SecurityMode, std::nullopt);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::None);
    SettleSession();
}

TEST_F(ConnectionFlowTest, StoredEntriesWithoutAddressPortOrUserAreRefused) {
    TFavoriteRecord f;
    f.ServerAddr = " ";
    f.UserName = "u";
    stores.Favorites[1] = f;
    f.ServerAddr = "h";
    f.Port = 0;
    stores.Favorites[2] = f;
    f.Port = 21;
    f.UserName = "";
    stores.Favorites[3] = f;
    TSiteRecord s;
    s.ServerAddr = "h";
    s.UserName = "";
    stores.Sites[7] = s;
    EXPECT_FALSE(logic.Flow().ConnectFavourite(1));
    EXPECT_FALSE(logic.Flow().ConnectFavourite(2));
    EXPECT_FALSE(logic.Flow().ConnectFavourite(3));
    EXPECT_FALSE(logic.Flow().ConnectFavourite(99)); // no such favourite
    EXPECT_FALSE(logic.Flow().ConnectSite(7));
    EXPECT_EQ(prompts.Infos, (std::vector<std::string>{
                                 "服务器地址为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。",
                                 "端口为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。",
                                 "登录用户名为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。",
                                 "登录用户名为空,可能还没有保存到站点数据库中，请先保存。"}));
    EXPECT_EQ(logic.State().CurrentSiteType, TSiteType::None);
}

TEST_F(ConnectionFlowTest, SiteUsesItsOwnOptionsAndKeepAlive) {
    TSiteRecord s;
    s.ServerName = "我的站点";
    s.ServerAddr = kClosedHost;
    s.Port = 1;
    s.UserName = "u";
    s.Password = "p";
    s.RemotePath = "/pub";
    stores.Sites[5] = s;
    stores.SiteKeepAlive = {true, 1, 40};
    ASSERT_TRUE(logic.Flow().ConnectSite(5));
    EXPECT_EQ(stores.SiteApplied, 1);
    EXPECT_EQ(stores.GlobalApplied, 0);
    EXPECT_EQ(stores.LastLoginSiteID, 5);
    EXPECT_TRUE(window.Connection.KeepAlive);
    EXPECT_EQ(window.Connection.KeepAliveMs, 40000);
    EXPECT_EQ(logic.State().CurrentSiteType, TSiteType::Site);
    EXPECT_TRUE(window.Connection.StoredItems);
    // The initial folder's listing and the refresh follow the login in the queue.
    bool listed = false, refresh = false;
    for (const auto& e : session.Queue()) {
        listed = listed || e.Text == "LIST /pub";
        refresh = refresh || e.Text == "00006";
    }
    EXPECT_TRUE(listed);
    EXPECT_TRUE(refresh);
    SettleSession();
    EXPECT_EQ(stores.SavedSiteTraffic.count(5), 1u);
}

TEST_F(ConnectionFlowTest, ServerDisconnectAsksForTheSnapshotOnceUserDisconnectNever) {
    logic.State().CurrentSiteType = TSiteType::Favorite;
    logic.State().CurrentSiteID = 3;
    logic.Flow().OnLogin(true);
    EXPECT_FALSE(window.Remote.AdRows);
    logic.View().OnListReceived({"drwxr-xr-x 1 o g 0 Jan  5  2009 pub"}, "/");
    ASSERT_FALSE(logic.View().TreeView().Root()->Children.empty());

    logic.Flow().OnDisconnect();            // not asked for by the user
    EXPECT_TRUE(prompts.Questions.empty()); // asked later, from the window's message
    window.Messages.RunPosted();
    EXPECT_EQ(prompts.Questions.size(), 1u);
    EXPECT_EQ(logic.State().CurrentSiteType, TSiteType::None);
    EXPECT_EQ(logic.State().CurrentSiteID, -1);
    EXPECT_TRUE(logic.View().TreeView().Empty());
    EXPECT_TRUE(window.Remote.AdRows);
    EXPECT_TRUE(window.Log.Contains("< Connection is disConnected at "));

    logic.State().CurrentSiteType = TSiteType::Favorite;
    logic.Flow().OnLogin(true);
    logic.View().OnListReceived({"drwxr-xr-x 1 o g 0 Jan  5  2009 pub"}, "/");
    logic.State().UserDisconnect = true;
    logic.Flow().OnDisconnect();
    logic.State().UserDisconnect = false;
    window.Messages.RunPosted();
    EXPECT_EQ(prompts.Questions.size(), 1u);
    EXPECT_EQ(logic.State().CurrentSiteType, TSiteType::None);
}

TEST_F(ConnectionFlowTest, CancelledReloginLeavesTheWindowDisconnected) {
    logic.State().CurrentSiteType = TSiteType::Favorite;
    logic.State().CurrentSiteID = 3;
    session.AddCommand("NOOP", 0);
    logic.Flow().OnLogin(false);
    EXPECT_EQ(prompts.Trays, (std::vector<std::string>{"登录失败"}));
    window.Messages.RunPosted();
    EXPECT_EQ(prompts.ReloginShown, 1);
    EXPECT_TRUE(session.Queue().empty());
    EXPECT_EQ(logic.State().CurrentSiteType, TSiteType::None);
}

TEST_F(ConnectionFlowTest, ClosingFollowsTheTrayAndExitOptions) {
    options.IsCloseWindowToTrayIco = true;
    EXPECT_EQ(logic.RequestClose(true), TCloseAction::Hide);
    EXPECT_EQ(prompts.Trays.back(), "Tarnwick提示");
    EXPECT_EQ(logic.RequestClose(false), TCloseAction::Minimize);
    options.IsExitTipUser = true;
    logic.RequestQuit();
    prompts.Answer = false;
    EXPECT_EQ(logic.RequestClose(true), TCloseAction::Refuse);
    EXPECT_FALSE(logic.State().QuitRequested);
    EXPECT_EQ(logic.RequestClose(true), TCloseAction::Hide); // a later plain close hides again
    logic.RequestQuit();
    prompts.Answer = true;
    EXPECT_EQ(logic.RequestClose(true), TCloseAction::Close);
    EXPECT_TRUE(logic.State().Closing);
}

TEST_F(ConnectionFlowTest, GotoLineChecksTheNumber) {
    struct Case {
        std::string text;
        int expected;
        const char* info;
    } cases[] = {{"3", 3, nullptr},
                 {"0", 10, nullptr},
                 {"99", 10, nullptr},
                 {"x1", 0, "你输入了一个非法数字."},
                 {"1234567890", 0, "你输入的数字位数太长,请输入一个9位以内的数字."}};
    for (const Case& c : cases) {
        prompts.Infos.clear();
        prompts.TextAnswer = c.text;
        int row = 0;
        logic.GotoLineCommand(10, [&row](int r) { row = r; });
        EXPECT_EQ(row, c.expected) << c.text;
        if (c.info) {
            EXPECT_EQ(prompts.Infos, std::vector<std::string>{c.info});
        }
    }
}

TEST_F(ConnectionFlowTest, LogMasksThePassword) {
    TQFtpSettings settings = session.Settings();
    settings.OtpMode = TOtpMode::Plain;
    session.SetSettings(settings);
    session.OnLog(session, "> PASS hunter2\n< 230 ok");
    EXPECT_FALSE(window.Log.Contains("hunter2"));
    EXPECT_TRUE(window.Log.Contains("> PASS *********"));
    EXPECT_EQ(window.Log.Lines.back().second, TLogColour::Blue);
}

} // namespace
} // namespace tarnwick
