/*
 * Keeps the task list of host groups with single-file tasks under them, and runs each started task
 * on its own TQFtpClient session. Runs are tracked by task id plus a serial number, so every event
 * handler looks its run up again and drops events from a run that has ended or been replaced. On
 * disconnect the run is marked ended and SessionEnded is posted; it chooses between completion,
 * giving up, a user stop, or a restart through StartTask with a growing delay. EndRun tears a run
 * down for stop, remove, load, restart and destruction. Tick, called by the owner each second
 * while sessions run, turns byte counts into speeds and remaining times. Records, SaveTasks and
 * LoadTasks store the list as flat rows, each group followed by its tasks.
 */
#include "tasks/TTaskManage.h"

#include "client/LocalTargetPath.h"
#include "common/ResourceFiles.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "session/SessionSetup.h"
#include "session/TSessionEvents.h"
#include "store/TConfigManage.h"
#include "store/TStoreError.h"
#include "store/TTaskManageDatabase.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace fs = std::filesystem;

// One running session of a task.
struct TTaskManage::Run {
    int TaskId = 0;
    // Serial tells successive runs of the same task apart; handlers capture it, so a handler of an
    // older run finds nothing in RunOf once StartTask has made a new run.
    uint64_t Serial = 0;
    std::unique_ptr<TQFtpClient> Session;
    std::unique_ptr<TSessionEvents> Events;
    std::vector<TSubscription> Subscriptions;
    // DoneBytes at the previous Tick; the difference to the current DoneBytes is the per-tick
    // speed.
    int64_t LastDone = 0;
    int64_t StartDone = 0;   // DoneBytes when the transfer started
    int64_t ResumeFrom = -1; // the local size a download resumes from (-1: not resuming)
    bool Refused = false;    // the transfer must not run (local file at least as large as the remote)
    bool Saw421 = false;     // the server turned the session away for now
    // Set by OnDisconnect or EndRun; RunOf then refuses the run, while SessionEnded still finds it
    // by serial alone.
    bool Ended = false;
};

namespace {
// Text after the last slash, or the whole path without one: "/a/b.txt" gives "b.txt", "dir/" gives
// "".
std::string FileNamePart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The engine masks the password itself; a line that still carries one is masked here as well.
std::string MaskedLogLine(const std::string& line) {
    // Checks the four characters after a two-character prefix, so "> PASS secret" becomes the
    // masked line and shorter lines pass through unchanged.
    if (line.size() >= 6 && line.compare(2, 4, "PASS") == 0)
        return "> PASS *********";
    return line;
}
} // namespace

TTaskManage::TTaskManage(MainThread& main, TTaskManageDatabase* db, const TConfigManage& config,
                         TTaskSurface* surface)
    : Main(main), Db(db), Config(config), Surface(surface ? surface : &NoSurface) {
    DownloadSpeedText = UploadSpeedText = FormatSize(0) + "/S";
}

TTaskManage::~TTaskManage() {
    // From here on the EndRun calls report to the do-nothing surface instead of the owner's.
    Surface = &NoSurface;
    // EndRun removes the id from RunOrder, so the loop shrinks it each pass and ends; the last
    // started run is ended first.
    while (!RunOrder.empty())
        EndRun(RunOrder.back(), true, false);
    if (DirtyFlag)
        SaveTasks();
}

std::string TTaskManage::CipherKey() const {
    return Config.SiteKey;
}

// Posted work holds only a weak reference to Alive, which dies with the manager, so work still
// queued after destruction does nothing.
void TTaskManage::Post(std::function<void()> fn) {
    std::weak_ptr<int> alive = Alive;
    Main.Post([alive, fn = std::move(fn)] {
        if (!alive.expired())
            fn();
    });
}

// ---- The list ----

TTaskItem* TTaskManage::Item(int id) {
    // Linear search through every group; the id is the in-memory Id, not the stored record ID.
    for (auto& g : GroupList)
        for (auto& t : g->Tasks)
            if (t->Id == id)
                return t.get();
    return nullptr;
}

TTaskData* TTaskManage::FindTask(int id) {
    TTaskItem* item = Item(id);
    return item ? &item->Data : nullptr;
}

