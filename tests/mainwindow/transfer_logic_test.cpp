// The transfer logic without a server: the overwrite decision's queue edits, local paths built
// from hostile remote names, the walk's passes over a remote tree, the disk scanner, the queue
// panel's batched rows and the result list.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "client/LocalTargetPath.h"
#include "client/TDiskScanner.h"
#include "client/TOverwriteCountdown.h"
#include "client/TOverwriteDecision.h"
#include "client/TRecursiveWalk.h"
#include "client/TRemoteTree.h"
#include "client/TTransferOperations.h"
#include "client/TTransferResults.h"
#include "mainwindow/queue/TQueueList.h"
#include "support/TestEnv.h"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// ---- overwrite decision ------------------------------------------------------------------------

struct FakeQueue : TOverwriteQueue {
    // Queue entries as command text, with index 0 the head; Remote defaults to 0 and Local to -1,
    // which marks a missing local file.
    std::deque<std::string> Q;
    int64_t Remote = 0;
    int64_t Local = -1;
    // Scans at most count entries from start for the first STOR or RETR, fills fixed paths, and
    // returns 1 for STOR, 2 for RETR, or 0 with index -1 when none is in range. For {"PASV","REST
    // 7","RETR /r/f","LIST"} the result is 2 with index 2, if count reaches it.
    int FindTransfer(int start, int count, std::string& local, std::string& remote, int& index) override {
        for (int i = start; i < start + count && i < static_cast<int>(Q.size()); ++i)
            if (Q[i].rfind("STOR", 0) == 0 || Q[i].rfind("RETR", 0) == 0) {
                index = i;
                remote = "/r/f";
                local = "/l/f";
                return Q[i][0] == 'S' ? 1 : 2;
            }
        index = -1;
        return 0;
    }
    int QueueSize() override { return static_cast<int>(Q.size()); }
    std::string QueueText(int i) override { return Q.at(i); }
    // Deletions and insertions edit the deque directly, so Joined shows exactly how the decision
    // rewrote the queue.
    void DeleteEntry(int i) override { Q.erase(Q.begin() + i); }
    void InsertEntry(int i, const std::string& t) override { Q.insert(Q.begin() + i, t); }
    int64_t RemoteFileSize() override { return Remote; }
    TDateTime RemoteFileTime() override { return 0; }
    int64_t LocalFileSize(const std::string&) override { return Local; }
    TDateTime LocalFileTime(const std::string&) override { return 0; }
};

// Returns the preset answer, counts the questions and keeps the last one, so tests can check when
// a question came and what it held.
struct FakeAsker : TOverwriteAsker {
    TOverwriteAnswer Answer = TOverwriteAnswer::Overwrite;
    int Asked = 0;
    TOverwriteQuestion Last;
    TOverwriteAnswer AskOverwrite(const TOverwriteQuestion& q) override {
        ++Asked;
        Last = q;
        return Answer;
    }
};

using A = TOverwriteAnswer;

// Joins entries with commas, e.g. {"PASV","LIST"} gives "PASV,LIST".
std::string Joined(const std::deque<std::string>& q) {
    std::string s;
    for (const auto& t : q)
        s += (s.empty() ? "" : ",") + t;
    return s;
}

// One row of the decision table: the sizes, the answer in force, the answer given if asked, and
// the outcome expected.
struct DecisionCase {
    const char* Name;
    bool Upload;
    int64_t Local, Remote;
    A InForce;  // decision before the question (an "all" answer suppresses it)
    A Answer;   // what the person answers when asked
    bool Asked; // whether the question comes
    bool Execute;
    const char* QueueAfter; // queue after the data command was decided (head included)
};

class Decision : public ::testing::TestWithParam<DecisionCase> {};

