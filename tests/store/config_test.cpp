// The configuration: INI defaults and round trips, the proxy list file.
#include "StoreTestHome.h"

#include "common/Charset.h"
#include "store/IniFile.h"
#include "store/PackedBytes.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace tarnwick::test {
namespace {

// Reads the whole file as raw bytes, with no newline translation, so tests can compare exact INI
// text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A new home gets defaults. The sound path is built under the home folder, and the start date is
// today's date.
TEST_F(StoreTest, FreshConfigurationHasTheDefaults) {
    TConfigManage& c = *OpenAllStores().Config;
    EXPECT_EQ(c.ControlConnectTimeout, 15);
    EXPECT_EQ(c.ControlConnectRepeatCount, 3);
    EXPECT_EQ(c.DataPortMinValue, 1200);
    EXPECT_EQ(c.DataPortMaxValue, 65535);
    EXPECT_TRUE(c.IsPasvMode);
    EXPECT_FALSE(c.IsPortMode);
    EXPECT_TRUE(c.IsNoSSL);
    EXPECT_EQ(c.SSLVersion, 2);
    EXPECT_EQ(c.FontFormatName, "Fixedsys");
    EXPECT_EQ(c.Countdown, 30);
    EXPECT_EQ(c.ShowSleekMenuWhenStay, 600);
    EXPECT_EQ(c.HighLightColor, 65535);
    EXPECT_EQ(c.DownloadCompletedSound, Home + "/wav/download.wav");
    EXPECT_EQ(c.BeginDateTime, DateOf(Now()));
    EXPECT_NE(c.AnonymousUseEmail.find('@'), std::string::npos);
    EXPECT_EQ(c.SiteKey, "mintcove");
    EXPECT_EQ(c.FavoriteKey, "brisko");
    EXPECT_EQ(c.ProxyKey, "quintrel");
    EXPECT_EQ(c.NetFavoriteKey, "glimra");
    EXPECT_EQ(c.Theme, "Dream");
    EXPECT_EQ(c.LocalViewType, 3);
    EXPECT_TRUE(c.ProxyList.empty());
    EXPECT_TRUE(c.ProxyListMessage.empty());
}

// The writer lives in its own block, so it is gone before the file is read and a second instance
// loads it. MaxSize above the 32-bit range and the fractional day 39522.5 must survive the round
// trip.
TEST_F(StoreTest, OptionsRoundTripThroughPlainIni) {
    {
        // The arguments are the configuration folder and the program home.
        TConfigManage c(Home + "/Config", Home);
        c.CommandTimeout = 99;
        c.IsShowAllServerFile = true;
        c.FindKey = "a/b\\c|d 中文";
        c.NetFavoritePassword = "net secret";
        c.MaxSize = 5'000'000'000LL;
        c.BeginDateTime = 39522.5;
        c.Theme = "Athen";
        ASSERT_TRUE(c.SaveViewState());
        ASSERT_TRUE(c.SaveOptions());
    }
    const std::string text = ReadText(Home + "/Config/Config.ini");
    EXPECT_NE(text.find("[Connect]\nControlConnectTimeout=15\n"), std::string::npos);
    EXPECT_NE(text.find("CommandTimeout=99\n"), std::string::npos);
    EXPECT_NE(text.find("IsShowAllServerFile=1\n"), std::string::npos);
    EXPECT_NE(text.find("FindKey=a/b\\c|d 中文\n"), std::string::npos);
    EXPECT_NE(text.find("FontFormat.Name=Fixedsys\n"), std::string::npos);
    EXPECT_NE(text.find("[Cipher]\nSiteKey=mintcove\n"), std::string::npos);
    EXPECT_EQ(text.find("net secret"), std::string::npos); // enciphered
    EXPECT_NE(text.find("EnableHighLight=0"), std::string::npos);

    TConfigManage c(Home + "/Config", Home);
    c.LoadViewState();
    c.LoadOptions();
    EXPECT_EQ(c.CommandTimeout, 99);
    EXPECT_TRUE(c.IsShowAllServerFile);
    EXPECT_EQ(c.FindKey, "a/b\\c|d 中文");
    EXPECT_EQ(c.NetFavoritePassword, "net secret");
    EXPECT_EQ(c.MaxSize, 5'000'000'000LL);
    EXPECT_EQ(c.BeginDateTime, 39522.5);
    EXPECT_EQ(c.Theme, "Athen");
}

// Legacy code page, CR LF line ends, lower-case section and key names, spaces around '=' and
// "true" as a switch must all read. A value that is not a number falls back to the default, and
// [HighLight]'s switch overrides [Option]'s.
TEST_F(StoreTest, IniReadingIsForgiving) {
    std::filesystem::create_directories(Home + "/Config");
    // Legacy code page, CR LF, odd spacing and case, a [HighLight] switch that wins over [Option].
    const std::string gbk = "[normal]\r\nanonymoususeemail = 访客@example.com\r\nEditFileMaxValue=abc\r\n"
                            "[Option]\r\nEnableHighLight=0\r\n[HighLight]\r\nIsEnableHighLight=1\r\n"
                            "[Connect]\r\nIsLimitDataPortRange=true\r\n";
    bool ok = false;
    // `ok` reports whether every character could be converted to the legacy code page.
    const std::string bytes = Utf8ToGbk(gbk, &ok);
    ASSERT_TRUE(ok);
    { std::ofstream(Home + "/Config/Config.ini", std::ios::binary) << bytes; }
    TConfigManage c(Home + "/Config", Home);
    c.LoadViewState();
    c.LoadOptions();
    EXPECT_EQ(c.AnonymousUseEmail, "访客@example.com");
    EXPECT_EQ(c.EditFileMaxValue, 1024); // not a number: the default
    EXPECT_TRUE(c.IsEnableHighLight);
    EXPECT_TRUE(c.IsLimitDataPortRange);

    // A newline inside a value is written as a space, so one value stays on one line. Each section
    // ends with a blank line.
    IniFile ini;
    ini.WriteString("S", "K", "line1\nline2");
    EXPECT_EQ(ini.Text(), "[S]\nK=line1 line2\n\n");
}

// A missing layout key reads as false. After saving, only the keys that were set are present, and
// Height stays absent.
TEST_F(StoreTest, LayoutKeepsOnlyTheKeysItWasGiven) {
    TConfigManage c(Home + "/Config", Home);
    c.LoadLayout();
    EXPECT_FALSE(c.Layout.Int("Width"));
    c.Layout.SetInt("Width", 800);
    c.Layout.SetText("MessageCD", "bottom");
    ASSERT_TRUE(c.SaveLayout());
    TConfigManage d(Home + "/Config", Home);
    d.LoadLayout();
    EXPECT_EQ(d.Layout.Int("Width"), 800);
    EXPECT_EQ(d.Layout.Text("MessageCD"), "bottom");
    EXPECT_FALSE(d.Layout.Int("Height"));
}

TSetupProxyItem Proxy(int32_t id, const std::string& name, const std::string& user, const std::string& pass) {
    TSetupProxyItem p;
    p.ID = id;
    p.Name = name;
    p.Type = 2;
    p.Host = "127.0.0.1";
    p.Port = 1080;
    p.User = user;
    p.Password = pass;
    return p;
}

// The binary file is an 8-byte header (a version, then the count 2) followed by 454-byte records.
// In the first record, offset 8 holds the id, 8+65 the type and 8+127 the port. The user at 8+131
// is enciphered with ProxyKey. The byte at 8+192 is 40, the length of a 16-byte password's stored
// form: 8 prefix digits plus 32 for one block.
TEST_F(StoreTest, ProxyListRoundTripAndLayout) {
    TConfigManage c(Home + "/Config", Home);
    c.ProxyList = {Proxy(1, "代理一", "user", "sixteen-bytes-pw"), Proxy(2, "two", "", "")};
    ASSERT_TRUE(c.SaveProxyList());
    const std::string raw = ReadText(c.ProxyFilePath());
    ASSERT_EQ(raw.size(), 8u + 2 * 454u);
    const TBytes b(raw.begin(), raw.end());
    EXPECT_EQ(packed::GetInt32(b, 0), 100729347);
    EXPECT_EQ(packed::GetInt32(b, 4), 2);
    EXPECT_EQ(packed::GetInt32(b, 8), 1);
    EXPECT_EQ(b[8 + 65], 2);
    EXPECT_EQ(packed::GetInt32(b, 8 + 127), 1080);
    EXPECT_EQ(packed::GetShortBytes(b, 8 + 131, 60), EncryptPassword("user", "quintrel"));
    EXPECT_EQ(b[8 + 192], 40); // 16 bytes: 8 + 32 hexadecimal digits

    TConfigManage d(Home + "/Config", Home);
    ASSERT_TRUE(d.LoadProxyList());
    ASSERT_EQ(d.ProxyList.size(), 2u);
    EXPECT_EQ(d.ProxyList[0].Name, "代理一");
    EXPECT_EQ(d.ProxyList[0].Password, "sixteen-bytes-pw");
    EXPECT_EQ(d.ProxyList[1].User, "");
    EXPECT_EQ(d.FindProxy(2)->Name, "two");
    EXPECT_EQ(d.FindProxy(-1), nullptr);
}

// Changing the first header byte gives a version mismatch and the message naming the expected
// version. A missing last byte, a 5-byte file, an extra byte, or a count overwritten with a huge
// value are refused too. Every refusal leaves the list empty and a message set.
TEST_F(StoreTest, ProxyFilesOfAnotherVersionOrDamagedAreIgnored) {
    TConfigManage c(Home + "/Config", Home);
    c.ProxyList = {Proxy(1, "a", "", ""), Proxy(2, "b", "", "")};
    ASSERT_TRUE(c.SaveProxyList());
    std::string raw = ReadText(c.ProxyFilePath());

    std::string other = raw;
    other[0] = 1;
    { std::ofstream(c.ProxyFilePath(), std::ios::binary) << other; }
    EXPECT_FALSE(c.LoadProxyList());
    EXPECT_TRUE(c.ProxyList.empty());
    EXPECT_EQ(c.ProxyListMessage, "代理服务器文件格式不兼容。当前软件使用的文件版本应该为: 0x06010203");

    for (const std::string& bad : {raw.substr(0, raw.size() - 1), raw.substr(0, 5), raw + "x",
                                   raw.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4) + raw.substr(8)}) {
        { std::ofstream(c.ProxyFilePath(), std::ios::binary | std::ios::trunc) << bad; }
        EXPECT_FALSE(c.LoadProxyList());
        EXPECT_TRUE(c.ProxyList.empty());
        EXPECT_FALSE(c.ProxyListMessage.empty());
    }
}

// A 17-byte credential needs two cipher blocks, 8 + 64 = 72 characters, which cannot fit a
// 60-character field. Saving refuses it before any file is written.
TEST_F(StoreTest, ProxyCredentialsThatCannotBeStoredAreRefused) {
    EXPECT_TRUE(IsStorableProxyCredential(std::string(16, 'a')));
    EXPECT_FALSE(IsStorableProxyCredential(std::string(17, 'a')));
    TConfigManage c(Home + "/Config", Home);
    c.ProxyList = {Proxy(1, "a", std::string(17, 'u'), "")};
    EXPECT_FALSE(c.SaveProxyList());
    EXPECT_FALSE(std::filesystem::exists(c.ProxyFilePath()));
}

// NewProxyId returns one more than the highest id among the proxy list, sites' options, favorites
// and VerifyProxyID. Id 2 stays taken while a site names it, so the result is 3. Favorite 9 gives
// 10, and VerifyProxyID 20 gives 21.
TEST_F(StoreTest, NewProxyIdsNeverReuseAnIdSomethingRefersTo) {
    TStores& s = OpenAllStores();
    s.Config->ProxyList = {Proxy(1, "a", "", ""), Proxy(2, "b", "", "")};
    EXPECT_EQ(s.NewProxyId(), 3);
    s.Config->ProxyList.pop_back(); // delete the last proxy ...
    SiteInfo site;
    TSiteOptions o;
    o.ProxyServerID = 2; // ... that a site still names
    site.Options = o.Encode();
    s.Sites->AddSite(site);
    EXPECT_EQ(s.NewProxyId(), 3);
    FavoriteInfo fav;
    fav.ProxyServerID = 9;
    s.Favorites->AddLocalFavorite(fav);
    EXPECT_EQ(s.NewProxyId(), 10);
    s.Config->VerifyProxyID = 20;
    EXPECT_EQ(s.NewProxyId(), 21);

    // Import appends with fresh ids; export files are private.
    const std::string file = Home + "/p.pcf";
    ASSERT_TRUE(s.Config->ExportProxyFile(file, {Proxy(1, "x", "u", "p")}));
    // The exported file must be readable and writable by its owner only (0600).
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string message;
    // Imported proxies get fresh ids, so the one exported with id 1 comes back as 21.
    ASSERT_TRUE(s.Config->ImportProxyFile(file, s.ReferencedProxyIds(), message));
    EXPECT_EQ(message, "代理服务器导入完毕。");
    EXPECT_EQ(s.Config->ProxyList.back().ID, 21);
    EXPECT_EQ(s.Config->ProxyList.back().Password, "p");
}

// Changing a key re-enciphers the stored passwords. After reopening, they still read back, and the
// raw column holds the cipher text under the new key.
TEST_F(StoreTest, ChangingAKeyReenciphersWhatIsStored) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.Password = "site pw";
    const int32_t id = s.Sites->AddSite(site);
    FavoriteInfo fav;
    fav.Password = "fav pw";
    const int32_t fid = s.Favorites->AddLocalFavorite(fav);
    s.ChangeSiteKey("another key");
    s.ChangeFavoriteKey("third key");
    CloseAllStores();
    TStores& again = OpenAllStores();
    EXPECT_EQ(again.Config->SiteKey, "another key");
    SiteInfo back;
    ASSERT_TRUE(again.Sites->GetSite(id, back));
    EXPECT_EQ(back.Password, "site pw");
    FavoriteInfo favBack;
    ASSERT_TRUE(again.Favorites->GetLocalFavorite(fid, favBack));
    EXPECT_EQ(favBack.Password, "fav pw");
    EXPECT_EQ(RawQuery(DbPath("Site.db"), "select Pwd from SiteData")[0][0],
              EncryptPassword("site pw", "another key"));
}

} // namespace
} // namespace tarnwick::test