TTaskGroup* TTaskManage::GroupOf(int id) {
    for (auto& g : GroupList)
        for (auto& t : g->Tasks)
            if (t->Id == id)
                return g.get();
    return nullptr;
}

const TTaskGroup* TTaskManage::GroupOfTask(int id) const {
    // The cast only reuses the search; GroupOf changes nothing.
    return const_cast<TTaskManage*>(this)->GroupOf(id);
}

TTaskGroup* TTaskManage::FindGroup(int id) {
    for (auto& g : GroupList)
        if (g->Id == id)
            return g.get();
    return nullptr;
}

// A group's FileName holds its host, compared trimmed and without regard to case.
TTaskGroup* TTaskManage::FindGroupNode(const std::string& host) {
    const std::string wanted = Trim(host);
    for (auto& g : GroupList)
        if (EqualsNoCase(Trim(g->Data.FileName), wanted))
            return g.get();
    return nullptr;
}

// Duplicates are looked for only among tasks of the same direction: downloads by local path,
// uploads by remote path, both ignoring case.
bool TTaskManage::TaskFileExists(const std::string& localPath, const std::string& remotePath,
                                 uint8_t direction) const {
    for (const auto& g : GroupList)
        for (const auto& t : g->Tasks) {
            if (t->Data.Direction != direction)
                continue;
            if (direction == TaskDownload ? EqualsNoCase(t->Data.LocalPath, localPath)
                                          : EqualsNoCase(t->Data.RemotePath, remotePath))
                return true;
        }
    return false;
}

std::vector<int> TTaskManage::TaskIds() const {
    std::vector<int> ids;
    for (const auto& g : GroupList)
        for (const auto& t : g->Tasks)
            ids.push_back(t->Id);
    return ids;
}

TTaskGroupCounts TTaskManage::CountGroupTasks(int groupId) const {
    TTaskGroupCounts c;
    for (const auto& g : GroupList) {
        if (g->Id != groupId)
            continue;
        for (const auto& t : g->Tasks) {
            c.Uploads += t->Data.Direction == TaskUpload;
            c.Downloads += t->Data.Direction == TaskDownload;
            c.Downloading += t->Data.Status == TaskDownloading;
            c.Uploading += t->Data.Status == TaskUploading;
        }
    }
    return c;
}

void TTaskManage::Changed(int id) {
    Surface->TaskUpdated(id);
}

// Case-insensitive substring search over five text fields; an empty key matches every task.
bool TTaskManage::TaskMatches(const TTaskData& task, const std::string& key) {
    if (key.empty())
        return true;
    const std::string k = ToLowerAscii(key);
    for (const std::string* field :
         {&task.FileName, &task.Location, &task.Host, &task.LocalPath, &task.RemotePath})
        if (ToLowerAscii(*field).find(k) != std::string::npos)
            return true;
    return false;
}

// ---- Adding ----

int TTaskManage::AddTask(const TTaskLogin& login, uint8_t direction, const std::string& remotePath,
                         const std::string& localPath) {
    // The duplicate check comes before any record is built, so a duplicate adds nothing and
    // returns -1.
    if (TaskFileExists(localPath, remotePath, direction)) {
        Surface->Message("任务文件已存在。\n\n" + localPath + "\n" + remotePath, "提示");
        return -1;
    }
    TTaskData t;
    t.Kind = TaskKindTask;
    // Any direction other than upload is stored as a download.
    t.Direction = direction == TaskUpload ? TaskUpload : TaskDownload;
    t.Host = Trim(login.Host);
    t.Port = static_cast<uint16_t>(login.Port);
    t.UserName = login.UserName;
    t.Password = login.Password;
    t.ProxyID = login.ProxyID;
    // Unknown enum values fall back to plain password and no security instead of being stored.
    t.PasswordType = IsKnown(login.PasswordType) ? login.PasswordType : TPasswordType::Plain;
    t.SecurityMode = IsKnown(login.SecurityMode) ? login.SecurityMode : TSecurityMode::None;
    t.FileName = FileNamePart(localPath);
    t.LocalPath = localPath;
    t.RemotePath = remotePath;
    t.Status = TaskDisconnected;
    // The record must be packable with the current cipher key; otherwise nothing is added.
    if (const std::string problem = TaskRecordProblem(t, CipherKey()); !problem.empty()) {
        Surface->Message(problem + "\n\n" + localPath + "\n" + remotePath, "提示");
        return -1;
    }
    TTaskGroup* group = FindGroupNode(t.Host);
    if (!group) {
        auto g = std::make_unique<TTaskGroup>();
        // Groups and tasks draw ids from the same counter, so a group id never equals a task id.
        g->Id = NextId++;
        g->Data.Kind = TaskKindGroup;
        g->Data.FileName = t.Host;
        g->Data.ProxyID = 0;
        g->Data.IconIndex = 0;
        g->Data.Status = TaskUnknown;
        group = g.get();
        GroupList.push_back(std::move(g));
    }
    auto item = std::make_unique<TTaskItem>();
    item->Id = NextId++;
    item->Data = std::move(t);
    const int id = item->Id;
    group->Tasks.push_back(std::move(item));
    // The group is expanded so the new task is visible under it.
    group->Expanded = true;
    DirtyFlag = true;
    Surface->TasksChanged();
    if (Config.IsAddTaskAutoSwitchTaskManage)
        Surface->ShowTask(id);
    return id;
}

