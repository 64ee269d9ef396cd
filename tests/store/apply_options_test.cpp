// Stored options as session settings, and sessions set up from a stored site or favourite.
#include "StoreTestHome.h"

#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "store/ApplyOptions.h"
#include "store/StoreSessionSetup.h"
#include "store/TSiteOptions.h"

namespace tarnwick::test {
namespace {

// A type-2 proxy with credentials. The id is a parameter so each test can make a session's proxy
// id match it, or not.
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

// ApplyGlobalOptions copies the configuration into the session. It returns the keep-alive setting,
// and picks the proxy in ProxyList whose ID equals the third argument.
TEST_F(StoreTest, GlobalOptionsBecomeSessionSettings) {
    MainLoop loop;
    TQFtpClient session(loop);
    TConfigManage& c = *OpenAllStores().Config;
    c.ControlConnectTimeout = 20;
    // The session's reconnect delay is this value times 1000: 2147483 gives 2147483000.
    c.ControlConnectRepeatTime = 2147483;
    // With the range switched off, the session gets 5000 to 65533, not the configuration's own
    // port bounds.
    c.IsLimitDataPortRange = false;
    c.IsAsciiMode = true; // the later switch of the pair wins
    c.IsPortMode = true;
    c.IsUseAutoCheckUTF8 = true;
    c.IsNoSSL = false;
    c.IsAuthTLS = true;
    c.IsUploadSpeed = false;
    c.UploadSpeed = 50;
    c.IsDownloadSpeed = true;
    c.DownloadSpeed = 70;
    c.IsShowAllServerFile = true;
    c.IsFreeSendKeepConnectCommand = true;
    c.FreeKeepConnectCommand = 1;
    c.ProxyList = {Socks5(4)};

    // Id 4 matches Socks5(4), so its type, host, user and id reach the session.
    TKeepAliveSetting keep = ApplyGlobalOptions(session, c, 4);
    EXPECT_EQ(session.ConnectTimeout, 20);
    EXPECT_EQ(session.ReconnectDelay, 2147483000LL); // no 32-bit overflow
    EXPECT_EQ(session.PortRangeLow, 5000);
    EXPECT_EQ(session.PortRangeHigh, 65533);
    EXPECT_EQ(session.TransferType, 1);
    EXPECT_EQ(session.DataConnectionMode.load(), 1);
    EXPECT_EQ(session.Utf8Mode, 1);
    EXPECT_EQ(session.SecurityMode, 3);
    // The upload limit is switched off, so it becomes 0 despite UploadSpeed 50. The download limit
    // is on and keeps 70.
    EXPECT_EQ(session.UploadSpeedLimit.load(), 0);
    EXPECT_EQ(session.DownloadSpeedLimit.load(), 70);
    EXPECT_TRUE(session.ListByChangeDir);
    EXPECT_EQ(session.ProxyType, 2);
    EXPECT_EQ(session.ProxyHost, "127.0.0.1");
    EXPECT_EQ(session.ProxyUser, "pu");
    EXPECT_EQ(session.ProxyProfile, 4);
    EXPECT_TRUE(keep.Enabled);
    EXPECT_EQ(keep.Command, 1);

    // An id no proxy has: no proxy.
    ApplyGlobalOptions(session, c, 5);
    // Applying again with an unknown id clears the proxy that the previous call set.
    EXPECT_EQ(session.ProxyType, 0);
    EXPECT_TRUE(session.ProxyHost.empty());
}

// Zero or reversed site values are replaced. A wait of 0 becomes 8, and the repeat count of 0 goes
// with RetryLimit 5 and ReconnectCount 30. Port bounds 40010/40000 are put in order. IsAbsoluteSSL
// gives security mode 2, where AuthTLS gave 3 above. SSLVersion passes through as SslMethod.
TEST_F(StoreTest, SiteOptionsBecomeSessionSettingsWithUsualValuesForZeros) {
    MainLoop loop;
    TQFtpClient session(loop);
    TConfigManage& c = *OpenAllStores().Config;
    c.ProxyList = {Socks5(3)};
    TSiteOptions o;
    o.WaitTimeAfterGracefullyClosed = 0;
    o.CommandFailRepeatCount = 0;
    o.IsLimitDataPortRange = true;
    o.DataPortMinValue = 40010;
    o.DataPortMaxValue = 40000;
    o.IsAbsoluteSSL = true;
    o.IsNoSSL = false;
    o.SSLVersion = 3;
    o.IsEnableModeZ = true;
    o.IsShowAllServerFile = false;
    o.ProxyServerID = 3;
    // The options are passed by non-const reference, because the corrected wait is written back
    // into `o`.
    ApplySiteOptions(session, o, c);
    EXPECT_EQ(o.WaitTimeAfterGracefullyClosed, 8); // corrected in the record too
    EXPECT_EQ(session.ClosedReconnectDelay, 8);
    EXPECT_EQ(session.RetryLimit, 5);
    EXPECT_EQ(session.ReconnectCount, 30);
    EXPECT_EQ(session.PortRangeLow, 40000);
    EXPECT_EQ(session.PortRangeHigh, 40010);
    EXPECT_EQ(session.SecurityMode, 2);
    EXPECT_EQ(session.SslMethod, 3);
    EXPECT_TRUE(session.UseModeZ);
    EXPECT_FALSE(session.ListByChangeDir);
    EXPECT_TRUE(session.SendFeat);
    EXPECT_EQ(session.ProxyType, 2);
}

// A site is found by name with id -1, or by id with an empty name. The address is trimmed of
// spaces. PasswordType becomes OtpMode. The site's remote path is kept for LastSetupRemotePath.
// Groups, unknown names and unknown ids fail.
TEST_F(StoreTest, SessionsSetUpFromStoredSitesAndFavorites) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.ServerName = "box";
    site.ServerAddr = " 127.0.0.1 ";
    site.UserName = "bob";
    site.Password = "pw";
    site.Port = 2121;
    site.PasswordType = 2;
    site.RemotePath = "/pub";
    TSiteOptions o;
    o.IsAuthTLS = true;
    o.IsNoSSL = false;
    site.Options = o.Encode();
    const int32_t id = s.Sites->AddSite(site);
    SiteInfo group;
    group.SiteType = SiteTypeGroup;
    group.ServerName = "grp";
    const int32_t groupId = s.Sites->AddSite(group);

