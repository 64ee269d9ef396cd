/*
 * Drives a TRemoteView through a fake host by feeding it directory listings and completed FTP
 * command replies, then checks the tree view, the folder-only tree and the file list that the view
 * keeps. FakeHost records every listing request and reports row openings back to the view, so
 * tests can see which paths the view asked for and whether it asked twice. Unix builds listing
 * lines and Names flattens a node's children in their stored order, so comparisons also check
 * sorting. Most fixture tests call ResetForLogin before their first listing. The loops over both
 * view styles also clear the host's records, so each pass starts from nothing.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "client/RemotePath.h"
#include "mainwindow/remote/TRemoteView.h"

namespace tarnwick {
namespace {

// Listed keeps the whole history of requests for assertions, while Queued models what is still
// waiting, which tests clear to stand for the session having taken the command.
struct FakeHost : TRemoteViewHost {
    std::vector<std::string> Listed;
    std::vector<std::string> Queued; // paths already queued
    int FolderRefills = 0;
    std::string Path;
    bool ModeZ = false;
    void QueueListing(const std::string& path) override {
        Listed.push_back(path);
        Queued.push_back(path);
    }
    // The view asks this before queueing a listing; an exact string match means "/pub" and "/pub/"
    // count as different paths.
    bool QueueHasListing(const std::string& path) override {
        return std::find(Queued.begin(), Queued.end(), path) != Queued.end();
    }
    void FocusNode(int, TRemoteNode*, bool) override {}
    TRemoteView* Owner = nullptr; // set: opening a row reports it back, as the widgets do
    // Only a closed-to-open change calls back OnExpanded, so collapsing, or expanding a row
    // already open, never reaches the view a second time.
    void SetExpanded(int view, TRemoteNode* node, bool expanded) override {
        if (!node)
            return;
        const bool opening = expanded && !node->Expanded;
        node->Expanded = expanded;
        if (opening && Owner)
            Owner->OnExpanded(view, node);
    }
    void FolderListChanged() override { ++FolderRefills; }
    void ListViewPathChanged(const std::string& path) override { Path = path; }
    void RowMarkWidthChanged(int) override {}
    void RootChanged() override {}
    // Set after a successful MODE z reply, which the command test checks.
    void ModeZShown() override { ModeZ = true; }
    void TrafficChanged() override {}
};

// "d" gives directory permissions and anything else gives a plain file; the name comes last, so a
// name with spaces stays whole. Unix("-", "a.txt", 99) yields a file line with size 99 named
// a.txt.
std::string Unix(const std::string& kind, const std::string& name, int size = 10) {
    return (kind == "d" ? "drwxr-xr-x" : "-rw-r--r--") + std::string(" 1 owner group ") +
           std::to_string(size) + " Jan  5  2009 " + name;
}

// A null node yields an empty vector, so a test can compare a folder that is missing without a
// crash.
std::vector<std::string> Names(const TRemoteNode* node) {
    std::vector<std::string> names;
    if (node)
        for (const auto& child : node->Children)
            names.push_back(child->Attr.Name);
    return names;
}

// options and host are declared before view, so they are built first; tests change options fields
// after construction and expect the view to follow them.
class RemoteViewTest : public ::testing::Test {
protected:
    TWindowOptions options;
    FakeHost host;
    TRemoteView view{host, options};
    // Every listing is parsed against this same time, so results do not depend on the clock of the
    // machine running the test.
    const TDateTime now = EncodeDateTime(2024, 6, 1, 12, 0);

    // Note the argument order: the path comes first here but second in OnListReceived.
    void List(const std::string& path, const std::vector<std::string>& lines) {
        view.OnListReceived(lines, path, now);
    }
};

// A second listing of "/" is merged into the tree, not rebuilt: "pub" keeps its listed subtree,
// "old" goes with its children, and "a.txt" takes the new size while keeping flags set on its
// node.
TEST_F(RemoteViewTest, RelistingKeepsSubtreesAndBookmarksAndDropsVanishedFolders) {
    view.ResetForLogin();
    List("/", {Unix("d", "pub"), Unix("d", "old"), Unix("-", "a.txt"), Unix("-", "b.txt")});
    List("/pub", {Unix("d", "deep"), Unix("-", "inner.bin")});
    List("/old", {Unix("-", "x")});
    TRemoteNode* a = view.TreeView().FindNode("/a.txt");
    ASSERT_NE(a, nullptr);
    // Sets the row bookmark bit plus bookmark number 3 in its shifted field; the relist must keep
    // both while it replaces the size.
    a->Attr.Flags |= kFileFlagRowBookmark | (3u << kFileFlagBookmarkShift);

    // "old" is gone from the server, "pub" is still there, "new" is new.
    List("/", {Unix("d", "pub"), Unix("d", "new"), Unix("-", "a.txt", 99)});

    TRemoteTree& tree = view.TreeView();
    // Folders come before files, and each group is ordered by name.
    EXPECT_EQ(Names(tree.Root()), (std::vector<std::string>{"new", "pub", "a.txt"}));
    EXPECT_EQ(Names(tree.FindNode("/pub")), (std::vector<std::string>{"deep", "inner.bin"}));
    EXPECT_EQ(tree.FindNode("/old"), nullptr);
    EXPECT_EQ(tree.FindNode("/old/x"), nullptr);
    const TRemoteNode* again = tree.FindNode("/a.txt");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Attr.Size, 99);
    EXPECT_EQ(again->Attr.Flags & (kFileFlagRowBookmark | kFileFlagBookmarkMask),
              kFileFlagRowBookmark | (3u << kFileFlagBookmarkShift));
    // The folder tree mirrors the folders only.
    EXPECT_EQ(Names(view.FolderTree().Root()), (std::vector<std::string>{"new", "pub"}));
    // inner.bin is a file, so only "deep" appears under "/pub" in the folder tree.
    EXPECT_EQ(Names(view.FolderTree().FindNode("/pub")), (std::vector<std::string>{"deep"}));
}

// A listing whose first line starts with "/" is ignored whole, even its valid "z" line; an empty
// listing, by contrast, empties both trees.
TEST_F(RemoteViewTest, ListingThatStartsWithSlashChangesNothingAndEmptyListingEmpties) {
    view.ResetForLogin();
    List("/", {Unix("d", "pub"), Unix("-", "a.txt")});
    List("/", {"/usr/home/ftp: No such file", Unix("-", "z")});
    EXPECT_EQ(Names(view.TreeView().Root()), (std::vector<std::string>{"pub", "a.txt"}));
    List("/", {});
    EXPECT_TRUE(view.TreeView().Root()->Children.empty());
    EXPECT_TRUE(view.FolderTree().Root()->Children.empty());
}

// "<DIR>" marks a folder and the number before the name is its size; the space in "read me.txt"
// stays part of the name.
TEST_F(RemoteViewTest, DosListingFillsTheSameWay) {
    view.ResetForLogin();
    List("/", {"01-05-09  10:30AM       <DIR>          public",
               "03-14-09  09:30PM                  120 read me.txt"});
    const TRemoteNode* pub = view.TreeView().FindNode("/public");
    ASSERT_NE(pub, nullptr);
    EXPECT_TRUE(pub->IsFolder());
    const TRemoteNode* readme = view.TreeView().FindNode("/read me.txt");
    ASSERT_NE(readme, nullptr);
    EXPECT_EQ(readme->Attr.Size, 120);
}

// A listing for a path not yet in the tree creates each missing folder, and the trailing slash is
// dropped; "/a/b" sits two levels below the root.
TEST_F(RemoteViewTest, ListingOfAnUnknownPathCreatesItsFolders) {
    view.ResetForLogin();
    List("/a/b/", {Unix("-", "f")});
    EXPECT_NE(view.TreeView().FindNode("/a/b/f"), nullptr);
    EXPECT_EQ(view.TreeView().FindNode("/a/b")->Attr.Level, 2);
    EXPECT_NE(view.FolderTree().FindNode("/a/b"), nullptr);
    EXPECT_EQ(view.FolderTree().FindNode("/a/b/f"), nullptr);
}

// The file "x" in the way is turned into a folder, and backslashes are read as separators.
TEST_F(RemoteViewTest, EnsurePathReplacesAFileStandingInTheWay) {
    TRemoteTree& tree = view.TreeView();
    view.ResetForLogin();
    List("/", {Unix("-", "x")});
    TRemoteNode* node = tree.EnsurePath("\\x\\y");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(tree.NodePath(node), "/x/y");
    EXPECT_TRUE(tree.FindNode("/x")->IsFolder());
    EXPECT_EQ(tree.FindNode(""), tree.Root());
    // A null parent searches the root; with the flag false "X" matches "x" ignoring case, with
    // true it must match exactly.
    EXPECT_EQ(tree.FindChild(nullptr, "X", false, kKindSetFolder), tree.FindNode("/x"));
    EXPECT_EQ(tree.FindChild(nullptr, "X", true, kKindSetFolder), nullptr);
}

// Each successful reply edits the tree as the server did, so no relisting is needed.
TEST_F(RemoteViewTest, CompletedCommandsKeepTheTreeInStep) {
    view.ResetForLogin();
    List("/",
         {Unix("d", "src"), Unix("d", "dst"), Unix("-", "f.txt"), Unix("-", "g.txt"), Unix("-", "gone.txt")});
    List("/src", {Unix("-", "m.txt"), Unix("d", "sub")});
    List("/src/sub", {Unix("-", "deep")});
    TRemoteTree& tree = view.TreeView();

    // Rename in place.
    view.OnCommandDone("RNFR", 350, true, "/f.txt");
    view.OnCommandDone("RNTO", 250, true, "/renamed.txt");
    EXPECT_EQ(tree.FindNode("/f.txt"), nullptr);
    EXPECT_NE(tree.FindNode("/renamed.txt"), nullptr);

    // Same name in another folder: a move, subtree and all.
    view.OnCommandDone("RNFR", 350, true, "/src/sub");
    view.OnCommandDone("RNTO", 250, true, "/dst/sub");
    EXPECT_EQ(tree.FindNode("/src/sub"), nullptr);
    EXPECT_NE(tree.FindNode("/dst/sub/deep"), nullptr);
    EXPECT_NE(view.FolderTree().FindNode("/dst/sub"), nullptr);
    EXPECT_EQ(view.FolderTree().FindNode("/src/sub"), nullptr);

    // Same full path: nothing changes.
    view.OnCommandDone("RNFR", 350, true, "/g.txt");
    view.OnCommandDone("RNTO", 250, true, "/g.txt");
    EXPECT_NE(tree.FindNode("/g.txt"), nullptr);

    view.OnCommandDone("DELE", 250, true, "/gone.txt");
    EXPECT_EQ(tree.FindNode("/gone.txt"), nullptr);

    // RMD removes the folder from the tree view and from the folder tree.
    view.OnCommandDone("RMD", 250, true, "/dst/sub");
    EXPECT_EQ(tree.FindNode("/dst/sub"), nullptr);
    EXPECT_EQ(view.FolderTree().FindNode("/dst/sub"), nullptr);

    // MKD creates "made" as well as "deeper", like EnsurePath.
    view.OnCommandDone("MKD", 257, true, "/dst/made/deeper");
    EXPECT_TRUE(tree.FindNode("/dst/made/deeper")->IsFolder());
    EXPECT_NE(view.FolderTree().FindNode("/dst/made/deeper"), nullptr);

    // A refused change of directory drops the folder; a failed DELE changes nothing.
    view.OnCommandDone("CWD", 550, false, "/src");
    EXPECT_EQ(tree.FindNode("/src"), nullptr);
    EXPECT_EQ(view.FolderTree().FindNode("/src"), nullptr);
    view.OnCommandDone("DELE", 550, false, "/g.txt");
    EXPECT_NE(tree.FindNode("/g.txt"), nullptr);
    view.OnCommandDone("CWD", 421, false, "/dst");
    EXPECT_NE(tree.FindNode("/dst"), nullptr);

    view.OnCommandDone("MODE", 200, true, "z");
    EXPECT_TRUE(host.ModeZ);
}

// In style 1 the file list shows one folder at a time. FirstListingPending makes the first listing
// of "/" the shown folder, and the rows then follow each command.
TEST_F(RemoteViewTest, FileListFollowsTheShownFolderInStyleOne) {
    options.RemoteViewStyle = 1;
    view.ResetForLogin();
    view.FirstListingPending = true;
    List("/", {Unix("d", "pub"), Unix("-", "a.txt"), Unix("-", "b.txt")});
    EXPECT_EQ(view.ListViewPath, "/");
    EXPECT_EQ(Names(view.FileList().Top()), (std::vector<std::string>{"pub", "a.txt", "b.txt"}));

    view.OnCommandDone("DELE", 250, true, "/a.txt");
    EXPECT_EQ(Names(view.FileList().Top()), (std::vector<std::string>{"pub", "b.txt"}));
    // "made" is a folder, so it sorts to the front ahead of "pub".
    view.OnCommandDone("MKD", 257, true, "/made");
    EXPECT_EQ(Names(view.FileList().Top()).front(), "made");
    view.OnCommandDone("RNFR", 350, true, "/b.txt");
    // Moving b.txt into "pub" takes its row out of the shown folder while the tree gains
    // "/pub/b.txt".
    view.OnCommandDone("RNTO", 250, true, "/pub/b.txt");
    EXPECT_EQ(Names(view.FileList().Top()), (std::vector<std::string>{"made", "pub"}));
    EXPECT_NE(view.TreeView().FindNode("/pub/b.txt"), nullptr);
    // After "made" and "pub" the second row is "pub"; PathOf gives its full path.
    EXPECT_EQ(view.PathOf(kFileList, view.FileList().Top()->Children[1].get()), "/pub");
}

// GotoPath queues a listing for a folder that is known but never listed, and for one that is
// unknown. The second "/nope" is held back because it is still in Queued. The shown path stays
// "/pub" because "/nope" has no rows yet.
TEST_F(RemoteViewTest, NavigationListsWhatIsNotLoadedAndNeverTwice) {
    view.ResetForLogin();
    List("/", {Unix("d", "pub")});
    view.GotoPath("/pub");  // known but empty: listed
    view.GotoPath("/nope"); // unknown: listed
    view.GotoPath("/nope"); // already queued: not again
    EXPECT_EQ(host.Listed, (std::vector<std::string>{"/pub", "/nope"}));
    EXPECT_EQ(view.ListViewPath, "/pub");
    view.GoUp();
    EXPECT_EQ(view.ListViewPath, "/");
}

// A bookmark or typed path below folders not listed yet: the view shows it once its listing comes,
// in both styles; a later listing of it after the person went elsewhere does not pull the view back.
TEST_F(RemoteViewTest, AFolderAskedForBeforeItIsListedIsShownWhenItsListingComes) {
    // Both styles must behave alike, so the host records and the view are reset on each pass.
    for (int style : {0, 1}) {
        SCOPED_TRACE(style);
        options.RemoteViewStyle = style;
        host.Listed.clear();
        host.Queued.clear();
        view.ResetForLogin();
        view.FirstListingPending = true;
        List("/", {Unix("d", "pub")});
        // Only the requested path is listed, not its unlisted parents, and the view stays on "/"
        // until that listing ends.
        view.GotoPath("/pub/deep/er");
        EXPECT_EQ(host.Listed, std::vector<std::string>{"/pub/deep/er"});
        EXPECT_EQ(view.ListViewPath, "/");
        List("/pub/deep/er", {Unix("-", "x.bin")});
        view.OnListEnd("/pub/deep/er");
        EXPECT_EQ(view.ListViewPath, "/pub/deep/er");

        // "/" is already loaded, so the view moves there at once; the late listing of
        // "/other/place" must then leave it there.
        view.GotoPath("/other/place");
        view.GotoPath("/");
        List("/other/place", {});
        view.OnListEnd("/other/place");
        EXPECT_EQ(view.ListViewPath, "/");
    }
}

TEST_F(RemoteViewTest, DoubleClickOnAFolderListsItOnce) {
    host.Owner = &view;
    options.IsAutoExpandWhenList = true;
    for (int style : {0, 1}) {
        options.RemoteViewStyle = style;
        host.Listed.clear();
        host.Queued.clear();
        view.ResetForLogin();
        view.FirstListingPending = true;
        List("/", {Unix("d", "pub"), Unix("d", "empty")});
        // Turning FirstListingPending off and clearing the records means only listings caused by
        // activation are counted.
        view.FirstListingPending = false;
        host.Listed.clear();
        host.Queued.clear();
        for (const char* name : {"pub", "empty"}) {
            // Style 1 acts on rows of the file list and style 0 on rows of the tree view.
            const int v = style == 1 ? kFileList : kTreeView;
            if (style == 1)
                view.GotoPath("/"); // the file list shows the root again (listed: no listing)
            TRemoteNode* row = nullptr;
            for (const auto& child : (style == 1 ? view.FileList().Top() : view.TreeView().Root())->Children)
                if (child->Attr.Name == name)
                    row = child.get();
            ASSERT_NE(row, nullptr) << name;
            view.Activate(v, row, true);
            host.Queued.clear(); // the session has taken the command: it is under way
            // A folder holding only files, and an empty one: both leave the folder tree's row
            // without children when the view opens it.
            const std::string path = std::string("/") + name;
            List(path, name == std::string("pub") ? std::vector<std::string>{Unix("-", "a.txt")}
                                                  : std::vector<std::string>{});
            // The folder was just listed but has no child folders; opening it again in the folder
            // tree must not queue another listing.
            if (TRemoteNode* folder = view.Tree(kFolderTree).FindNode(path))
                view.OnExpanded(kFolderTree, folder); // opened again by the user: still listed
        }
        // Each folder is listed exactly once per style, whatever opened it.
        EXPECT_EQ(host.Listed, (std::vector<std::string>{"/pub", "/empty"})) << "style " << style;
    }
}

// The root row counts neither as a folder nor for bytes: 2 folders, 2 files, and 100 + 5 = 105
// bytes.
TEST_F(RemoteViewTest, SelectionStatisticsLeaveTheRootOut) {
    view.ResetForLogin();
    List("/", {Unix("d", "a"), Unix("d", "b"), Unix("-", "f.txt", 100), Unix("-", "g.txt", 5)});
    // "Select all" in the tree view: the root row and every row under it.
    std::vector<TRemoteNode*> all{view.TreeView().Root()};
    for (const auto& child : view.TreeView().Root()->Children)
        all.push_back(child.get());
    const TRemoteView::Stats stats = view.SelectionStats(all);
    EXPECT_EQ(stats.Folders, 2);
    EXPECT_EQ(stats.Files, 2);
    EXPECT_EQ(stats.Bytes, 105);
    EXPECT_EQ(view.SelectionStats({view.Tree(kFolderTree).Root()}).Folders, 0);
}

// A column, its direction and the folders-on-top flag, with the row order expected.
struct SortCase {
    int column;
    bool ascending;
    bool dirTop;
    std::vector<std::string> expected;
};

// Names compare ignoring case (B before d, a.txt before C.txt). Without dirTop, folders lead when
// ascending and trail when descending; with dirTop they lead in both directions. On size and date,
// ascending means largest or newest first, as the comments mark.
TEST_F(RemoteViewTest, SortingFollowsTheFolderRules) {
    const SortCase cases[] = {
        {kColName, true, false, {"B", "d", "a.txt", "C.txt"}},
        {kColName, false, false, {"C.txt", "a.txt", "d", "B"}},
        {kColName, false, true, {"d", "B", "C.txt", "a.txt"}},
        {kColSize, true, false, {"B", "d", "C.txt", "a.txt"}}, // largest first
        {kColDate, true, false, {"d", "B", "a.txt", "C.txt"}}, // newest first
    };
    // The last value orders the date column: a.txt at 100 sorts before C.txt at 90 when newest
    // comes first.
    TFileAttr a{kFileKindFile, "a.txt", 5, 100};
    TFileAttr c{kFileKindFile, "C.txt", 50, 90};
    TFileAttr b{kFileKindDirectory, "B", 0, 10};
    TFileAttr d{kFileKindDirectory, "d", 0, 20};
    for (const SortCase& sc : cases) {
        std::vector<TFileAttr> rows{a, c, b, d};
        const TSortSpec spec{sc.column, sc.ascending, sc.dirTop};
        // stable_sort keeps equal rows, such as the two size-0 folders, in a fixed order for the
        // expected lists.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const TFileAttr& x, const TFileAttr& y) { return RemoteLess(x, y, spec); });
        std::vector<std::string> names;
        for (const auto& r : rows)
            names.push_back(r.Name);
        EXPECT_EQ(names, sc.expected)
            << "column " << sc.column << " asc " << sc.ascending << " top " << sc.dirTop;
    }
}

// The default sort is by name with folders first; clicking the same column reverses it, and
// clicking another column starts it ascending.
TEST_F(RemoteViewTest, HeaderClickReversesTheSortColumn) {
    view.ResetForLogin();
    List("/", {Unix("-", "a", 1), Unix("-", "b", 2), Unix("d", "z")});
    EXPECT_EQ(Names(view.TreeView().Root()), (std::vector<std::string>{"z", "a", "b"}));
    view.SortByColumn(kTreeView, kColName); // same column: descending, folders last
    EXPECT_EQ(Names(view.TreeView().Root()), (std::vector<std::string>{"b", "a", "z"}));
    view.SortByColumn(kTreeView, kColSize); // another column: ascending, largest first
    EXPECT_EQ(Names(view.TreeView().Root()), (std::vector<std::string>{"z", "b", "a"}));
}

// The second argument of ParentRemotePath keeps a trailing slash; the parent of the root is the
// root; LastName ignores a trailing slash and gives "" for the root; WithSlash adds at most one
// slash; NormalizeListPath turns backslashes into slashes and drops a trailing slash except for
// "/"; IsRemotePathInside matches whole path parts only.
TEST(RemotePathTest, Helpers) {
    EXPECT_EQ(ParentRemotePath("/a/b/c", false), "/a/b");
    EXPECT_EQ(ParentRemotePath("/a/b/c", true), "/a/b/");
    EXPECT_EQ(ParentRemotePath("\\a", false), "/");
    EXPECT_EQ(ParentRemotePath("/", true), "/");
    EXPECT_EQ(LastName("/a/b/"), "b");
    EXPECT_EQ(LastName("/"), "");
    EXPECT_EQ(WithSlash("/a"), "/a/");
    EXPECT_EQ(WithSlash("/a/"), "/a/");
    EXPECT_EQ(NormalizeListPath("\\pub\\"), "/pub");
    EXPECT_EQ(NormalizeListPath("/"), "/");
    EXPECT_TRUE(IsRemotePathInside("/a/b/c", "/a/b"));
    EXPECT_FALSE(IsRemotePathInside("/a/bc", "/a/b"));
}

} // namespace
} // namespace tarnwick
