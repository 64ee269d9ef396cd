#include "common/AppFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace fs = std::filesystem;

std::string ProgramFolder() {
    if (const char* home = std::getenv("TARNWICK_HOME"); home && *home) {
        std::string folder = fs::path(home).lexically_normal().string();
        while (folder.size() > 1 && folder.back() == '/') // "/x/" normalises to "/x/"
            folder.pop_back();
        return folder;
    }
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && fs::exists(exe.parent_path() / "portable", ec))
        return exe.parent_path().string();
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = fs::path(h) / ".local" / "share";
    else
        base = fs::temp_directory_path();
    return (base / "tarnwick").string();
}

std::string ProgramSubfolder(const std::string& name) {
    const fs::path p = fs::path(ProgramFolder()) / name;
    std::error_code ec;
    fs::create_directories(p, ec);
    return p.string();
}

std::string DbFolder() {
    return ProgramSubfolder("DB");
}
std::string ConfigFolder() {
    return ProgramSubfolder("Config");
}

} // namespace tarnwick
