/*
 * Tests the options dialog's editing model, where TOptionsEdit works on a copy of a live
 * TConfigManage and only Apply moves edits back. Apply reports the changed sections and calls the
 * hooks that refresh the connection and the display and change cipher keys. The tests also cover
 * validation tables, proxy list editing with import and export, new proxy ids, resetting to
 * defaults, and re-enciphering stored passwords through real stores. They also cover finding
 * options by name and passing changed sections on to a live session. Each test gets a fresh
 * temporary home whose options are loaded, plus two proxies with ids 1 and 2.
 */
#include "common/DateTime.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "options/CipherKeyChange.h"
#include "options/OptionKeys.h"
#include "options/OptionsSession.h"
#include "options/TOptionsEdit.h"
#include "store/IniFile.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"
#include "store/TStores.h"
#include "support/TestEnv.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace tarnwick {
namespace {

class OptionsEditTest : public ::testing::Test {
protected:
    std::string home = test::MakeTempDir("tarnwick-options-");
    // Held by pointer so TearDown can destroy the configuration before its folder is removed.
    std::unique_ptr<TConfigManage> live;

    void SetUp() override {
        live = std::make_unique<TConfigManage>(home + "/Config", home);
        live->LoadOptions();
        // With the built-in "无代理" row these make the three rows that ProxyListEditing expects at
        // the start.
        live->ProxyList = {Proxy(1, "甲"), Proxy(2, "乙")};
    }
    void TearDown() override {
        live.reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    // Only the id and the name matter to the tests; the other fields are just plausible values for
    // a proxy of type 2.
    static TSetupProxyItem Proxy(int32_t id, const std::string& name) {
        TSetupProxyItem p;
        p.ID = id;
        p.Name = name;
        p.Type = 2;
        p.Host = "127.0.0.1";
        p.Port = 1080;
        return p;
    }
    // referenced lists proxy ids that sites still use, which new proxies must avoid; home is the
    // program folder, from which default paths such as the sound files are built.
    TOptionsEdit Edit(std::vector<int32_t> referenced = {}) {
        return TOptionsEdit(*live, std::move(referenced), home);
    }
};

TEST_F(OptionsEditTest, CancelChangesNothing) {
    const TConfigOptions before = *live;
    {
        TOptionsEdit edit = Edit();
        edit.Values().IsPortMode = true;
        edit.Values().IsPasvMode = false;
        edit.Values().AnonymousUseEmail = "someone@example.org";
        edit.Values().SiteKey = "another";
        edit.AddProxy();
        // An empty message means the proxy may be deleted, so id 1 can go.
        ASSERT_FALSE(edit.CanDeleteProxy(1).size());
        edit.DeleteProxy(1);
        EXPECT_TRUE(edit.Changed());
    } // dropped, as "取消" does
    // Compared key by key through the option text, so every stored option is checked, not only the
    // ones edited here.
    for (const TConfigKey& key : ConfigKeys())
        EXPECT_EQ(OptionText(*live, key), OptionText(before, key)) << OptionKeyName(key);
    ASSERT_EQ(live->ProxyList.size(), 2u);
    EXPECT_EQ(live->ProxyList[0].Name, "甲");
    // Neither file exists afterwards, so dropping the edit also writes nothing to disk.
    EXPECT_FALSE(std::filesystem::exists(live->ProxyFilePath()));
    EXPECT_FALSE(std::filesystem::exists(live->ConfigIniPath()));
}

TEST_F(OptionsEditTest, ApplyCopiesOnlyWhatChangedAndTellsWhichSections) {
    TOptionsEdit edit = Edit();
    edit.Values().IsPasvMode = false;
    edit.Values().IsPortMode = true;
    edit.Values().IsUploadConfirm = false;
    // Meanwhile the window changes options of its own: applying must not undo them.
    live->LastLoginSiteID = 7;
    live->NewTreeSortColumn = 2;
    live->IsBinaryMode = false;
    live->IsAsciiMode = true;

    std::set<std::string> connectionSections;
    int connectionCalls = 0, displayCalls = 0;
    TOptionsApplyHooks hooks;
    hooks.ApplyConnection = [&](const std::set<std::string>& s) {
        ++connectionCalls;
        connectionSections = s;
    };
    hooks.ApplyDisplay = [&] { ++displayCalls; };

    TApplyResult r = edit.Apply(hooks);
    ASSERT_TRUE(r.Ok);
    // IsPasvMode and IsPortMode sit in Transfer and IsUploadConfirm in ConfirmDialog, which gives
    // exactly these two sections.
    EXPECT_EQ(r.Sections, (std::set<std::string>{"Transfer", "ConfirmDialog"}));
    EXPECT_FALSE(r.ProxiesChanged);
    EXPECT_TRUE(live->IsPortMode);
    EXPECT_FALSE(live->IsPasvMode);
    EXPECT_FALSE(live->IsUploadConfirm);
    EXPECT_EQ(live->LastLoginSiteID, 7);
    EXPECT_EQ(live->NewTreeSortColumn, 2);
    // IsAsciiMode shares Transfer with the edited keys, yet only the keys actually edited are
    // copied, not the whole section.
    EXPECT_TRUE(live->IsAsciiMode) << "a key of a changed section that was not edited stays";
    EXPECT_EQ(connectionCalls, 1);
    // The connection hook receives the same section set that the result reports.
    EXPECT_EQ(connectionSections, r.Sections);
    EXPECT_EQ(displayCalls, 1);
    // Config.ini is written at program end, the proxy file only when the list changed.
    EXPECT_FALSE(std::filesystem::exists(live->ConfigIniPath()));
    EXPECT_FALSE(std::filesystem::exists(live->ProxyFilePath()));

    // Nothing more changed: a second apply does nothing.
    r = edit.Apply(hooks);
    EXPECT_TRUE(r.Ok);
    EXPECT_TRUE(r.Sections.empty());
    EXPECT_EQ(connectionCalls, 1);
    EXPECT_EQ(displayCalls, 1);

    // A display-only change does not touch the session; a proxy change does and is saved.
    edit.Values().IsShowTreeDash = false;
    edit.AddProxy();
    r = edit.Apply(hooks);
    EXPECT_EQ(r.Sections, std::set<std::string>{"Face"});
    EXPECT_TRUE(r.ProxiesChanged);
    EXPECT_TRUE(r.ProxyFileSaved);
    EXPECT_EQ(connectionCalls, 2);
    EXPECT_EQ(live->ProxyList.size(), 3u);
    // A fresh manager reading the proxy file shows that three proxies really reached disk.
    TConfigManage reread(home + "/Config", home);
    reread.LoadProxyList();
    EXPECT_EQ(reread.ProxyList.size(), 3u);
}

// Each case edits a copy of the live options and validates it against the unedited original. A
// case expects either no problem or the first problem's page, key and the start of its message.
TEST_F(OptionsEditTest, ValidationTable) {
    struct Case {
        const char* Name;
        std::function<void(TConfigOptions&)> Change;
        TOptionPage Page;
        const char* Key; // nullptr: accepted
        const char* MessageStart;
    };
    const Case cases[] = {
        {"defaults", [](TConfigOptions&) {}, TOptionPage::Normal, nullptr, ""},
        {"port range reversed",
         [](TConfigOptions& o) {
             // A reversed range is reported on the minimum, on the Connect page.
             o.DataPortMinValue = 9000;
             o.DataPortMaxValue = 8000;
         },
         TOptionPage::Connect, "DataPortMinValue", "数据端口范围最小值不能大于最大值"},
        {"email blank", [](TConfigOptions& o) { o.AnonymousUseEmail = "   "; }, TOptionPage::Normal,
         "AnonymousUseEmail", "用于匿名登录的用户名不能为空。例如: "},
        {"email without @", [](TConfigOptions& o) { o.AnonymousUseEmail = "nobody"; }, TOptionPage::Normal,
         "AnonymousUseEmail", "邮件格式错误。例如: "},
        {"background on, no file", [](TConfigOptions& o) { o.IsShowBackgroundImage = true; },
         TOptionPage::Face, "BackgroundImageFile", "请选择一个背景图形文件。"},
        {"row mark 0", [](TConfigOptions& o) { o.RowMarkSpace = 0; }, TOptionPage::Show, "RowMarkSpace",
         "请输入一个3位数以内的数字且不能为0。"},
        {"row mark 4 digits", [](TConfigOptions& o) { o.RowMarkSpace = 1000; }, TOptionPage::Show,
         "RowMarkSpace", "请输入一个3位数以内的数字且不能为0。"},
        {"timeout below range", [](TConfigOptions& o) { o.ControlConnectTimeout = 9; }, TOptionPage::Connect,
         "ControlConnectTimeout", "Connect.ControlConnectTimeout 的值必须在 10 到"},
        {"keep-alive interval above range", [](TConfigOptions& o) { o.SendCommandIntervalTime = 181; },
         TOptionPage::Connect, "SendCommandIntervalTime",
         "Connect.SendCommandIntervalTime 的值必须在 10 到 180"},
        {"speed limit switched on at 0", [](TConfigOptions& o) { o.IsUploadSpeed = true; },
         TOptionPage::Transfer, "UploadSpeed", "Transfer.UploadSpeed 的值必须在 4 到"},
        {"speed value unused while off", [](TConfigOptions& o) { o.DownloadSpeed = 1; }, TOptionPage::Normal,
         nullptr, ""},
        {"port range used, stored default below it", [](TConfigOptions& o) { o.IsLimitDataPortRange = true; },
         TOptionPage::Connect, "DataPortMinValue", "Connect.DataPortMinValue 的值必须在 5000 到 64333"},
        {"SSL version out of the list", [](TConfigOptions& o) { o.SSLVersion = 4; }, TOptionPage::Security,
         "SSLVersion", "SSL.SSLVersion 的值必须在 0 到 3"},
        {"empty cipher key", [](TConfigOptions& o) { o.FavoriteKey.clear(); }, TOptionPage::Security,
         "FavoriteKey", "密钥不能为空。"},
        {"cipher key over 16 bytes", [](TConfigOptions& o) { o.SiteKey = "0123456789abcdefX"; },
         TOptionPage::Security, "SiteKey", "密钥不能超过16个字节。"},
        {"line break in a text", [](TConfigOptions& o) { o.FindKey = "a\n[Cipher]\nSiteKey=x"; },
         TOptionPage::Normal, "FindKey", "HighLight.FindKey 不能含有控制字符。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TConfigOptions original = *live, o = *live;
        c.Change(o);
        const auto problem = ValidateOptions(o, original, {});
        // A null key marks a case that must pass validation.
        if (!c.Key) {
            EXPECT_FALSE(problem) << problem->Message;
            continue;
        }
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->Page, c.Page);
        EXPECT_EQ(problem->Key, c.Key);
        // rfind from position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(problem->Message.rfind(c.MessageStart, 0), 0u) << problem->Message;
    }
    // A stored value no control could make is left alone when it was not edited.
    TConfigOptions stored = *live;
    stored.ControlConnectTimeout = 5;
    EXPECT_FALSE(ValidateOptions(stored, stored, {}));
}

// Each proxy record is checked alone, and every problem is reported on the Proxy page under a
// "Proxy." key.
TEST_F(OptionsEditTest, ProxyFieldsTable) {
    struct Case {
        TProxyFields Fields;
        const char* Key; // nullptr: storable
    };
    // Sixteen is the longest user or password accepted; seventeen is one over. The limit counts
    // bytes, so six three-byte characters (18 bytes) fail too.
    const std::string sixteen(16, 'u'), seventeen(17, 'u');
    const Case cases[] = {
        {{"p", 2, "proxy.example", 1080, sixteen, sixteen}, nullptr},
        {{"", 2, "proxy.example", 1080, "", ""}, "Proxy.Name"},
        {{"p", 2, " ", 1080, "", ""}, "Proxy.Host"},
        {{"p", 0, "", 0, "", ""}, nullptr}, // "无代理" needs no host
        {{"p", 3, "proxy.example\r\nX-Evil: 1", 8080, "", ""}, "Proxy.Host"},
        {{"p", 1, "proxy.example", 0, "", ""}, "Proxy.Port"},
        {{"p", 2, "proxy.example", 1080, seventeen, ""}, "Proxy.User"},
        {{"p", 2, "proxy.example", 1080, "", "密码密码密码"}, "Proxy.Password"}, // 18 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fields.Name + "|" + c.Fields.Host + "|" + c.Fields.User);
        const auto problem = ValidateProxyFields(c.Fields);
        if (!c.Key)
            EXPECT_FALSE(problem);
        else {
            ASSERT_TRUE(problem);
            EXPECT_EQ(problem->Key, c.Key);
            EXPECT_EQ(problem->Page, TOptionPage::Proxy);
        }
    }
}

TEST_F(OptionsEditTest, ProxyListEditing) {
    TOptionsEdit edit = Edit();
    // Row 0 is the fixed "无代理" entry with id -1, followed by the two fixture proxies.
    EXPECT_EQ(edit.ProxyRowCount(), 3);
    EXPECT_EQ(edit.ProxyRow(0).Name, "无代理");
    EXPECT_EQ(edit.ProxyRowId(0), -1);
    EXPECT_EQ(edit.CanDeleteProxy(0), "默认代理不能删除。");
    // A row of -1 means nothing is selected, and saving is refused with this message.
    EXPECT_EQ(edit.SaveProxy(-1, {})->Message, "请先选择一个代理。");

    // The new proxy is appended after rows 0 to 2, so it lands on row 3, with type 2 and port
    // 1080.
    const int row = edit.AddProxy();
    EXPECT_EQ(row, 3);
    const TProxyFields added = edit.ProxyRow(row);
    EXPECT_EQ(added.Name, "新代理服务器3");
    EXPECT_EQ(added.Type, 2);
    EXPECT_EQ(added.Port, 1080);

    // Saving cuts name and host to 60 characters; a refused save changes nothing.
    TProxyFields f = added;
    f.Name = std::string(70, 'n');
    f.Host = "socks.example";
    EXPECT_FALSE(edit.SaveProxy(row, f));
    EXPECT_EQ(edit.ProxyRow(row).Name, std::string(60, 'n'));
    // A 17-byte password is refused, and the row keeps its earlier empty password.
    f.Password = std::string(17, 'p');
    EXPECT_EQ(edit.SaveProxy(row, f)->Key, "Proxy.Password");
    EXPECT_EQ(edit.ProxyRow(row).Password, "");

    // Deleting row 2 (id 2) returns row 1 as the new selection. The count drops from 4 to 3, and
    // the added proxy with id 3 moves up to row 2.
    EXPECT_EQ(edit.DeleteProxy(2), 1); // the one before is selected
    EXPECT_EQ(edit.ProxyRowCount(), 3);
    EXPECT_EQ(edit.ProxyRowId(2), 3);

    // Export and import: every record comes back with a fresh id.
    const std::string file = home + "/out.pcf";
    EXPECT_EQ(edit.ExportProxies(file), "代理服务器导出完毕。");
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);
    std::string message;
    // The two exported records are appended as rows 3 and 4 with ids 4 and 5, one above the
    // largest id in use, and their hosts are kept.
    ASSERT_TRUE(edit.ImportProxies(file, message));
    EXPECT_EQ(message, "代理服务器导入完毕。");
    ASSERT_EQ(edit.ProxyRowCount(), 5);
    EXPECT_EQ(edit.ProxyRowId(3), 4);
    EXPECT_EQ(edit.ProxyRowId(4), 5);
    EXPECT_EQ(edit.ProxyRow(4).Host, "socks.example");
    EXPECT_FALSE(edit.ImportProxies(home + "/missing.pcf", message));
    EXPECT_EQ(message, "代理服务器导入时发生错误。");

