#pragma once
// tarnwick-cli's command table. Each module of the CLI registers its commands from a Register*
// function that main.cpp calls, so that modules stay independent of each other.
//
//   tarnwick-cli [options] ftp://[user[:password]@]host[:port][/path] [command ...]   (session commands)
//   tarnwick-cli VERB [args ...]                                                       (offline commands)
#include <functional>
#include <string>
#include <vector>

namespace tarnwick::cli {

class CliSession; // a connected session with its main-thread loop (CliSession.h)

// An offline command ("sites", "favorites", "iploc", ...): gets its arguments, returns the exit status.
using OfflineCommand = std::function<int(const std::vector<std::string>& args)>;

// A session command ("pwd", "get", "ls", ...): consumes its arguments from args starting at pos and
// advances pos; returns true on success (it printed a one-line error on stderr otherwise). Each
// comes with a check of its arguments (SessionCommandCheck below) that main runs before connecting.
using SessionCommand =
    std::function<bool(CliSession& session, const std::vector<std::string>& args, size_t& pos)>;

// Checks a session command's arguments before anything connects: consumes them from pos as the
// command would; false with a one-line error for a usage mistake (the exit status is then 2).
using SessionCommandCheck =
    std::function<bool(const std::vector<std::string>& args, size_t& pos, std::string& error)>;

struct CommandInfo {
    std::string Name;
    std::string Usage; // one line for --help
    std::string Notes; // further lines for --help (after the command list), may be empty
};

void RegisterOfflineCommand(const CommandInfo& info, OfflineCommand command);
void RegisterSessionCommand(const CommandInfo& info, SessionCommand command, SessionCommandCheck check);

const OfflineCommand* FindOfflineCommand(const std::string& name);
const SessionCommand* FindSessionCommand(const std::string& name);
const SessionCommandCheck* FindSessionCommandCheck(const std::string& name);
std::vector<CommandInfo> OfflineCommands();
std::vector<CommandInfo> SessionCommands();

// Remote names between the command line and the session: arguments are bytes, and bytes that are
// not UTF-8 go to the server as they are; names the session kept as raw bytes are printed as them.
std::string RemoteArg(const std::string& arg);
std::string RemoteOut(const std::string& text);

// The modules' registration functions (each defined in its own file).
void RegisterEngineCommands();   // quote, pwd, cd, mkdir, rmdir, rename, site-pswd
void RegisterTransferCommands(); // ls, get, put
void RegisterListingCommands();  // ls --parsed / --json (extends ls), iploc
void RegisterStoreCommands();    // sites, favorites
void RegisterOptionsCommands();  // options, proxies
void RegisterFileOpsCommands();  // rm [-r], chmod [-R], mv, url, tree (replaces the plain rm and chmod)
void RegisterSnapshotCommands(); // snapshot save (on a session), snapshot list / show
void RegisterTaskCommands();     // task
void RegisterBookmarkCommands(); // bookmarks, history

} // namespace tarnwick::cli
