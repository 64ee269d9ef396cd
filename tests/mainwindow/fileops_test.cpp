// Remote file operations without a server: permission texts, ftp:// addresses of remote entries,
// the program clipboard's lines, the tree export, the checks and queued commands of delete,
// rename, move and permissions, and the views' upkeep after the commands complete.
#include <gtest/gtest.h>

#include <algorithm>

#include "client/FileOpsText.h"
#include "client/FtpUrl.h"
#include "client/TFileOperations.h"
#include "client/TRemoteTree.h"
#include "client/TTransferOperations.h"
#include "client/TTransferResults.h"
#include "mainwindow/remote/TRemoteView.h"

using namespace tarnwick;

namespace {

TEST(FileOpsText, PermissionTexts) {
    const struct {
        const char* Attributes;
        const char* Permission;
    } cases[] = {{"drwxr-xr-x", "755"}, {"-rw-r--r--", "644"}, {"----------", "0"},
                 {"-------r--", "4"},   {"-rwS--x--T", "711"}, {"-rw-r--r", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(PermissionFromAttributes(c.Attributes), c.Permission) << c.Attributes;
    // "44": group read and public read only; the bits give the text back.
    const TPermissionBits bits = PermissionBits("44");
    EXPECT_EQ(bits, (TPermissionBits{false, false, false, true, false, false, true, false, false}));
    EXPECT_EQ(PermissionFromBits(bits), "44");
    EXPECT_EQ(PermissionFromBits(PermissionBits("750")), "750");
    for (const char* bad : {"", "8", "7777", "7a", "-1"}) {
        EXPECT_FALSE(ValidPermissionText(bad)) << bad;
        EXPECT_EQ(PermissionBits(bad), TPermissionBits{}) << bad;
    }
}

TEST(FileOpsText, FtpUrls) {
    const struct {
        const char* Host;
        const char* User;
        const char* Password;
        bool WithLogin;
        int Port;
        const char* Path;
        const char* Url;
        TSecurityMode Security = TSecurityMode::None;
    } cases[] = {
        {"192.168.1.5", "anonymous", "x@y", true, 21, "/pub/a.txt", "ftp://192.168.1.5/pub/a.txt"},
        {"192.168.1.5", "ANONYMOUS", "", true, 2121, "/a", "ftp://192.168.1.5:2121/a"},
        {"10.0.0.1", "bob", "pw", false, 21, "a.txt", "ftp://10.0.0.1/a.txt"},
        {"10.0.0.1", "bob", "p@ss:/w", true, 21, "/x", "ftp://bob:p%40ss%3A%2Fw@10.0.0.1/x"},
        {"10.0.0.1", "bob", "pw", true, 990, "\\dir\\f", "ftp://bob:pw@10.0.0.1:990/dir/f"},
        {"10.0.0.1", "u", "", false, 21, "/with blank/中文.txt",
         "ftp://10.0.0.1/with%20blank/%E4%B8%AD%E6%96%87.txt"},
        {"10.0.0.1", "u", "", false, 21, "/100%#?;x", "ftp://10.0.0.1/100%25%23%3F%3Bx"},
        // A TLS connection copies as an address that asks for TLS again.
        {"10.0.0.1", "bob", "pw", true, 990, "/f", "ftps://bob:pw@10.0.0.1/f", TSecurityMode::Implicit},
        {"10.0.0.1", "bob", "pw", true, 2990, "/f", "ftps://bob:pw@10.0.0.1:2990/f", TSecurityMode::Implicit},
        {"10.0.0.1", "bob", "pw", true, 21, "/f", "ftpes://bob:pw@10.0.0.1/f", TSecurityMode::AuthTls},
        {"10.0.0.1", "bob", "pw", true, 2121, "/f", "ftpes://bob:pw@10.0.0.1:2121/f", TSecurityMode::AuthSsl},
    };
    for (const auto& c : cases) {
        const std::string url =
            BuildFtpUrl(c.Host, c.User, c.Password, c.WithLogin, c.Port, c.Path, c.Security);
        EXPECT_EQ(url, c.Url);
        // What is built reads back as the same host, port, login and path.
        TFtpUrl back;
        ASSERT_TRUE(ParseFtpUrl(url, back)) << url;
        EXPECT_EQ(back.Host, c.Host);
        EXPECT_EQ(back.Port, c.Port);
        // AUTH SSL has no scheme of its own: it reads back as the other explicit mode.
        EXPECT_EQ(back.SecurityMode,
                  c.Security == TSecurityMode::AuthSsl ? TSecurityMode::AuthTls : c.Security);
        std::string path = c.Path;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(back.Path, path[0] == '/' ? path : "/" + path);
        if (back.HasLogin) {
            EXPECT_EQ(back.User, c.User);
            EXPECT_EQ(back.Password, c.Password);
        }
    }
}

TEST(FileOpsText, ClipboardLinesFromOtherProgramsAreChecked) {
    const std::string ours = EncodeRemoteClipboard({"/d1"}, {"/f 1.txt", "/中/文"});
    EXPECT_EQ(ours, "0/f 1.txt\r\n0/中/文\r\n1/d1\r\n"); // files first, no terminating zero
    int refused = -1;
    auto back = DecodeRemoteClipboard(ours, &refused);
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(back[2].Folder);
    EXPECT_EQ(back[1].Path, "/中/文");

    const std::string hostile = std::string("2/kind two\r\n") + "0relative\r\n" + "1\r\n" + "0/bell\x07\r\n" +
                                "0/tab\there\r\n" + "1/ok dir\n" + "0/nul" + std::string(1, '\0') + "x\r\n" +
                                "\r\n" + "0/last";
    back = DecodeRemoteClipboard(hostile, &refused);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].Path, "/ok dir");
    EXPECT_TRUE(back[0].Folder);
    EXPECT_EQ(back[1].Path, "/last");
    EXPECT_EQ(refused, 6);
}

TEST(FileOpsText, DeleteSummaryListsUpToTenPaths) {
    std::vector<std::string> eleven;
    for (int i = 0; i < 11; ++i)
        eleven.push_back("/f" + std::to_string(i));
    EXPECT_EQ(DeleteSummary({"/d"}, {"/a", "/b"}),
              "有以下文件被删除:\r\n/a\r\n/b\r\n\r\n通过智能目录过滤后，有以下目录被删除:\r\n/d\r\n\r\n");
    EXPECT_EQ(DeleteSummary(eleven, eleven), "有 11 个文件被删除;\r\n\r\n有 11 个目录被删除;\r\n\r\n");
}

TFileAttr Entry(const std::string& name, bool folder, int64_t size = 0) {
    TFileAttr a;
    a.Kind = folder ? kFileKindDirectory : kFileKindFile;
    a.Name = name;
    a.Size = size;
    a.AttributeText = folder ? "drwxr-xr-x" : "-rw-r--r--";
    return a;
}

TEST(FileOpsText, TreeExportDrawsTheBranches) {
    TRemoteTree tree;
    TRemoteNode* top = tree.EnsurePath("/top");
    TRemoteNode* a = tree.InsertChild(top, -1, Entry("a", true));
    tree.InsertChild(top, -1, Entry("b", true));
    tree.InsertChild(top, -1, Entry("f.txt", false, 2048));
    tree.InsertChild(a, -1, Entry("inner", false, 5));
    EXPECT_EQ(ExportTree(tree, top, false), "top\t(2 folders, 1 files, 2 KB)\r\n"
                                            "├a\t(0 folders, 1 files, 5 B)\r\n"
                                            "│└inner\t5 B\r\n"
                                            "├b\t(0 folders, 0 files, 0 B)\r\n"
                                            "└f.txt\t2 KB\r\n");
    // Folders only: "b" is now the last one, and a's inner file is left out.
    EXPECT_EQ(ExportTree(tree, top, true), "top\t(2 folders, 1 files, 2 KB)\r\n"
                                           "├a\t(0 folders, 1 files, 5 B)\r\n"
                                           "└b\t(0 folders, 0 files, 0 B)\r\n");
    tree.InsertChild(tree.FindNode("/top/b"), -1, Entry("deep", true));
    EXPECT_NE(ExportTree(tree, top, true).find("└b\t(1 folders, 0 files, 0 B)\r\n\u3000└deep"),
              std::string::npos);
}

// ---- operations ---------------------------------------------------------------------------------

struct FakeOpsSession : TFileOpsSession, TTransferSession {
    bool Connected = true;
    std::vector<std::string> Sent;
    bool IsConnected() override { return Connected; }
    bool IsIdle() override { return true; }
    void DeleteFile(const std::string& p) override { Sent.push_back("DELE " + p); }
    void RemoveDir(const std::string& p) override { Sent.push_back("RMD " + p); }
    void MakeDir(const std::string& p) override { Sent.push_back("MKD " + p); }
    void RenameRaw(const std::string& f, const std::string& t) override {
        Sent.push_back("RNFR " + f + " RNTO " + t);
    }
    void Rename(const std::string& f, const std::string& t) override {
        Sent.push_back("MOVE " + f + " " + t);
    }
    void Chmod(const std::string& p, const std::string& m) override {
        Sent.push_back("CHMOD " + m + " " + p);
    }
    void ChangePassword(const std::string&, const std::string&) override { Sent.push_back("PSWD"); }
    void Store(const std::string& l, const std::string& r) override { Sent.push_back("STOR " + l + "|" + r); }
    void Retrieve(const std::string& l, const std::string& r) override {
        Sent.push_back("RETR " + r + "|" + l);
    }
    void AddLocalCommand(const std::string& t) override { Sent.push_back(t); }
    void List(const std::string& p) override { Sent.push_back("LIST " + p); }
    // TTransferSession (the walk's side)
    void Retrieve(const std::string&, const std::string&, int64_t, bool, bool, bool, int64_t) override {}
    void Store(const std::string&, const std::string&, int64_t, bool, bool, int64_t) override {}
    void QueueUpdates(bool) override {}
};

struct FakeOpsUi : TFileOpsUi, TTransferPrompts, TTransferHost {
    std::vector<std::string> Notices, Questions, Balloons, Logs;
    bool Answer = true;
    int ResultsShown = 0;
    void Info(const std::string& t, const std::string&) override { Notices.push_back(t); }
    bool AskYesNo(const std::string& t, const std::string&) override {
        Questions.push_back(t);
        return Answer;
    }
    bool AskOkCancel(const std::string& t, const std::string&) override {
        Questions.push_back(t);
        return Answer;
    }
    void TrayBalloon(const std::string& title, const std::string&, int, bool) override {
        Balloons.push_back(title);
    }
    void Log(const std::string& l) override { Logs.push_back(l); }
    std::string NewOperationFolder() override { return "/tmp/tarnwick-op"; }
    void ResultsAdded() override { ++ResultsShown; }
    void NameRefused(const std::string&, const std::string&, const std::string&) override {}
    void RecordHistory(int, const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    void UploadItemsEnabled(bool) override {}
    void WalkCompleted(TWalkOperation) override {}
};

class FileOpsTest : public ::testing::Test {
protected:
    FakeOpsSession session;
    FakeOpsUi ui;
    TRemoteTree tree;
    TOverwriteDecision decision;
    TTransferOptions transferOptions;
    TTransferOperations transfers{
        session, ui, ui, tree, decision, transferOptions, [](std::function<void()> fn) { fn(); }};
    TTransferResults results;
    TWindowOptions options;
    TFileOperations ops{session, ui, transfers, tree, results, options};