// BeforeCommand runs as PASV is about to go out, so any REST or transfer it drops never reaches
// the server.
TEST_P(Decision, EditsTheQueueBeforeTheDataConnection) {
    const DecisionCase& c = GetParam();
    FakeQueue q;
    q.Local = c.Local;
    q.Remote = c.Remote;
    // An upload's REST carries the remote size, so a kept resume shows, e.g., "REST 40"; a
    // download's REST is always 7 here.
    q.Q = c.Upload ? std::deque<std::string>{"PASV", "REST " + std::to_string(c.Remote), "STOR /r/f", "LIST"}
                   : std::deque<std::string>{"PASV", "REST 7", "RETR /r/f", "LIST"};
    FakeAsker asker;
    asker.Answer = c.Answer;
    TOverwriteDecision d;
    d.Set(c.InForce);
    bool execute = true;
    d.BeforeCommand(q, asker, "PASV", 0, execute);
    EXPECT_EQ(asker.Asked, c.Asked ? 1 : 0);
    EXPECT_EQ(execute, c.Execute);
    EXPECT_EQ(Joined(q.Q), c.QueueAfter);
}

// Reading the table: Skip removes REST and the transfer and stops the data command, leaving
// "PASV,LIST". Resume keeps REST. Overwrite drops REST. A download whose local file already has
// the remote size (100 and 100) is skipped even when resuming. An "all" answer never asks, but a
// transfer with nothing in the way still runs under SkipAll.
INSTANTIATE_TEST_SUITE_P(
    Table, Decision,
    ::testing::Values(
        // Downloads: X is the local size (-1 missing).
        DecisionCase{"DownloadNew", false, -1, 100, A::Overwrite, A::Skip, false, true,
                     "PASV,RETR /r/f,LIST"},
        DecisionCase{"DownloadOverwrite", false, 50, 100, A::Overwrite, A::Overwrite, true, true,
                     "PASV,RETR /r/f,LIST"},
        DecisionCase{"DownloadResume", false, 50, 100, A::Overwrite, A::Resume, true, true,
                     "PASV,REST 7,RETR /r/f,LIST"},
        DecisionCase{"DownloadResumeComplete", false, 100, 100, A::Overwrite, A::Resume, true, false,
                     "PASV,LIST"},
        DecisionCase{"DownloadSkip", false, 50, 100, A::Overwrite, A::Skip, true, false, "PASV,LIST"},
        DecisionCase{"DownloadSkipAllInForce", false, 50, 100, A::SkipAll, A::Overwrite, false, false,
                     "PASV,LIST"},
        DecisionCase{"DownloadSkipAllMissingRuns", false, -1, 100, A::SkipAll, A::Overwrite, false, true,
                     "PASV,RETR /r/f,LIST"},
        DecisionCase{"DownloadResumeAllMissingFromZero", false, -1, 100, A::ResumeAll, A::Overwrite, false,
                     true, "PASV,RETR /r/f,LIST"},
        DecisionCase{"DownloadOverwriteAll", false, 50, 100, A::OverwriteAll, A::Skip, false, true,
                     "PASV,RETR /r/f,LIST"},
        // Uploads: X is the remote size (0 when SIZE failed).
        DecisionCase{"UploadNew", true, 10, 0, A::Overwrite, A::Skip, false, true, "PASV,STOR /r/f,LIST"},
        DecisionCase{"UploadResume", true, 100, 40, A::Overwrite, A::Resume, true, true,
                     "PASV,REST 40,STOR /r/f,LIST"},
        DecisionCase{"UploadResumeNotShorter", true, 40, 40, A::ResumeAll, A::Overwrite, false, false,
                     "PASV,LIST"},
        DecisionCase{"UploadEmptyResumeSkipped", true, 0, 0, A::ResumeAll, A::Overwrite, false, false,
                     "PASV,LIST"},
        DecisionCase{"UploadSkipAllNewSent", true, 10, 0, A::SkipAll, A::Overwrite, false, true,
                     "PASV,STOR /r/f,LIST"},
        DecisionCase{"UploadSkipAllExisting", true, 10, 1, A::SkipAll, A::Overwrite, false, false,
                     "PASV,LIST"},
        DecisionCase{"UploadOverwriteAllDropsRest", true, 100, 40, A::OverwriteAll, A::Resume, false, true,
                     "PASV,STOR /r/f,LIST"}),
    [](const auto& p) { return std::string(p.param.Name); });