namespace tarnwick::test {
namespace {

// Config.ini replaced by a folder: the atomic rename over it fails.
void BlockConfigIni(const std::string& home) {
    // A folder with a child cannot be replaced by renaming a file over it, so saving Config.ini
    // fails.
    std::filesystem::remove(home + "/Config/Config.ini");
    std::filesystem::create_directories(home + "/Config/Config.ini/keep");
}

// When the new key cannot be saved, the change throws and both keys are restored. The stored
// password stays enciphered with the old key.
TEST_F(StoreTest, AKeyChangeThatCannotBeSavedIsReportedAndUndone) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.Password = "site pw";
    const int32_t id = s.Sites->AddSite(site);
    FavoriteInfo fav;
    fav.Password = "fav pw";
    const int32_t fid = s.Favorites->AddLocalFavorite(fav);
    const std::string siteKey = s.Config->SiteKey, favoriteKey = s.Config->FavoriteKey;
    BlockConfigIni(Home);
    EXPECT_THROW(s.ChangeSiteKey("another key"), TStoreError);
    EXPECT_THROW(s.ChangeFavoriteKey("third key"), TStoreError);
    EXPECT_EQ(s.Config->SiteKey, siteKey);
    EXPECT_EQ(s.Config->FavoriteKey, favoriteKey);
    EXPECT_EQ(RawQuery(DbPath("Site.db"), "select Pwd from SiteData")[0][0],
              EncryptPassword("site pw", siteKey));

    // The blocking folder is removed, so the reopened stores can write Config.ini. The passwords
    // must still read with the keys that were kept.
    std::filesystem::remove_all(Home + "/Config/Config.ini");
    CloseAllStores();
    TStores& again = OpenAllStores();
    SiteInfo back;
    ASSERT_TRUE(again.Sites->GetSite(id, back));
    EXPECT_EQ(back.Password, "site pw");
    FavoriteInfo favBack;
    ASSERT_TRUE(again.Favorites->GetLocalFavorite(fid, favBack));
    EXPECT_EQ(favBack.Password, "fav pw");
}

} // namespace
} // namespace tarnwick::test
