/*
 * Checks how file-selection conditions match entries and validate dialog input, and how the remote
 * view searches, selects, bookmarks and moves rows in a tree built from parsed directory listings.
 * The fixture feeds listing text into a TRemoteView through a fake host. The host records which
 * folders the view asks to list and which nodes it asks to focus, so the tests check those
 * requests without a server. Condition, menu and move rules are tested as plain functions over
 * case tables whose labels name a failing case.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "client/TFileSelectCondition.h"
#include "mainwindow/remote/RemoteMove.h"
#include "mainwindow/remote/RowBookmarks.h"
#include "mainwindow/remote/SleekMenu.h"
#include "mainwindow/remote/TRemoteView.h"

namespace tarnwick {
namespace {

// QueueListing records the path and QueueHasListing reports nothing pending. FocusNode records the
// view and node, and SetExpanded writes the flag onto the node so expansion can be observed. The
// other callbacks do nothing.
struct Host : TRemoteViewHost {
    std::vector<std::string> Listed;
    std::vector<std::pair<int, TRemoteNode*>> Focused;
    void QueueListing(const std::string& path) override { Listed.push_back(path); }
    bool QueueHasListing(const std::string&) override { return false; }
    void FocusNode(int view, TRemoteNode* node, bool) override { Focused.emplace_back(view, node); }
    void SetExpanded(int, TRemoteNode* node, bool expanded) override {
        if (node)
            node->Expanded = expanded;
    }
    void FolderListChanged() override {}
    void ListViewPathChanged(const std::string&) override {}
    void RowMarkWidthChanged(int) override {}
    void RootChanged() override {}
    void ModeZShown() override {}
    void TrafficChanged() override {}
};

// Builds one Unix long-listing line for OnListReceived to parse: 'd' gives a directory mode
// string, anything else a regular file. For example, Line('-', "a.bin", 7) gives "-rw-r--r-- 1
// owner group 7 Jan  5  2009 a.bin".
std::string Line(char kind, const std::string& name, int64_t size = 10, const char* date = "Jan  5  2009") {
    return std::string(kind == 'd' ? "drwxr-xr-x" : "-rw-r--r--") + " 1 owner group " + std::to_string(size) +
           " " + date + " " + name;
}

// Builds an attribute directly for the rule tests. Here kind 0 is a file and 1 a folder.
TFileAttr Entry(uint8_t kind, const std::string& name, int64_t size = 0, TDateTime date = 0) {
    TFileAttr a;
    a.Kind = kind;
    a.Name = name;
    a.Size = size;
    a.Date = date;
    return a;
}

// view is declared after options and host because members are constructed in declaration order and
// it is built with both. Tests change options.RemoteViewStyle later and expect the view to follow.
class RemoteSearchTest : public ::testing::Test {
protected:
    TWindowOptions options;
    Host host;
    TRemoteView view{host, options};
    const TDateTime now = EncodeDateTime(2024, 6, 1, 12, 0);

    // / : pub/, Docs/, readme.TXT, 报告 2024.txt;  /pub: deep/, a.bin;  /pub/deep: readme.md
    void SetUp() override {
        // After this, /Docs exists as a node but its contents were never listed, which the go-to
        // test depends on.
        view.ResetForLogin();
        view.OnListReceived({Line('d', "pub"), Line('d', "Docs"), Line('-', "readme.TXT", 100),
                             Line('-', "报告 2024.txt", 5000)},
                            "/", now);
        view.OnListReceived({Line('d', "deep"), Line('-', "a.bin", 7)}, "/pub", now);
        view.OnListReceived({Line('-', "readme.md", 1)}, "/pub/deep", now);
    }
    // Maps nodes to full tree paths so results compare as strings.
    std::vector<std::string> Paths(const std::vector<TRemoteNode*>& nodes) {
        std::vector<std::string> paths;
        for (TRemoteNode* n : nodes)
            paths.push_back(view.TreeView().NodePath(n));
        return paths;
    }
};

TEST(FileSelectConditionTest, MatchingRules) {
    const TDateTime day = EncodeDateTime(2024, 6, 1);
    struct Case {
        const char* what;
        TFileAttr entry;
        TFileSelectCondition c;
        bool multiKey;
        bool expected;
    };
    TFileSelectCondition dated;
    dated.IsDate = true;
    dated.BeginTime = day;
    // TDateTime counts days here, so 1.0 / 86400000 is one millisecond and EndTime is the day's
    // last millisecond. day + 1 therefore falls outside.
    dated.EndTime = day + 1 - 1.0 / 86400000;
    TFileSelectCondition sized;
    sized.IsSize = true;
    sized.MinSize = 10;
    sized.MaxSize = 20;
    // Keys match as case-blind substrings unless WholeName demands equality. With multiKey the key
    // splits on ':' and any keyword may match, and a key of separators only matches all. Ad rows
    // never match, date and size bounds are inclusive, and a zero date fails a date range.
    const Case cases[] = {
        {"empty key matches", Entry(0, "x"), {}, false, true},
        {"case ignored", Entry(0, "ReadMe.TXT"), {.Key = "readme"}, false, true},
        {"chinese key", Entry(0, "报告 2024.txt"), {.Key = "报告"}, false, true},
        {"key not in name", Entry(0, "a.bin"), {.Key = "readme"}, false, false},
        {"whole name equal, case ignored",
         Entry(0, "A.BIN"),
         {.Key = "a.bin", .WholeName = true},
         false,
         true},
        {"whole name refuses part", Entry(0, "a.bin"), {.Key = "a", .WholeName = true}, false, false},
        {"files only refuses folder", Entry(1, "a"), {.FileType = kSelectFilesOnly}, false, false},
        {"folders only refuses file", Entry(0, "a"), {.FileType = kSelectFoldersOnly}, false, false},
        {"ad rows never", Entry(kFileKindAd, "http://x"), {}, false, false},
        {"colon is a plain character in single mode", Entry(0, "a.bin"), {.Key = "x:a.b"}, false, false},
        {"any keyword in multi mode", Entry(0, "a.bin"), {.Key = "x:a.b"}, true, true},
        {"empty keywords in multi mode match all", Entry(0, "a.bin"), {.Key = "::"}, true, true},
        {"date inside the day", Entry(0, "a", 0, day + 0.5), dated, false, true},
        {"date after the end", Entry(0, "a", 0, day + 1), dated, false, false},
        {"unknown date outside any range", Entry(0, "a", 0, 0), dated, false, false},
        {"size at the minimum", Entry(0, "a", 10), sized, false, true},
        {"size at the maximum", Entry(0, "a", 20), sized, false, true},
        {"size above", Entry(0, "a", 21), sized, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchFileCondition(c.entry, c.c, c.multiKey), c.expected) << c.what;
}

// KeywordRanges returns sorted (byte offset, length) pairs with overlapping or touching hits
// merged. In "abcabc", "ab" hits 0 and 3 and "bc" hits 1 and 4, so the spans join into {0, 6}.
// "aa" hits "aaa" at 0 and 1, giving {0, 3}. "告" is three UTF-8 bytes, hence offsets 3 and 9.
TEST(FileSelectConditionTest, KeywordRangesAreMergedAndCaseBlind) {
    using R = std::vector<std::pair<size_t, size_t>>;
    EXPECT_EQ(KeywordRanges("ReadMe.readme", "readme"), (R{{0, 6}, {7, 6}}));
    EXPECT_EQ(KeywordRanges("abcabc", "bc:ab"), (R{{0, 6}})); // overlapping and touching runs join
    EXPECT_EQ(KeywordRanges("ab-ab", "ab"), (R{{0, 2}, {3, 2}}));
    EXPECT_EQ(KeywordRanges("报告报告", "告"), (R{{3, 3}, {9, 3}})); // UTF-8 byte offsets
    EXPECT_EQ(KeywordRanges("aaa", "aa"), (R{{0, 3}}));
    EXPECT_TRUE(KeywordRanges("name", "").empty());
    EXPECT_TRUE(KeywordRanges("name", ":x:").empty());
}

// CheckConditionInput reports the first failing field in a fixed order: folders, date range,
// minimum, maximum, then minimum against maximum. A blank or overflowing maximum counts as
// missing, and a minimum above the maximum points at the maximum field.
TEST(FileSelectConditionTest, DialogChecksInOrder) {
    TFileSelectCondition c;
    c.Roots = {"/"};
    struct Case {
        bool noRoots, date, size;
        const char *min, *max;
        TConditionField field;
        const char* message;
    } cases[] = {
        {true, false, false, "", "", TConditionField::Folders, "请至少添加一个服务器目录"},
        {false, true, false, "", "", TConditionField::Date, "开始时间不能大于结束时间"},
        {false, false, true, "", "5", TConditionField::MinSize, "请输入最小文件尺寸"},
        {false, false, true, "5", "", TConditionField::MaxSize, "请输入最大文件尺寸"},
        {false, false, true, "5", "9999999999999999999999", TConditionField::MaxSize, "请输入最大文件尺寸"},
        {false, false, true, "6", "5", TConditionField::MaxSize, "最小文件尺寸不能大于最大文件尺寸"},
        {false, false, true, "5", "5", TConditionField::None, ""},
        {false, false, false, "x", "y", TConditionField::None, ""}, // sizes not used
    };
    for (const Case& k : cases) {
        TFileSelectCondition t = c;
        if (k.noRoots)
            t.Roots.clear();
        t.IsDate = k.date;
        // Begin is after end in every case, so the date error appears only when IsDate is on.
        t.BeginTime = 2;
        t.EndTime = 1;
        t.IsSize = k.size;
        const TConditionCheck check = CheckConditionInput(t, k.min, k.max, true);
        EXPECT_EQ(check.Field, k.field) << k.message;
        EXPECT_EQ(check.Message, k.message);
    }
    // With the last argument false, no roots are required.
    EXPECT_TRUE(CheckConditionInput({}, "", "", false).Ok()); // the highlight dialog has no folders
}

// SelectMatching sees only nodes already in the tree below a root. The overlapping roots /pub and
// /pub/deep give the match once, an unknown root adds nothing, and root "/" itself is not among
// the folders returned.
TEST_F(RemoteSearchTest, AdvancedSelectionTakesListedNodesBelowTheRootsOnce) {
    TFileSelectCondition c;
    c.Key = "readme";
    c.Roots = {"/pub", "/pub/deep", "/missing"};
    EXPECT_EQ(Paths(SelectMatching(view.TreeView(), c)), (std::vector<std::string>{"/pub/deep/readme.md"}));
    c.Roots = {"/"};
    c.FileType = kSelectFilesOnly;
    EXPECT_EQ(Paths(SelectMatching(view.TreeView(), c)),
              (std::vector<std::string>{"/pub/deep/readme.md", "/readme.TXT"}));
    c.Key.clear();
    c.FileType = kSelectFoldersOnly;
    EXPECT_EQ(Paths(SelectMatching(view.TreeView(), c)),
              (std::vector<std::string>{"/Docs", "/pub", "/pub/deep"}));
}

// The unflagged condition finds both readme entries regardless of case, each with its parent path
// and size. With the flag set, neither name matches "readme", and searching "/" never returns the
// root row.
TEST_F(RemoteSearchTest, QuickSearchFindsListedEntriesAndReportsThem) {
    std::vector<TSearchResult> hits = SearchTree(view.TreeView(), QuickSearchCondition("README", false));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].Path(), "/pub/deep/readme.md");
    EXPECT_EQ(hits[0].ParentPath, "/pub/deep");
    EXPECT_EQ(hits[1].Path(), "/readme.TXT");
    EXPECT_EQ(hits[1].Size, 100);
    EXPECT_TRUE(SearchTree(view.TreeView(), QuickSearchCondition("readme", true)).empty());
    EXPECT_TRUE(SearchTree(view.TreeView(), QuickSearchCondition("/", false)).empty()); // never the root row
    // The third argument selects the still-searching wording, and zero hits use a separate
    // not-found wording.
    EXPECT_EQ(SearchCaption(2, "readme", false), "搜索结果(已完成, 找到 2 个\"readme\")");
    EXPECT_EQ(SearchCaption(0, "x", false), "搜索结果(已完成, 没有找到 \"x\")");
    EXPECT_EQ(SearchCaption(3, "x", true), "搜索结果(正在搜索..., 已找到 3 个\"x\")");

    // AddToHistory moves an existing entry to the front rather than duplicating it, puts new ones
    // first, and ignores an empty string.
    std::vector<std::string> history{"a", "b"};
    AddToHistory(history, "b");
    AddToHistory(history, "c");
    AddToHistory(history, "");
    EXPECT_EQ(history, (std::vector<std::string>{"c", "b", "a"}));
}

// GotoSearchResult returns Focused when the parent folder is listed and holds the name. It returns
// Pending, after queueing a listing of the parent, when that folder was never listed. It returns
// NotFound when the folder is listed but lacks the name.
TEST_F(RemoteSearchTest, GoingToResultsFocusesListsOrReportsGone) {
    TSearchResult listed{0, "a.bin", "/pub"};
    EXPECT_EQ(view.GotoSearchResult(listed), TResultGo::Focused);
    EXPECT_EQ(view.FocusedNode(kTreeView), view.TreeView().FindNode("/pub/a.bin"));

    TSearchResult unlisted{0, "x.txt", "/Docs"}; // the folder was never listed
    host.Listed.clear();
    EXPECT_EQ(view.GotoSearchResult(unlisted), TResultGo::Pending);
    EXPECT_EQ(host.Listed, (std::vector<std::string>{"/Docs"}));
    // The queued go-to after the listing finds it.
    view.OnListReceived({Line('-', "x.txt")}, "/Docs", now);
    EXPECT_TRUE(view.FocusListedPath("/Docs/x.txt"));
    EXPECT_EQ(view.FocusedNode(kTreeView), view.TreeView().FindNode("/Docs/x.txt"));

    TSearchResult gone{0, "deleted.txt", "/pub"};
    EXPECT_EQ(view.GotoSearchResult(gone), TResultGo::NotFound);

    // Style 1: the folder in the folder tree, the row in the file list.
    options.RemoteViewStyle = 1;
    EXPECT_EQ(view.GotoSearchResult(listed), TResultGo::Focused);
    // In this style the file list switches to the result's parent folder so the row can be focused
    // there.
    EXPECT_EQ(view.ListViewPath, "/pub");
    ASSERT_NE(view.FocusedNode(kFileList), nullptr);
    EXPECT_EQ(view.FocusedNode(kFileList)->Attr.Name, "a.bin");
}

// Bookmark numbers are unique across the tree. SetRowBookmark reports the number now set (-1 when
// none) and the numbers it cleared.
TEST_F(RemoteSearchTest, RowBookmarksAreUniqueToggleAndSurviveRelisting) {
    TRemoteTree& tree = view.TreeView();
    TRemoteNode* readme = tree.FindNode("/readme.TXT");
    TRemoteNode* pub = tree.FindNode("/pub");
    TRowBookmarkChange change = view.SetRowBookmark(kTreeView, readme, 3);
    EXPECT_EQ(change.Set, 3);
    // The hint is the kind word, CRLF, then the full path.
    EXPECT_EQ(RowBookmarkHint(tree, 3), "文件\r\n/readme.TXT");
    // The same number on another row moves it; the node's own old number is dropped.
    view.SetRowBookmark(kTreeView, pub, 5);
    // pub holds 5 and readme holds 3. Giving 3 to pub clears pub's 5, reported first in Cleared,
    // and takes 3 away from readme.
    change = view.SetRowBookmark(kTreeView, pub, 3);
    EXPECT_EQ(change.Set, 3);
    EXPECT_EQ(change.Cleared[0], 5);
    EXPECT_EQ(RowBookmarkOf(readme->Attr), -1);
    EXPECT_EQ(FindRowBookmark(tree, 5), nullptr);
    EXPECT_EQ(RowBookmarkHint(tree, 3), "文件夹\r\n/pub");
    // Setting it again clears it.
    change = view.SetRowBookmark(kTreeView, pub, 3);
    EXPECT_EQ(change.Set, -1);
    EXPECT_EQ(change.Cleared[0], 3);
    EXPECT_EQ(FindRowBookmark(tree, 3), nullptr);

    view.SetRowBookmark(kTreeView, tree.FindNode("/pub/a.bin"), 7);
    view.SetRowBookmark(kTreeView, pub, 1);
    // Relisting /pub with a new size, and the root without readme.TXT, keeps the numbers on the
    // nodes that remain.
    view.OnListReceived({Line('d', "deep"), Line('-', "a.bin", 8)}, "/pub", now);
    view.OnListReceived({Line('d', "pub"), Line('d', "Docs")}, "/", now);
    EXPECT_EQ(FindRowBookmark(tree, 7), tree.FindNode("/pub/a.bin"));
    EXPECT_EQ(FindRowBookmark(tree, 1), tree.FindNode("/pub"));
    EXPECT_EQ(view.GotoRowBookmark(kTreeView, 7), tree.FindNode("/pub/a.bin"));
    EXPECT_EQ(view.GotoRowBookmark(kTreeView, 9), nullptr);
    EXPECT_EQ(RowBookmarkDigit('4'), 4);
    // Only digit characters map to numbers; anything else gives -1.
    EXPECT_EQ(RowBookmarkDigit('a'), -1);
}

// File-list bookmarks are stored on the matching tree node, so they outlive the list's rows. Once
// the list shows another folder the number is not found there, but going to it reopens /pub/deep
// and focuses the row.
TEST_F(RemoteSearchTest, FileListBookmarksLiveOnTheTreeAndGoToOpensTheirFolder) {
    options.RemoteViewStyle = 1;
    view.GotoPath("/pub/deep");
    // After GotoPath the file list's top node holds the folder's entries, and readme.md is its
    // only one.
    TRemoteNode* row = view.FileList().Top()->Children.at(0).get();
    ASSERT_EQ(row->Attr.Name, "readme.md");
    view.SetRowBookmark(kFileList, row, 2);
    EXPECT_EQ(FindRowBookmark(view.TreeView(), 2), view.TreeView().FindNode("/pub/deep/readme.md"));
    EXPECT_EQ(FindRowBookmark(view.FileList(), 2), row);

    view.GotoPath("/");
    EXPECT_EQ(FindRowBookmark(view.FileList(), 2), nullptr);
    // Ctrl+2 in the folder tree or the file list opens the folder and focuses the row.
    TRemoteNode* found = view.GotoRowBookmark(kFolderTree, 2);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Attr.Name, "readme.md");
    EXPECT_EQ(view.ListViewPath, "/pub/deep");
    EXPECT_EQ(view.FocusedNode(kFileList), found);
}

// With every switch on, a folder row gets 14 actions without Edit or Open, starting with Refresh,
// or with Download when the second argument is true. A file row gets 14 without Refresh or Export,
// and an ad row gets none.
TEST(SleekMenuTest, ActionsPerRowKindAndSwitch) {
    std::array<bool, kSleekActionCount> on;
    on.fill(true);
    const auto folderTree = SleekActionsFor(Entry(1, "d"), false, on);
    EXPECT_EQ(folderTree.size(), 14u);
    EXPECT_EQ(std::count(folderTree.begin(), folderTree.end(), kSleekEdit), 0);
    EXPECT_EQ(std::count(folderTree.begin(), folderTree.end(), kSleekOpen), 0);
    EXPECT_EQ(folderTree.front(), kSleekRefresh);
    EXPECT_EQ(SleekActionsFor(Entry(1, "d"), true, on).front(), kSleekDownload);
    const auto file = SleekActionsFor(Entry(0, "f"), false, on);
    EXPECT_EQ(file.size(), 14u);
    EXPECT_EQ(std::count(file.begin(), file.end(), kSleekRefresh), 0);
    EXPECT_EQ(std::count(file.begin(), file.end(), kSleekExport), 0);
    EXPECT_TRUE(SleekActionsFor(Entry(kFileKindAd, "ad"), false, on).empty());
    TWindowOptions o;
    o.SleekMenuitem1 = false;
    o.SleekMenuitem15 = false;
    // SleekSwitches turns the option flags into the switch array. Turning two off takes 14 actions
    // down to 12, and Delete then comes first.
    const auto off = SleekActionsFor(Entry(0, "f"), false, SleekSwitches(o));
    EXPECT_EQ(off.size(), 12u);
    EXPECT_EQ(off.front(), kSleekDelete);
    EXPECT_EQ(std::string(SleekActionText(kSleekClose)), "关闭滑动菜单");
}

// RemoteMoveSources keeps only what would really move. It drops entries inside a selected folder,
// entries already directly in the target, any folder that is or contains the target, and the root,
// comparing paths case-sensitively. So "/x" stays while "/t/x" goes.
TEST(RemoteMoveTest, SourcesAndRefusals) {
    struct Case {
        const char* what;
        std::vector<std::string> folders, files;
        const char* target;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain move", {"/a"}, {"/b.txt"}, "/t", {"/a", "/b.txt"}},
        {"nested entries go with their folder", {"/a", "/a/sub"}, {"/a/x.txt", "/y"}, "/t", {"/a", "/y"}},
        {"already in the target", {}, {"/t/x", "/x"}, "/t", {"/x"}},
        {"never into itself or below", {"/a", "/b"}, {}, "/a/inner", {"/b"}},
        {"folder onto itself", {"/a"}, {}, "/a", {}},
        {"root never", {"/"}, {}, "/t", {}},
        {"names compared exactly", {"/A"}, {"/a/x"}, "/t", {"/A", "/a/x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemoteMoveSources(c.folders, c.files, c.target), c.expected) << c.what;

    TRemoteNode folder, file;
    folder.Attr.Kind = kFileKindDirectory;
    // RemoteDropRefusal returns an empty string when the drop is allowed. It refuses a missing
    // node, a non-folder target, or a non-empty second argument, whose text appears in the busy
    // message. A default node is not a folder.
    EXPECT_EQ(RemoteDropRefusal(&folder, ""), "");
    EXPECT_EQ(RemoteDropRefusal(&file, ""), "请拖放到一个文件夹节点上。");
    EXPECT_EQ(RemoteDropRefusal(nullptr, ""), "请拖放到一个目标节点上。");
    EXPECT_EQ(RemoteDropRefusal(&folder, "下载"), "正在下载,暂不能移动文件和目录。");
}

} // namespace
} // namespace tarnwick