// Skip holds for one file only, so it is asked again (2 questions); SkipAll is asked once and then
// remembered (3 in all) until Reset. After Reset, 50 local bytes against 100 remote form a
// download question on which resume is possible.
TEST(Decision, AnswersForOneFileAskAgainAndAllAnswersLastUntilReset) {
    FakeQueue q;
    q.Local = 50;
    q.Remote = 100;
    FakeAsker asker;
    TOverwriteDecision d;
    auto decide = [&] {
        q.Q = {"PASV", "RETR /r/f"};
        bool execute = true;
        d.BeforeCommand(q, asker, "PASV", 0, execute);
        return execute;
    };
    asker.Answer = A::Skip;
    EXPECT_FALSE(decide());
    EXPECT_FALSE(decide());
    EXPECT_EQ(asker.Asked, 2);
    asker.Answer = A::SkipAll;
    EXPECT_FALSE(decide());
    EXPECT_FALSE(decide());
    EXPECT_EQ(asker.Asked, 3);
    d.Reset();
    asker.Answer = A::Overwrite;
    EXPECT_TRUE(decide());
    EXPECT_EQ(asker.Asked, 4);
    EXPECT_TRUE(asker.Last.Download);
    EXPECT_TRUE(asker.Last.ResumePossible());
}

// MDTM runs while no "all" answer is set and is dropped under each one. Before an upload under
// OverwriteAll, SIZE is dropped. Before a download under SkipAll, SIZE still runs for an empty
// local file (0 bytes) but is dropped once the local file has 5 bytes.
TEST(Decision, AllAnswersSaveMdtmAndSizeAndTemporaryCopiesNeverAsk) {
    FakeQueue q;
    FakeAsker asker;
    TOverwriteDecision d;
    bool execute = true;
    d.BeforeCommand(q, asker, "MDTM", 0, execute);
    EXPECT_TRUE(execute);
    for (A a : {A::OverwriteAll, A::ResumeAll, A::SkipAll}) {
        d.Set(a);
        execute = true;
        d.BeforeCommand(q, asker, "MDTM", 0, execute);
        EXPECT_FALSE(execute);
    }
    q.Q = {"SIZE /r/f", "PASV", "STOR /r/f"};
    d.Set(A::OverwriteAll);
    execute = true;
    d.BeforeCommand(q, asker, "SIZE", 0, execute);
    EXPECT_FALSE(execute) << "an upload under overwrite-all needs no size";
    q.Q = {"SIZE /r/f", "PASV", "RETR /r/f"};
    d.Set(A::SkipAll);
    q.Local = 0;
    execute = true;
    d.BeforeCommand(q, asker, "SIZE", 0, execute);
    EXPECT_TRUE(execute) << "an empty local file still needs the size";
    q.Local = 5;
    execute = true;
    d.BeforeCommand(q, asker, "SIZE", 0, execute);
    EXPECT_FALSE(execute);

    d.Reset();
    q.Q = {"PASV", "RETR /r/f"};
    q.Remote = 100;
    execute = true;
    // A transfer tagged as a temporary copy runs without any question, even with no answer in
    // force.
    d.BeforeCommand(q, asker, "PASV", kTagTemporaryCopy, execute);
    EXPECT_TRUE(execute);
    EXPECT_EQ(asker.Asked, 0);
}

// The session queues a broken transfer again, with a REST for what it already wrote: the partial
// file is its own, so the decision neither asks nor edits the queue, whatever answer is in force,
// until the transfer completes.
TEST(Decision, ARetryOfTheDecidedTransferKeepsItsResumeAndAsksNothing) {
    // Runs the same retry under each answer that can be in force.
    for (A inForce : {A::Overwrite, A::OverwriteAll, A::SkipAll, A::ResumeAll}) {
        SCOPED_TRACE(static_cast<int>(inForce));
        FakeQueue q;
        q.Remote = 100;
        FakeAsker asker;
        asker.Answer = A::Overwrite;
        TOverwriteDecision d;
        d.Set(inForce);
        bool execute = true;
        q.Q = {"PASV", "RETR /r/f"};
        // Local is still -1, so the first decision has nothing to ask about and lets the transfer
        // run.
        d.BeforeCommand(q, asker, "PASV", 0, execute); // nothing local yet
        ASSERT_TRUE(execute);
        q.Local = 40; // the first attempt broke off
        // The retried queue carries its own REST; it must come through untouched and unasked, even
        // though a 40-byte local file now exists.
        q.Q = {"SIZE /r/f", "PASV", "REST 0", "RETR /r/f"};
        execute = true;
        d.BeforeCommand(q, asker, "SIZE", 0, execute);
        EXPECT_TRUE(execute);
        d.BeforeCommand(q, asker, "PASV", 0, execute);
        EXPECT_TRUE(execute);
        EXPECT_EQ(Joined(q.Q), "SIZE /r/f,PASV,REST 0,RETR /r/f");
        EXPECT_EQ(asker.Asked, 0);
        // Completed: the same file queued again is a new transfer.
        d.TransferSettled();
        q.Local = 100;
        q.Q = {"PASV", "RETR /r/f"};
        execute = true;
        d.BeforeCommand(q, asker, "PASV", 0, execute);
        EXPECT_EQ(asker.Asked, inForce == A::Overwrite ? 1 : 0);
        EXPECT_EQ(execute, inForce != A::SkipAll && inForce != A::ResumeAll);
    }
}