    std::string Sent() const {
        std::string s;
        for (const auto& c : session.Sent)
            s += (s.empty() ? "" : "; ") + c;
        return s;
    }
};

TEST_F(FileOpsTest, DeleteAsksWithThePathsAndDeletesOnlyWhatIsAccepted) {
    std::vector<std::string> filtered;
    std::vector<std::string> recorded; // what the operation history is told
    ops.Deleted = [&](const std::vector<std::string>& folders, const std::vector<std::string>& files) {
        recorded = folders;
        recorded.insert(recorded.end(), files.begin(), files.end());
    };
    // Cancelled: nothing is sent.
    ui.Answer = false;
    EXPECT_FALSE(ops.DeleteItems({"/d"}, {"/d/inner.txt", "/a.txt"}, true, true, filtered));
    ASSERT_EQ(ui.Questions.size(), 1u);
    EXPECT_NE(ui.Questions[0].find("/a.txt\r\n"), std::string::npos);
    EXPECT_NE(ui.Questions[0].find("/d\r\n"), std::string::npos);
    EXPECT_EQ(ui.Questions[0].find("inner"), std::string::npos) << "inner files go with their folder";
    EXPECT_EQ(filtered, std::vector<std::string>{"/d/inner.txt"});
    EXPECT_EQ(Sent(), "");
    EXPECT_TRUE(recorded.empty());
    // Accepted: the files from the last one back, then the folder's walk lists it.
    ui.Answer = true;
    filtered.clear();
    EXPECT_TRUE(ops.DeleteItems({"/d"}, {"/a.txt", "/b.txt"}, true, true, filtered));
    EXPECT_EQ(Sent(), "DELE /b.txt; DELE /a.txt; LIST /d");
    EXPECT_EQ(recorded, (std::vector<std::string>{"/d", "/a.txt", "/b.txt"}));
    EXPECT_TRUE(transfers.Walk().Running());
    // While the walk runs, a second delete is refused with its name.
    EXPECT_FALSE(ops.DeleteItems({}, {"/c.txt"}, true, true, filtered));
    EXPECT_EQ(ui.Notices.back(), "正在删除全部文件和目录,暂不能进行此操作,请完成后再试。");
}

TEST_F(FileOpsTest, DeleteRefusals) {
    std::vector<std::string> filtered;
    EXPECT_FALSE(ops.DeleteItems({"/"}, {}, true, true, filtered));
    EXPECT_EQ(ui.Notices.back(), "没有任何文件和目录可删除");
    session.Connected = false;
    EXPECT_FALSE(ops.DeleteItems({}, {"/x"}, true, true, filtered));
    EXPECT_EQ(ui.Notices.back(), "你还没有登录服务器。");
    EXPECT_EQ(Sent(), "");
}

TEST_F(FileOpsTest, KnownTreeDeleteTouchesOnlyTheNodesItShows) {
    TRemoteNode* d = tree.EnsurePath("/d");
    TRemoteNode* sub = tree.InsertChild(d, -1, Entry("sub", true));
    tree.InsertChild(sub, -1, Entry("s.txt", false));
    tree.InsertChild(d, -1, Entry("f.txt", false));
    EXPECT_TRUE(ops.DeleteKnownTree({"/d", "/unknown"}, {"/d/f.txt", "/nowhere.txt"}));
    // Children from the last back to the first, each folder after what it holds, the folder last;
    // the file inside the selected folder is not deleted twice, unknown entries not at all.
    EXPECT_EQ(Sent(), "DELE /d/f.txt; DELE /d/sub/s.txt; RMD /d/sub; RMD /d");
}

TEST_F(FileOpsTest, RenameAndNewNamesAreChecked) {
    const struct {
        const char* Name;
        bool Done;
        const char* Balloon;
    } cases[] = {{"  ", false, "请输入一个新的名称"},
                 {"a/b", false, "请不要输入非法字符"},
                 {"..", false, "请不要输入非法字符"},
                 {"old.txt", false, "新名称与源名称不能相同"},
                 {"OLD.txt", true, ""},
                 {" new name.txt ", true, ""}};
    for (const auto& c : cases) {
        const TOpCheck r = ops.Rename("/dir/old.txt", c.Name);
        EXPECT_EQ(r.Done, c.Done) << c.Name;
        EXPECT_EQ(r.Balloon, c.Balloon) << c.Name;
    }
    EXPECT_EQ(Sent(), "RNFR /dir/old.txt RNTO /dir/OLD.txt; RNFR /dir/old.txt RNTO /dir/new name.txt");
    session.Sent.clear();
    EXPECT_TRUE(ops.MakeDir("/dir", "新建").Done);
    EXPECT_TRUE(ops.NewFile("/", "empty.txt", false).Done);
    EXPECT_EQ(Sent(),
              "MKD /dir/新建; 00007/tmp/tarnwick-op/empty.txt; STOR /tmp/tarnwick-op/empty.txt|/empty.txt; "
              "00003/tmp/tarnwick-op/empty.txt");
}

TEST_F(FileOpsTest, MoveAndPermissions) {
    EXPECT_EQ(ops.Move({"/a"}, {"/f"}, "").Balloon, "请输入或选择一个远程路径");
    ui.Answer = false;
    EXPECT_FALSE(ops.Move({"/a"}, {"/f"}, "/b").Done);
    EXPECT_EQ(ui.Questions.back(), "你确定要移动到</b/>吗？");
    ui.Answer = true;
    // A folder never goes below itself; the rest goes.
    EXPECT_TRUE(ops.Move({"/a", "/c"}, {"/f"}, "/a/inner").Done);
    EXPECT_EQ(Sent(), "MOVE /c /a/inner/; MOVE /f /a/inner/");
    session.Sent.clear();

    EXPECT_TRUE(ops.ApplyAttributes({"/d", "/d/e"}, {"/f"}, "750", false));
    EXPECT_EQ(Sent(), "CHMOD 750 /d; CHMOD 750 /d/e; CHMOD 750 /f");
    session.Sent.clear();
    tree.EnsurePath("/d/e");
    tree.InsertChild(tree.FindNode("/d"), -1, Entry("x.txt", false));
    EXPECT_TRUE(ops.ApplyAttributes({"/d", "/d/e"}, {"/f"}, "700", true));
    // Files at once; a folder only once the walk is through it, deepest first, the root last (a mode
    // like 600 takes the search bit: changed first, the folder could no longer be listed).
    EXPECT_EQ(Sent(), "CHMOD 700 /f; LIST /d");
    session.Sent.clear();
    transfers.Walk().Continue(); // the listing of /d arrived
    EXPECT_EQ(Sent(), "LIST /d/e; CHMOD 700 /d/x.txt");
    session.Sent.clear();
    transfers.Walk().Continue(); // /d/e is empty: the walk ends
    EXPECT_EQ(Sent(), "CHMOD 700 /d/e; CHMOD 700 /d");
    EXPECT_FALSE(transfers.Walk().Running());
    EXPECT_FALSE(ops.ApplyAttributes({}, {"/f"}, "8", false));
}

TEST_F(FileOpsTest, FailedCommandsOfAWalkReachTheResultWindow) {
    std::vector<std::string> filtered;
    ASSERT_TRUE(ops.DeleteItems({"/d"}, {}, true, false, filtered));
    ops.CommandDone("DELE", 550, false, "/d/locked.txt");
    ops.CommandDone("SITE", 550, false, "CHMOD 700 /d/x");
    ops.CommandDone("DELE", 250, true, "/d/ok.txt");
    ASSERT_EQ(results.Rows().size(), 2u);
    EXPECT_EQ(results.Rows()[0].RemotePath, "/d/locked.txt");
    EXPECT_EQ(results.Rows()[1].RemotePath, "/d/x");
    EXPECT_FALSE(results.Rows()[0].Retryable());
    EXPECT_EQ(ui.ResultsShown, 2);
    // Password and folder notices.
    options.IsServerLoginPasswordChangeFailureTip = true;
    ops.CommandDone("SITE", 530, false, "PSWD old new");
    EXPECT_EQ(ui.Logs.back(), "< 登录密码修改失败");
    EXPECT_EQ(ui.Balloons.back(), "密码修改失败");
}

// ---- the views after the commands complete --------------------------------------------------------

struct NullHost : TRemoteViewHost {
    std::string Path;
    void QueueListing(const std::string&) override {}
    bool QueueHasListing(const std::string&) override { return false; }
    void FocusNode(int, TRemoteNode*, bool) override {}
    void SetExpanded(int, TRemoteNode*, bool) override {}
    void FolderListChanged() override {}
    void ListViewPathChanged(const std::string& p) override { Path = p; }
    void RowMarkWidthChanged(int) override {}
    void RootChanged() override {}
    void ModeZShown() override {}
    void TrafficChanged() override {}
};

TEST(FileOpsUpkeep, TreesFollowDeleteMoveAndRename) {
    const struct {
        const char* Name;
        std::vector<std::vector<std::string>> Commands; // verb, params
        const char* Focus;                              // the tree view's focused folder before
        std::vector<std::string> Present, Absent;
        const char* ListViewPath; // afterwards
        const char* FocusAfter;
    } cases[] = {
        {"delete of a subtree",
         {{"DELE", "/a/b/f.txt"}, {"RMD", "/a/b/c"}, {"RMD", "/a/b"}},
         "/a/b/c",
         {"/a", "/a/g.txt"},
         {"/a/b", "/a/b/c", "/a/b/f.txt"},
         "/a/b/c",
         "/a"},
        {"move between folders",
         {{"RNFR", "/a/b"}, {"RNTO", "/x/b"}},
         "/a/b/c",
         {"/x/b", "/x/b/c", "/x/b/f.txt", "/a/g.txt"},
         {"/a/b"},
         "/x/b/c",
         "/x/b/c"},
        {"rename of the focused folder",
         {{"RNFR", "/a/b"}, {"RNTO", "/a/新名"}},
         "/a/b",
         {"/a/新名/c", "/a/新名/f.txt"},
         {"/a/b"},
         "/a/新名",
         "/a/新名"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWindowOptions options;
        NullHost host;
        TRemoteView view(host, options);
        view.ResetForLogin();
        const TDateTime now = EncodeDateTime(2024, 6, 1, 12, 0);
        view.OnListReceived({"drwxr-xr-x 1 o g 0 Jan  5  2009 a", "drwxr-xr-x 1 o g 0 Jan  5  2009 x"}, "/",
                            now);
        view.OnListReceived({"drwxr-xr-x 1 o g 0 Jan  5  2009 b", "-rw-r--r-- 1 o g 1 Jan  5  2009 g.txt"},
                            "/a", now);
        view.OnListReceived({"drwxr-xr-x 1 o g 0 Jan  5  2009 c", "-rw-r--r-- 1 o g 1 Jan  5  2009 f.txt"},
                            "/a/b", now);
        view.OnListReceived({}, "/a/b/c", now);
        TRemoteNode* focus = view.TreeView().FindNode(c.Focus);
        ASSERT_NE(focus, nullptr);
        view.OnFocusChanged(kTreeView, focus);
        for (const auto& cmd : c.Commands)
            view.OnCommandDone(cmd[0], 250, true, cmd[1], now);
        for (const auto& p : c.Present)
            EXPECT_NE(view.TreeView().FindNode(p), nullptr) << p;
        for (const auto& p : c.Absent)
            EXPECT_EQ(view.TreeView().FindNode(p), nullptr) << p;
        EXPECT_EQ(view.TreeView().NodePath(view.FocusedNode(kTreeView)), c.FocusAfter);
        if (std::string(c.Name) != "delete of a subtree") {
            EXPECT_EQ(view.ListViewPath, c.ListViewPath);
        }
    }
}

} // namespace
