// Connect targets: their checks, stored options as session settings, and sessions set up from a
// stored site or favourite.
#include "store/StoreTestHome.h"

#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "session/SessionSetup.h"
#include "store/TSiteOptions.h"

namespace tarnwick::test {
namespace {

// Builds one entry for the global proxy list; its id is what a session's chosen proxy id is
// matched against, and its type, host and user are what the session settings receive.
TSetupProxyItem Socks5(int32_t id) {
    TSetupProxyItem p;
    p.ID = id;
    p.Name = "local socks";
    p.Type = 2;
    p.Host = "127.0.0.1";
    p.Port = 1080;
    p.User = "pu";
    p.Password = "pp";
    return p;
}

TEST_F(StoreTest, GlobalOptionsBecomeSessionSettings) {
    MainLoop loop;
    TQFtpClient session(loop);
    TConfigManage& c = *OpenAllStores().Config;
    // The repeat time is multiplied by 1000 into a 64-bit setting: 2147483 comes out as a
    // reconnect delay of 2147483000.
    c.ControlConnectTimeout = 20;
    c.ControlConnectRepeatTime = 2147483;
    // With the data port range not limited, the session still gets the range 5000 to 65533.
    c.IsLimitDataPortRange = false;
    c.IsAsciiMode = true; // the later switch of the pair wins
    c.IsPortMode = true;
    c.IsUseAutoCheckUTF8 = true;
    c.IsNoSSL = false;
    c.IsAuthTLS = true;
    // A speed whose switch is off reaches the session as 0, so UploadSpeed 50 gives a limit of 0,
    // while DownloadSpeed 70 with its switch on gives 70.
    c.IsUploadSpeed = false;
    c.UploadSpeed = 50;
    c.IsDownloadSpeed = true;
    c.DownloadSpeed = 70;
    c.IsShowAllServerFile = true;
    c.IsFreeSendKeepConnectCommand = true;
    c.FreeKeepConnectCommand = 1;
    c.ProxyList = {Socks5(4)};

    // The last argument is the proxy id looked up in ProxyList: 4 matches Socks5(4), whose values
    // and id land in the proxy settings. The returned keep-alive setting carries the free
    // keep-connect switch and its command.
    TKeepAliveSetting keep = ApplyConnectionOptions(session, c, c, 4);
    EXPECT_EQ(session.Settings().ConnectTimeout, 20);
    EXPECT_EQ(session.Settings().ReconnectDelay, 2147483000LL); // no 32-bit overflow
    EXPECT_EQ(session.Settings().PortRangeLow, 5000);
    EXPECT_EQ(session.Settings().PortRangeHigh, 65533);
    EXPECT_EQ(session.Settings().TransferType, TTransferType::Ascii);
    EXPECT_EQ(session.DataConnectionMode(), TDataConnectionMode::Active);
    EXPECT_EQ(session.Settings().Utf8Mode, TUtf8Mode::IfFeat);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::AuthTls);
    EXPECT_EQ(session.UploadSpeedLimit(), 0);
    EXPECT_EQ(session.DownloadSpeedLimit(), 70);
    EXPECT_TRUE(session.Settings().ListByChangeDir);
    EXPECT_EQ(session.Settings().ProxyType, 2);
    EXPECT_EQ(session.Settings().ProxyHost, "127.0.0.1");
    EXPECT_EQ(session.Settings().ProxyUser, "pu");
    EXPECT_EQ(session.Settings().ProxyProfile, 4);
    EXPECT_TRUE(keep.Enabled);
    EXPECT_EQ(keep.Command, 1);

    // An id no proxy has: no proxy.
    ApplyConnectionOptions(session, c, c, 5);
    // Applying again with an unmatched id clears the proxy that the first call set.
    EXPECT_EQ(session.Settings().ProxyType, 0);
    EXPECT_TRUE(session.Settings().ProxyHost.empty());
}

TEST_F(StoreTest, SiteOptionsBecomeSessionSettingsWithUsualValuesForZeros) {
    MainLoop loop;
    TQFtpClient session(loop);
    TConfigManage& c = *OpenAllStores().Config;
    c.ProxyList = {Socks5(3)};
    TSiteOptions o;
    // Zeros are replaced by usual values: a wait time of 0 gives a closed-reconnect delay of 8,
    // and a fail repeat count of 0 gives a retry limit of 5.
    o.WaitTimeAfterGracefullyClosed = 0;
    o.CommandFailRepeatCount = 0;
    o.IsLimitDataPortRange = true;
    o.DataPortMinValue = 40010;
    // A minimum above the maximum is swapped, so 40010 and 40000 give the range 40000 to 40010.
    o.DataPortMaxValue = 40000;
    // Absolute SSL selects implicit security, and the SSL version number passes through unchanged
    // as the SSL method.
    o.IsAbsoluteSSL = true;
    o.IsNoSSL = false;
    o.SSLVersion = 3;
    o.IsEnableModeZ = true;
    o.IsShowAllServerFile = false;
    // The site's proxy id is resolved against the global proxy list passed to SetupSession, so 3
    // gives that entry's type.
    o.ProxyServerID = 3;
    TConnectTarget target;
    target.Kind = TTargetKind::Site;
    target.SiteOptions = o;
    SetupSession(session, target, c);
    EXPECT_EQ(session.Settings().ClosedReconnectDelay, 8);
    EXPECT_EQ(session.Settings().RetryLimit, 5);
    EXPECT_EQ(session.Settings().ReconnectCount, 30);
    EXPECT_EQ(session.Settings().PortRangeLow, 40000);
    EXPECT_EQ(session.Settings().PortRangeHigh, 40010);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::Implicit);
    EXPECT_EQ(session.Settings().SslMethod, 3);
    EXPECT_TRUE(session.Settings().UseModeZ);
    EXPECT_FALSE(session.Settings().ListByChangeDir);
    EXPECT_TRUE(session.Settings().SendFeat);
    EXPECT_EQ(session.Settings().ProxyType, 2);
}