// With no STOR or RETR in the entries, the queue keeps its 3 entries and PASV runs.
TEST(Decision, SkipStopsAtTheQueueEndWithoutATransfer) {
    FakeQueue q;
    q.Q = {"PASV", "REST 0", "NOOP"};
    FakeAsker asker;
    TOverwriteDecision d;
    bool execute = true;
    // No transfer among the first entries: the data command runs unchanged.
    d.BeforeCommand(q, asker, "PASV", 0, execute);
    EXPECT_TRUE(execute);
    EXPECT_EQ(q.Q.size(), 3u);
}

// ---- local paths from remote names -------------------------------------------------------------

class LocalPaths : public ::testing::Test {
protected:
    // Target and a sibling "outside" sit under one temporary root, so links can point out of
    // Target; TearDown removes the whole root.
    void SetUp() override {
        Root = test::MakeTempDir("tarnwick-paths");
        Target = Root + "/target";
        fs::create_directories(Target);
        fs::create_directories(Root + "/outside");
    }
    void TearDown() override { fs::remove_all(Root); }
    std::string Root, Target;
};

// Each bad name sits in the middle of the components and must be reported back as Component. The
// NUL name is built with length 5 so the string keeps its embedded zero; PrintableName keeps
// control characters readable in failure output.
TEST_F(LocalPaths, EachHostileComponentIsRefused) {
    const std::vector<std::string> bad = {
        "", ".", "..", "a/b", "a\\b", "x\ny", "tab\tx", std::string("nul\0x", 5), "del\x7f"};
    for (const auto& name : bad) {
        const TLocalPathResult r = BuildLocalPath(Target, {"ok", name, "f"});
        EXPECT_FALSE(r.Ok) << PrintableName(name);
        EXPECT_EQ(r.Component, name);
    }
    // Spaces, quotes, non-ASCII text, leading dots other than "." and "..", and a leading dash are
    // kept as given.
    for (const std::string name : {"a b", "it's \"q\"", "中文 名称", "..hidden", "a..b", "-rf"}) {
        const TLocalPathResult r = BuildLocalPath(Target, {"d", name});
        ASSERT_TRUE(r.Ok) << name;
        EXPECT_EQ(r.Path, Target + "/d/" + name);
    }
}

TEST_F(LocalPaths, ALinkPlantedInTheTargetDoesNotLeadOut) {
    fs::create_directory_symlink(Root + "/outside", Target + "/escape");
    fs::create_symlink(Root + "/outside/file", Target + "/file-link");
    EXPECT_FALSE(BuildLocalPath(Target, {"escape", "x"}).Ok);
    EXPECT_FALSE(BuildLocalPath(Target, {"file-link"}).Ok);
    // The link is created before its target directory exists; once that directory is made,
    // "inner/x" resolves inside Target.
    fs::create_directory_symlink(Target + "/inner-real", Target + "/inner");
    fs::create_directories(Target + "/inner-real");
    EXPECT_TRUE(BuildLocalPath(Target, {"inner", "x"}).Ok) << "a link that stays inside is fine";
    // ".." that climbs out is refused, and "/targetx" shares Target's leading characters without
    // being inside it.
    EXPECT_FALSE(LocalPathStaysInside(Target, Target + "/../outside/x"));
    EXPECT_FALSE(LocalPathStaysInside(Target, Root + "/targetx/y")) << "a sibling sharing the prefix";
}

