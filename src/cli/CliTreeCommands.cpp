// tarnwick-cli's recursive transfers. The tree is walked exactly as the window walks it; the
// overwrite question gets a fixed answer from the command line, one progress line covers the whole
// tree, and every file that did not arrive is listed at the end.
#include "cli/CliTreeCommands.h"

#include <cstdio>
#include <filesystem>

#include <unistd.h>

#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/remote/RemotePath.h"
#include "mainwindow/transfer/LocalTargetPath.h"
#include "mainwindow/transfer/TTreeTransfer.h"

namespace tarnwick::cli {

namespace {

namespace fs = std::filesystem;

struct TreeArgs {
    std::vector<std::string> Names;
    std::string Target;
    TOverwriteAnswer Answer = TOverwriteAnswer::OverwriteAll;
    bool Valid = true;
};

TreeArgs TakeTreeArgs(CliSession& cli, const std::vector<std::string>& args, size_t& pos, bool download) {
    TreeArgs t;
    int answers = 0;
    if (cli.Resume) {
        t.Answer = TOverwriteAnswer::ResumeAll;
        ++answers;
    }
    while (pos < args.size() && FindSessionCommand(args[pos]) == nullptr) {
        const std::string& a = args[pos++];
        if (a == "-o" && download && pos < args.size()) {
            t.Target = args[pos++];
        } else if (a == "--overwrite") {
            t.Answer = TOverwriteAnswer::OverwriteAll;
            ++answers;
        } else if (a == "--skip-existing") {
            t.Answer = TOverwriteAnswer::SkipAll;
            ++answers;
        } else if (a == "--resume") {
            t.Answer = TOverwriteAnswer::ResumeAll;
            ++answers;
        } else {
            t.Names.push_back(a);
        }
    }
    if (answers > 1 && !(answers == 2 && cli.Resume && t.Answer == TOverwriteAnswer::ResumeAll)) {
        std::fprintf(stderr, "tarnwick-cli: choose one of --overwrite, --skip-existing and --resume\n");
        t.Valid = false;
    }
    return t;
}

// "12/40 files  3.1 MB/9.8 MB  1.2 MB/s  0:05 left", rewritten in place on a terminal.
class TreeProgress {
public:
    TreeProgress() : enabled_(::isatty(STDERR_FILENO) == 1) {}
    void Draw(const TTreeTransferProgress& p) {
        if (!enabled_)
            return;
        if (p.Seconds - last_ < 0.1 && p.FilesDone < p.FilesTotal)
            return;
        last_ = p.Seconds;
        const double speed = p.Seconds > 0 ? static_cast<double>(p.Bytes) / p.Seconds : 0;
        std::string line = Format("%d/%d files  %s", p.FilesDone, p.FilesTotal, FormatSize(p.Bytes).c_str());
        if (p.BytesTotal > 0)
            line += "/" + FormatSize(p.BytesTotal);
        line += "  " + FormatSize(static_cast<int64_t>(speed)) + "/s";
        if (speed > 0 && p.BytesTotal > p.Bytes) {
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
    double last_ = -1;
};

bool Report(const char* verb, TTreeTransfer& transfer) {
    for (const std::string& m : transfer.Messages)
        std::fprintf(stderr, "tarnwick-cli: %s: %s\n", verb, PrintableName(m).c_str());
    for (const auto& f : transfer.Failures)
        std::fprintf(stderr, "tarnwick-cli: %s failed: %s: %s\n", verb, PrintableName(f.Path).c_str(),
                     PrintableName(f.Reason).c_str());
    return transfer.Failures.empty();
}

} // namespace

bool GetTree(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    TreeArgs t = TakeTreeArgs(cli, args, pos, true);
    if (!t.Valid)
        return false;
    if (t.Names.empty()) {
        std::fprintf(stderr, "tarnwick-cli: usage: get -r REMOTE_DIR... [-o FOLDER]\n");
        return false;
    }
    std::error_code ec;
    std::string target = t.Target.empty() ? fs::current_path(ec).string() : t.Target;
    target = fs::absolute(target, ec).lexically_normal().string();
    // Some servers answer a listing of a missing folder with an empty one: each folder must be
    // entered once before the walk, so that a mistyped name fails instead of giving nothing.
    TQFtpClient& s = cli.Session();
    const std::string home = s.CurrentDir.empty() ? std::string("/") : s.CurrentDir;
    std::vector<std::string> roots;
    for (const std::string& n : t.Names) {
        const std::string root = n.rfind('/', 0) == 0 ? n : JoinRemotePath(home, n);
        bool entered = false;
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
    cli.Run([&](TQFtpClient& c) { c.ChangeDir(home, 0); });
    TTreeTransfer transfer(s, cli.Loop(), t.Answer);
    TreeProgress progress;
    transfer.OnProgress = [&](const TTreeTransferProgress& p) { progress.Draw(p); };
    const bool ok = transfer.Download(roots, {}, target);
    progress.Finish();
    return Report("get", transfer) && ok;
}

bool PutTree(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    TreeArgs t = TakeTreeArgs(cli, args, pos, false);
    if (!t.Valid)
        return false;
    std::string remote = cli.Session().CurrentDir.empty() ? std::string("/") : cli.Session().CurrentDir;
    // With two names or more the last one is the remote folder ("/" exists locally as well, so
    // existence cannot tell them apart).
    if (t.Names.size() > 1) {
        remote = t.Names.back();
        t.Names.pop_back();
    }
    if (t.Names.empty()) {
        std::fprintf(stderr, "tarnwick-cli: usage: put -r LOCAL_DIR... [REMOTE_FOLDER]\n");
        return false;
    }
    std::vector<std::string> folders, files;
    for (const std::string& n : t.Names) {
        std::error_code ec;
        const std::string abs = fs::absolute(n, ec).lexically_normal().string();
        if (fs::is_directory(abs, ec))
            folders.push_back(abs);
        else if (fs::is_regular_file(abs, ec))
            files.push_back(abs);
        else {
            std::fprintf(stderr, "tarnwick-cli: put: %s is neither a file nor a folder\n", n.c_str());
            return false;
        }
    }
    TTreeTransfer transfer(cli.Session(), cli.Loop(), t.Answer);
    TreeProgress progress;
    transfer.OnProgress = [&](const TTreeTransferProgress& p) { progress.Draw(p); };
    const bool ok = transfer.Upload(folders, files, remote);
    progress.Finish();
    return Report("put", transfer) && ok;
}

} // namespace tarnwick::cli
