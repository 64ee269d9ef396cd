#pragma once
// The background tasks: single-file downloads and uploads, each on a session of its own beside the
// interactive one, grouped by server, kept in "DB/Task.db" between runs.
//
// Main thread only (the sessions deliver their events there). The task list is held here; the
// panel shows it through TTaskSurface. Sessions and their events are tied to tasks by the task's
// id and a run number, never by pointers, so an event of a stopped or removed task's session
// finds nothing and is dropped. Work that must not run inside a session's own event (ending the
// session, starting it again) is posted to the main thread with the same ids.
#include "engine/TQFtpSettings.h"
#include "tasks/TTaskData.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

class MainThread;
class TQFtpClient;
class TSessionEvents;
class TSubscription;
class TConfigManage;
class TTaskManageDatabase;

// What the task list needs from the program around it. Every call has a harmless default, so a
// program without a window (tarnwick-cli, tests) overrides only what it shows.
class TTaskSurface {
public:
    virtual ~TTaskSurface() = default;
    virtual void TasksChanged() {}          // rows were added or removed
    virtual void TaskUpdated(int /*id*/) {} // the figures of a task (and so of its group) changed
    virtual void TaskInfoChanged(const std::string& /*text*/) {} // the summary label's text
    virtual void ShowTask(int /*id*/) {}                         // show the panel, focus this task
    virtual void Message(const std::string& /*text*/, const std::string& /*title*/) {}
    virtual bool Ask(const std::string& /*text*/, const std::string& /*title*/) { return true; }
    virtual void PlaySound(const std::string& /*file*/) {}
    virtual void Notice(const std::string& /*title*/, const std::string& /*text*/, int /*ms*/) {}
    // A task's session ended for good: completed, or given up (refused login, a local file at
    // least as large as the remote one, or the restart limit reached).
    virtual void TaskFinished(int /*id*/, bool /*completed*/) {}
};

struct TTaskItem {
    int Id = 0; // in-memory id, stable while the program runs
    TTaskData Data;
    int Failures = 0; // sessions in a row that ended without completing or progressing
};

struct TTaskGroup {
    int Id = 0;
    TTaskData Data; // Kind 1: FileName the host, Location
    std::vector<std::unique_ptr<TTaskItem>> Tasks;
    bool Expanded = true;
};

struct TTaskGroupCounts {
    int Uploads = 0, Downloading = 0, Uploading = 0, Downloads = 0;
};

// A remote file to fetch as a task (from a listing or a snapshot).
struct TRemoteTaskFile {
    std::string Path; // absolute remote path
    int64_t Size = 0; // 0 when unknown
};

// The login a task connects with.
struct TTaskLogin {
    std::string Host;
    int Port = 21;
    std::string UserName;
    std::string Password;
    TPasswordType PasswordType = TPasswordType::Plain;
    int32_t ProxyID = -1;
    TSecurityMode SecurityMode = TSecurityMode::None;
};

class TTaskManage {
public:
    // db may be null (nothing is loaded or saved). config gives the connection options, the proxy
    // list, the cipher key and the [Task] settings; it must outlive the manager.
    TTaskManage(MainThread& main, TTaskManageDatabase* db, const TConfigManage& config,
                TTaskSurface* surface = nullptr);
    // Stops every running session (last started first), then saves when anything changed.
    ~TTaskManage();
    TTaskManage(const TTaskManage&) = delete;
    TTaskManage& operator=(const TTaskManage&) = delete;

    void SetSurface(TTaskSurface* surface) { Surface = surface ? surface : &NoSurface; }
    // The place name of a server address (the IP location database); none by default.
    std::function<std::string(const std::string&)> LocationLookup;

    // Restart rules. A failed session starts again after RestartDelay seconds, doubled after each
    // further failure without progress, up to MaxRestartDelay. MaxRestarts >= 0 gives up after that
    // many restarts without progress (-1: until it completes or is stopped).
    int RestartDelay = 5;
    int MaxRestartDelay = 300;
    int MaxRestarts = -1;
    // How long a task session's control thread sleeps with nothing outstanding (milliseconds); a
    // queued entry or a server's line wakes it at once.
    int IdlePollMs = TQFtpSettings{}.IdlePollMs;

