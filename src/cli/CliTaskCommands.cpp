// tarnwick-cli's background tasks over the program folder's task list ($TARNWICK_HOME selects
// another folder): "task add", "task list", "task start|stop|remove", "task run". Tasks are
// numbered as "task list" shows them. Passwords come from the URL, a stored site or
// $TARNWICK_PASSWORD and are never printed.
#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "client/LocalTargetPath.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "session/SessionSetup.h"
#include "store/TStoreError.h"
#include "store/TStores.h"
#include "tasks/TTaskManage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace tarnwick::cli {

namespace {

const char* const kUsage =
    "task add URL|--site NAME PATH [-o FOLDER] [--upload FILE] | task list | task start|stop|remove ID "
    "[--with-file] | task run [--retries N] [--retry-delay S]";

// Prints the synopsis to stderr and returns 2, the misuse exit code. A bad URL in TaskAdd also
// exits 2, while Fail exits 1, so scripts can tell wrong arguments apart from failed work.
int Usage() {
    std::fprintf(stderr, "usage: tarnwick-cli %s\n", kUsage);
    return 2;
}

int Fail(const std::string& message) {
    PrintError("tarnwick-cli: task: " + message);
    return 1;
}

// Every host, path and task message that goes to stdout is first passed through ForStream for
// stdout.
std::string Shown(const std::string& text) {
    return ForStream(stdout, text);
}

// What the task list tells a terminal.
class CliTaskSurface : public TTaskSurface {
public:
    // Context sets this after construction. While it is null, TaskFinished still records the
    // outcome but prints nothing.
    TTaskManage* Manager = nullptr;
    std::map<int, int> Numbers; // task id -> the number "task list" shows
    // RunToEnd counts a run as failed when any id lands here, so the set is filled before the
    // printed line is attempted.
    std::set<int> Failed;
    std::set<int> Done;

    void Message(const std::string& text, const std::string&) override {
        PrintError("tarnwick-cli: task: " + text);
    }
    // Prints one tab-separated line per finished task: list number, status, elapsed time, bytes
    // done, remote path and message. An id missing from Numbers is added by operator[] and prints
    // as 0.
    void TaskFinished(int id, bool completed) override {
        (completed ? Done : Failed).insert(id);
        const TTaskData* t = Manager ? Manager->FindTask(id) : nullptr;
        if (!t)
            return;
        std::printf("%d\t%s\t%s\t%s\t%s\t%s\n", Numbers[id], TaskStatusText(t->Status).c_str(),
                    TaskTimeText(t->Elapsed).c_str(), FormatSize(t->DoneBytes).c_str(),
                    Shown(t->RemotePath).c_str(), Shown(t->Message).c_str());
        std::fflush(stdout);
    }
};

// Plain holds positional arguments, Values holds options that take a value, Flags holds bare
// switches, and Error holds the first problem found.
struct Args {
    std::vector<std::string> Plain;
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    std::string Error;
};

// Scans from index `from`. An option in withValue takes the next argument, and a repeat overwrites
// the earlier value. A lone "-" counts as positional because the dash test needs two characters.
// For example, ["start","3","--retries","2"] from 1 gives Plain {"3"} and Values
// {"--retries":"2"}.
Args Parse(const std::vector<std::string>& args, size_t from, const std::set<std::string>& withValue,
           const std::set<std::string>& flags) {
    Args a;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& s = args[i];
        if (withValue.count(s)) {
            if (i + 1 >= args.size()) {
                a.Error = s + " needs a value";
                return a;
            }
            a.Values[s] = args[++i];
        } else if (flags.count(s)) {
            a.Flags.insert(s);
        } else if (s.size() > 1 && s[0] == '-') {
            a.Error = "unknown option " + s;
            return a;
        } else {
            a.Plain.push_back(s);
        }
    }
    return a;
}

bool ParseNumber(const std::string& text, int low, int high, int& out) {
    // Accepts digits only, at most nine of them, so the largest value is 999999999 and stoi cannot
    // overflow an int. Leading zeros are allowed: "007" becomes 7 and is then range-checked.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(text);
    return out >= low && out <= high;
}