std::vector<int> TTaskManage::AddDownloadTasks(const std::vector<TRemoteTaskFile>& files,
                                               const std::string& localFolder, const TTaskLogin& login) {
    std::vector<int> added;
    std::string folder = localFolder;
    // Trailing slashes are trimmed, but a bare "/" stays as it is.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Only an absolute path is accepted; "" and "data/x" both stop here.
    if (folder.empty() || folder.front() != '/') {
        Surface->Message("本地路径不是有效路径。", "提示");
        return added;
    }
    std::error_code ec;
    // Errors from creating folders are ignored; the is_directory check below decides.
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) {
        Surface->Message("路径 " + folder + " 创建失败。", "提示");
        return added;
    }
    // The folder is created even when there is nothing to add.
    if (files.empty())
        return added;
    // The question is asked once for the whole batch, not per file.
    const bool start = Surface->Ask("添加的任务是否立即启动？\n\n存储路径: " + folder, "提示");
    std::string skipped;
    for (const auto& f : files) {
        // Every remote name is one local name below the folder; the remote layout is repeated.
        std::vector<std::string> names;
        // A leading slash is skipped, then every piece between slashes becomes one name: "/a/b/c"
        // gives "a", "b", "c", and "/a//b" gives "a", "", "b", which BuildLocalPath judges.
        size_t at = f.Path.empty() || f.Path[0] != '/' ? 0 : 1;
        while (at <= f.Path.size()) {
            const size_t slash = f.Path.find('/', at);
            const size_t end = slash == std::string::npos ? f.Path.size() : slash;
            names.push_back(f.Path.substr(at, end - at));
            at = end + 1;
        }
        const TLocalPathResult local = BuildLocalPath(folder, names);
        if (!local.Ok) {
            skipped += PrintableName(f.Path) + " (" + local.Reason + ")\n";
            continue;
        }
        // A failed AddTask has already shown its own message, so the file is not listed in the
        // skipped text.
        const int id = AddTask(login, TaskDownload, f.Path, local.Path);
        if (id < 0)
            continue;
        // A size of 0 means unknown, so the task keeps its default.
        if (f.Size > 0)
            FindTask(id)->FileSize = f.Size;
        added.push_back(id);
        if (start)
            StartTask(id, 0);
    }
    if (!skipped.empty())
        Surface->Message("以下文件的名称不能作为本地文件名, 未添加:\n" + skipped, "提示");
    return added;
}

// ---- Sessions ----