// ---- the walk ----------------------------------------------------------------------------------

struct WalkLog : TWalkHost {
    // Calls records each request as one string in order, so a test compares a whole pass at once.
    std::vector<std::string> Calls;
    bool Connected = true;
    bool IsConnected() override { return Connected; }
    void List(const std::string& p) override { Calls.push_back("LIST " + p); }
    void RemoveDir(const std::string& p) override { Calls.push_back("RMD " + p); }
    void ChmodFolder(const std::string& p) override { Calls.push_back("CHMOD " + p); }
    void QueueUpdates(bool) override {}
    // Records "DIR" or "FILE", the path and the name chain from the start folder's name down, e.g.
    // "/b/c" for "/a/b/c" when the walk began at "/a/b"; returning true lets the walk go on.
    bool WalkEntry(TWalkOperation, const std::string&, const TWalkEntry& e) override {
        std::string names;
        for (const auto& n : e.Names)
            names += "/" + n;
        Calls.push_back((e.Folder ? "DIR " : "FILE ") + e.Path + " as " + names);
        return true;
    }
    void WalkCompleted(TWalkOperation op) override {
        Calls.push_back("DONE " + std::to_string(static_cast<int>(op)));
    }
    void WalkTooDeep(const std::string& p) override { Calls.push_back("DEEP " + p); }
};

TFileAttr Entry(const std::string& name, bool folder) {
    TFileAttr a;
    a.Name = name;
    a.Kind = folder ? kFileKindDirectory : kFileKindFile;
    return a;
}

// The first call only lists the start. Each Continue, after that level's listing is filled in,
// reports the folders with a LIST for each, then the files. When a pass finds no folder, DeleteAll
// removes the folders deepest first, then reports completion ("DONE 1" is DeleteAll's value).
TEST(Walk, ListsLevelByLevelAndRemovesFoldersDeepestFirst) {
    TRemoteTree tree;
    tree.CreateRoot();
    WalkLog host;
    TRecursiveWalk walk(tree, host);
    ASSERT_TRUE(walk.RecursiveRemoteWalk({"/a/b"}, TWalkOperation::DeleteAll, true, ""));
    EXPECT_EQ(host.Calls, std::vector<std::string>{"LIST /a/b"});
    // The listings arrive; each pass handles one more level.
    tree.FillFolder(tree.FindNode("/a/b"), {Entry("c", true), Entry("f1", false)}, true);
    host.Calls.clear();
    walk.Continue();
    EXPECT_EQ(host.Calls,
              (std::vector<std::string>{"DIR /a/b/c as /b/c", "LIST /a/b/c", "FILE /a/b/f1 as /b/f1"}));
    tree.FillFolder(tree.FindNode("/a/b/c"), {Entry("f2", false), Entry("e", true)}, true);
    host.Calls.clear();
    walk.Continue();
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"DIR /a/b/c/e as /b/c/e", "LIST /a/b/c/e",
                                                    "FILE /a/b/c/f2 as /b/c/f2"}));
    host.Calls.clear();
    walk.Continue(); // "e" is empty: no folder at this level ends the walk
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"RMD /a/b/c/e", "RMD /a/b/c", "RMD /a/b", "DONE 1"}));
    EXPECT_FALSE(walk.Running());
}

