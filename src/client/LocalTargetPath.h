#pragma once
// Local paths built from names a server chose. A listing can hold names such as "..", "a/b" or
// "a\b", or a name with control characters; joined as they are, they would write (and for edited
// copies later delete) files outside the folder the person picked. Every remote component becomes
// exactly one local component, and the joined result must stay inside the target folder, also
// through symbolic links that already exist there.
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Why a remote component cannot be a local name; empty when it can.
std::string UnsafeLocalNameReason(std::string_view name);

// The name for messages and logs: control characters shown as \xNN.
std::string PrintableName(std::string_view name);

// Result of building a local path: Path on success, otherwise the offending component and why.
struct TLocalPathResult {
    bool Ok = false;
    std::string Path;
    std::string Component; // the component that was refused
    std::string Reason;
};

// target + one local component per remote name (names as listed, never split again). No names
// give the target itself. Nothing is created here.
TLocalPathResult BuildLocalPath(const std::string& target, const std::vector<std::string>& names);

// True when path (normalised) and the real path of its deepest existing part lie inside target.
bool LocalPathStaysInside(const std::string& target, const std::string& path);

} // namespace tarnwick
