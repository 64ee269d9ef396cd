// tarnwick-cli's data commands: ls, get and put. Several files go through one session and one
// queue; each file's outcome is read from the session's transfer events, so a transfer that was
// cut and resumed counts once, as the success it finally was.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/CliListingFormat.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "cli/CliTreeCommands.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"

namespace tarnwick::cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

bool IsCommandName(const std::string& arg) {
    return FindSessionCommand(arg) != nullptr;
}

// The file-name part of a path; empty when there is none that could name a local file.
std::string BaseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const size_t slash = p.rfind('/');
    std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
    if (base == "." || base == ".." || base == "/")
        return {};
    return base;
}

std::string JoinRemote(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// One line of progress on stderr, rewritten in place (only when stderr is a terminal).
class ProgressLine {
public:
    ProgressLine() : Enabled(::isatty(STDERR_FILENO) == 1) {}

    void Start(const std::string& name, int64_t size, int64_t position) {
        Name = name;
        Size = size;
        StartPosition = position;
        Started = Clock::now();
        LastDrawn = Clock::time_point{};
    }
    void Update(int64_t position, bool force = false) {
        if (!Enabled)
            return;
        const auto now = Clock::now();
        if (!force && now - LastDrawn < std::chrono::milliseconds(100))
            return;
        LastDrawn = now;
        const double seconds = std::chrono::duration<double>(now - Started).count();
        const double speed = seconds > 0 ? static_cast<double>(position - StartPosition) / seconds : 0;
        std::string line = Name + "  " + FormatSize(position);
        if (Size > 0) {
            line += Format("  %3d%%", static_cast<int>(std::min<int64_t>(100, position * 100 / Size)));
            if (speed > 0 && position < Size) {
                const int64_t left = static_cast<int64_t>(static_cast<double>(Size - position) / speed);
                line += Format("  %lld:%02lld left", static_cast<long long>(left / 60),
                               static_cast<long long>(left % 60));
            }
        }
        line += "  " + FormatSize(static_cast<int64_t>(speed)) + "/s";
        std::fprintf(stderr, "\r%-78.78s", line.c_str());
        Drawn = true;
    }
    void Finish() {
        if (Enabled && Drawn)
            std::fprintf(stderr, "\n");
        Drawn = false;
    }

private:
    bool Enabled;
    bool Drawn = false;
    std::string Name;
    int64_t Size = -1;
    int64_t StartPosition = 0;
    Clock::time_point Started, LastDrawn;
};

struct FileJob {
    std::string Remote;
    std::string Local;
    bool Done = false;   // the last transfer of this file ended well
    std::string Failure; // the last failure reported for it
};

// Runs the queued transfers and reads each file's outcome from the transfer events.
bool RunTransfers(CliSession& cli, std::vector<FileJob>& jobs, bool upload,
                  const std::function<void(TQFtpClient&)>& queue) {
    TQFtpClient& s = cli.Session();
    std::map<std::string, size_t> byRemote;
    for (size_t i = 0; i < jobs.size(); ++i)
        byRemote[jobs[i].Remote] = i;
    ProgressLine progress;
    auto find = [&](const std::string& remote) -> FileJob* {
        auto it = byRemote.find(remote);
        return it == byRemote.end() ? nullptr : &jobs[it->second];
    };
    s.OnTransferStart = [&](TQFtpClient&, const std::string& remote, bool, int, const std::string&,
                            const std::string&, uint16_t, const std::string&, const std::string&,
                            int64_t size, int64_t position) { progress.Start(remote, size, position); };
    s.OnTransferProgress = [&](TQFtpClient&, int, int64_t position) { progress.Update(position); };
    s.OnTransferEnd = [&](TQFtpClient&, const std::string& remote, bool ok, int, const std::string&,
                          const std::string&, uint16_t, const std::string&, const std::string&, int64_t,
                          int64_t position) {
        progress.Update(position, true);
        progress.Finish();
        if (FileJob* job = find(remote)) {
            job->Done = ok;
            if (ok)
                job->Failure.clear();
        }
    };
    s.OnTransferFailed = [&](TQFtpClient&, const std::string& remote, int64_t, int, const std::string&,
                             const std::string&, uint16_t, const std::string&, const std::string& message,
                             const std::string&) {
        if (FileJob* job = find(remote)) {
            job->Done = false;
            job->Failure = Trim(message);
        }
    };
    cli.Run(queue); // intermediate failures (a cut connection that was resumed) are judged per file below
    s.OnTransferStart = nullptr;
    s.OnTransferProgress = nullptr;
    s.OnTransferEnd = nullptr;
    s.OnTransferFailed = nullptr;
    progress.Finish();

    bool all = true;
    for (const FileJob& job : jobs) {
        if (job.Done)
            continue;
        all = false;
        std::string why = job.Failure;
        if (why.empty())
            why = cli.Disconnected() ? "connection lost" : cli.Error.empty() ? "not transferred" : cli.Error;
        std::fprintf(stderr, "tarnwick-cli: %s failed: %s: %s\n", upload ? "put" : "get",
                     (upload ? job.Local : job.Remote).c_str(), why.c_str());
    }
    return all;
}

// Collects the arguments of get/put up to the next command name; "-o PATH" names the target.
std::vector<std::string> TakeNames(const std::vector<std::string>& args, size_t& pos, std::string& target) {
    std::vector<std::string> names;
    while (pos < args.size() && !IsCommandName(args[pos])) {
        if (args[pos] == "-o" && pos + 1 < args.size()) {
            target = args[pos + 1];
            pos += 2;
            continue;
        }
        names.push_back(args[pos++]);
    }
    return names;
}

bool RemoteExists(CliSession& cli, const std::string& remote) {
    bool exists = false;
    cli.Run([&](TQFtpClient& s) { s.AddCommand("SIZE " + remote, 0); });
    for (const auto& r : cli.Results())
        exists = exists || (r.Verb == "SIZE" && r.Ok);
    return exists;
}

bool Get(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    if (pos < args.size() && args[pos] == "-r")
        return GetTree(cli, args, ++pos);
    std::string target;
    std::vector<std::string> names = TakeNames(args, pos, target);
    if (names.empty()) {
        std::fprintf(stderr, "tarnwick-cli: usage: get REMOTE [LOCAL] | get REMOTE... [-o FOLDER]\n");
        return false;
    }
    // "get REMOTE LOCAL": the second name is a local target unless the server has a file by it.
    if (names.size() == 2 && target.empty() && !RemoteExists(cli, names[1])) {
        target = names[1];
        names.pop_back();
    }
    const bool targetIsDir = !target.empty() && (fs::is_directory(target) || target.back() == '/');
    if (names.size() > 1 && !target.empty() && !targetIsDir) {
        std::fprintf(stderr, "tarnwick-cli: get: %s is not a folder\n", target.c_str());
        return false;
    }
    std::vector<FileJob> jobs;
    for (const std::string& remote : names) {
        const std::string base = BaseName(remote);
        if (base.empty()) {
            std::fprintf(stderr, "tarnwick-cli: get: %s names no file\n", remote.c_str());
            return false;
        }
        std::string local = target.empty() ? base : targetIsDir ? (fs::path(target) / base).string() : target;
        jobs.push_back({remote, local});
    }
    return RunTransfers(cli, jobs, false, [&](TQFtpClient& s) {
        for (const FileJob& job : jobs)
            // No SIZE round trip per file: the opening reply of RETR usually names the size, which
            // the engine then checks the download against.
            s.Retrieve(job.Local, job.Remote, 0, false, false, cli.Resume, -1);
    });
}

bool Put(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    if (pos < args.size() && args[pos] == "-r")
        return PutTree(cli, args, ++pos);
    std::string target;
    std::vector<std::string> names = TakeNames(args, pos, target);
    if (names.empty()) {
        std::fprintf(stderr, "tarnwick-cli: usage: put LOCAL [REMOTE] | put LOCAL... [-o FOLDER]\n");
        return false;
    }
    // "put LOCAL REMOTE": the second name is the remote name unless it is a local file.
    if (names.size() == 2 && target.empty() && !fs::exists(names[1])) {
        target = names[1];
        names.pop_back();
    }
    std::vector<FileJob> jobs;
    for (const std::string& local : names) {
        std::error_code ec;
        if (!fs::is_regular_file(local, ec)) {
            std::fprintf(stderr, "tarnwick-cli: put: %s is not a file\n", local.c_str());
            return false;
        }
        const std::string base = BaseName(local);
        std::string remote = base;
        if (!target.empty())
            remote = (names.size() > 1 || target.back() == '/') ? JoinRemote(target, base) : target;
        jobs.push_back({remote, local});
    }
    return RunTransfers(cli, jobs, true, [&](TQFtpClient& s) {
        for (const FileJob& job : jobs) {
            std::error_code ec;
            const auto size = static_cast<int64_t>(fs::file_size(job.Local, ec));
            // With --resume the server's size decides where the upload goes on; without it the
            // remote file is replaced.
            s.Store(job.Local, job.Remote, 0, false, cli.Resume, ec ? -1 : size);
        }
    });
}

bool List(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    bool parsed = false, json = false;
    std::string path;
    bool havePath = false;
    while (pos < args.size() && !IsCommandName(args[pos])) {
        const std::string& a = args[pos];
        if (a == "--parsed") {
            parsed = true;
        } else if (a == "--json") {
            json = true;
        } else if (!havePath) {
            path = a;
            havePath = true;
        } else {
            break;
        }
        ++pos;
    }
    TQFtpClient& s = cli.Session();
    bool received = false;
    std::vector<std::string> lines;
    s.OnListReceived = [&](TQFtpClient&, const std::vector<std::string>& got, const std::string&) {
        lines = got;
        received = true;
    };
    cli.Run([&](TQFtpClient& c) { c.List(path, 0); });
    s.OnListReceived = nullptr;
    if (!received) {
        std::fprintf(stderr, "tarnwick-cli: ls failed: %s\n",
                     cli.Error.empty() ? "no listing received" : cli.Error.c_str());
        return false;
    }
    if (parsed || json) {
        std::fputs(FormatListingLines(lines, json).c_str(), stdout);
    } else {
        for (const auto& line : lines)
            std::printf("%s\n", line.c_str());
    }
    std::fflush(stdout);
    return true;
}

} // namespace

void RegisterTransferCommands() {
    RegisterSessionCommand({"ls", "ls [PATH] [--parsed|--json]   list a remote folder (raw, or parsed)"},
                           List);
    RegisterSessionCommand(
        {"get", "get REMOTE [LOCAL] | get REMOTE... [-o FOLDER] | get -r REMOTE_DIR... [-o FOLDER] "
                "[--overwrite|--skip-existing|--resume]   download files or folder trees"},
        Get);
    RegisterSessionCommand(
        {"put", "put LOCAL [REMOTE] | put LOCAL... [-o FOLDER] | put -r LOCAL_DIR... [REMOTE_FOLDER] "
                "[--overwrite|--skip-existing|--resume]    upload files or folder trees"},
        Put);
}

} // namespace tarnwick::cli