void TTaskManage::StartTask(int id, int startDelaySeconds) {
    TTaskItem* item = Item(id);
    if (!item)
        return;
    // A task already running is ended first, so a task never has two sessions at once.
    if (Runs.count(id))
        EndRun(id, true, false);
    TTaskData& t = item->Data;
    // Clears the stopped-by-user flag that EndRun has just set, so SessionEnded does not treat the
    // new run as a user stop.
    t.Flags = 0;

    TConnectTarget target;
    target.Kind = TTargetKind::Task;
    target.Id = id;
    target.Host = t.Host;
    target.Port = t.Port;
    target.User = t.UserName;
    target.Password = t.Password;
    target.OtpMode = t.PasswordType;
    target.ProxyId = t.ProxyID;
    std::string problem = ValidateTarget(target);
    if (problem.empty())
        problem = TaskLocalPathProblem(t);
    // A task that cannot start gets no run and is reported finished, not completed.
    if (!problem.empty()) {
        t.Status = TaskDisconnected;
        t.Message = problem;
        Changed(id);
        Surface->TaskFinished(id, false);
        return;
    }

    auto run = std::make_unique<Run>();
    run->TaskId = id;
    run->Serial = NextSerial++;
    // Progress is counted from what the task already has: a session that never reaches the
    // transfer has made none, however much an earlier one fetched.
    run->StartDone = run->LastDone = t.DoneBytes;
    run->Session = std::make_unique<TQFtpClient>(Main);
    TQFtpClient& s = *run->Session;
    SetupSession(s, target, Config);
    // A task's session: one file, no reconnects of its own (the task manager restarts it), binary,
    // and the security of the connection the task came from.
    s.SetDataConnectionMode(TDataConnectionMode::Passive);
    TQFtpSettings settings = s.Settings();
    settings.QuitWhenIdle = true;
    settings.ReconnectCount = 0;
    settings.TransferType = TTransferType::Binary;
    settings.CommandTimeout = 15;
    settings.UseModeZ = false;
    settings.SecurityMode = t.SecurityMode;
    settings.AutoReconnect = false;
    settings.ShareTransferFiles = false;
    settings.ClosedReconnectDelay = 0;
    settings.WelcomeFailLimit = 0;
    // Negative delays become 0; SessionEnded passes its backoff delay here.
    settings.StartDelay = std::max(0, startDelaySeconds);
    settings.IdlePollMs = IdlePollMs;
    s.SetSettings(std::move(settings));
    run->Events = std::make_unique<TSessionEvents>(s);
    // The reference stays valid after the move into Runs, because the Run lives on the heap.
    Run& r = *run;
    Runs[id] = std::move(run);
    RunOrder.push_back(id);
    // Handlers are attached before Connect and before the transfer is queued.
    Subscribe(r);

    s.Connect();
    // A completed task started again transfers from the beginning.
    const bool anew = t.Status == TaskCompleted;
    if (t.Direction == TaskDownload) {
        const int64_t localSize = TQFtpClient::GetLocalFileSize(t.LocalPath);
        // Without a local file (size 0 or less) or when starting anew the whole file is fetched;
        // otherwise the local size is recorded for the SIZE check, and the call differs only in
        // the flag that asks for resuming.
        if (localSize <= 0 || anew) {
            s.Retrieve(t.LocalPath, t.RemotePath, 0, false, true, false, -1);
        } else {
            r.ResumeFrom = localSize;
            s.Retrieve(t.LocalPath, t.RemotePath, 0, false, true, true, -1);
        }
    } else {
        // An upload asks for resuming only when bytes were already done and the task is not anew;
        // a missing local file gives size 0.
        const int64_t localSize = std::max<int64_t>(0, TQFtpClient::GetLocalFileSize(t.LocalPath));
        s.Store(t.LocalPath, t.RemotePath, 0, false, !(t.DoneBytes == 0 || anew), localSize);
    }
    // Set after queuing, so the row shows Connecting until the first session event.
    t.Status = TaskConnecting;
    t.Message.clear();
    DirtyFlag = true;
    Changed(id);
}

TTaskManage::Run* TTaskManage::RunOf(int id, uint64_t serial) {
    auto it = Runs.find(id);
    // Null for an unknown id, a newer run of the same task, or a run already ended.
    if (it == Runs.end() || it->second->Serial != serial || it->second->Ended)
        return nullptr;
    return it->second.get();
}