    // After rows 2 and 1 are deleted only "无代理" remains, and export refuses to write an empty
    // list.
    TOptionsEdit empty = Edit();
    empty.DeleteProxy(2);
    empty.DeleteProxy(1);
    EXPECT_EQ(empty.ExportProxies(file), "没有代理服务器可导出。");
}

// A new proxy never takes the id of one deleted, nor one that sites refer to: a site that used
// the deleted proxy must not send its login through the new one.
TEST_F(OptionsEditTest, NewProxyIdAfterDeletingTheLast) {
    // In every case the expected id is one above the largest of these: the ids in the list, the
    // deleted id 2, the referenced ids and VerifyProxyID. Examples: 2+1=3, 9+1=10 with -1 ignored,
    // and 12+1=13.
    struct Case {
        std::vector<int32_t> Referenced;
        int32_t VerifyProxyId;
        bool ApplyDeleteFirst; // the deletion already applied when the dialog opens again
        int32_t Expected;
    };
    const Case cases[] = {
        {{}, 0, false, 3},      // deleted in this dialog, not yet applied
        {{2}, 0, true, 3},      // a site still refers to the deleted id 2
        {{9, -1}, 0, true, 10}, // and to a proxy of another list
        {{}, 12, true, 13},     // the address verification's proxy id
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected);
        // Reset on each pass, because an earlier pass's applied deletion removed proxy 2 from the
        // live list.
        live->ProxyList = {Proxy(1, "甲"), Proxy(2, "乙")};
        live->VerifyProxyID = c.VerifyProxyId;
        if (c.ApplyDeleteFirst) {
            TOptionsEdit first = Edit(c.Referenced);
            first.DeleteProxy(2);
            // Apply also succeeds with empty hooks.
            ASSERT_TRUE(first.Apply({}).Ok);
            ASSERT_EQ(live->ProxyList.size(), 1u);
        }
        TOptionsEdit edit = Edit(c.Referenced);
        if (!c.ApplyDeleteFirst)
            edit.DeleteProxy(2);
        const int row = edit.AddProxy();
        EXPECT_EQ(edit.ProxyRowId(row), c.Expected);
    }
}