TEST_F(StoreTest, SessionsSetUpFromStoredSitesAndFavorites) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.ServerName = "box";
    // The address is stored with spaces around it; the session gets it trimmed.
    site.ServerAddr = " 127.0.0.1 ";
    site.UserName = "bob";
    site.Password = "pw";
    site.Port = 2121;
    site.PasswordType = TPasswordType::OtpMd5;
    site.RemotePath = "/pub";
    TSiteOptions o;
    o.IsAuthTLS = true;
    o.IsNoSSL = false;
    // Per-site options go into the site row in encoded form; the session's AuthTls below shows
    // they are read back when the target is set up.
    site.Options = o.Encode();
    const int32_t id = s.Sites->AddSite(site);
    SiteInfo group;
    group.SiteType = TSiteType::Group;
    group.ServerName = "grp";
    const int32_t groupId = s.Sites->AddSite(group);

    MainLoop loop;
    TQFtpClient session(loop);
    std::string error;
    TConnectTarget target;
    // A site is found by name when the id is -1, or by id when the name is empty. A group, an
    // unknown name or an unknown id make the lookup fail.
    ASSERT_TRUE(FindSiteTarget(s, "box", -1, target, error)) << error;
    EXPECT_EQ(ValidateTarget(target), "");
    SetupSession(session, target, *s.Config);
    EXPECT_EQ(session.Settings().Host, "127.0.0.1");
    EXPECT_EQ(session.Settings().Port, 2121);
    EXPECT_EQ(session.Settings().UserName, "bob");
    EXPECT_EQ(session.Settings().Password, "pw");
    EXPECT_EQ(session.Settings().OtpMode, TOtpMode::OtpMd5);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::AuthTls);
    // The remote path is kept on the target itself.
    EXPECT_EQ(target.RemotePath, "/pub");
    EXPECT_TRUE(FindSiteTarget(s, "", id, target, error)) << error;
    EXPECT_FALSE(FindSiteTarget(s, "nobody", -1, target, error));
    EXPECT_FALSE(FindSiteTarget(s, "", groupId, target, error));
    EXPECT_FALSE(FindSiteTarget(s, "", 999, target, error));

    s.Config->IsAuthSSL = true;
    s.Config->IsNoSSL = false;
    FavoriteInfo fav;
    fav.ServerAddr = "127.0.0.3";
    fav.UserName = "ann";
    fav.Password = "x";
    fav.Port = 21;
    fav.ProxyServerID = 0;
    fav.PasswordType = static_cast<TPasswordType>(7); // out of range: plain
    const int32_t fid = s.Favorites->AddLocalFavorite(fav);
    ASSERT_TRUE(FindFavoriteTarget(s, fid, target, error)) << error;
    SetupSession(session, target, *s.Config);
    EXPECT_EQ(session.Settings().Host, "127.0.0.3");
    // This favourite sets no security options, so the global IsAuthSSL set above decides the mode.
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::AuthSsl); // the global options
    EXPECT_EQ(session.Settings().ProxyType, 0);
    // A password type outside the known values falls back to plain, and proxy id 0 gives no proxy.
    EXPECT_EQ(session.Settings().OtpMode, TOtpMode::Plain);
    EXPECT_FALSE(FindFavoriteTarget(s, 999, target, error));
}

// One check for every kind of target, worded for where it is stored.
TEST(ConnectTarget, ChecksAddressPortAndUser) {
    struct Case {
        TTargetKind Kind;
        std::string Host;
        int32_t Port;
        std::string User;
        TTargetProblem Expected;
        const char* TextStart;
    } cases[] = {
        {TTargetKind::Site, "h", 21, "u", TTargetProblem::None, ""},
        {TTargetKind::Site, "  ", 21, "u", TTargetProblem::NoAddress,
         "服务器地址为空,还没有保存到站点数据库中"},
        {TTargetKind::Favorite, "", 21, "u", TTargetProblem::NoAddress,
         "服务器地址为空,还没有保存到收藏夹数据库中"},
        {TTargetKind::Site, "h", 0, "u", TTargetProblem::NoPort, "端口为空,还没有保存到站点数据库中"},
        {TTargetKind::Favorite, "h", 65536, "u", TTargetProblem::NoPort,
         "端口为空,还没有保存到收藏夹数据库中"},
        {TTargetKind::Favorite, "h", -1, "u", TTargetProblem::NoPort, "端口为空"},
        {TTargetKind::Site, "h", 65535, " ", TTargetProblem::NoUser,
         "登录用户名为空,可能还没有保存到站点数据库中"},
        {TTargetKind::Favorite, "h", 1, "", TTargetProblem::NoUser,
         "登录用户名为空,还没有保存到收藏夹数据库中"},
    };
    // Blank text counts as empty, and ports outside 1 to 65535 count as missing: 0, 65536 and -1
    // fail while 65535 passes, so that case fails only on its blank user.
    for (const Case& c : cases) {
        TConnectTarget t;
        t.Kind = c.Kind;
        t.Host = c.Host;
        t.Port = c.Port;
        t.User = c.User;
        EXPECT_EQ(CheckTarget(t), c.Expected) << c.Host << ":" << c.Port << " " << c.User;
        // rfind at position 0 checks that the message starts with the expected text, so the -1
        // case checks only the opening it shares with the longer wording.
        EXPECT_EQ(ValidateTarget(t).rfind(c.TextStart, 0), 0u) << ValidateTarget(t);
    }
}

} // namespace
} // namespace tarnwick::test