void TTaskManage::Subscribe(Run& run) {
    const int id = run.TaskId;
    const uint64_t serial = run.Serial;
    auto& ev = *run.Events;
    auto& subs = run.Subscriptions;
    // Every handler finds its task again by id and run number.
    auto with = [this, id, serial](auto fn) {
        return [this, id, serial, fn](TQFtpClient&, auto&&... args) {
            Run* r = RunOf(id, serial);
            TTaskItem* item = Item(id);
            if (!r || !item)
                return;
            fn(*r, item->Data, args...);
            Changed(id);
        };
    };
    // Builds a handler that only sets a fixed status.
    auto status = [](uint8_t code) { return [code](Run&, TTaskData& t) { t.Status = code; }; };
    subs.push_back(ev.Subscribe(&TQFtpClient::OnConnecting, with(status(TaskConnecting))));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnProxyConnecting, with(status(TaskConnecting))));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnProxyConnected, with(status(TaskConnected))));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnProxyFailed, with(status(TaskDisconnected))));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnConnect, with([this, id](Run& r, TTaskData& t, bool ok, int) {
        if (!ok) {
            t.Status = TaskDisconnected;
            return;
        }
        t.Flags = 0;
        t.Status = TaskConnected;
        if (LocationLookup) {
            t.Location = LocationLookup(r.Session->ServerAddress());
            // The server's location is copied to the group too, so the group row shows it.
            if (TTaskGroup* g = GroupOf(id))
                g->Data.Location = t.Location;
        }
    })));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnLogin, with([](Run&, TTaskData& t, bool ok) {
        t.Status = ok ? TaskLoggedIn : TaskLoginFailed;
    })));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnLog, with([](Run& r, TTaskData& t, const std::string& line) {
        t.Message = MaskedLogLine(line);
        // "421" turns a client away for now (too many connections).
        if (line.rfind("< 421", 0) == 0)
            r.Saw421 = true;
    })));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnTransferStart,
                                with([this](Run& r, TTaskData& t, const std::string&, bool, int direction,
                                            const std::string&, int64_t size, int64_t position) {
                                    // Elapsed is restarted when the previous transfer had reached
                                    // the file size; a new task has both at 0 and is restarted
                                    // too.
                                    if (t.DoneBytes == t.FileSize)
                                        t.Elapsed = 0;
                                    if (size >= 0)
                                        t.FileSize = size;
                                    t.DoneBytes = position;
                                    t.Status = direction == 1 ? TaskUploading : TaskDownloading;
                                    r.LastDone = position;
                                    // Progress and speed count from where the server starts, e.g.
                                    // 4,000 when resuming at byte 4,000.
                                    r.StartDone = position;
                                    UpdateTaskInfo();
                                })));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnTransferProgress,
                                with([](Run&, TTaskData& t, int, int64_t bytes) { t.DoneBytes = bytes; })));
    subs.push_back(ev.Subscribe(&TQFtpClient::OnBeforeCommand,
                                with([](Run& r, TTaskData&, const std::string&, bool& remove, bool& execute,
                                        int64_t, const std::string&) {
                                    // Once a resume is refused, every following command is taken
                                    // off the queue unexecuted.
                                    if (r.Refused) {
                                        remove = true;
                                        execute = false;
                                    }
                                })));
    subs.push_back(ev.Subscribe(
        &TQFtpClient::OnCommandDone,
        with([](Run& r, TTaskData& t, const std::string& verb, int64_t, int, bool ok, const std::string&) {
            t.Speed = 0;
            if (r.Refused)
                return;
            // Only the SIZE reply of a resuming download is checked. For example, a local 1,000
            // bytes against a remote 1,000 refuses the resume; against a remote 2,000 it
            // continues.
            if (EqualsNoCase(verb, "SIZE") && ok && r.ResumeFrom >= 0 && t.Direction == TaskDownload) {
                // Resuming makes sense only below the remote size: a local file that is as large
                // or larger is another file (or a finished one) and appending would corrupt it.
                const int64_t remote = r.Session->State().RemoteFileSize;
                if (remote >= 0 && r.ResumeFrom >= remote) {
                    r.Refused = true;
                    t.Status = TaskDownloadFailed;
                    t.FileSize = remote;
                    t.Message = "本地文件不小于远程文件, 不能续传。";
                }
                return;
            }
            // Only RETR and STOR decide the outcome; other commands change no status.
            const bool retr = EqualsNoCase(verb, "RETR"), stor = EqualsNoCase(verb, "STOR");
            if (ok && (retr || stor))
                t.Status = TaskCompleted;
            else if (!ok && retr)
                t.Status = TaskDownloadFailed;
            else if (!ok && stor)
                t.Status = TaskUploadFailed;
        })));
    // Not wrapped by with, so no Changed is reported here; only the first disconnect of a run
    // posts SessionEnded, since it marks the run ended.
    subs.push_back(ev.Subscribe(&TQFtpClient::OnDisconnect, [this, id, serial](TQFtpClient&) {
        // The session is not ended inside its own event.
        if (Run* r = RunOf(id, serial)) {
            r->Ended = true;
            Post([this, id, serial] { SessionEnded(id, serial); });
        }
    }));
}