// ResetToDefaults restores the values on the dialog's pages but leaves the cipher keys and the
// window's own state such as LastLoginSiteID.
TEST_F(OptionsEditTest, DefaultsResetTheDialogsPagesOnly) {
    TOptionsEdit edit = Edit();
    TConfigOptions& v = edit.Values();
    v.IsUploadConfirm = false;
    v.CommandTimeout = 99;
    v.SiteKey = "kept";
    v.LastLoginSiteID = 4;
    edit.ResetToDefaults();
    EXPECT_TRUE(v.IsUploadConfirm);
    EXPECT_EQ(v.CommandTimeout, 45);
    EXPECT_EQ(v.ControlConnectRepeatCount, 30);
    EXPECT_TRUE(v.IsUseControlChannelIPConnectWhenPasv);
    EXPECT_TRUE(v.IsEnableModeZ);
    EXPECT_FALSE(v.IsDisableModeZ);
    // The default sound path is built from the home given to the edit.
    EXPECT_EQ(v.DownloadCompletedSound, home + "/wav/download.wav");
    EXPECT_EQ(v.SiteKey, "kept");
    EXPECT_EQ(v.LastLoginSiteID, 4);
}

// A cipher key change goes through the ChangeKey hook before anything else is copied, and a
// throwing hook cancels the whole Apply.
TEST_F(OptionsEditTest, CipherKeyChangesGoThroughTheStoresFirst) {
    TOptionsEdit edit = Edit();
    edit.Values().SiteKey = "newsitekey";
    edit.Values().IsUploadConfirm = false;
    std::vector<std::pair<TCipherKey, std::string>> changed;
    TOptionsApplyHooks hooks;
    hooks.ChangeKey = [&](TCipherKey k, const std::string& key) {
        changed.emplace_back(k, key);
        throw TStoreError("disk full");
    };
    TApplyResult r = edit.Apply(hooks);
    EXPECT_FALSE(r.Ok);
    EXPECT_NE(r.Error.find("disk full"), std::string::npos);
    // The failed key change leaves the key at its default, and the unrelated edit is not applied
    // either.
    EXPECT_EQ(live->SiteKey, DefaultSiteKey);
    EXPECT_TRUE(live->IsUploadConfirm) << "nothing is applied when a key could not change";

    hooks.ChangeKey = [&](TCipherKey k, const std::string& key) {
        changed.emplace_back(k, key);
        // This hook stores the key on the live options itself.
        live->SiteKey = key;
    };
    r = edit.Apply(hooks);
    ASSERT_TRUE(r.Ok);
    // Both Apply calls reached the hook once each, and the second one carried the new site key.
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1], std::make_pair(TCipherKey::Site, std::string("newsitekey")));
    EXPECT_FALSE(live->IsUploadConfirm);
    EXPECT_TRUE(r.Sections.count("Cipher"));
}

