/*
 * Writes the bytes to a unique temporary file that mkstemp creates in the target's folder, so the
 * final rename stays on one file system and replaces the target in one step.
 */
#include "common/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

bool WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(path);
    if (target.has_parent_path())
        fs::create_directories(target.parent_path(), ec);
    std::string temp = path + ".tmp-XXXXXX";
    const int fd = ::mkstemp(temp.data()); // 0600 from the start
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried; a short write continues where it stopped; a zero-byte
        // write counts as a failure so the loop cannot spin.
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    // The data is flushed to disk before the rename, so the renamed file already holds it.
    if (ok && ::fsync(fd) != 0)
        ok = false;
    // close can report a deferred write error, so its result counts as well.
    if (::close(fd) != 0)
        ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

} // namespace tarnwick