// The delay doubles per failure until it reaches cap, then is cut to cap. With base 5 and cap 300:
// 1 failure gives 5, 2 give 10, 7 give 320 cut to 300. A base below 1 starts at 1, and a cap below
// base gives base.
int TTaskManage::BackoffDelay(int failures, int base, int cap) {
    int64_t delay = std::max(1, base);
    for (int i = 1; i < failures && delay < cap; ++i)
        delay *= 2;
    return static_cast<int>(std::min<int64_t>(delay, std::max(base, cap)));
}

void TTaskManage::SessionEnded(int id, uint64_t serial) {
    auto it = Runs.find(id);
    // Ended is not checked, because OnDisconnect set it before posting.
    if (it == Runs.end() || it->second->Serial != serial)
        return;
    TTaskItem* item = Item(id);
    if (!item)
        return;
    Run& r = *it->second;
    TTaskData& t = item->Data;
    UpdateTaskInfo();
    // A refused resume never counts as completed, whatever the status shows.
    if (t.Status == TaskCompleted && !r.Refused) {
        EndRun(id, true, false);
        item->Failures = 0;
        const bool down = t.Direction == TaskDownload;
        std::string sound = down ? Config.DownloadCompletedSound : Config.UploadCompletedSound;
        if (sound.empty())
            sound = ResourceFile(down ? "wav/download.wav" : "wav/upload.wav");
        if (!sound.empty())
            Surface->PlaySound(sound);
        Surface->Notice(down ? "下载任务完成" : "上传任务完成",
                        "用时:" + TaskTimeText(t.Elapsed) + "\n" + t.RemotePath, 3000);
        Surface->TaskFinished(id, true);
        return;
    }
    // A login failure after a 421 reply is treated like a lost connection and retried.
    if (r.Refused || (t.Status == TaskLoginFailed && !r.Saw421)) {
        // Given up: retrying cannot help (a refused login would only lock the account).
        EndRun(id, true, true);
        Surface->TaskFinished(id, false);
        return;
    }
    // A stop by the user ends the run without a restart or a finished report.
    if (t.Flags & TaskFlagStoppedByUser) {
        EndRun(id, true, false);
        return;
    }
    // Progress since the last start resets the count of failures in a row.
    if (t.DoneBytes > r.StartDone)
        item->Failures = 0;
    // Counts failures in a row; with MaxRestarts 3, the fourth such failure ends the task for
    // good.
    const int failures = ++item->Failures;
    if (MaxRestarts >= 0 && failures > MaxRestarts) {
        EndRun(id, true, true);
        Surface->TaskFinished(id, false);
        return;
    }
    t.Status = TaskDisconnected;
    Changed(id);
    // The restart is a new run with a new serial, so handlers of this run stay silent.
    StartTask(id, BackoffDelay(failures, RestartDelay, MaxRestartDelay));
}

void TTaskManage::EndRun(int id, bool byUser, bool keepFailure) {
    auto it = Runs.find(id);
    if (it == Runs.end())
        return;
    // The run is taken out of Runs before teardown, so events delivered while the session resets
    // find no run.
    std::unique_ptr<Run> run = std::move(it->second);
    Runs.erase(it);
    RunOrder.erase(std::remove(RunOrder.begin(), RunOrder.end(), id), RunOrder.end());
    run->Ended = true;
    if (TTaskItem* item = Item(id)) {
        TTaskData& t = item->Data;
        if (byUser)
            t.Flags |= TaskFlagStoppedByUser;
        t.Speed = 0;
        t.Remaining = 0;
        const bool failure =
            t.Status == TaskDownloadFailed || t.Status == TaskUploadFailed || t.Status == TaskLoginFailed;
        // A completed status always stays; a failure status stays only with keepFailure, and every
        // other status becomes disconnected.
        if (t.Status != TaskCompleted && !(keepFailure && failure))
            t.Status = TaskDisconnected;
    }
    // The session ends first (its events are still delivered to the dispatcher, which finds no
    // run), then the subscriptions and the dispatcher.
    run->Session->Reset();
    run->Subscriptions.clear();
    run->Events.reset();
    run->Session.reset();
    DirtyFlag = true;
    Changed(id);
    // When the last run ends the summary text is cleared, which Tick then leaves alone.
    if (Runs.empty()) {
        InfoText.clear();
        Surface->TaskInfoChanged(InfoText);
    }
}