// Changed keys through the real stores: the stored passwords follow, survive a restart, and a
// failing participant leaves every file with the old key.
TEST_F(OptionsEditTest, CipherKeyChangeReenciphersStoredPasswords) {
    // Static because the participant registered with AddSiteKeySecrets is a captureless lambda,
    // and it is registered only once per process.
    static bool refuse = false;
    static std::vector<std::pair<std::string, std::string>> moves;
    static bool registered = false;
    if (!registered) {
        AddSiteKeySecrets([](TStores&, const std::string& from, const std::string& to) {
            moves.emplace_back(from, to);
            // Every move is refused except one back to the default key.
            if (refuse && to != DefaultSiteKey)
                throw TStoreError("task file locked");
        });
        registered = true;
    }
    const std::string folder = home + "/stores";
    // The record ids are kept so the records can be found again after the stores are reopened.
    int32_t site = 0, favorite = 0;
    {
        TStores stores(folder);
        SiteInfo s;
        s.ServerName = "box";
        s.ServerAddr = "box.example";
        s.UserName = "u";
        s.Password = "site-secret";
        s.Options = TSiteOptions::Defaults().Encode();
        s.BuildSiteDateTime = Now();
        site = stores.Sites->AddSite(s);
        FavoriteInfo f;
        f.ServerName = "fav";
        f.ServerAddr = "fav.example";
        f.UserName = "u";
        f.Password = "fav-secret";
        favorite = stores.Favorites->AddLocalFavorite(f);

        TOptionsApplyHooks hooks;
        // Routes key changes to ChangeCipherKey on these real stores.
        hooks.ChangeKey = [&stores](TCipherKey k, const std::string& key) {
            ChangeCipherKey(stores, k, key);
        };
        refuse = true;
        TOptionsEdit refused(*stores.Config, {}, folder);
        refused.Values().SiteKey = "locked";
        EXPECT_FALSE(refused.Apply(hooks).Ok);
        EXPECT_EQ(stores.Config->SiteKey, DefaultSiteKey);
        // Only the refused move is recorded; no further move followed it.
        ASSERT_EQ(moves.size(), 1u) << "nothing to undo when the first step failed";

        refuse = false;
        TOptionsEdit edit(*stores.Config, {}, folder);
        edit.Values().SiteKey = "s1tek3y";
        edit.Values().FavoriteKey = "f4vk3y";
        ASSERT_TRUE(edit.Apply(hooks).Ok);
        // The site secrets moved from the default key to the new site key.
        EXPECT_EQ(moves.back(), std::make_pair(std::string(DefaultSiteKey), std::string("s1tek3y")));
    }
    // Reopening the same folder reads the new keys back. The passwords decipher to their original
    // texts, so they were re-enciphered under those keys.
    TStores reopened(folder);
    EXPECT_EQ(reopened.Config->SiteKey, "s1tek3y");
    EXPECT_EQ(reopened.Config->FavoriteKey, "f4vk3y");
    SiteInfo s;
    ASSERT_TRUE(reopened.Sites->GetSite(site, s, false, false));
    EXPECT_EQ(s.Password, "site-secret");
    FavoriteInfo f;
    ASSERT_TRUE(reopened.Favorites->GetLocalFavorite(favorite, f));
    EXPECT_EQ(f.Password, "fav-secret");
}

