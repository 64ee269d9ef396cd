// The task list without servers: grouping, duplicates, removal, saving and loading, the local
// paths of bulk downloads, the restart delays and the summary text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/MainThread.h"
#include "store/PasswordCipher.h"
#include "store/TConfigManage.h"
#include "store/TTaskManageDatabase.h"
#include "support/TestEnv.h"
#include "tasks/TTaskManage.h"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Stands in for the task surface: it records every message text and answers every question with
// Answer, which is false by default, so prompts are declined.
struct Recorder : TTaskSurface {
    std::vector<std::string> Messages;
    bool Answer = false;
    void Message(const std::string& text, const std::string&) override { Messages.push_back(text); }
    bool Ask(const std::string&, const std::string&) override { return Answer; }
};

// Each test gets a fresh temporary folder with a Config subfolder and its own task database.
// TearDown resets Db before removing the folder, so the database is closed first.
class TaskList : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = test::MakeTempDir("tarnwick-tasks");
        fs::create_directories(Dir + "/Config");
        Config = std::make_unique<TConfigManage>(Dir + "/Config", Dir);
        Db = std::make_unique<TTaskManageDatabase>(Dir + "/Task.db");
    }
    void TearDown() override {
        Db.reset();
        fs::remove_all(Dir);
    }
    // Each call builds a new manager over the same database and loads the stored tasks, so a
    // second call sees what an earlier manager saved.
    std::unique_ptr<TTaskManage> Manager() {
        auto m = std::make_unique<TTaskManage>(Loop, Db.get(), *Config, &Seen);
        m->LoadTasks();
        return m;
    }
    static TTaskLogin Login(const std::string& host) {
        return TTaskLogin{host, 21, "user", "pw", TPasswordType::Plain, -1, TSecurityMode::None};
    }
    MainLoop Loop;
    std::string Dir;
    std::unique_ptr<TConfigManage> Config;
    std::unique_ptr<TTaskManageDatabase> Db;
    Recorder Seen;
};

} // namespace

TEST_F(TaskList, GroupsByHostAndRefusesDuplicateDownloads) {
    auto m = Manager();
    const int a = m->AddTask(Login("ftp.a.org"), TaskDownload, "/x/1.bin", "/tmp/t/1.bin");
    const int b = m->AddTask(Login("  FTP.A.org "), TaskDownload, "/x/2.bin", "/tmp/t/2.bin");
    const int c = m->AddTask(Login("ftp.b.org"), TaskUpload, "/up/1.bin", "/tmp/t/1.bin");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0); // the same local path as an upload is another task
    // The test expects a and b, whose hosts differ only in case and surrounding blanks, to share
    // one group, so three tasks make two groups.
    EXPECT_EQ(m->Groups().size(), 2u);
    EXPECT_EQ(m->GroupOfTask(a), m->GroupOfTask(b));
    EXPECT_EQ(m->FindTask(a)->Status, TaskDisconnected);
    EXPECT_EQ(m->FindTask(a)->FileName, "1.bin");

    // A download to a path that another download already writes, in any letter case.
    EXPECT_EQ(m->AddTask(Login("ftp.c.org"), TaskDownload, "/other", "/TMP/t/1.BIN"), -1);
    // Only the refused duplicate produced a message; rfind at 0 checks that the text starts with
    // the expected prefix.
    ASSERT_EQ(Seen.Messages.size(), 1u);
    EXPECT_EQ(Seen.Messages[0].rfind("任务文件已存在。", 0), 0u);
    // An upload to a remote path another upload already writes.
    EXPECT_EQ(m->AddTask(Login("ftp.b.org"), TaskUpload, "/UP/1.bin", "/tmp/t/3.bin"), -1);
    // A host the record cannot hold.
    EXPECT_EQ(m->AddTask(Login(std::string(101, 'h')), TaskDownload, "/y", "/tmp/t/y"), -1);

    // Group a holds the two downloads a and b and no uploads.
    const auto counts = m->CountGroupTasks(m->GroupOfTask(a)->Id);
    EXPECT_EQ(counts.Downloads, 2);
    EXPECT_EQ(counts.Uploads, 0);

    // c was the only task for ftp.b.org, so its group goes; removing a leaves a's group, because b
    // is still in it.
    m->RemoveTask(c, false);
    EXPECT_EQ(m->Groups().size(), 1u); // the last task took its group along
    m->RemoveTask(a, false);
    EXPECT_EQ(m->Groups().size(), 1u);
}