// Members are constructed in declaration order. Loop and Surface therefore exist before Manager's
// constructor receives references to them.
struct Context {
    MainLoop Loop;
    CliTaskSurface Surface;
    TStores& Stores;
    TTaskManage Manager;
    explicit Context(TStores& stores)
        : Stores(stores), Manager(Loop, stores.Tasks.get(), *stores.Config, &Surface) {
        Surface.Manager = &Manager;
        Manager.LoadTasks();
        // Numbers tasks 1, 2, 3… in TaskIds order. This is the same order IdOf uses to turn a
        // number back into an id.
        int n = 0;
        for (int id : Manager.TaskIds())
            Surface.Numbers[id] = ++n;
    }
    // Maps a 1-based list number to a task id and returns -1 when the number is invalid. With
    // three tasks, "2" gives ids[1], while "0", "4" and "x" each give -1.
    int IdOf(const std::string& number) {
        int n = 0;
        const auto ids = Manager.TaskIds();
        if (!ParseNumber(number, 1, 1000000000, n) || n > static_cast<int>(ids.size()))
            return -1;
        return ids[static_cast<size_t>(n - 1)];
    }
    // Runs the started tasks until every session has ended; true when none failed.
    bool RunToEnd() {
        // Lets the loop run for up to one second, then calls Tick. The loop ends once RunningCount
        // reaches zero.
        while (Manager.RunningCount() > 0) {
            Loop.RunFor(std::chrono::milliseconds(1000));
            Manager.Tick();
        }
        return Surface.Failed.empty();
    }
};

// Builds the login either from a stored site or from a URL. It then checks the remote path and
// resolves the local file. Finally it adds the task, saves the list and prints the new task's
// number.
int TaskAdd(const std::vector<std::string>& args) {
    const Args a = Parse(args, 1, {"--site", "-o", "--upload"}, {});
    if (!a.Error.empty())
        return Fail(a.Error);
    TTaskLogin login;
    std::string remote;
    if (a.Values.count("--site")) {
        if (a.Plain.size() != 1)
            return Usage();
        TConnectTarget target;
        std::string error;
        if (!FindSiteTarget(OpenAllStores(), a.Values.at("--site"), -1, target, error))
            return Fail(error);
        login.Host = target.Host;
        login.Port = target.Port;
        login.UserName = target.User;
        login.Password = target.Password;
        login.PasswordType = target.OtpMode;
        // Takes the proxy from the site's options when it has them, otherwise from the target
        // itself.
        login.ProxyID = target.SiteOptions ? target.SiteOptions->ProxyServerID : target.ProxyId;
        remote = a.Plain[0];
    } else {
        if (a.Plain.size() != 1)
            return Usage();
        CliUrl url;
        std::string error;
        if (!ParseCliUrl(a.Plain[0], url, error)) {
            std::fprintf(stderr, "tarnwick-cli: task: bad URL: %s\n", error.c_str());
            return 2;
        }
        login.Host = url.Host;
        login.Port = url.Port;
        // A URL without a user logs in as "anonymous". $TARNWICK_PASSWORD is read only when the
        // URL carries no password.
        login.UserName = url.HasUser ? url.User : "anonymous";
        login.Password = url.Password;
        if (!url.HasPassword)
            if (const char* env = std::getenv("TARNWICK_PASSWORD"))
                login.Password = env;
        login.SecurityMode = url.SecurityMode;
        remote = url.Path;
    }
    // Makes the remote path absolute. "pub/a.txt" becomes "/pub/a.txt". An empty path becomes "/"
    // and fails the size check, and "/dir/" fails the trailing-slash check.
    if (remote.empty() || remote[0] != '/')
        remote = "/" + remote;
    if (remote.size() < 2 || remote.back() == '/')
        return Fail("the remote path must name a file");

    std::error_code ec;
    std::string localPath;
    uint8_t direction = TaskDownload;
    if (a.Values.count("--upload")) {
        direction = TaskUpload;
        // The error_code overloads keep filesystem calls from throwing. A failure shows up as the
        // regular-file check failing.
        localPath = std::filesystem::absolute(a.Values.at("--upload"), ec).lexically_normal().string();
        if (!std::filesystem::is_regular_file(localPath, ec))
            return Fail("no such file: " + localPath);
    } else {
        // The download folder comes from -o or the current directory and is created if it is
        // missing. For remote "/pub/a.txt" with -o "out", the name is "a.txt" inside the absolute
        // "out".
        const std::string folder =
            std::filesystem::absolute(a.Values.count("-o") ? a.Values.at("-o") : ".", ec)
                .lexically_normal()
                .string();
        const std::string name = remote.substr(remote.rfind('/') + 1);
        std::filesystem::create_directories(folder, ec);
        if (!std::filesystem::is_directory(folder, ec))
            return Fail("cannot create the folder " + folder);
        const TLocalPathResult local = BuildLocalPath(folder, {name});
        if (!local.Ok)
            return Fail("the remote name cannot be a local name: " + local.Reason);
        localPath = local.Path;
    }
    Context c(OpenAllStores());
    const int id = c.Manager.AddTask(login, direction, remote, localPath);
    // A negative id means the manager refused the task. The command exits 1 without adding a
    // message of its own.
    if (id < 0)
        return 1;
    if (!c.Manager.SaveTasks())
        return Fail("cannot write the task list");
    // The number the new task has in the saved list.
    Context saved(OpenAllStores());
    int n = 0;
    for (int taskId : saved.Manager.TaskIds()) {
        ++n;
        const TTaskData* t = saved.Manager.FindTask(taskId);
        if (t->Direction == direction && t->LocalPath == localPath && t->RemotePath == remote)
            std::printf("%d\n", n);
    }
    return 0;
}