TEST_F(OptionsEditTest, OptionsByName) {
    TConfigOptions o = *live;
    // Lookup ignores case and also accepts the key name without its section.
    const TConfigKey* k = FindOptionKey("transfer.ispasvmode");
    ASSERT_TRUE(k);
    EXPECT_EQ(OptionKeyName(*k), "Transfer.IsPasvMode");
    EXPECT_EQ(FindOptionKey("IsPasvMode"), k);
    EXPECT_TRUE(FindOptionKey("RemoteEditorFormat.FontFormat.Name"));
    EXPECT_FALSE(FindOptionKey("Transfer.NoSuchKey"));
    std::string message;
    // "off" is read as false, and the option text then shows 0; "maybe" is refused.
    EXPECT_TRUE(ParseOptionText(*k, "off", o, message));
    EXPECT_EQ(OptionText(o, *k), "0");
    EXPECT_FALSE(ParseOptionText(*k, "maybe", o, message));
    const TConfigKey* n = FindOptionKey("Connect.CommandTimeout");
    // Trailing text and a value too large for the field are refused, while surrounding spaces are
    // trimmed.
    EXPECT_FALSE(ParseOptionText(*n, "12x", o, message));
    EXPECT_FALSE(ParseOptionText(*n, "99999999999", o, message));
    EXPECT_TRUE(ParseOptionText(*n, " 60 ", o, message));
    EXPECT_EQ(o.CommandTimeout, 60);
    EXPECT_EQ(OptionPageOf(*n), TOptionPage::Connect);
    // A key with no page in the dialog gives no page.
    EXPECT_FALSE(OptionPageOf(*FindOptionKey("SortData.ListSortColumn")));
}

