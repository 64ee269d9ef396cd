/*
 * String helpers for remote paths: splitting, parent, last name, joining, normalising and
 * containment. ParentRemotePath, LastName and IsRemotePathInside all go through SplitRemotePath.
 * Repeated separators, trailing separators and backslashes therefore do not affect their results.
 */
#include "client/RemotePath.h"

namespace tarnwick {

std::vector<std::string> SplitRemotePath(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            // Each separator ends the current name, and empty names from "//" are not pushed.
            if (!current.empty())
                parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

std::string ParentRemotePath(std::string_view path, bool withTrailingSlash) {
    const std::vector<std::string> parts = SplitRemotePath(path);
    std::string out = "/";
    // Every component but the last is kept: "/a/b/c" gives "/a/b/", or "/a/b" without the slash.
    // "/x" gives "/".
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        out += parts[i] + "/";
    if (!withTrailingSlash && out.size() > 1)
        out.pop_back();
    return out;
}

std::string LastName(std::string_view path) {
    const std::vector<std::string> parts = SplitRemotePath(path);
    return parts.empty() ? std::string() : parts.back();
}

std::string WithSlash(std::string_view path) {
    std::string out(path);
    if (out.empty() || out.back() != '/')
        out += '/';
    return out;
}

std::string JoinRemotePath(std::string_view folder, std::string_view name) {
    // An empty folder counts as the root. Leading slashes of the name are stripped, so "/" and
    // "/x" join to "/x".
    std::string out = WithSlash(folder.empty() ? std::string_view("/") : folder);
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    out += name;
    return out;
}

std::string NormalizeListPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\')
            c = '/';
    // Only one trailing slash is cut, and "/" itself stays.
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

bool IsRemotePathInside(std::string_view path, std::string_view folder) {
    const std::vector<std::string> p = SplitRemotePath(path);
    const std::vector<std::string> f = SplitRemotePath(folder);
    // Comparing components means "/ab" is not inside "/a". An empty folder list, as for "/",
    // contains every path.
    if (f.size() > p.size())
        return false;
    for (size_t i = 0; i < f.size(); ++i)
        if (p[i] != f[i])
            return false;
    return true;
}

} // namespace tarnwick
