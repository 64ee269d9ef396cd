/*
 * Finds the program folder from the environment, from a "portable" marker beside the executable,
 * or from the XDG data folder, and creates folders under it. DbFolder and ConfigFolder also make
 * their folder the user's alone. MakePrivateFolder does this with mkdir at mode 0700 and then
 * chmod.
 */
#include "common/AppFolders.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace tarnwick {

namespace fs = std::filesystem;

std::string ProgramFolder() {
    // An empty TARNWICK_HOME counts as unset.
    if (const char* home = std::getenv("TARNWICK_HOME"); home && *home) {
        std::string folder = fs::path(home).lexically_normal().string();
        // The size > 1 check keeps "/" itself intact.
        while (folder.size() > 1 && folder.back() == '/') // "/x/" normalises to "/x/"
            folder.pop_back();
        return folder;
    }
    std::error_code ec;
    // This reads the Linux /proc link; on failure ec is set and the portable check is skipped.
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
    // Errors are ignored, so the path comes back even when it could not be created.
    fs::create_directories(p, ec);
    return p.string();
}

std::string DbFolder() {
    const std::string path = ProgramFolder() + "/DB";
    // The result of MakePrivateFolder is ignored, so the path comes back either way.
    MakePrivateFolder(path);
    return path;
}
std::string ConfigFolder() {
    const std::string path = ProgramFolder() + "/Config";
    MakePrivateFolder(path);
    return path;
}

namespace {
// Clears the group and other bits; false when the path is missing or cannot be changed.
bool DropGroupAndOther(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    // A path with no group or other bits needs no chmod and succeeds, whoever owns it.
    if ((st.st_mode & 077) == 0)
        return true;
    // The mask keeps the owner bits and the setuid, setgid and sticky bits. For example, 0755
    // becomes 0700.
    return ::chmod(path.c_str(), st.st_mode & 07700) == 0;
}
} // namespace

bool MakePrivateFolder(const std::string& path) {
    std::error_code ec;
    const fs::path p(path);
    // The root's parent is the root itself, so there is nothing to create for it.
    if (p.has_parent_path() && p.parent_path() != p)
        fs::create_directories(p.parent_path(), ec);
    // mkdir with 0700 leaves no moment in which the new folder is open to others.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // An existing non-folder at the path fails here.
    return fs::is_directory(p, ec) && DropGroupAndOther(path);
}

bool MakePrivateFile(const std::string& path) {
    return DropGroupAndOther(path);
}

} // namespace tarnwick
