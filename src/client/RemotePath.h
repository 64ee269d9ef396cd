#pragma once
// Remote path helpers shared by the remote views and the operations started from them. Remote
// paths use "/" only; a path is the names below the root joined with "/", starting with "/".
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The names of a path, empty components dropped ("\" counts as "/"): "/a//b/" gives {a, b}.
std::vector<std::string> SplitRemotePath(std::string_view path);

// "\" becomes "/"; the parent folder of the path, "/" followed by every component but the last,
// each followed by "/". Without the trailing slash the final "/" goes unless the result is "/".
std::string ParentRemotePath(std::string_view path, bool withTrailingSlash);

// The last component of a path ("" for "/").
std::string LastName(std::string_view path);

// Appends "/" unless the path already ends with one.
std::string WithSlash(std::string_view path);

// Joins a folder path and a name with exactly one "/" between them.
std::string JoinRemotePath(std::string_view folder, std::string_view name);

// "\" becomes "/" and a trailing "/" is cut when the path is longer than one character.
std::string NormalizeListPath(std::string_view path);

// True when path lies inside folder (or is folder itself), compared by components.
bool IsRemotePathInside(std::string_view path, std::string_view folder);

} // namespace tarnwick