// Applied options reach the live session: only the changed sections, and for a saved site's
// connection (options of its own) only the speed limits.
TEST_F(OptionsEditTest, SessionTakesOnlyTheChangedSections) {
    MainLoop loop;
    TQFtpClient session(loop);
    TQFtpSettings settings;
    settings.SecurityMode = TSecurityMode::Implicit; // from an ftps:// address, not from the options
    settings.CommandTimeout = 45;
    session.SetSettings(settings);
    live->IsPasvMode = false;
    live->IsPortMode = true;
    live->IsUploadSpeed = true;
    live->UploadSpeed = 64;
    live->CommandTimeout = 99;

    // With the last argument true only the speed limit is taken, and the session keeps its Passive
    // mode.
    ApplyChangedConnectionOptions(session, *live, {"Transfer"}, false, true);
    EXPECT_EQ(session.UploadSpeedLimit(), 64);
    EXPECT_EQ(session.DataConnectionMode(), TDataConnectionMode::Passive) << "a site's own mode stays";

    // With the last argument false the Transfer section also sets the Active mode. Security mode
    // and command timeout stay, because Connect is not among the sections.
    const TKeepAliveSetting keepAlive =
        ApplyChangedConnectionOptions(session, *live, {"Transfer"}, false, false);
    EXPECT_EQ(session.DataConnectionMode(), TDataConnectionMode::Active);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::Implicit);
    EXPECT_EQ(session.Settings().CommandTimeout, 45);
    EXPECT_EQ(keepAlive.IntervalSeconds, 30);

    // Listing Connect brings over the command timeout of 99, while the security mode set from the
    // address still stays Implicit.
    ApplyChangedConnectionOptions(session, *live, {"Connect"}, false, false);
    EXPECT_EQ(session.Settings().CommandTimeout, 99);
    EXPECT_EQ(session.Settings().SecurityMode, TSecurityMode::Implicit);
}

} // namespace
} // namespace tarnwick
