#pragma once
// "get -r" and "put -r": whole folder trees, on the window's walk, scanner and name checks.
#include <string>
#include <vector>

namespace tarnwick::cli {

class CliSession;

// args[pos] is the first argument after "-r"; pos ends after the command's arguments.
bool GetTree(CliSession& cli, const std::vector<std::string>& args, size_t& pos);
bool PutTree(CliSession& cli, const std::vector<std::string>& args, size_t& pos);

} // namespace tarnwick::cli
