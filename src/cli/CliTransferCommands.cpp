// tarnwick-cli's data commands: ls, get and put. Several files go through one session and one
// queue; each file's outcome is read from the session's transfer events, so a transfer that was
// cut and resumed counts once, as the success it finally was.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "cli/CliHistory.h"
#include "cli/CliListingFormat.h"
#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "cli/CliTreeCommands.h"
#include "common/Charset.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "session/TSessionEvents.h"
#include "store/THistoryMng.h"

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
        Name = EscapeForDisplay(name);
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
    int64_t Size = -1;    // the source's size when known (the remote one for downloads)
    int64_t Checked = -1; // a download's size the engine checked the received bytes against
    bool Queued = true;   // false: settled before anything was sent (Done or Failure tell how)
    bool Done = false;    // the last transfer of this file ended well
    std::string Failure;  // the last failure reported for it
};

// Runs the queued transfers and reads each file's outcome from the transfer events.
bool RunTransfers(CliSession& cli, std::vector<FileJob>& jobs, bool upload,
                  const std::function<void(TQFtpClient&)>& queue) {
    std::map<std::string, size_t> byRemote;
    for (size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].Queued)
            byRemote[jobs[i].Remote] = i;
    ProgressLine progress;
    auto find = [&](const std::string& remote) -> FileJob* {
        auto it = byRemote.find(remote);
        return it == byRemote.end() ? nullptr : &jobs[it->second];
    };
    using S = TQFtpClient;
    TSessionEvents& events = cli.Events();
    std::vector<TSubscription> listening;
    listening.push_back(
        events.Subscribe(&S::OnTransferStart, [&](S&, const std::string& remote, bool, int,
                                                  const std::string&, int64_t size, int64_t position) {
            progress.Start(remote, size, position);
            if (FileJob* job = find(remote))
                job->Checked = size;
        }));
    listening.push_back(events.Subscribe(&S::OnTransferProgress,
                                         [&](S&, int, int64_t position) { progress.Update(position); }));
    listening.push_back(
        events.Subscribe(&S::OnTransferEnd, [&](S&, const std::string& remote, bool ok, int,
                                                const std::string&, int64_t, int64_t position) {
            progress.Update(position, true);
            progress.Finish();
            if (FileJob* job = find(remote)) {
                job->Done = ok;
                if (ok)
                    job->Failure.clear();
            }
        }));
    listening.push_back(
        events.Subscribe(&S::OnTransferFailed, [&](S&, const std::string& remote, int64_t, int,
                                                   const std::string& message, const std::string&) {
            if (FileJob* job = find(remote)) {
                job->Done = false;
                job->Failure = Trim(message);
            }
        }));
    cli.Error.clear();
    if (!byRemote.empty())
        cli.Run(queue); // intermediate failures (a cut connection that was resumed) are judged per file below
    listening.clear();
    progress.Finish();

    bool all = true;
    for (const FileJob& job : jobs) {
        if (job.Done)
            continue;
        all = false;
        std::string why = job.Failure;
        if (why.empty())
            why = cli.Disconnected() ? "connection lost" : cli.Error.empty() ? "not transferred" : cli.Error;
        PrintError(std::string("tarnwick-cli: ") + (upload ? "put" : "get") +
                   " failed: " + (upload ? job.Local : RemoteOut(job.Remote)) + ": " + why);
    }
    return all;
}

// A command's own arguments (up to the next command name), parsed with CLI11. False with a
// one-line error when they do not fit.
bool ParseCommandArgs(CLI::App& app, const std::vector<std::string>& args, size_t& pos, const char* usage,
                      std::string& error) {
    std::vector<std::string> mine;
    while (pos < args.size() && !IsCommandName(args[pos]))
        mine.push_back(args[pos++]);
    std::reverse(mine.begin(), mine.end()); // CLI11 takes them last first
    app.set_help_flag();                    // the usage is in tarnwick-cli --help
    try {
        app.parse(mine);
    } catch (const CLI::ParseError& e) {
        error = "tarnwick-cli: " + app.get_name() + ": " + e.what() + " (usage: " + usage + ")";
        return false;
    }
    return true;
}

const char* const kGetUsage =
    "get REMOTE... [-o FOLDER] | get REMOTE -O LOCALNAME | get -r REMOTE_DIR... [-o FOLDER] "
    "[--overwrite|--skip-existing|--resume]";
