// tarnwick-cli's recursive transfers. The tree is walked exactly as the window walks it; the
// overwrite question gets a fixed answer from the command line, one progress line covers the whole
// tree, and every file that did not arrive is listed at the end.
#include "cli/CliTreeCommands.h"

#include "cli/CliHistory.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "client/LocalTargetPath.h"
#include "client/RemotePath.h"
#include "client/TTreeTransfer.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "session/TSessionEvents.h"

namespace tarnwick::cli {

namespace {

namespace fs = std::filesystem;

// "12/40 files  3.1 MB/9.8 MB  1.2 MB/s  0:05 left", rewritten in place on a terminal.
class TreeProgress {
public:
    // Progress is drawn only when stderr is a terminal, so piped or redirected stderr gets no
    // carriage-return lines.
    TreeProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}
    void Draw(const TTreeTransferProgress& p) {
        if (!enabled_)
            return;
        // Redraws come at most every 0.1 seconds, but the state with every file done is always
        // drawn, so the line ends showing 40/40 and not the last intermediate count.
        if (p.Seconds - last_ < 0.1 && p.FilesDone < p.FilesTotal)
            return;
        last_ = p.Seconds;
        // The speed is an average over the whole tree since it started, not the latest rate:
        // 6,000,000 bytes after 5 seconds give 1.2 MB/s.
        const double speed = p.Seconds > 0 ? static_cast<double>(p.Bytes) / p.Seconds : 0;
        std::string line = Format("%d/%d files  %s", p.FilesDone, p.FilesTotal, FormatSize(p.Bytes).c_str());
        if (p.BytesTotal > 0)
            line += "/" + FormatSize(p.BytesTotal);
        line += "  " + FormatSize(static_cast<int64_t>(speed)) + "/s";
        if (speed > 0 && p.BytesTotal > p.Bytes) {
            // The time left assumes the average speed holds: 6,000,000 bytes still missing at
            // 1,200,000 bytes/s give 5 seconds, drawn as "0:05 left".
            const auto left = static_cast<long long>(static_cast<double>(p.BytesTotal - p.Bytes) / speed);
            line += Format("  %lld:%02lld left", left / 60, left % 60);
        }
        std::fprintf(stderr, "\r%-78.78s", line.c_str());
        drawn_ = true;
    }
    // Ends the line before anything else is printed.
    void Finish() {
        if (drawn_)
            std::fprintf(stderr, "\n");
        drawn_ = false;
    }

private:
    bool enabled_;
    bool drawn_ = false;
    // Starting below zero makes the first Draw pass the 0.1-second check even when Seconds is 0.
    double last_ = -1;
};

// Messages are printed as notes, while Failures are printed as failed files; only Failures decide
// the result.
bool Report(const char* verb, TTreeTransfer& transfer) {
    for (const std::string& m : transfer.Messages)
        PrintError(std::string("tarnwick-cli: ") + verb + ": " + m);
    for (const auto& f : transfer.Failures)
        PrintError(std::string("tarnwick-cli: ") + verb + " failed: " + f.Path + ": " + f.Reason);
    return transfer.Failures.empty();
}

} // namespace

bool GetTree(CliSession& cli, const std::vector<std::string>& remoteFolders, const std::string& folder,
             TOverwriteAnswer answer) {
    std::error_code ec;
    // The local target is made absolute before any transfer, so history and the walk use one fixed
    // folder even if the current one changes; an empty -o means the current folder.
    std::string target = folder.empty() ? fs::current_path(ec).string() : folder;
    target = fs::absolute(target, ec).lexically_normal().string();
    // Some servers answer a listing of a missing folder with an empty one: each folder must be
    // entered once before the walk, so that a mistyped name fails instead of giving nothing.
    TQFtpClient& s = cli.Session();
    const std::string home = s.CurrentDir().empty() ? std::string("/") : s.CurrentDir();
    std::vector<std::string> roots;
    for (const std::string& n : remoteFolders) {
        // A name that starts with '/' is taken as it is; any other name is joined onto the
        // session's current folder.
        const std::string root = n.rfind('/', 0) == 0 ? n : JoinRemotePath(home, n);
        bool entered = false;
        // The root counts as a folder only if some result of this run is a successful CWD. The
        // first root that fails ends the command before anything is downloaded.
        cli.Run([&](TQFtpClient& c) { c.ChangeDir(root, 0); });
        for (const auto& r : cli.Results())
            entered = entered || (r.Verb == "CWD" && r.Ok);
        if (!entered) {
            std::fprintf(stderr, "tarnwick-cli: get: %s is not a folder on the server\n",
                         PrintableName(n).c_str());
            return false;
        }
        roots.push_back(root);
    }
    // The checks above left the session inside the last root, so it goes back to the folder it
    // started in before the walk.
    cli.Run([&](TQFtpClient& c) { c.ChangeDir(home, 0); });
    TTreeTransfer transfer(cli.Events(), cli.Loop(), answer);
    TreeProgress progress;
    transfer.OnProgress = [&](const TTreeTransferProgress& p) { progress.Draw(p); };
    const bool ok = transfer.Download(roots, {}, target);
    progress.Finish();
    // Report is evaluated first, so messages and failures are printed even when Download already
    // returned false.
    const bool all = Report("get", transfer) && ok;
    // History is recorded only when every file arrived and no failure was listed.
    if (all)
        RecordCliHistory(cli, kHistoryDownload, target, roots, {});
    return all;
}

bool PutTree(CliSession& cli, const std::vector<std::string>& localPaths, const std::string& folder,
             TOverwriteAnswer answer, bool followLinks) {
    // The remote target is -o when given, otherwise the session's current folder, or "/" when that
    // is unknown.
    std::string remote = !folder.empty()                      ? folder
                         : cli.Session().CurrentDir().empty() ? std::string("/")
                                                              : cli.Session().CurrentDir();
    std::vector<std::string> folders, files;
    for (const std::string& n : localPaths) {
        std::error_code ec;
        const std::string abs = fs::absolute(n, ec).lexically_normal().string();
        // Anything that is neither a folder nor a regular file stops the command before any upload
        // starts.
        if (fs::is_directory(abs, ec))
            folders.push_back(abs);
        else if (fs::is_regular_file(abs, ec))
            files.push_back(abs);
        else {
            PrintError("tarnwick-cli: put: " + n + " is neither a file nor a folder");
            return false;
        }
    }
    TTreeTransfer transfer(cli.Events(), cli.Loop(), answer);
    // Link following must be set before Upload, which walks the folders.
    transfer.FollowLinks(followLinks);
    TreeProgress progress;
    transfer.OnProgress = [&](const TTreeTransferProgress& p) { progress.Draw(p); };
    const bool ok = transfer.Upload(folders, files, remote);
    progress.Finish();
    const bool all = Report("put", transfer) && ok;
    // A relative remote target is joined onto the session's folder so that the history entry holds
    // an absolute path.
    if (all)
        RecordCliHistory(cli, kHistoryUpload,
                         remote.rfind('/', 0) == 0
                             ? remote
                             : JoinRemotePath(cli.Session().CurrentDir().empty() ? std::string("/")
                                                                                 : cli.Session().CurrentDir(),
                                              remote),
                         folders, files);
    return all;
}

} // namespace tarnwick::cli
