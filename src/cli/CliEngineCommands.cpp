// tarnwick-cli's plain session commands: quote, pwd, cd, mkdir, rmdir, rename, site-pswd (rm and
// chmod, with their recursive forms, are in CliFileOpsCommands).
#include <cstdio>

#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "engine/TQFtpClient.h"

namespace tarnwick::cli {

namespace {
// Takes n arguments from args at pos; false (with a usage line) when they are missing.
bool TakeArgs(const std::vector<std::string>& args, size_t& pos, size_t n, const char* usage,
              std::vector<std::string>& out) {
    // The check uses pos + n against the size, e.g. with 3 arguments, pos 2 and n 2 it gets 4 > 3,
    // prints the usage and leaves pos unchanged.
    if (pos + n > args.size()) {
        std::fprintf(stderr, "tarnwick-cli: usage: %s\n", usage);
        return false;
    }
    // Copies exactly the n arguments and moves pos past them, so the next command on the line
    // starts right after them.
    out.assign(args.begin() + static_cast<long>(pos), args.begin() + static_cast<long>(pos + n));
    pos += n;
    return true;
}

bool RunOne(CliSession& session, const std::string& name, const std::function<void(TQFtpClient&)>& queue) {
    if (session.Run(queue))
        return true;
    PrintError("tarnwick-cli: " + name + " failed: " + session.Error);
    return false;
}

// Builds a session command from a fixed argument count: the run handler takes and converts the
// arguments, queues them and, only when the run succeeded, calls after; the check handler only
// counts them.
void Register(const char* name, const char* usage, size_t argc,
              std::function<void(TQFtpClient&, const std::vector<std::string>&)> queue,
              std::function<void(CliSession&)> after = nullptr) {
    const std::string n = name, u = usage;
    RegisterSessionCommand(
        {n, u},
        [n, u, argc, queue, after](CliSession& session, const std::vector<std::string>& args, size_t& pos) {
            std::vector<std::string> a;
            if (!TakeArgs(args, pos, argc, u.c_str(), a))
                return false;
            // Every argument passes through RemoteArg before it is queued, so queue sees the
            // converted text, not what was typed.
            for (auto& arg : a)
                arg = RemoteArg(arg);
            if (!RunOne(session, n, [&](TQFtpClient& s) { queue(s, a); }))
                return false;
            if (after)
                after(session);
            return true;
        },
        [u, argc](const std::vector<std::string>& args, size_t& pos, std::string& error) {
            if (pos + argc > args.size()) {
                error = "tarnwick-cli: usage: " + u;
                return false;
            }
            pos += argc;
            return true;
        });
}
} // namespace

// Each command here takes a fixed number of arguments; the ones with no after callback report
// nothing beyond a failure.
void RegisterEngineCommands() {
    Register(
        "quote", "quote TEXT            send one raw command and print the reply", 1,
        [](TQFtpClient& s, const std::vector<std::string>& a) { s.AddCommand(a[0], 0); },
        [](CliSession& session) {
            // Prints the reply of every result the run collected for the raw command.
            for (const auto& r : session.Results())
                PrintLines(stdout, RemoteOut(r.Reply));
        });
    Register(
        "pwd", "pwd                   print the remote folder", 0,
        [](TQFtpClient& s, const std::vector<std::string>&) { s.PrintDir(0); },
        [](CliSession& session) { PrintLines(stdout, RemoteOut(session.Session().CurrentDir())); });
    Register("cd", "cd DIR                change the remote folder", 1,
             [](TQFtpClient& s, const std::vector<std::string>& a) { s.ChangeDir(a[0], 0); });
    Register("mkdir", "mkdir DIR             make a remote folder", 1,
             [](TQFtpClient& s, const std::vector<std::string>& a) { s.MakeDir(a[0], 0); });
    Register("rmdir", "rmdir DIR             remove a remote folder", 1,
             [](TQFtpClient& s, const std::vector<std::string>& a) { s.RemoveDir(a[0], 0); });
    Register("rename", "rename FROM TO        rename a remote file or folder", 2,
             [](TQFtpClient& s, const std::vector<std::string>& a) { s.RenameRaw(a[0], a[1], 0); });
    Register("site-pswd", "site-pswd OLD NEW     change the login password (SITE PSWD)", 2,
             [](TQFtpClient& s, const std::vector<std::string>& a) { s.ChangePassword(a[0], a[1], 0); });
}

} // namespace tarnwick::cli