const char* const kPutUsage =
    "put LOCAL... [-o REMOTEFOLDER] | put LOCAL -O REMOTENAME | put -r LOCAL_DIR... "
    "[REMOTE_FOLDER] [--overwrite|--skip-existing|--resume] [--follow-links]";
const char* const kListUsage = "ls [PATH] [--parsed|--json]";

// get and put: SOURCE... [-o FOLDER] | SOURCE -O NAME.
struct TransferArgs {
    std::vector<std::string> Names;
    std::string Folder;     // -o
    std::string Name;       // -O
    bool Recursive = false; // -r: whole folder trees
    bool Overwrite = false, SkipExisting = false, Resume = false;
    bool FollowLinks = false; // put -r: upload what links to files point at
};

bool ParseTransferArgs(bool upload, const std::vector<std::string>& args, size_t& pos, TransferArgs& out,
                       std::string& error) {
    CLI::App app(upload ? "upload files" : "download files", upload ? "put" : "get");
    app.add_option(upload ? "LOCAL" : "REMOTE", out.Names, "the files")->required();
    auto* o = app.add_option("-o,--output-dir", out.Folder, "the folder to put them in");
    auto* one = app.add_option("-O,--output", out.Name, "the name of a single file's copy")->excludes(o);
    auto* r = app.add_flag("-r,--recursive", out.Recursive, "whole folder trees")->excludes(one);
    auto* ow = app.add_flag("--overwrite", out.Overwrite, "replace files that exist (trees)")->needs(r);
    auto* skip = app.add_flag("--skip-existing", out.SkipExisting, "keep files that exist (trees)")
                     ->needs(r)
                     ->excludes(ow);
    app.add_flag("--resume", out.Resume, "continue shorter files (trees)")
        ->needs(r)
        ->excludes(ow)
        ->excludes(skip);
    if (upload)
        app.add_flag("--follow-links", out.FollowLinks, "upload the files symbolic links point at (trees)")
            ->needs(r);
    if (!ParseCommandArgs(app, args, pos, upload ? kPutUsage : kGetUsage, error))
        return false;
    if (!out.Name.empty() && out.Names.size() != 1) {
        error = std::string("tarnwick-cli: ") + (upload ? "put" : "get") + ": -O names one file; use -o " +
                (upload ? "REMOTEFOLDER" : "FOLDER") + " for several";
        return false;
    }
    return true;
}

// The overwrite answer of a tree transfer; the global --resume counts as one too.
TOverwriteAnswer TreeAnswer(const CliSession& cli, const TransferArgs& a) {
    if (a.SkipExisting)
        return TOverwriteAnswer::SkipAll;
    if (a.Resume || (cli.Resume && !a.Overwrite))
        return TOverwriteAnswer::ResumeAll;
    return TOverwriteAnswer::OverwriteAll;
}

struct ListArgs {
    std::string Path;
    bool Parsed = false;
    bool Json = false;
};

bool ParseListArgs(const std::vector<std::string>& args, size_t& pos, ListArgs& out, std::string& error) {
    CLI::App app("list a remote folder", "ls");
    app.add_option("PATH", out.Path, "remote folder");
    auto* p = app.add_flag("--parsed", out.Parsed, "one parsed entry per line");
    app.add_flag("--json", out.Json, "the parsed entries as JSON")->excludes(p);
    return ParseCommandArgs(app, args, pos, kListUsage, error);
}