// Disconnected or with no paths, the walk refuses to start. Stop(false) ends a Download walk
// without WalkCompleted, so no "DONE 2" appears.
TEST(Walk, RefusesWithoutConnectionStopsAndBoundsDepth) {
    TRemoteTree tree;
    tree.CreateRoot();
    WalkLog host;
    TRecursiveWalk walk(tree, host);
    host.Connected = false;
    EXPECT_FALSE(walk.RecursiveRemoteWalk({"/a"}, TWalkOperation::ListAll, true, ""));
    host.Connected = true;
    EXPECT_FALSE(walk.RecursiveRemoteWalk({}, TWalkOperation::ListAll, true, ""));
    ASSERT_TRUE(walk.RecursiveRemoteWalk({"/"}, TWalkOperation::Download, true, "/t"));
    walk.Stop(false);
    EXPECT_FALSE(walk.Running());
    EXPECT_EQ(std::count(host.Calls.begin(), host.Calls.end(), "DONE 2"), 0)
        << "a disconnect runs no completion";

    // A server presenting folders without end: the walk stops at its depth limit.
    host.Calls.clear();
    // Each pass gives the deepest folder one more child "d"; the walk must report DEEP once and
    // stop, and the loop bound keeps the test finite.
    ASSERT_TRUE(walk.RecursiveRemoteWalk({"/"}, TWalkOperation::ListAll, true, ""));
    std::string path = "";
    for (int i = 0; i < TRecursiveWalk::kMaxDepth + 5 && walk.Running(); ++i) {
        // The first pass fills "/", after which path grows as "/d", "/d/d" and so on.
        tree.FillFolder(tree.EnsurePath(path.empty() ? "/" : path), {Entry("d", true)}, true);
        walk.Continue();
        path += "/d";
    }
    EXPECT_FALSE(walk.Running());
    EXPECT_EQ(std::count_if(host.Calls.begin(), host.Calls.end(),
                            [](const std::string& c) { return c.rfind("DEEP", 0) == 0; }),
              1);
}

// ---- disk scanner ------------------------------------------------------------------------------

struct ScanLog : TDiskScannerListener {
    // Unreadable stays -1 until ScanDone reports the count.
    std::vector<std::string> Folders, Files, Links;
    int Unreadable = -1;
    void ScanFolder(const std::string&, const std::string& f) override { Folders.push_back(f); }
    void ScanFile(const std::string&, const std::string& p, int64_t) override { Files.push_back(p); }
    void ScanSkippedLink(const std::string&, const std::string& p) override { Links.push_back(p); }
    void ScanDone(int u) override { Unreadable = u; }
};

// Links are left out and named unless file links are asked for; links to folders never count.
TEST(DiskScanner, ReportsFoldersBeforeTheirFilesAndFollowsNoLinkUnlessAsked) {
    // The tree holds a link looping back to the root, a file link to a file outside "up", a
    // dangling link and a folder with no permissions.
    const std::string root = test::MakeTempDir("tarnwick-scan");
    fs::create_directories(root + "/up/sub/deeper");
    fs::create_directories(root + "/up/locked");
    std::ofstream(root + "/up/a.txt") << "a";
    std::ofstream(root + "/up/sub/b.txt") << "b";
    std::ofstream(root + "/up/.hidden") << "h";
    std::ofstream(root + "/secret.key") << "k";
    fs::create_directory_symlink(root, root + "/up/sub/loop");
    fs::create_symlink(root + "/secret.key", root + "/up/link.txt");
    fs::create_symlink(root + "/nowhere", root + "/up/dangling");
    fs::permissions(root + "/up/locked", fs::perms::none);

    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow ? "following file links" : "by default");
        std::mutex m;
        std::deque<std::function<void()>> posted;
        ScanLog log;
        // Posted callbacks are queued under the mutex and run below on the test's thread, so
        // listener calls never overlap the assertions.
        TDiskScanner scanner(log, [&](std::function<void()> fn) {
            std::lock_guard lock(m);
            posted.push_back(std::move(fn));
        });
        TDiskScanOptions options;
        options.FollowFileLinks = follow;
        ASSERT_TRUE(scanner.Start({root + "/up"}, options));
        // A second Start while a scan is running is refused.
        EXPECT_FALSE(scanner.Start({root}, {}));
        // Pumps posted callbacks until the scanner stops, yielding when none is waiting.
        while (scanner.Running()) {
            std::function<void()> fn;
            {
                std::lock_guard lock(m);
                if (!posted.empty()) {
                    fn = std::move(posted.front());
                    posted.pop_front();
                }
            }
            if (fn)
                fn();
            else
                std::this_thread::yield();
        }
        auto has = [](const std::vector<std::string>& v, const std::string& s) {
            return std::find(v.begin(), v.end(), s) != v.end();
        };
        // The start folder is reported first; the loop link is never treated as a folder, and the
        // hidden file is left out.
        EXPECT_EQ(log.Folders.front(), root + "/up");
        EXPECT_TRUE(has(log.Folders, root + "/up/sub"));
        EXPECT_FALSE(has(log.Folders, root + "/up/sub/loop"));
        EXPECT_FALSE(has(log.Files, root + "/up/.hidden"));
        EXPECT_EQ(has(log.Files, root + "/up/link.txt"), follow);
        std::vector<std::string> links = log.Links;
        std::sort(links.begin(), links.end());
        // The expected skipped links are in sorted order; link.txt goes at index 1, between
        // "dangling" and "sub/loop", only when file links are not followed.
        std::vector<std::string> skipped = {root + "/up/dangling", root + "/up/sub/loop"};
        if (!follow)
            skipped.insert(skipped.begin() + 1, root + "/up/link.txt");
        EXPECT_EQ(links, skipped);
        // a.txt and b.txt, plus link.txt when file links are followed.
        EXPECT_EQ(log.Files.size(), follow ? 3u : 2u);
        // A root user can read the locked folder, so the unreadable count is only checked for
        // other users.
        if (::geteuid() != 0) {
            EXPECT_EQ(log.Unreadable, 1);
        }
    }
    // Restores permissions so remove_all can enter and delete the locked folder.
    fs::permissions(root + "/up/locked", fs::perms::owner_all);
    fs::remove_all(root);
}

