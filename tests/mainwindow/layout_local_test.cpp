// The layout record and the local pane's rules, without any widget.
#include <gtest/gtest.h>

#include <filesystem>

#include "mainwindow/layout/LayoutRecord.h"
#include "mainwindow/local/LocalView.h"
#include "support/TestEnv.h"

namespace tarnwick {
namespace {

// Fills every field, most with values unlike DefaultLayout's, so a field that fails to round-trip,
// or that decoding silently resets, shows up as an inequality.
TLayoutRecord SampleRecord() {
    TLayoutRecord r;
    r.SideBySide = false;
    r.Message = {false, TDockPlace::MdRemoteLeft, 2, 1, 210, 111, 300, 120, 640, 95};
    // The queue panel is visible and the message panel is hidden, so the visible byte is checked
    // as both 0 and 1.
    r.Queue = {true, TDockPlace::SdRemoteBottom, 0, 3, 220, 130, 310, 140, 655, 86};
    r.LocalToolRow = 1;
    r.RemoteToolRow = 2;
    r.MenuBarRow = 0;
    r.ToolbarRow = 4;
    r.WindowWidth = 1280;
    r.WindowHeight = 800;
    r.LocalWidth = 400;
    r.LocalHeight = 333;
    r.Maximized = true;
    return r;
}

TEST(LayoutRecordTest, RoundTripKeepsEveryFieldAtItsOffset) {
    const TLayoutRecord r = SampleRecord();
    const TLayoutBytes b = EncodeLayoutRecord(r);
    // The stored record is a fixed 643 bytes whatever the values. Only the first 142 carry data,
    // as the loop below checks.
    ASSERT_EQ(b.size(), 643u);
    // A few offsets of the stored format, checked byte for byte.
    EXPECT_EQ(b[0], 0);
    // Byte 0 is the arrangement flag: SideBySide false gives 0. Each panel block is a visible
    // byte, eight little-endian 32-bit integers, then a 21-byte place field: a length byte plus up
    // to 20 name bytes. So the message block fills 1..54 and the queue block 55..108.
    EXPECT_EQ(b[1], 0);   // message panel hidden
    EXPECT_EQ(b[2], 2);   // its dock position
    EXPECT_EQ(b[34], 12); // length of "mdRemoteLeft"
    EXPECT_EQ(std::string(&b[35], &b[47]), "mdRemoteLeft");
    EXPECT_EQ(b[55], 1);                   // queue panel visible
    EXPECT_EQ(b[88], 14);                  // "sdRemoteBottom"
    // Integers are little-endian: 1280 = 5 × 256, so byte 125 holds 0 and byte 126 holds 5. After
    // the two panel blocks come four row integers, ending with the toolbar row at 121, then the
    // window width at 125 and the local width at 133.
    EXPECT_EQ(b[125] | b[126] << 8, 1280); // window width
    EXPECT_EQ(b[141], 1);                  // maximised
    // Bytes 142 to 642 are padding and must be written as zeros. The index is streamed, so a
    // failure names the first nonzero offset.
    for (size_t i = 142; i < b.size(); ++i)
        ASSERT_EQ(b[i], 0) << i;
    TLayoutRecord back;
    ASSERT_EQ(DecodeLayoutRecord(b, back), TLayoutDecode::Ok);
    EXPECT_EQ(back, r);
    // Every place name survives.
    for (int i = 0; i < kDockPlaceCount; ++i) {
        TLayoutRecord p = r;
        p.Message.Place = p.Queue.Place = static_cast<TDockPlace>(i);
        ASSERT_EQ(DecodeLayoutRecord(EncodeLayoutRecord(p), back), TLayoutDecode::Ok);
        EXPECT_EQ(back, p) << DockPlaceName(p.Message.Place);
    }
}

// Every damaged input must return its own error code and also reset the output to DefaultLayout,
// even though the output starts as SampleRecord. A decoder that returns early without resetting
// fails here.
TEST(LayoutRecordTest, DamagedRecordsGiveTheDefaultLayout) {
    const TLayoutBytes good = EncodeLayoutRecord(SampleRecord());
    // Writes v as four little-endian bytes at an offset, so -1 becomes ff ff ff ff. The bytes are
    // taken by value, so good stays intact for every case.
    const auto put = [](TLayoutBytes b, size_t at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
        return b;
    };
    const auto set = [](TLayoutBytes b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    struct Case {
        const char* What;
        TLayoutBytes Bytes;
        TLayoutDecode Expected;
    };
    // Size is checked first. Empty input, exactly the 142 used bytes, and one byte too many all
    // give WrongSize, so only the full 643 bytes are accepted. The other cases keep the size and
    // break one value: a flag byte other than 0 or 1, a negative or too large integer, or a place
    // length above the 20 bytes its field holds.
    const Case cases[] = {
        {"empty", {}, TLayoutDecode::WrongSize},
        {"short", TLayoutBytes(good.begin(), good.begin() + 142), TLayoutDecode::WrongSize},
        {"long",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }(),
         TLayoutDecode::WrongSize},
        {"arrangement flag 2", set(good, 0, 2), TLayoutDecode::BadValue},
        {"visible byte 7", set(good, 55, 7), TLayoutDecode::BadValue},
        {"maximised 255", set(good, 141, 255), TLayoutDecode::BadValue},
        {"negative dock row", put(good, 6, -1), TLayoutDecode::BadValue},
        {"huge docked width", put(good, 10, 1 << 30), TLayoutDecode::BadValue},
        {"negative split height", put(good, 84, -5), TLayoutDecode::BadValue},
        {"window far wider than any screen", put(good, 125, 100000), TLayoutDecode::BadValue},
        {"negative local width", put(good, 133, -287), TLayoutDecode::BadValue},
        {"toolbar row 1e6", put(good, 121, 1000000), TLayoutDecode::BadValue},
        {"place length past its field", set(good, 34, 200), TLayoutDecode::BadValue},
    };
    for (const Case& c : cases) {
        TLayoutRecord out = SampleRecord();
        EXPECT_EQ(DecodeLayoutRecord(c.Bytes, out), c.Expected) << c.What;
        EXPECT_EQ(out, DefaultLayout()) << c.What;
        // Every error code used here has a non-empty user message.
        EXPECT_FALSE(LayoutDecodeMessage(c.Expected).empty());
    }
}

// A well-formed but unknown place name is not an error. Decoding still returns Ok, and each panel
// falls back to its own place: Right for the message panel, Bottom for the queue.
TEST(LayoutRecordTest, UnknownPlaceNamesFallBackPerPanel) {
    TLayoutBytes b = EncodeLayoutRecord(SampleRecord());
    for (size_t at : {34u, 88u}) {
        // The whole 21-byte field is zeroed first, so no tail of the longer old name is left after
        // the five-byte "dock9".
        std::fill(b.begin() + at, b.begin() + at + 21, 0);
        b[at] = 5;
        std::copy_n("dock9", 5, b.begin() + at + 1);
    }
    TLayoutRecord out;
    ASSERT_EQ(DecodeLayoutRecord(b, out), TLayoutDecode::Ok);
    EXPECT_EQ(out.Message.Place, TDockPlace::Right);
    EXPECT_EQ(out.Queue.Place, TDockPlace::Bottom);
}

TEST(LayoutRecordTest, DefaultAndPresets) {
    const TLayoutRecord d = DefaultLayout();
    EXPECT_TRUE(d.Maximized && d.SideBySide);
    EXPECT_EQ(d.LocalWidth, 287);
    EXPECT_EQ(d.Message, (TPanelLayout{true, TDockPlace::SdLocalBottom, 0, 0, 200, 101, 200, 82, 0, 96}));
    EXPECT_EQ(d.Queue, (TPanelLayout{true, TDockPlace::SdLocalBottom, 0, 1, 200, 107, 200, 128, 655, 86}));
    EXPECT_EQ(d.ToolbarRow, 1);

    // SampleRecord's message panel is hidden, and each preset must still make both panels visible
    // with a docked width of 200.
    TLayoutRecord current = SampleRecord();
    struct Case {
        int Index;
        bool SideBySide;
        TDockPlace Queue, Message;
    };
    for (const Case& c : {Case{0, true, TDockPlace::Bottom, TDockPlace::Right},
                          Case{1, true, TDockPlace::Right, TDockPlace::Right},
                          Case{2, false, TDockPlace::Right, TDockPlace::Right},
                          Case{3, false, TDockPlace::Left, TDockPlace::Right}}) {
        const TLayoutRecord p = PresetLayout(c.Index, current, 1001, 601);
        EXPECT_EQ(p.SideBySide, c.SideBySide) << c.Index;
        EXPECT_EQ(p.Queue.Place, c.Queue) << c.Index;
        EXPECT_EQ(p.Message.Place, c.Message) << c.Index;
        EXPECT_TRUE(p.Queue.Visible && p.Message.Visible);
        EXPECT_EQ(p.Queue.DockedWidth, 200);
        EXPECT_EQ(p.Message.DockedWidth, 200);
        // Half the work area minus the 4-pixel splitter, rounded; the other extent is kept.
        EXPECT_EQ(c.SideBySide ? p.LocalWidth : p.LocalHeight, c.SideBySide ? 499 : 299) << c.Index;
        EXPECT_EQ(c.SideBySide ? p.LocalHeight : p.LocalWidth, c.SideBySide ? 333 : 400) << c.Index;
        EXPECT_EQ(p.WindowWidth, 1280);
    }
}

// Layer-config keys hold the place as its name text ("MessageCD"), the docked width
// ("QueueDWidth"), the local pane size, and the arrangement as "Layerout", which is 0 for stacked.
// Reading them back over DefaultLayout restores everything except message visibility.
TEST(LayoutRecordTest, LayerConfigKeysRoundTripAndBadKeysKeepTheWindowValues) {
    const TLayoutRecord r = SampleRecord();
    TLayoutState state;
    LayoutToLayerConfig(r, false, state);
    EXPECT_EQ(state.Text("MessageCD"), "mdRemoteLeft");
    EXPECT_EQ(state.Int("QueueDWidth"), 220);
    EXPECT_EQ(state.Int("pnLocalHeight"), 333);
    EXPECT_EQ(state.Int("Layerout"), 0);
    TLayoutRecord back = LayoutFromLayerConfig(state, DefaultLayout());
    // Visibility lives in the view state, so it is the base's.
    back.Message.Visible = r.Message.Visible;
    EXPECT_EQ(back, r);

    TLayoutState minimized;
    // With the second argument true, "Max" is stored as false even though the record is maximised.
    LayoutToLayerConfig(r, true, minimized);
    EXPECT_FALSE(minimized.Int("Max"));

    // Each bad key is ignored on its own: non-numeric width, negative height, out-of-range dock
    // row, unknown place and arrangement 7 all keep the base value. The valid pnLocalWidth 350
    // still applies. The unknown queue place gives Bottom, as in the binary decoder, not the
    // base's SdLocalBottom.
    TLayoutState bad;
    bad.SetText("Width", "wide");
    bad.SetInt("Height", -3);
    bad.SetInt("MessageDR", 999);
    bad.SetText("QueueCD", "nowhere");
    bad.SetInt("Layerout", 7);
    bad.SetInt("pnLocalWidth", 350);
    const TLayoutRecord base = DefaultLayout();
    const TLayoutRecord got = LayoutFromLayerConfig(bad, base);
    EXPECT_EQ(got.WindowWidth, base.WindowWidth);
    EXPECT_EQ(got.WindowHeight, base.WindowHeight);
    EXPECT_EQ(got.Message.DockRow, base.Message.DockRow);
    EXPECT_EQ(got.Queue.Place, TDockPlace::Bottom);
    EXPECT_EQ(got.SideBySide, base.SideBySide);
    EXPECT_EQ(got.LocalWidth, 350);
}

// Themes are found by stored name. An unknown name and an index past the table both resolve to the
// theme named "Dream".
TEST(LayoutRecordTest, ThemesByStoredName) {
    EXPECT_EQ(std::string(ThemeAt(ThemeIndex("Default")).Caption), "默认");
    EXPECT_EQ(std::string(ThemeAt(ThemeIndex("SentimoX")).Caption), "浅灰蓝");
    EXPECT_EQ(std::string(ThemeAt(ThemeIndex("no such")).Name), "Dream");
    EXPECT_EQ(std::string(ThemeAt(99).Name), "Dream");
}

// CheckTypedFolder returns an empty message on success and one prompt for every rejection: blank,
// relative, or containing a newline. Accepted input loses surrounding spaces and trailing slashes,
// even doubled ones, except that "/" stays "/". Non-ASCII names pass unchanged.
TEST(LocalViewTest, TypedFoldersAndParents) {
    struct Case {
        const char* Typed;
        const char* Message;
        const char* Folder;
    };
    for (const Case& c : {Case{"", "请输入路径。", ""}, Case{"  ", "请输入路径。", ""},
                          Case{"tmp/x", "请输入路径。", ""}, Case{"/", "", "/"}, Case{" /tmp/ ", "", "/tmp"},
                          Case{"/home/用户//", "", "/home/用户"}, Case{"/a\nb", "请输入路径。", ""}}) {
        std::string folder;
        EXPECT_EQ(CheckTypedFolder(c.Typed, folder), c.Message) << c.Typed;
        // The folder output is compared only when the check passed.
        if (!*c.Message) {
            EXPECT_EQ(folder, c.Folder) << c.Typed;
        }
    }
    std::string parent, left;
    // ParentFolder fails for the root. Otherwise it splits off the last component into left,
    // ignoring a trailing slash, and the parent of a top-level folder is "/".
    EXPECT_FALSE(ParentFolder("/", parent, left));
    ASSERT_TRUE(ParentFolder("/tmp", parent, left));
    EXPECT_EQ(parent, "/");
    EXPECT_EQ(left, "tmp");
    ASSERT_TRUE(ParentFolder("/home/用户/文档/", parent, left));
    EXPECT_EQ(parent, "/home/用户");
    EXPECT_EQ(left, "文档");
}

// The cases vary LocalMenuState's inputs in this order: site type, folder empty, selection
// present, connected, and clipboard holding our own items.
TEST(LocalViewTest, ContextMenuRules) {
    // Connected to a stored site with a selection: everything.
    TLocalMenuState s = LocalMenuState({TSiteType::Site, false, true, true, true});
    EXPECT_TRUE(s.Upload && s.UploadAdvanced && s.History && s.HistoryVisible && s.Paste && s.Delete);
    // A typed address: no history, no server bookmarks.
    s = LocalMenuState({TSiteType::Url, false, true, true, false});
    EXPECT_FALSE(s.HistoryVisible);
    EXPECT_FALSE(s.BookmarkUpload);
    EXPECT_FALSE(s.Paste); // nothing of ours on the clipboard
    EXPECT_TRUE(s.Upload);
    // No selection.
    s = LocalMenuState({TSiteType::Site, false, false, true, true});
    EXPECT_FALSE(s.Upload || s.Copy || s.Delete || s.Rename);
    EXPECT_TRUE(s.Refresh && s.SelectAll && s.Paste);
    // Empty folder.
    s = LocalMenuState({TSiteType::Site, true, false, true, false});
    EXPECT_FALSE(s.Refresh || s.SelectAll || s.Arrange || s.ShellMenu || s.Properties);
    // Not connected: nothing goes to a server.
    s = LocalMenuState({TSiteType::Favorite, false, true, false, true});
    EXPECT_FALSE(s.Upload || s.UploadAdvanced || s.History || s.Paste);
    // Delete, rename and copy act locally, so they stay enabled without a connection.
    EXPECT_TRUE(s.Delete && s.Rename && s.Copy);
}

// LocalSizeText uses binary units: 3145728 = 3 × 1024 × 1024 gives "3.00 MB", and a folder gets
// "". An out-of-range view type falls back to Report, and zero total space gives an empty
// free-space text.
TEST(LocalViewTest, ColumnsFormatsAndHistory) {
    EXPECT_EQ(std::string(LocalColumnTitle(kLocalColName)), "名称");
    EXPECT_EQ(std::string(LocalColumnTitle(kLocalColDate)), "修改日期");
    EXPECT_EQ(LocalSizeText(3145728, false), "3.00 MB");
    EXPECT_EQ(LocalSizeText(4096, true), "");
    EXPECT_EQ(LocalDateText(EncodeDateTime(2024, 6, 1, 9, 5), 0), "2024-06-01 09:05");
    EXPECT_EQ(LocalViewTypeFromInt(1), TLocalViewType::SmallIcons);
    EXPECT_EQ(LocalViewTypeFromInt(9), TLocalViewType::Report);
    EXPECT_EQ(FreeSpaceText("数据", 2LL << 30, 1LL << 30), "数据 总空间: 2.00 GB,剩余空间: 1.00 GB");
    EXPECT_EQ(FreeSpaceText("x", 0, 0), "");

    // Adding 25 distinct paths overflows the limit. Re-adding /f20 moves it to the front instead
    // of duplicating it, and /f24, the newest before it, comes second.
    TPathHistory h;
    for (int i = 0; i < 25; ++i)
        h.Add("/f" + std::to_string(i));
    h.Add("/f20");
    ASSERT_EQ(h.Items().size(), TPathHistory::Limit);
    EXPECT_EQ(h.Items()[0], "/f20");
    EXPECT_EQ(h.Items()[1], "/f24");
}

TEST(LocalViewTest, FavoriteFoldersFromAHostileFile) {
    TFavoriteFolders f;
    // Parse accepts both \r\n and \n line ends. It drops the relative line, the blank line,
    // "/home/a/" (a duplicate once its trailing slash goes), the line with a control byte, and the
    // 5001-byte path. The kept count appears in the caption, which has no count once the list is
    // empty.
    f.Parse("/home/a\r\nrelative\r\n\r\n/home/a/\r\n/tmp/\x01x\r\n/数据\n/" + std::string(5000, 'x') + "\n");
    EXPECT_EQ(f.Items(), (std::vector<std::string>{"/home/a", "/数据"}));
    EXPECT_EQ(f.Caption(), "个人收藏夹(2个)");
    // Add refuses a path equal to a stored one after trimming its trailing slash. Remove returns
    // true when an entry went away.
    EXPECT_FALSE(f.Add("/数据/"));
    EXPECT_TRUE(f.Remove("/home/a"));
    // Save and Load round-trip through a temporary directory, which is removed at the end.
    const std::string dir = test::MakeTempDir("tarnwick-fav-");
    ASSERT_TRUE(f.Save(dir + "/history.dat"));
    TFavoriteFolders g;
    ASSERT_TRUE(g.Load(dir + "/history.dat"));
    EXPECT_EQ(g.Items(), f.Items());
    g.Clear();
    EXPECT_EQ(g.Caption(), "个人收藏夹");
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace tarnwick

namespace tarnwick {
namespace {

// LocalTypeText upper-cases the extension. A name starting or ending with its only dot has no
// extension, and the folder flag wins over any extension. NewFolderName returns the base name when
// it is free; here (3) because the base name and (2) are taken.
TEST(LocalViewTest, TypeTextsAndNewFolderNames) {
    EXPECT_EQ(LocalTypeText("报告.pdf", false), "PDF 文件");
    EXPECT_EQ(LocalTypeText(".bashrc", false), "文件");
    EXPECT_EQ(LocalTypeText("a.", false), "文件");
    EXPECT_EQ(LocalTypeText("x.tar", true), "文件夹");
    EXPECT_EQ(NewFolderName({"a"}), "新建文件夹");
    EXPECT_EQ(NewFolderName({"新建文件夹", "新建文件夹 (2)"}), "新建文件夹 (3)");
}

} // namespace
} // namespace tarnwick
