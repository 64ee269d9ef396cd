// tarnwick-cli's remote file operations: rm (also whole trees), chmod (also recursive), mv, url and
// tree. Trees are walked exactly as the window walks them (TTreeTransfer), so the command line
// deletes and changes what the window would, and nothing that was not listed.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "client/FileOpsText.h"
#include "client/RemotePath.h"
#include "client/TRecursiveWalk.h"
#include "client/TRemoteTree.h"
#include "client/TTreeTransfer.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQListingParser.h"
#include "session/TSessionEvents.h"

namespace tarnwick::cli {

namespace {

// Each usage text serves both the runtime errors and the checks registered at the end of the file.
const char* const kRmUsage = "rm [-r [--force]] PATH...";
const char* const kChmodUsage = "chmod [-R] MODE PATH...";
const char* const kMvUsage = "mv PATH... TARGET_FOLDER";
const char* const kUrlUsage = "url [--with-password] PATH";
const char* const kTreeUsage = "tree [PATH] [--depth N]";

// A command's arguments up to the next command name: the flags it knows and the rest.
struct Args {
    // Names keeps the non-flag arguments in order; Flags keeps each known flag as typed,
    // duplicates included; Depth is the raw text after --depth, checked only by tree.
    std::vector<std::string> Names;
    std::vector<std::string> Flags;
    std::string Depth;
    bool Has(const char* flag) const {
        for (const auto& f : Flags)
            if (f == flag)
                return true;
        return false;
    }
};

// Consumes arguments until one names a session command, so several commands can share a line: "rm
// -r a b pwd" stops at pwd with Names {a, b}. A path spelled like a command name ends the list in
// the same way.
bool Take(const std::vector<std::string>& args, size_t& pos, const std::vector<std::string>& known,
          bool takesDepth, const char* name, const char* usage, Args& out, std::string& error) {
    while (pos < args.size() && !FindSessionCommand(args[pos])) {
        const std::string& a = args[pos++];
        // --depth takes the following argument whatever it is, even a command name; for commands
        // without takesDepth it falls to the unknown-option error.
        if (a == "--depth" && takesDepth) {
            if (pos >= args.size()) {
                error =
                    std::string("tarnwick-cli: ") + name + ": --depth needs a number (usage: " + usage + ")";
                return false;
            }
            out.Depth = args[pos++];
            continue;
        }
        bool flag = false;
        for (const auto& k : known)
            flag = flag || a == k;
        if (flag) {
            out.Flags.push_back(a);
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            error =
                std::string("tarnwick-cli: ") + name + ": unknown option " + a + " (usage: " + usage + ")";
            return false;
        } else {
            out.Names.push_back(a);
        }
    }
    return true;
}

// An absolute path with "." and ".." resolved, so that a check of the path is a check of what the
// server will act on.
std::string Absolute(CliSession& cli, const std::string& name) {
    // For example, "/pub/../a/./b/" gives the parts pub, then ".." drops pub, then a and b, so the
    // result is "/a/b"; ".." at the root stays at "/".
    const std::string n = RemoteArg(name);
    const std::string here =
        cli.Session().CurrentDir().empty() ? std::string("/") : cli.Session().CurrentDir();
    const std::string joined = !n.empty() && n[0] == '/' ? n : JoinRemotePath(here, n);
    std::vector<std::string> parts;
    size_t pos = 0;
    // Uses <= so the piece after the last '/' is still read; empty pieces from "//" or a trailing
    // slash are skipped.
    while (pos <= joined.size()) {
        size_t end = joined.find('/', pos);
        if (end == std::string::npos)
            end = joined.size();
        const std::string part = joined.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (const std::string& p : parts)
        out += "/" + p;
    return out.empty() ? std::string("/") : out;
}

// Sorts paths into folders and files by entering each one (and coming back).
bool Classify(CliSession& cli, const char* verb, const std::vector<std::string>& names,
              std::vector<std::string>& folders, std::vector<std::string>& files) {
    // A path counts as a folder when any result of its run is a successful CWD; everything else,
    // including a path that does not exist, goes to files. The return of Run is ignored, since a
    // refused CWD is the expected answer for a file.
    TQFtpClient& s = cli.Session();
    const std::string here = s.CurrentDir().empty() ? std::string("/") : s.CurrentDir();
    for (const std::string& n : names) {
        const std::string path = Absolute(cli, n);
        cli.Run([&](TQFtpClient& c) { c.ChangeDir(path, 0); });
        bool entered = false;
        for (const auto& r : cli.Results())
            entered = entered || (r.Verb == "CWD" && r.Ok);
        (entered ? folders : files).push_back(path);
        if (cli.Disconnected()) {
            PrintError(std::string("tarnwick-cli: ") + verb + " failed: connection lost");
            return false;
        }
    }
    // Returns to the folder that was current before the loop, so the command leaves the session
    // where it found it.
    cli.Run([&](TQFtpClient& c) { c.ChangeDir(here, 0); });
    return true;
}

// Messages starting with '<' or '>' are left out; every other message and every failure is
// printed. Success needs both ok and an empty failure list.
bool Report(const char* verb, TTreeTransfer& run, bool ok) {
    for (const std::string& m : run.Messages)
        if (!m.empty() && m[0] != '<' && m[0] != '>')
            PrintError(std::string("tarnwick-cli: ") + verb + ": " + m);
    for (const auto& f : run.Failures)
        PrintError(std::string("tarnwick-cli: ") + verb + " failed: " + RemoteOut(f.Path) + ": " + f.Reason);
    return ok && run.Failures.empty();
}

bool RunPlain(CliSession& cli, const char* verb, const std::function<void(TQFtpClient&)>& queue) {
    if (cli.Run(queue))
        return true;
    PrintError(std::string("tarnwick-cli: ") + verb + " failed: " + cli.Error);
    return false;
}

// "/" stands in when no login folder is known, so the rm guard below still protects the root.
std::string LoginDir(CliSession& cli) {
    if (cli.LoginDir.empty())
        return "/";
    return NormalizeListPath(cli.LoginDir);
}

// Without -r, every name is deleted in one plain run; with -r, names are sorted into folders and
// files, guarded, and handed to TTreeTransfer::Delete.
bool Rm(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    Args a;
    std::string error;
    if (!Take(args, pos, {"-r", "-R", "--recursive", "--force"}, false, "rm", kRmUsage, a, error) ||
        a.Names.empty()) {
        PrintError(error.empty() ? std::string("tarnwick-cli: usage: ") + kRmUsage : error);
        return false;
    }
    const bool recursive = a.Has("-r") || a.Has("-R") || a.Has("--recursive");
    if (!recursive) {
        return RunPlain(cli, "rm", [&](TQFtpClient& s) {
            for (const std::string& n : a.Names)
                s.DeleteFile(RemoteArg(n), 0);
        });
    }
    std::vector<std::string> folders, files;
    if (!Classify(cli, "rm", a.Names, folders, files))
        return false;
    // Removing the root or the login folder (or a folder holding it) takes everything the account
    // works in: only on request.
    const std::string home = LoginDir(cli);
    // The order is IsRemotePathInside(home, f): with home "/home/u", the folder "/home" is refused
    // unless --force is given.
    if (!a.Has("--force"))
        for (const std::string& f : folders)
            if (f == "/" || IsRemotePathInside(home, f)) {
                PrintError(
                    "tarnwick-cli: rm: refusing to remove " + RemoteOut(f) +
                    (f == "/" ? std::string(" (the root)") : " (it holds the login folder " + home + ")") +
                    "; add --force to remove it anyway");
                return false;
            }
    // TTreeTransfer does the walking and deleting; Report turns its messages and per-path failures
    // into the exit result.
    TTreeTransfer run(cli.Events(), cli.Loop(), TOverwriteAnswer::OverwriteAll);
    const bool ok = run.Delete(folders, files);
    return Report("rm", run, ok);
}

bool Chmod(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    Args a;
    std::string error;
    if (!Take(args, pos, {"-R", "-r", "--recursive"}, false, "chmod", kChmodUsage, a, error) ||
        a.Names.size() < 2) {
        PrintError(error.empty() ? std::string("tarnwick-cli: usage: ") + kChmodUsage : error);
        return false;
    }
    // The first name is the mode, e.g. "chmod -R 755 a b" gives mode "755" and paths {a, b}; the
    // mode is checked before anything is sent.
    const std::string mode = a.Names[0];
    if (!ValidPermissionText(mode)) {
        PrintError("tarnwick-cli: chmod: " + mode + " is not a mode of one to three octal digits");
        return false;
    }
    const std::vector<std::string> names(a.Names.begin() + 1, a.Names.end());
    // Without a recursive flag, one run queues a Chmod for every path, with no folder check.
    if (!(a.Has("-R") || a.Has("-r") || a.Has("--recursive")))
        return RunPlain(cli, "chmod", [&](TQFtpClient& s) {
            for (const std::string& n : names)
                s.Chmod(RemoteArg(n), mode, 0);
        });
    std::vector<std::string> folders, files;
    if (!Classify(cli, "chmod", names, folders, files))
        return false;
    TTreeTransfer run(cli.Events(), cli.Loop(), TOverwriteAnswer::OverwriteAll);
    const bool ok = run.Chmod(folders, files, mode);
    return Report("chmod", run, ok);
}

bool Mv(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    Args a;
    std::string error;
    if (!Take(args, pos, {}, false, "mv", kMvUsage, a, error) || a.Names.size() < 2) {
        PrintError(error.empty() ? std::string("tarnwick-cli: usage: ") + kMvUsage : error);
        return false;
    }
    // The target becomes absolute with a trailing slash, and each source is renamed into it.
    const std::string target = WithSlash(Absolute(cli, a.Names.back()));
    std::vector<std::string> sources;
    // Every source is checked before anything is queued, so one refused source (the root, or a
    // folder holding the target as in "mv /a /a/b") stops the whole move.
    for (size_t i = 0; i + 1 < a.Names.size(); ++i) {
        const std::string from = Absolute(cli, a.Names[i]);
        if (from == "/" || IsRemotePathInside(target, from)) {
            PrintError("tarnwick-cli: mv: cannot move " + RemoteOut(from) + " into itself");
            return false;
        }
        sources.push_back(from);
    }
    return RunPlain(cli, "mv", [&](TQFtpClient& s) {
        for (const std::string& from : sources)
            s.Rename(from, target, 0);
    });
}

// Prints the address of one path built from the session's login settings; when the password is
// left out, the user name (unless anonymous) is put in here after the scheme, percent-encoded and
// followed by '@'.
bool Url(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    Args a;
    std::string error;
    if (!Take(args, pos, {"--with-password"}, false, "url", kUrlUsage, a, error) || a.Names.size() != 1) {
        PrintError(error.empty() ? std::string("tarnwick-cli: usage: ") + kUrlUsage : error);
        return false;
    }
    TQFtpClient& s = cli.Session();
    const std::string path = Absolute(cli, a.Names[0]);
    const bool withPassword = a.Has("--with-password");
    const TQFtpSettings& login = s.Settings();
    std::string url = BuildFtpUrl(login.Host, login.UserName, login.Password, withPassword, login.Port, path,
                                  login.SecurityMode);
    if (!withPassword && !login.UserName.empty() && !EqualsNoCase(login.UserName, "anonymous"))
        url.insert(FtpUrlSchemeLength(login.SecurityMode),
                   PercentEncode(login.UserName, false) + "@"); // the user, never the password
    // The warning goes to stderr so that stdout carries only the address.
    if (withPassword && !EqualsNoCase(login.UserName, "anonymous"))
        PrintError("tarnwick-cli: url: warning: the address holds the password in clear text");
    std::printf("%s\n", RemoteOut(url).c_str());
    std::fflush(stdout);
    return true;
}

bool Tree(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    Args a;
    std::string error;
    if (!Take(args, pos, {}, true, "tree", kTreeUsage, a, error) || a.Names.size() > 1) {
        PrintError(error.empty() ? std::string("tarnwick-cli: usage: ") + kTreeUsage : error);
        return false;
    }
    // The depth defaults to kMaxDepth; --depth must be all digits and in 1..kMaxDepth, so "3x"
    // (end points at 'x') and "0" are refused.
    int depth = TRecursiveWalk::kMaxDepth;
    if (!a.Depth.empty()) {
        char* end = nullptr;
        const long d = std::strtol(a.Depth.c_str(), &end, 10);
        if (!end || *end || d < 1 || d > TRecursiveWalk::kMaxDepth) {
            PrintError("tarnwick-cli: tree: --depth takes 1 to " + std::to_string(TRecursiveWalk::kMaxDepth));
            return false;
        }
        depth = static_cast<int>(d);
    }
    const std::string here =
        cli.Session().CurrentDir().empty() ? std::string("/") : cli.Session().CurrentDir();
    const std::string start = a.Names.empty() ? NormalizeListPath(here) : Absolute(cli, a.Names[0]);
    TRemoteTree tree;
    // Level by level, as the window's walk lists.
    std::vector<std::string> level{start};
    bool failed = false;
    for (int d = 0; d < depth && !level.empty(); ++d) {
        std::vector<std::string> next;
        for (const std::string& folder : level) {
            bool received = false;
            // The subscription lives only for this folder's List run and is reset right after, so
            // later listings never fill this tree. received marks a run that succeeded but
            // delivered no listing as a failure.
            TSubscription listening = cli.Events().Subscribe(
                &TQFtpClient::OnListReceived,
                [&](TQFtpClient&, const std::vector<std::string>& lines, const std::string&) {
                    std::vector<TFileAttr> entries;
                    received = true;
                    if (ParseListing(lines, entries))
                        if (TRemoteNode* node = tree.EnsurePath(folder)) {
                            tree.FillFolder(node, entries, true);
                            // Folders first, then files, each by name, as the views show them.
                            tree.SortChildren(node, [](const TFileAttr& x, const TFileAttr& y) {
                                if (x.Kind != y.Kind)
                                    return x.Kind == kFileKindDirectory;
                                return x.Name < y.Name;
                            });
                        }
                });
            const bool ok = cli.Run([&](TQFtpClient& c) { c.List(folder, 0); });
            listening.Reset();
            // One folder that cannot be listed is reported and skipped; the walk goes on unless
            // the connection is gone, and the command then returns false.
            if (!ok || !received) {
                PrintError("tarnwick-cli: tree: cannot list " + RemoteOut(folder) +
                           (cli.Error.empty() ? std::string() : ": " + cli.Error));
                failed = true;
                if (cli.Disconnected())
                    return false;
                continue;
            }
            if (d + 1 < depth)
                if (TRemoteNode* node = tree.FindNode(folder))
                    for (auto& c : node->Children)
                        if (c->IsFolder())
                            next.push_back(tree.NodePath(c.get()));
        }
        level = std::move(next);
    }
    // When start itself could not be listed there is no node, and its error has already been
    // printed.
    TRemoteNode* node = tree.FindNode(start);
    if (!node)
        return false;
    std::string text = ExportTree(tree, node, false);
    std::string out;
    // Every '\r' from the exported text is dropped, along with one trailing newline, before the
    // lines are printed.
    for (char c : text)
        if (c != '\r')
            out += c;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    PrintLines(stdout, RemoteOut(out));
    std::fflush(stdout);
    return !failed;
}

// The argument checks main runs before it connects.
SessionCommandCheck Check(std::vector<std::string> known, bool takesDepth, const char* name,
                          const char* usage, size_t minNames, size_t maxNames) {
    // Runs the same Take on a fresh Args and then bounds the count of names, e.g. url needs
    // exactly one; errors go only into error.
    return [=](const std::vector<std::string>& args, size_t& pos, std::string& error) {
        Args a;
        if (!Take(args, pos, known, takesDepth, name, usage, a, error))
            return false;
        if (a.Names.size() < minNames || a.Names.size() > maxNames) {
            error = std::string("tarnwick-cli: usage: ") + usage;
            return false;
        }
        return true;
    };
}

} // namespace

void RegisterFileOpsCommands() {
    // The largest size_t, so maxNames never limits the commands given it.
    const size_t any = static_cast<size_t>(-1);
    RegisterSessionCommand({"rm", std::string(kRmUsage) + "   delete remote files (-r: whole folder trees)",
                            "rm -r lists each folder tree and deletes what it found, files first, each\n"
                            "  folder after its subfolders; it refuses \"/\" and the login folder (and any\n"
                            "  folder holding it) unless --force is given. Refused deletes are listed.\n"},
                           Rm, Check({"-r", "-R", "--recursive", "--force"}, false, "rm", kRmUsage, 1, any));
    RegisterSessionCommand(
        {"chmod", std::string(kChmodUsage) + "   change permissions (SITE CHMOD; -R: trees)", ""}, Chmod,
        Check({"-R", "-r", "--recursive"}, false, "chmod", kChmodUsage, 2, any));
    RegisterSessionCommand(
        {"mv", std::string(kMvUsage) + "   move remote files and folders into a folder", ""}, Mv,
        Check({}, false, "mv", kMvUsage, 2, any));
    RegisterSessionCommand({"url", std::string(kUrlUsage) + "   print the ftp:// address of a remote path",
                            "url leaves the password out unless --with-password is given.\n"},
                           Url, Check({"--with-password"}, false, "url", kUrlUsage, 1, 1));
    RegisterSessionCommand({"tree", std::string(kTreeUsage) + "   print a remote folder tree", ""}, Tree,
                           Check({}, true, "tree", kTreeUsage, 0, 1));
}

} // namespace tarnwick::cli