// ---- queue panel and results -------------------------------------------------------------------

struct QueueEvents : TQueueListListener {
    // Each event is logged as text, e.g. "ins 2+50" for 50 rows inserted at row 2.
    std::vector<std::string> Log;
    void QueueRowsInserted(int f, int n) override {
        Log.push_back("ins " + std::to_string(f) + "+" + std::to_string(n));
    }
    void QueueRowsRemoved(int f, int n) override {
        Log.push_back("del " + std::to_string(f) + "+" + std::to_string(n));
    }
    void QueueRowChanged(int r) override { Log.push_back("chg " + std::to_string(r)); }
    void QueueReset() override { Log.push_back("reset"); }
    void QueueHeaderChanged() override {}
};

// The PASS argument and both SITE PSWD arguments are masked in the shown rows. While suspended, 50
// appends are reported as one insert, so the header counts 52 rows.
TEST(QueueList, MasksSecretsBatchesAppendsAndFollowsEdits) {
    TQueueList list;
    QueueEvents ev;
    list.SetListener(&ev);
    list.Changed(0, "PASS hunter2", -1);
    list.Changed(0, "SITE PSWD old new", -1);
    EXPECT_EQ(list.Row(0), "PASS <*********>");
    EXPECT_EQ(list.Row(1), "SITE PSWD <***> <***>");
    list.Suspend();
    for (int i = 0; i < 50; ++i)
        list.Changed(0, "LIST /d" + std::to_string(i), -1);
    list.Resume();
    EXPECT_EQ(ev.Log, (std::vector<std::string>{"ins 0+1", "ins 1+1", "ins 2+50"}));
    EXPECT_EQ(list.Header(), "队列(52)");
    // Kind 1 puts a row at index 1, after which HeadRemoved and ItemDeleted(0) take the two rows
    // above SITE PSWD, leaving 51.
    list.Changed(1, "REST 5", 1);
    EXPECT_EQ(list.Row(1), "REST 5");
    list.Changed(2, "NOPE", 99); // no such row: nothing
    list.HeadRemoved();
    list.ItemDeleted(0);
    EXPECT_EQ(list.Row(0), "SITE PSWD <***> <***>");
    // Mixing an append and a removal while suspended is reported as one reset, not as batched
    // inserts.
    list.Suspend();
    list.Changed(0, "X", -1);
    list.HeadRemoved();
    list.Resume();
    EXPECT_EQ(ev.Log.back(), "reset");
    list.UpdateHeader(12);
    EXPECT_EQ(list.Header(), "队列(51, 命令超时12秒)");
    list.Cleared();
    EXPECT_EQ(list.Header(), "队列(0)");
}

// Each requeue is recorded as "command remote|local|size".
struct Requeue : TRetransferSession {
    bool Connected = true;
    int Reconnects = 0;
    std::vector<std::string> Queued;
    bool IsConnected() override { return Connected; }
    void Reconnect() override { ++Reconnects; }
    void Retrieve(const std::string& l, const std::string& r, int64_t s) override {
        Queued.push_back("RETR " + r + "|" + l + "|" + std::to_string(s));
    }
    void Store(const std::string& l, const std::string& r, int64_t s) override {
        Queued.push_back("STOR " + r + "|" + l + "|" + std::to_string(s));
    }
};

