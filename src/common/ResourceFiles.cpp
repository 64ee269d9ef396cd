/*
 * Builds the ordered list of folders and returns the first one that holds a given file.
 */
#include "common/ResourceFiles.h"

#include <filesystem>
#include <system_error>

#include "common/AppFolders.h"

// The installed data folder relative to the installed executable; the install rules pass the
// value that matches the configured folders.
#ifndef TARNWICK_DATA_FROM_BIN
#define TARNWICK_DATA_FROM_BIN "../share/tarnwick"
#endif

namespace tarnwick {

namespace fs = std::filesystem;

std::vector<std::string> ResourceFolders() {
    std::vector<std::string> folders{ProgramFolder()};
    std::error_code ec;
    // /proc/self/exe resolves to the running executable; when it cannot be read, only the program
    // folder is searched.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) {
        const fs::path dir = exe.parent_path();
        // The folders are compared as strings, so the executable's folder is listed once when it
        // is the program folder.
        if (dir.string() != folders.front())
            folders.push_back(dir.string());
        // The data folder is listed even when it does not exist; lexically_normal resolves the
        // "..", and the trailing slashes are trimmed, but a lone "/" is kept.
        fs::path data = (dir / TARNWICK_DATA_FROM_BIN).lexically_normal();
        std::string text = data.string();
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        folders.push_back(text);
    }
    return folders;
}

std::string FindResourceFile(const std::string& relative, const std::vector<std::string>& folders) {
    if (folders.empty())
        return relative;
    for (const std::string& folder : folders) {
        std::error_code ec;
        const fs::path candidate = fs::path(folder) / relative;
        // An error while checking counts as the file not existing.
        if (fs::exists(candidate, ec))
            return candidate.string();
    }
    return (fs::path(folders.front()) / relative).string();
}

std::string ResourceFile(const std::string& relative) {
    return FindResourceFile(relative, ResourceFolders());
}

} // namespace tarnwick
