#include "cli/CliRegistry.h"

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
template <typename T> std::vector<CommandInfo> Infos(const Table<T>& t) {
    std::vector<CommandInfo> out;
    for (const auto& [name, entry] : t.entries)
        out.push_back(entry.first);
    return out;
}
} // namespace

void RegisterOfflineCommand(const CommandInfo& info, OfflineCommand command) {
    Offline().entries[info.Name] = {info, std::move(command)};
}

void RegisterSessionCommand(const CommandInfo& info, SessionCommand command) {
    Session().entries[info.Name] = {info, std::move(command)};
}

const OfflineCommand* FindOfflineCommand(const std::string& name) {
    const auto it = Offline().entries.find(name);
    return it == Offline().entries.end() ? nullptr : &it->second.second;
}

const SessionCommand* FindSessionCommand(const std::string& name) {
    const auto it = Session().entries.find(name);
    return it == Session().entries.end() ? nullptr : &it->second.second;
}

std::vector<CommandInfo> OfflineCommands() {
    return Infos(Offline());
}
std::vector<CommandInfo> SessionCommands() {
    return Infos(Session());
}

} // namespace tarnwick::cli