// The sizes the server gives for the files (SIZE), -1 where it gives none. All are asked in one
// go, each tagged with its place, so many small files cost one round of hand-overs, not one each.
std::vector<int64_t> RemoteSizes(CliSession& cli, const std::vector<FileJob>& jobs) {
    std::vector<int64_t> sizes(jobs.size(), -1);
    if (jobs.empty())
        return sizes;
    cli.Run([&](TQFtpClient& s) {
        for (size_t i = 0; i < jobs.size(); ++i)
            s.AddCommand("SIZE " + jobs[i].Remote, static_cast<int64_t>(i) + 1);
    });
    for (const auto& r : cli.Results()) {
        if (r.Verb != "SIZE" || !r.Ok || r.Code != 213 || r.Tag < 1 ||
            r.Tag > static_cast<int64_t>(sizes.size()))
            continue;
        const std::string reply =
            r.Reply.substr(r.Reply.rfind('\n') == std::string::npos ? 0 : r.Reply.rfind('\n') + 1);
        const std::string digits = Trim(reply.size() > 4 ? reply.substr(4) : std::string());
        if (digits.empty() || digits.size() > 18 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        sizes[static_cast<size_t>(r.Tag - 1)] = std::stoll(digits);
    }
    return sizes;
}

int64_t LocalSize(const std::string& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return -1;
    const auto n = fs::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(n);
}

// Downloads that ended well although the engine had no size to check them against (the server
// announced none): the server's SIZE is asked now and compared with what arrived. False, with a
// line per file, when a file is shorter or longer than the server says.
bool CheckUnannouncedSizes(CliSession& cli, const std::vector<FileJob>& jobs) {
    if (cli.Session().Active().TransferType != TTransferType::Binary)
        return true; // text transfers change the line ends: the sizes cannot be compared
    std::vector<FileJob> unchecked;
    for (const FileJob& job : jobs)
        if (job.Queued && job.Done && job.Size < 0 && job.Checked < 0)
            unchecked.push_back(job);
    if (unchecked.empty() || cli.Disconnected())
        return true;
    const std::vector<int64_t> sizes = RemoteSizes(cli, unchecked);
    bool all = true;
    for (size_t i = 0; i < unchecked.size(); ++i) {
        const int64_t have = LocalSize(unchecked[i].Local);
        if (sizes[i] < 0 || have == sizes[i])
            continue;
        all = false;
        PrintError(Format("tarnwick-cli: get failed: %s: 文件不完整 (%lld of %lld bytes arrived)",
                          RemoteOut(unchecked[i].Remote).c_str(), static_cast<long long>(have),
                          static_cast<long long>(sizes[i])));
    }
    return all;
}

// Two sources that would land on one target would overwrite each other.
bool TargetsDistinct(const std::vector<FileJob>& jobs, bool upload) {
    std::map<std::string, const FileJob*> seen;
    for (const FileJob& job : jobs) {
        const std::string& target = upload ? job.Remote : job.Local;
        const auto [it, fresh] = seen.emplace(target, &job);
        if (!fresh) {
            PrintError(std::string("tarnwick-cli: ") + (upload ? "put" : "get") + ": " +
                       (upload ? it->second->Local : it->second->Remote) + " and " +
                       (upload ? job.Local : job.Remote) + " would both become " + target);
            return false;
        }
    }
    return true;
}

// A local path made absolute (the current folder for "").
std::string AbsoluteFolder(const std::string& path) {
    std::error_code ec;
    return fs::absolute(path.empty() ? fs::current_path(ec) : fs::path(path), ec).lexically_normal().string();
}

// Remote names made absolute against the session's folder ("" is the folder itself).
std::vector<std::string> AbsoluteRemote(CliSession& cli, const std::vector<std::string>& names) {
    const std::string home =
        cli.Session().CurrentDir().empty() ? std::string("/") : cli.Session().CurrentDir();
    std::vector<std::string> out;
    for (const std::string& n : names)
        out.push_back(n.empty() ? home : n[0] == '/' ? n : JoinRemote(home, n));
    return out;
}

bool Get(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    TransferArgs a;
    std::string error;
    if (!ParseTransferArgs(false, args, pos, a, error)) {
        PrintError(error);
        return false;
    }
    std::vector<std::string> names = a.Names;
    for (auto& name : names)
        name = RemoteArg(name);
    if (a.Recursive)
        return GetTree(cli, names, a.Folder, TreeAnswer(cli, a));
    const std::string& folder = a.Folder;
    const std::string& localName = a.Name;
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        PrintError("tarnwick-cli: get: " + folder + " is not a folder");
        return false;
    }
    std::vector<FileJob> jobs;
    for (const std::string& remote : names) {
        const std::string base = RemoteOut(BaseName(remote));
        if (base.empty() && localName.empty()) {
            PrintError("tarnwick-cli: get: " + RemoteOut(remote) + " names no file");
            return false;
        }
        const std::string local = !localName.empty() ? localName
                                  : folder.empty()   ? base
                                                     : (fs::path(folder) / base).string();
        jobs.push_back({remote, local});
    }
    if (!TargetsDistinct(jobs, false))
        return false;
    if (cli.Resume) {
        // Where a download goes on depends on the server's size: it is asked first.
        const std::vector<int64_t> sizes = RemoteSizes(cli, jobs);
        for (size_t i = 0; i < jobs.size(); ++i) {
            FileJob& job = jobs[i];
            job.Size = sizes[i];
            const int64_t have = LocalSize(job.Local);
            if (job.Size >= 0 && have > job.Size) {
                job.Queued = false;
                job.Failure =
                    Format("the local file (%lld bytes) is larger than the remote one (%lld bytes), so "
                           "it cannot be resumed; download it without --resume to replace it",
                           static_cast<long long>(have), static_cast<long long>(job.Size));
            } else if (job.Size >= 0 && have == job.Size) {
                job.Queued = false;
                job.Done = true; // nothing is missing
            }
        }
    }
    // Without --resume nothing is asked up front: the engine checks each file against the size the
    // server announces with the transfer ("150 ... (N bytes)"), and only the files that came
    // without one are checked afterwards (CheckUnannouncedSizes), so that a download the server
    // cut short (and still answered 226) is never taken for a complete one.
    bool ok = RunTransfers(cli, jobs, false, [&](TQFtpClient& s) {
        for (const FileJob& job : jobs)
            if (job.Queued)
                s.Retrieve(job.Local, job.Remote, 0, false, false, cli.Resume, job.Size);
    });
    ok = CheckUnannouncedSizes(cli, jobs) && ok;
    // A copy under another name (-O) is not what an entry of the history can repeat.
    if (ok && localName.empty())
        RecordCliHistory(cli, kHistoryDownload, AbsoluteFolder(folder), {}, AbsoluteRemote(cli, names));
    return ok;
}

