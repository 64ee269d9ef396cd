// The view menu's show/hide switches without any widget: the table against the options' [Visible]
// keys, and the states going through Config.ini, hostile texts included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "client/RemoteDisplay.h"
#include "mainwindow/layout/ViewSwitches.h"
#include "store/TConfigManage.h"
#include "support/TestEnv.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(ViewSwitchesTest, OneItemPerVisibleKeyWithItsCaptionAndColumn) {
    // Every key of [Visible] the options keep has exactly one item, and the other way round.
    std::set<std::string> keys;
    for (const TConfigKey& k : ConfigKeys())
        if (std::string(k.Section) == "Visible")
            keys.insert(k.Key);
    std::set<std::string> switched, ids;
    for (const TViewSwitch& s : ViewSwitches()) {
        EXPECT_TRUE(switched.insert(s.Key).second) << s.Key;
        EXPECT_TRUE(ids.insert(s.Id).second) << s.Id;
        EXPECT_EQ(&ViewSwitch(s.Part), &s);
    }
    EXPECT_EQ(switched, keys);

    struct Case {
        TViewPart Part;
        const char* Caption;
        const char* Key;
        int Column;
    };
    const Case cases[] = {
        {TViewPart::Queue, "执行队列", "Queue", -1},
        {TViewPart::MessageWindow, "消息窗口", "MessageWindow", -1},
        {TViewPart::SearchResult, "搜索结果栏", "SearchResult", -1},
        {TViewPart::MainToolbar, "工具栏", "MainToolbar", -1},
        {TViewPart::StatusBar, "状态栏", "Statusbar", -1},
        {TViewPart::AddressBar, "地址栏", "ServerAddressBar", -1},
        {TViewPart::RowMark, "远程视图行标", "RowMark", kColRowMark},
        {TViewPart::HeaderSize, "大小", "HeaderSize", kColSize},
        {TViewPart::HeaderLastModifyDate, "修改日期", "HeaderLastModifyDate", kColDate},
        {TViewPart::HeaderAttribute, "属性", "HeaderAttribute", kColAttr},
        {TViewPart::TrafficLabel, "服务器及时流量栏", "FTPTrafficBar", -1},
        {TViewPart::SelectionLabel, "服务器文件信息栏", "FTPSelectedInfoBar", -1},
        {TViewPart::PathLabel, "服务器远程路径栏", "FTPCurrentRemotePathBar", -1},
    };
    for (const Case& c : cases) {
        const TViewSwitch& s = ViewSwitch(c.Part);
        EXPECT_STREQ(s.Caption, c.Caption);
        EXPECT_STREQ(s.Key, c.Key);
        EXPECT_EQ(s.Column, c.Column) << c.Key;
        EXPECT_EQ(IsColumnSwitch(s), c.Column >= 0);
    }
    // The name column always stays.
    for (const TViewSwitch& s : ViewSwitches())
        EXPECT_NE(s.Column, kColName);
}

TEST(ViewSwitchesTest, StatesGoThroughTheViewStateAndHostileTextsGiveTheDefaults) {
    const std::string home = test::MakeTempDir("tarnwick-view-switches-");
    fs::create_directories(home + "/Config");
    // Texts another program or a damaged file may leave: the defaults stand for what is not a
    // number; any other number counts as shown.
    {
        std::ofstream(home + "/Config/Config.ini")
            << "[Visible]\nRowMark=abc\nHeaderSize=0\nHeaderLastModifyDate=-7\nHeaderAttribute=\n"
               "SearchResult=99999999999999999999999\nQueue=0x0\nFTPTrafficBar=TRUE\n"
               "MessageWindow=1;0\n";
    }
    TConfigManage read(home + "/Config", home);
    read.LoadViewState();
    const TConfigOptions defaults;
    struct Case {
        TViewPart Part;
        bool Expected;
    };
    const Case cases[] = {
        {TViewPart::RowMark, defaults.VisibleRowMark},                   // "abc"
        {TViewPart::HeaderSize, false},                                  // "0"
        {TViewPart::HeaderLastModifyDate, true},                         // "-7"
        {TViewPart::HeaderAttribute, defaults.VisibleHeaderAttribute},   // empty
        {TViewPart::SearchResult, defaults.VisibleSearchResult},         // too large for any integer
        {TViewPart::Queue, false},                                       // hexadecimal 0
        {TViewPart::TrafficLabel, true},                                 // "TRUE"
        {TViewPart::MessageWindow, defaults.VisibleMessageWindow},       // trailing text
        {TViewPart::PathLabel, defaults.VisibleFTPCurrentRemotePathBar}, // missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(read.*ViewSwitch(c.Part).Shown, c.Expected) << ViewSwitch(c.Part).Key;

    // Every switch flipped is written and read back as it was left.
    TConfigManage write(home + "/Config", home);
    for (const TViewSwitch& s : ViewSwitches())
        write.*s.Shown = !(defaults.*s.Shown);
    ASSERT_TRUE(write.SaveViewState());
    TConfigManage again(home + "/Config", home);
    again.LoadViewState();
    for (const TViewSwitch& s : ViewSwitches())
        EXPECT_EQ(again.*s.Shown, !(defaults.*s.Shown)) << s.Key;
    std::error_code ec;
    fs::remove_all(home, ec);
}

} // namespace
} // namespace tarnwick
