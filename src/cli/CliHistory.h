#pragma once
// Transfers that tarnwick-cli makes on a stored site or favourite go into its operation history,
// like the window's.
#include <string>
#include <vector>

namespace tarnwick::cli {

class CliSession;

// type: the history type (upload, download); paths absolute. Does nothing for a typed address.
void RecordCliHistory(CliSession& cli, int type, const std::string& target,
                      const std::vector<std::string>& folders, const std::vector<std::string>& files);

} // namespace tarnwick::cli