    // ---- The list ----
    const std::vector<std::unique_ptr<TTaskGroup>>& Groups() const { return GroupList; }
    TTaskData* FindTask(int id);
    const TTaskGroup* GroupOfTask(int id) const;
    TTaskGroup* FindGroup(int id);
    TTaskGroup* FindGroupNode(const std::string& host);
    bool TaskFileExists(const std::string& localPath, const std::string& remotePath, uint8_t direction) const;
    std::vector<int> TaskIds() const; // display order
    TTaskGroupCounts CountGroupTasks(int groupId) const;
    bool Dirty() const { return DirtyFlag; }

    // ---- Operations ----
    // Adds a task (status "断开"); its id, or -1 with a message for a duplicate or a value the
    // record cannot hold.
    int AddTask(const TTaskLogin& login, uint8_t direction, const std::string& remotePath,
                const std::string& localPath);
    // One download task per file below localFolder, repeating the remote folders there. Each
    // remote name becomes exactly one local name inside the folder: a file whose names cannot
    // (empty, "..", a slash, control characters) is left out and named in one message. Asks once
    // whether to start them. The ids of the added tasks.
    std::vector<int> AddDownloadTasks(const std::vector<TRemoteTaskFile>& files,
                                      const std::string& localFolder, const TTaskLogin& login);
    // Nothing happens for an id that is no task.
    void StartTask(int id, int startDelaySeconds);
    void StopTask(int id, bool byUser);
    // withFile deletes the local file as well (for uploads too).
    void RemoveTask(int id, bool withFile);
    // Removes the completed tasks of a direction (0 downloads, 1 uploads, 2 all).
    void RemoveCompletedTasks(int filter);
    void SetTaskSpeedLimit(const std::vector<int>& ids, int64_t kbPerSecond);
    bool IsRunning(int id) const { return Runs.count(id) > 0; }
    size_t RunningCount() const { return Runs.size(); }

    // ---- The one-second tick (the owner's timer; only needed while TimerActive) ----
    bool TimerActive() const { return !Runs.empty(); }
    void Tick();
    void UpdateTaskInfo();
    const std::string& TaskInfo() const { return InfoText; }

    // ---- Search ----
    std::string SearchKey;
    static bool TaskMatches(const TTaskData& task, const std::string& key);

    // ---- Persistence ----
    // Loads the stored list in place of the current one; the number of unreadable rows.
    size_t LoadTasks();
    // Replaces the stored list with this one (one transaction); false (list kept) on a failure.
    bool SaveTasks();
    // The list as stored: each group followed by its tasks.
    std::vector<TBytes> Records() const;

    // The next start delay of a task after `failures` failed sessions in a row.
    static int BackoffDelay(int failures, int base, int cap);

private:
    struct Run;
    TTaskItem* Item(int id);
    TTaskGroup* GroupOf(int id);
    Run* RunOf(int id, uint64_t serial);
    void Changed(int id);
    void Subscribe(Run& run);
    void SessionEnded(int id, uint64_t serial);
    void EndRun(int id, bool byUser, bool keepFailure);
    void Post(std::function<void()> fn);
    std::string CipherKey() const;

    MainThread& Main;
    TTaskManageDatabase* Db;
    const TConfigManage& Config;
    TTaskSurface NoSurface;
    TTaskSurface* Surface;
    std::vector<std::unique_ptr<TTaskGroup>> GroupList;
    std::map<int, std::unique_ptr<Run>> Runs;
    std::vector<int> RunOrder; // start order
    int NextId = 1;
    uint64_t NextSerial = 1;
    bool DirtyFlag = false;
    std::string InfoText;
    std::string DownloadSpeedText, UploadSpeedText;
    std::shared_ptr<int> Alive = std::make_shared<int>(0);
};

} // namespace tarnwick