TEST_F(TaskList, SavedTasksComeBackWithTheirStates) {
    {
        auto m = Manager();
        const int a = m->AddTask(Login("h1"), TaskDownload, "/a", "/tmp/t/a");
        const int b = m->AddTask(Login("h2"), TaskUpload, "/b", "/tmp/t/b");
        const int c = m->AddTask(Login("h1"), TaskDownload, "/c", "/tmp/t/c");
        m->FindTask(a)->Status = TaskCompleted;
        m->FindTask(a)->DoneBytes = m->FindTask(a)->FileSize = 1234;
        m->FindTask(b)->Status = TaskUploading; // was running when written
        m->FindTask(b)->DoneBytes = 99;
        m->FindTask(c)->Status = TaskLoginFailed;
        // Saved when the manager goes (something changed).
    }
    auto m = Manager();
    ASSERT_EQ(m->Groups().size(), 2u);
    const auto ids = m->TaskIds();
    // The expected order lists the h1 tasks a and c before the h2 task b, although b was added
    // second.
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(m->FindTask(ids[0])->RemotePath, "/a");
    EXPECT_EQ(m->FindTask(ids[0])->Status, TaskCompleted);
    EXPECT_EQ(m->FindTask(ids[0])->DoneBytes, 1234);
    EXPECT_EQ(m->FindTask(ids[1])->RemotePath, "/c");
    EXPECT_EQ(m->FindTask(ids[1])->Status, TaskLoginFailed);
    EXPECT_EQ(m->FindTask(ids[2])->Status, TaskDisconnected); // no session runs after a restart
    EXPECT_EQ(m->FindTask(ids[2])->DoneBytes, 99);
    // The plain password comes back exactly as given after the save and load.
    EXPECT_EQ(m->FindTask(ids[2])->Password, "pw");
    EXPECT_FALSE(m->Dirty());
}

TEST_F(TaskList, ATaskRowBeforeAnyGroupGetsTheGroupOfItsHost) {
    // Rows are written straight to the database: a task, then the group row named by its host,
    // then a second task. The loader is expected to keep both tasks and attach them to that group.
    TTaskData orphan;
    orphan.Host = "orphan.example";
    orphan.LocalPath = "/tmp/o";
    orphan.RemotePath = "/o";
    TTaskData group;
    group.Kind = TaskKindGroup;
    group.FileName = "orphan.example";
    TTaskData second = orphan;
    second.LocalPath = "/tmp/p";
    Db->ReplaceTasks({PackTask(orphan, DefaultSiteKey), PackTask(group, DefaultSiteKey),
                      PackTask(second, DefaultSiteKey)});
    auto m = Manager();
    ASSERT_EQ(m->TaskIds().size(), 2u);
    EXPECT_EQ(m->GroupOfTask(m->TaskIds()[0])->Data.FileName, "orphan.example");
}

TEST_F(TaskList, BulkDownloadsMirrorTheRemoteFoldersAndSkipUnsafeNames) {
    auto m = Manager();
    const std::string folder = Dir + "/save";
    // Entries are pairs of remote path and size. The "../" path and the control-character name are
    // expected to be skipped, leaving two tasks.
    const auto added = m->AddDownloadTasks(
        {{"/pub/a/one.bin", 10}, {"/pub/../../escape.bin", 1}, {"/pub/bad\x01name", 1}, {"/two.bin", 0}},
        folder, Login("h"));
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(m->FindTask(added[0])->LocalPath, folder + "/pub/a/one.bin");
    EXPECT_EQ(m->FindTask(added[0])->FileSize, 10);
    EXPECT_EQ(m->FindTask(added[1])->LocalPath, folder + "/two.bin");
    // Recorder answers false, so the tasks are added but not started.
    EXPECT_FALSE(m->IsRunning(added[0])); // the answer was no: not started
    ASSERT_FALSE(Seen.Messages.empty());
    EXPECT_NE(Seen.Messages.back().find("escape.bin"), std::string::npos);

    // A relative target folder is refused as a whole: no tasks, and one message.
    EXPECT_TRUE(m->AddDownloadTasks({{"/x", 0}}, "relative/folder", Login("h")).empty());
    EXPECT_EQ(Seen.Messages.back(), "本地路径不是有效路径。");
}

