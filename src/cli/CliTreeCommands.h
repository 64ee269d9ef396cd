#pragma once
// "get -r" and "put -r": whole folder trees, on the window's walk, scanner and name checks.
#include <string>
#include <vector>

#include "client/TOverwriteDecision.h"

namespace tarnwick::cli {

class CliSession;

// Remote folders into the local folder target (the current folder when empty).
bool GetTree(CliSession& cli, const std::vector<std::string>& remoteFolders, const std::string& target,
             TOverwriteAnswer answer);
// Local folders (and files) into the remote folder target (the current remote folder when empty).
// Symbolic links inside the folders are left out (and named) unless followLinks.
bool PutTree(CliSession& cli, const std::vector<std::string>& localPaths, const std::string& target,
             TOverwriteAnswer answer, bool followLinks);

} // namespace tarnwick::cli