// A second failure of the same remote path is refused, so the first local path and size are the
// ones retried. Completed removes a row only when direction and remote path both match. The
// refused name stays a row but is never requeued.
TEST(TransferResults, OneRowPerRemotePathAndRefusedNamesAreNotRetried) {
    TTransferResults results;
    EXPECT_TRUE(results.Add(2, "/l/a", "/r/a", 10, "550"));
    EXPECT_FALSE(results.Add(2, "/l/a2", "/r/a", 10, "again"));
    EXPECT_TRUE(results.Add(1, "/l/b", "/r/b", 20, "553"));
    results.AddRefused("/r/..", "bad");
    EXPECT_TRUE(results.Add(2, "/l/c", "/r/c", 30, "Connection reset by peer."));
    results.Completed(1, "/r/c"); // another direction: stays
    results.Completed(2, "/r/..");
    EXPECT_EQ(results.Rows().size(), 4u) << "refused names are not transfers";
    results.Completed(2, "/r/c"); // the session's retry completed it
    ASSERT_EQ(results.Rows().size(), 3u);
    EXPECT_EQ(results.Rows()[1].Kind, 0);
    EXPECT_NE(results.Hint(1).find("操作: 文件上传"), std::string::npos);
    Requeue session;
    // The duplicate index queues /r/b once.
    results.Retransfer(session, {1, 1});
    EXPECT_EQ(session.Queued, std::vector<std::string>{"STOR /r/b|/l/b|20"});
    EXPECT_EQ(results.Rows().size(), 2u);
    session.Connected = false;
    // Disconnected, RetransferAll reconnects once, queues only /r/a, and still leaves the results
    // empty.
    results.RetransferAll(session);
    EXPECT_EQ(session.Reconnects, 1);
    EXPECT_EQ(session.Queued.back(), "RETR /r/a|/l/a|10");
    EXPECT_EQ(session.Queued.size(), 2u);
    EXPECT_TRUE(results.Empty());
}

// "/a/b" and "/a/x" lie inside the selected "/a" and are moved to out; "/ab" is not inside "/a",
// since matching works on whole path parts. out keeps nested folders before files.
TEST(FilterNested, DropsEntriesInsideSelectedFolders) {
    std::vector<std::string> folders{"/a", "/a/b", "/ab"}, files{"/a/x", "/ab/y", "/c"}, out;
    FilterNestedPaths(folders, files, out);
    EXPECT_EQ(folders, (std::vector<std::string>{"/a", "/ab"}));
    EXPECT_EQ(files, (std::vector<std::string>{"/c"}));
    EXPECT_EQ(out, (std::vector<std::string>{"/a/b", "/a/x", "/ab/y"}));
}

} // namespace

namespace {

// The count steps 3, 2, 1 on button 4, and the fourth tick presses with ResumeAll; the loop cap
// keeps the test finite.
TEST(OverwriteCountdown, AnswersAfterCountdownPlusOneTicksUnlessTheUserChooses) {
    TOverwriteCountdown chosen(5, 3); // "倒计时后执行全部续传"
    int ticks = 0;
    TOverwriteCountdown::Tick t;
    do {
        t = chosen.OnTick();
        ++ticks;
        if (!t.Press) {
            EXPECT_EQ(t.ButtonWithCount, 4);
            EXPECT_EQ(t.Count, 4 - ticks);
        }
    } while (!t.Press && ticks < 100);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(t.Answer, TOverwriteAnswer::ResumeAll);

    // Built with 0 it never presses and shows no count, even after 200 ticks.
    TOverwriteCountdown user(0, 2);
    for (int i = 0; i < 200; ++i) {
        t = user.OnTick();
        ASSERT_FALSE(t.Press);
        EXPECT_EQ(t.ButtonWithCount, -1);
    }
    // SetChoice leaves the counter at 2, while SetSeconds sets it to 10.
    user.SetChoice(3);
    EXPECT_EQ(user.Counter(), 2);
    user.SetSeconds(10);
    EXPECT_EQ(user.Counter(), 10);
}

} // namespace