int TaskList() {
    Context c(OpenAllStores());
    int n = 0;
    for (const auto& g : c.Manager.Groups())
        for (const auto& t : g->Tasks) {
            const TTaskData& d = t->Data;
            // Columns: number, direction, status, percent, done/total size, host:port, remote
            // path, local path. The numbering runs on across groups.
            std::printf("%d\t%s\t%s\t%d%%\t%s/%s\t%s:%d\t%s\t%s\n", ++n,
                        TaskDirectionText(d.Direction).c_str(), TaskStatusText(d.Status).c_str(),
                        TaskPercent(d), FormatSize(d.DoneBytes).c_str(), FormatSize(d.FileSize).c_str(),
                        Shown(d.Host).c_str(), d.Port, Shown(d.RemotePath).c_str(),
                        Shown(d.LocalPath).c_str());
        }
    return 0;
}

int TaskRun(Context& c, const std::vector<int>& ids, const Args& a) {
    // Defaults are 3 retries and 5 seconds. The restart-delay ceiling is never below 60, so a
    // delay of 5 gives 60 and a delay of 120 gives 120.
    int retries = 3, delay = 5;
    if (a.Values.count("--retries") && !ParseNumber(a.Values.at("--retries"), 0, 1000, retries))
        return Usage();
    if (a.Values.count("--retry-delay") && !ParseNumber(a.Values.at("--retry-delay"), 1, 3600, delay))
        return Usage();
    c.Manager.MaxRestarts = retries;
    c.Manager.RestartDelay = delay;
    c.Manager.MaxRestartDelay = std::max(delay, 60);
    for (int id : ids)
        c.Manager.StartTask(id, 0);
    const bool ok = c.RunToEnd();
    // The list is saved even when tasks failed. The exit code is 0 only when both saving worked
    // and no task failed.
    if (!c.Manager.SaveTasks())
        return Fail("cannot write the task list");
    return ok ? 0 : 1;
}

int TaskCommand(const std::vector<std::string>& args) {
    if (args.empty())
        return Usage();
    const std::string& verb = args[0];
    try {
        if (verb == "add")
            return TaskAdd(args);
        if (verb == "list")
            return args.size() == 1 ? TaskList() : Usage();
        // All remaining verbs share one parser. So stop and remove accept --retries without using
        // it, and only remove reads --with-file.
        const Args a = Parse(args, 1, {"--retries", "--retry-delay"}, {"--with-file"});
        if (!a.Error.empty())
            return Fail(a.Error);
        Context c(OpenAllStores());
        // Only a bare "run" gets here. "run 3" falls through to the usage check below, because run
        // is not among start, stop and remove.
        if (verb == "run" && a.Plain.empty()) {
            // Every task that waits: not completed and not stopped by hand.
            std::vector<int> ids;
            for (int id : c.Manager.TaskIds()) {
                const TTaskData* t = c.Manager.FindTask(id);
                if (t->Status != TaskCompleted && !(t->Flags & TaskFlagStoppedByUser))
                    ids.push_back(id);
            }
            return TaskRun(c, ids, a);
        }
        if (a.Plain.size() != 1 || (verb != "start" && verb != "stop" && verb != "remove"))
            return Usage();
        const int id = c.IdOf(a.Plain[0]);
        if (id < 0)
            return Fail("no task " + a.Plain[0] + " (see task list)");
        if (verb == "start")
            return TaskRun(c, {id}, a);
        if (verb == "stop")
            c.Manager.StopTask(id, true);
        else
            c.Manager.RemoveTask(id, a.Flags.count("--with-file") > 0);
        return c.Manager.SaveTasks() ? 0 : Fail("cannot write the task list");
    } catch (const TStoreError& e) {
        return Fail(e.what());
    }
}

} // namespace

void RegisterTaskCommands() {
    // "task" is registered as an offline command, together with its usage line and help text.
    RegisterOfflineCommand(
        {"task", kUsage,
         "task: background transfers kept in the task list; \"task run\" runs every waiting task\n"
         "to its end (one line per task) and exits 1 when any failed.\n"},
        TaskCommand);
}

} // namespace tarnwick::cli