void TTaskManage::StopTask(int id, bool byUser) {
    if (TTaskItem* item = Item(id)) {
        // The flag is set even when no run exists, and EndRun sets it again on a run.
        if (byUser)
            item->Data.Flags |= TaskFlagStoppedByUser;
        EndRun(id, byUser, false);
    }
}

void TTaskManage::RemoveTask(int id, bool withFile) {
    TTaskGroup* group = GroupOf(id);
    if (!group)
        return;
    // The run is ended before the task object is erased.
    StopTask(id, true);
    auto& tasks = group->Tasks;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if ((*it)->Id != id)
            continue;
        // Only a path a task may have written is deleted.
        if (withFile && TaskLocalPathProblem((*it)->Data).empty()) {
            std::error_code ec;
            fs::remove((*it)->Data.LocalPath, ec);
        }
        tasks.erase(it);
        break;
    }
    // An emptied group is removed; the group pointer is only compared, never read, after its last
    // task is erased.
    if (tasks.empty())
        GroupList.erase(std::find_if(GroupList.begin(), GroupList.end(),
                                     [group](const auto& g) { return g.get() == group; }));
    DirtyFlag = true;
    Surface->TasksChanged();
}

void TTaskManage::RemoveCompletedTasks(int filter) {
    // Iterates over a copy of the ids, because RemoveTask changes the lists.
    for (int id : TaskIds()) {
        const TTaskData* t = FindTask(id);
        // Filter 2 takes every direction; any other value is compared with the task's direction.
        if (t && t->Status == TaskCompleted && (filter == 2 || t->Direction == filter))
            RemoveTask(id, false);
    }
}

void TTaskManage::SetTaskSpeedLimit(const std::vector<int>& ids, int64_t kbPerSecond) {
    for (int id : ids) {
        auto it = Runs.find(id);
        const TTaskData* t = FindTask(id);
        // Only running tasks are changed, and negative limits become 0.
        if (it == Runs.end() || !t)
            continue;
        if (t->Direction == TaskDownload)
            it->second->Session->SetDownloadSpeedLimit(std::max<int64_t>(0, kbPerSecond));
        else
            it->second->Session->SetUploadSpeedLimit(std::max<int64_t>(0, kbPerSecond));
    }
}

// ---- Figures ----

void TTaskManage::Tick() {
    // Nothing runs: nothing to measure, and the figures line stays cleared after the last session.
    if (Runs.empty())
        return;
    int64_t down = 0, up = 0;
    for (int id : RunOrder) {
        TTaskItem* item = Item(id);
        if (!item)
            continue;
        // StartTask and EndRun keep RunOrder and Runs in step, so each id here has a run.
        Run& r = *Runs[id];
        TTaskData& t = item->Data;
        if (t.Status == TaskDownloading || t.Status == TaskUploading) {
            ++t.Elapsed;
            // Bytes since the previous tick: 5,000,000 done against 4,000,000 before gives
            // 1,000,000 per second; a drop in DoneBytes gives 0.
            const int64_t speed = std::max<int64_t>(0, t.DoneBytes - r.LastDone);
            t.Speed = static_cast<int32_t>(std::min<int64_t>(speed, INT32_MAX));
            (t.Status == TaskDownloading ? down : up) += speed;
            r.LastDone = t.DoneBytes;
        }
        // Seconds left at the current speed: (10,000,000 − 5,000,000) / 1,000,000 gives 5; without
        // a size or speed it is 0.
        t.Remaining =
            t.FileSize > 0 && t.Speed >= 1
                ? static_cast<int32_t>(std::min<int64_t>((t.FileSize - t.DoneBytes) / t.Speed, INT32_MAX))
                : 0;
        // DoneBytes above FileSize would give a negative count.
        if (t.Remaining < 0)
            t.Remaining = 0;
        Changed(id);
    }
    DownloadSpeedText = FormatSize(down) + "/S";
    UploadSpeedText = FormatSize(up) + "/S";
    UpdateTaskInfo();
}