bool Put(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    TransferArgs a;
    std::string error;
    if (!ParseTransferArgs(true, args, pos, a, error)) {
        PrintError(error);
        return false;
    }
    if (a.Recursive) {
        // "put -r DIR... REMOTE_FOLDER": with two names or more and no -o, the last one is the
        // remote folder.
        if (a.Folder.empty() && a.Names.size() > 1) {
            a.Folder = a.Names.back();
            a.Names.pop_back();
        }
        return PutTree(cli, a.Names, a.Folder.empty() ? a.Folder : RemoteArg(a.Folder), TreeAnswer(cli, a),
                       a.FollowLinks);
    }
    const std::vector<std::string>& names = a.Names;
    const std::string& folder = a.Folder;
    const std::string& remoteName = a.Name;
    std::vector<FileJob> jobs;
    for (const std::string& local : names) {
        std::error_code ec;
        if (!fs::is_regular_file(local, ec)) {
            PrintError("tarnwick-cli: put: " + local + " is not a file");
            return false;
        }
        const std::string base = BaseName(local);
        const std::string remote = RemoteArg(!remoteName.empty() ? remoteName
                                             : folder.empty()    ? base
                                                                 : JoinRemote(folder, base));
        jobs.push_back({remote, local, LocalSize(local)});
    }
    if (!TargetsDistinct(jobs, true))
        return false;
    if (cli.Resume) {
        // The upload goes on from the server's size: a remote file larger than the local one can
        // never become equal to it.
        const std::vector<int64_t> sizes = RemoteSizes(cli, jobs);
        for (size_t i = 0; i < jobs.size(); ++i) {
            FileJob& job = jobs[i];
            const int64_t there = sizes[i];
            if (there >= 0 && job.Size >= 0 && there > job.Size) {
                job.Queued = false;
                job.Failure =
                    Format("the remote file (%lld bytes) is larger than the local one (%lld bytes), "
                           "so it cannot be resumed; upload it without --resume to replace it",
                           static_cast<long long>(there), static_cast<long long>(job.Size));
            }
        }
    }
    const bool ok = RunTransfers(cli, jobs, true, [&](TQFtpClient& s) {
        for (const FileJob& job : jobs)
            // With --resume the server's size decides where the upload goes on; without it the
            // remote file is replaced.
            if (job.Queued)
                s.Store(job.Local, job.Remote, 0, false, cli.Resume, job.Size);
    });
    if (ok && remoteName.empty()) {
        std::vector<std::string> files;
        for (const std::string& local : names)
            files.push_back(AbsoluteFolder(local));
        RecordCliHistory(cli, kHistoryUpload, AbsoluteRemote(cli, {RemoteArg(folder)}).front(), {}, files);
    }
    return ok;
}