// A stored record names its local path: one that no new task could have (relative, with "..",
// a folder, a name the remote side could not give) is neither written by a run nor deleted with
// the task.
TEST_F(TaskList, AStoredLocalPathIsCheckedBeforeItIsWrittenOrDeleted) {
    auto m = Manager();
    const std::string victim = Dir + "/victim.txt";
    // Each case stores a local path and states whether TaskLocalPathProblem should accept it; only
    // the plain absolute victim path is valid, once per direction.
    const struct {
        std::string Local;
        uint8_t Direction;
        bool Valid;
    } cases[] = {
        {Dir + "/sub/../victim.txt", TaskDownload, false},
        {"victim.txt", TaskDownload, false},
        {Dir + "/", TaskDownload, false},
        {Dir + "/./victim.txt", TaskUpload, false},
        {Dir + "/bell\x07.txt", TaskDownload, false},
        {victim, TaskDownload, true},
        {victim, TaskUpload, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Local);
        // The victim is rewritten each round, so an earlier round's deletion cannot hide what the
        // current round does.
        std::ofstream(victim) << "keep";
        const int id = m->AddTask(Login("h"), c.Direction, "/r" + std::to_string(n++), Dir + "/placeholder");
        ASSERT_GT(id, 0);
        // The task is created with a harmless path, then given the case's path, which skips the
        // checks AddTask makes on new tasks.
        m->FindTask(id)->LocalPath = c.Local; // as a record from the task file would have it
        TTaskData probe = *m->FindTask(id);
        EXPECT_EQ(TaskLocalPathProblem(probe).empty(), c.Valid);
        if (!c.Valid) {
            m->StartTask(id, 0);
            EXPECT_EQ(m->RunningCount(), 0u);
            EXPECT_EQ(m->FindTask(id)->Message.rfind("本地路径无效", 0), 0u) << m->FindTask(id)->Message;
        }
        m->RemoveTask(id, true);
        // RemoveTask with true is expected to delete the local file. The victim must survive every
        // invalid case and be deleted in both valid ones, whose path is the victim.
        EXPECT_EQ(fs::exists(victim), !c.Valid || c.Local != victim);
    }
}

TEST(TaskRestart, BackoffDoublesUpToItsCap) {
    // Each pair is an attempt number and its expected delay, with base 5 and cap 300. The delay is
    // 5 doubled per attempt after the first, so attempt 6 gives 5*32 = 160. Attempt 7 would give
    // 320 and is capped at 300, as is every later attempt, such as 50.
    const int expected[][2] = {{1, 5}, {2, 10}, {3, 20}, {4, 40}, {6, 160}, {7, 300}, {50, 300}};
    for (const auto& e : expected)
        EXPECT_EQ(TTaskManage::BackoffDelay(e[0], 5, 300), e[1]) << e[0];
}

TEST(TaskTexts, SearchAndFigures) {
    TTaskData t;
    t.FileName = "report.PDF";
    t.RemotePath = "/Docs/Report.pdf";
    t.Host = "files.example";
    // The empty key matches anything, and the matching ignores case across the file name, remote
    // path and host.
    for (const char* key : {"", "PDF", "docs", "FILES.EX"})
        EXPECT_TRUE(TTaskManage::TaskMatches(t, key)) << key;
    EXPECT_FALSE(TTaskManage::TaskMatches(t, "zip"));
    // 3661 seconds is 1 hour, 1 minute and 1 second.
    EXPECT_EQ(TaskTimeText(3661), "01:01:01");
    EXPECT_EQ(TaskPercent(t), 0); // a 0-byte (or unknown) size
    t.FileSize = 200;
    t.DoneBytes = 50;
    // 50 of 200 bytes gives 25 percent.
    EXPECT_EQ(TaskPercent(t), 25);
    // A status code with no name gets the fallback text.
    EXPECT_EQ(TaskStatusText(99), "未知");
}