// Counts every task by status and reuses the speed texts of the last Tick.
void TTaskManage::UpdateTaskInfo() {
    int downloading = 0, uploading = 0;
    for (const auto& g : GroupList)
        for (const auto& t : g->Tasks) {
            downloading += t->Data.Status == TaskDownloading;
            uploading += t->Data.Status == TaskUploading;
        }
    std::string text;
    if (downloading > 0)
        text += Format("正在下载(%d) ", downloading);
    if (uploading > 0)
        text += Format("正在上传(%d) ", uploading);
    text += "总下载速度(" + DownloadSpeedText + ") 总上传速度(" + UploadSpeedText + ")";
    InfoText = text;
    Surface->TaskInfoChanged(InfoText);
}

// ---- Persistence ----

std::vector<TBytes> TTaskManage::Records() const {
    std::vector<TBytes> out;
    for (const auto& g : GroupList) {
        // Each group row is followed by its own tasks, which LoadTasks relies on to rebuild the
        // groups.
        out.push_back(PackTask(g->Data, CipherKey()));
        for (const auto& t : g->Tasks)
            out.push_back(PackTask(t->Data, CipherKey()));
    }
    return out;
}

bool TTaskManage::SaveTasks() {
    if (!Db)
        return false;
    try {
        Db->ReplaceTasks(Records());
    } catch (const TStoreError&) {
        return false;
    }
    DirtyFlag = false;
    return true;
}

size_t TTaskManage::LoadTasks() {
    if (!Db)
        return 0;
    // Running sessions end first, because the tasks they refer to are replaced.
    while (!RunOrder.empty())
        EndRun(RunOrder.back(), true, false);
    GroupList.clear();
    size_t skipped = 0;
    // The database reports rows it could not read; rows that fail to unpack are added below.
    const auto rows = Db->LoadRecords(&skipped);
    TTaskGroup* last = nullptr; // the group the previous row went to
    for (const auto& row : rows) {
        auto data = UnpackTask(row.Record, CipherKey());
        if (!data) {
            ++skipped;
            continue;
        }
        // The stored row id is kept in the record, while the in-memory Id is new.
        data->ID = static_cast<int32_t>(row.Id);
        data->IconIndex = -1;
        data->Speed = 0;
        data->Remaining = 0;
        // A group row becomes the group for the task rows that follow it.
        if (data->IsGroup()) {
            auto g = std::make_unique<TTaskGroup>();
            g->Id = NextId++;
            g->Data = std::move(*data);
            last = g.get();
            GroupList.push_back(std::move(g));
            continue;
        }
        // A session that was running when the record was written is not running now.
        if (data->Status >= TaskConnecting && data->Status <= TaskUploading)
            data->Status = TaskDisconnected;
        // A task row with no group before it joins the existing group of its host or opens a new
        // one.
        if (!last) {
            // A task before any group: it joins (or opens) the group of its host.
            last = FindGroupNode(data->Host);
            if (!last) {
                auto g = std::make_unique<TTaskGroup>();
                g->Id = NextId++;
                g->Data.Kind = TaskKindGroup;
                g->Data.FileName = Trim(data->Host);
                g->Data.Status = TaskUnknown;
                last = g.get();
                GroupList.push_back(std::move(g));
            }
        }
        auto item = std::make_unique<TTaskItem>();
        item->Id = NextId++;
        item->Data = std::move(*data);
        last->Tasks.push_back(std::move(item));
    }
    // A group row without tasks is dropped (the list never shows empty groups).
    GroupList.erase(
        std::remove_if(GroupList.begin(), GroupList.end(), [](const auto& g) { return g->Tasks.empty(); }),
        GroupList.end());
    // The list now matches the store, so it is not dirty.
    DirtyFlag = false;
    Surface->TasksChanged();
    return skipped;
}

} // namespace tarnwick