    MainLoop loop;
    TQFtpClient session(loop);
    std::string error;
    ASSERT_TRUE(SetupSessionFromSite(session, "box", -1, error)) << error;
    EXPECT_EQ(session.Host, "127.0.0.1");
    EXPECT_EQ(session.Port, 2121);
    EXPECT_EQ(session.UserName, "bob");
    EXPECT_EQ(session.Password, "pw");
    EXPECT_EQ(session.OtpMode, 2);
    EXPECT_EQ(session.SecurityMode, 3);
    EXPECT_EQ(LastSetupRemotePath(), "/pub");
    ASSERT_TRUE(SetupSessionFromSite(session, "", id, error)) << error;
    EXPECT_FALSE(SetupSessionFromSite(session, "nobody", -1, error));
    EXPECT_FALSE(SetupSessionFromSite(session, "", groupId, error));
    EXPECT_FALSE(SetupSessionFromSite(session, "", 999, error));

    // A favorite carries no TLS settings of its own, so the global IsAuthSSL gives security mode
    // 1. ProxyServerID 0 finds no proxy.
    s.Config->IsAuthSSL = true;
    s.Config->IsNoSSL = false;
    FavoriteInfo fav;
    fav.ServerAddr = "127.0.0.3";
    fav.UserName = "ann";
    fav.Password = "x";
    fav.Port = 21;
    fav.ProxyServerID = 0;
    const int32_t fid = s.Favorites->AddLocalFavorite(fav);
    ASSERT_TRUE(SetupSessionFromFavorite(session, fid, error)) << error;
    EXPECT_EQ(session.Host, "127.0.0.3");
    EXPECT_EQ(session.SecurityMode, 1); // the global options
    EXPECT_EQ(session.ProxyType, 0);
    // A favorite without a user name is refused, and the error text is filled in.
    fav.UserName = "";
    const int32_t empty = s.Favorites->AddLocalFavorite(fav);
    EXPECT_FALSE(SetupSessionFromFavorite(session, empty, error));
    EXPECT_FALSE(error.empty());
}

} // namespace
} // namespace tarnwick::test
