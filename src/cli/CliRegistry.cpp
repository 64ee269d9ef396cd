/*
 * Keeps the offline and session command tables, plus the session checks, in function-local
 * statics, so each is built on first use. The tables are maps keyed by name: registering a name
 * again replaces the earlier entry, and OfflineCommands and SessionCommands come out sorted by
 * name. The checks live in a separate map under the same names.
 */
#include "cli/CliRegistry.h"

#include "common/Charset.h"

#include <map>

namespace tarnwick::cli {

namespace {
template <typename T> struct Table { std::map<std::string, std::pair<CommandInfo, T>> entries; };
Table<OfflineCommand>& Offline() {
    static Table<OfflineCommand> t;
    return t;
}
Table<SessionCommand>& Session() {
    static Table<SessionCommand> t;
    return t;
}
std::map<std::string, SessionCommandCheck>& Checks() {
    static std::map<std::string, SessionCommandCheck> t;
    return t;
}
template <typename T> std::vector<CommandInfo> Infos(const Table<T>& t) {
    std::vector<CommandInfo> out;
    for (const auto& [name, entry] : t.entries)
        out.push_back(entry.first);
    return out;
}
} // namespace

std::string RemoteArg(const std::string& arg) {
    return DecodeServerBytes(arg, true, std::string());
}

std::string RemoteOut(const std::string& text) {
    return RawBytesToBytes(text);
}

void RegisterOfflineCommand(const CommandInfo& info, OfflineCommand command) {
    Offline().entries[info.Name] = {info, std::move(command)};
}

void RegisterSessionCommand(const CommandInfo& info, SessionCommand command, SessionCommandCheck check) {
    // The command and its check are stored under the same name, so registering the name again
    // replaces both.
    Session().entries[info.Name] = {info, std::move(command)};
    Checks()[info.Name] = std::move(check);
}

const OfflineCommand* FindOfflineCommand(const std::string& name) {
    const auto it = Offline().entries.find(name);
    return it == Offline().entries.end() ? nullptr : &it->second.second;
}

const SessionCommand* FindSessionCommand(const std::string& name) {
    const auto it = Session().entries.find(name);
    return it == Session().entries.end() ? nullptr : &it->second.second;
}

const SessionCommandCheck* FindSessionCommandCheck(const std::string& name) {
    const auto it = Checks().find(name);
    // An empty check function counts as no check, so a caller has to test only the pointer.
    return it == Checks().end() || !it->second ? nullptr : &it->second;
}

std::vector<CommandInfo> OfflineCommands() {
    return Infos(Offline());
}
std::vector<CommandInfo> SessionCommands() {
    return Infos(Session());
}

} // namespace tarnwick::cli