bool List(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    ListArgs a;
    std::string error;
    if (!ParseListArgs(args, pos, a, error)) {
        PrintError(error);
        return false;
    }
    const std::string path = RemoteArg(a.Path);
    const bool parsed = a.Parsed, json = a.Json;
    TQFtpClient& s = cli.Session();
    bool received = false;
    TQListingLines lines;
    std::string formatted;
    std::optional<TQListing> records; // read on the way in, written out in pieces
    TSubscription listening = cli.Events().Subscribe(
        &TQFtpClient::OnListReceived, [&](TQFtpClient& c, const TQListingLines& got, const std::string&) {
            received = true;
            if (!parsed && !json) {
                lines = got;
                return;
            }
            // Records read on the way in (from text that needed no decoding, so without raw bytes)
            // are written out in pieces once the command is over.
            records.reset();
            formatted.clear();
            if (c.ParsedListing()) {
                records = c.TakeParsedListing();
                return;
            }
            // Formatted right here, so that the listing is not copied first. --parsed escapes bytes
            // that are not UTF-8, so names the session kept as raw bytes are given back as those bytes
            // first; --json shows them as replacement marks. Raw bytes stand for bytes 0x80-0xFF only,
            // so giving them back never moves a line break.
            if (!json && HasRawBytes(got.Text()))
                formatted = FormatListing(TQListingLines(RemoteOut(got.Text())), json);
            else
                formatted = FormatListing(got, json);
        });
    s.SetParseListingsAhead(parsed || json);
    cli.Run([&](TQFtpClient& c) { c.List(path, 0); });
    s.SetParseListingsAhead(false);
    listening.Reset();
    if (!received) {
        PrintError("tarnwick-cli: ls failed: " +
                   (cli.Error.empty() ? std::string("no listing received") : cli.Error));
        return false;
    }
    if (records) {
        WriteCompactListing(*records, json, [](std::string_view piece) {
            std::fwrite(piece.data(), 1, piece.size(), stdout);
        });
    } else if (parsed || json) {
        std::fwrite(formatted.data(), 1, formatted.size(), stdout);
    } else {
        for (const std::string_view line : lines)
            PrintLines(stdout, RemoteOut(std::string(line)));
    }
    std::fflush(stdout);
    return true;
}

} // namespace

void RegisterTransferCommands() {
    RegisterSessionCommand(
        {"ls", std::string(kListUsage) + "   list a remote folder (raw, or parsed)",
         "ls --parsed prints one entry a line: kind (d or -), size, date (YYYY-MM-DD HH:MM,\n"
         "  empty when unknown), attributes, name, separated by tabs. In the attributes and\n"
         "  the name a backslash is written \\\\, a tab \\t, a line feed \\n, a carriage\n"
         "  return \\r, and any other control character (and any byte that is not UTF-8)\n"
         "  \\xHH. ls --json gives the exact names (JSON escapes). On a terminal, text from\n"
         "  the server (raw listings, replies, the -v log) shows control characters as \\xHH.\n"},
        List, [](const std::vector<std::string>& args, size_t& pos, std::string& error) {
            ListArgs a;
            return ParseListArgs(args, pos, a, error);
        });
    RegisterSessionCommand({"get", std::string(kGetUsage) + "   download files or folder trees",
                            "get saves each REMOTE file under its own name in the current folder, or in\n"
                            "  FOLDER with -o; -O LOCALNAME names the local file of a single download.\n"
                            "  get -r copies whole folders; a file that exists is replaced (--overwrite),\n"
                            "  kept (--skip-existing) or continued when shorter (--resume). The exit\n"
                            "  status is 1 and the failures are listed when anything did not arrive.\n"},
                           Get, [](const std::vector<std::string>& args, size_t& pos, std::string& error) {
                               TransferArgs a;
                               return ParseTransferArgs(false, args, pos, a, error);
                           });
    RegisterSessionCommand(
        {"put", std::string(kPutUsage) + "   upload files or folder trees",
         "put stores each LOCAL file under its own name in the remote folder, or in\n"
         "  REMOTEFOLDER with -o; -O REMOTENAME names the remote file of a single upload.\n"
         "  put -r copies whole local folders into REMOTE_FOLDER (the last name, or -o);\n"
         "  --overwrite, --skip-existing and --resume decide about files that exist.\n"
         "  Symbolic links inside the folders are left out and named, unless --follow-links\n"
         "  uploads the files they point at (links to folders are never followed).\n"},
        Put, [](const std::vector<std::string>& args, size_t& pos, std::string& error) {
            TransferArgs a;
            return ParseTransferArgs(true, args, pos, a, error);
        });
}

} // namespace tarnwick::cli
