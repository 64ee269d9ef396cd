#include <cstdio>

#include "cli/CliRegistry.h"
#include "common/AppFolders.h"
#include "tools/iplocation/LookupIpLocation.h"

namespace tarnwick::cli {

namespace {

// iploc ADDRESS: the place name of an IPv4 address from the program folder's database. Without
// the database the answer is empty, as in the program.
int IpLocationCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tarnwick-cli iploc ADDRESS\n");
        return 2;
    }
    std::string location, error;
    if (!LookupIpLocationInFile(ProgramFolder() + "/DataWry.Dat", args[0], location, error)) {
        std::fprintf(stderr, "iploc: %s\n", error.c_str());
        return 1;
    }
    if (!location.empty())
        std::printf("%s\n", location.c_str());
    return 0;
}

} // namespace

// "ls --parsed" and "ls --json" belong to the ls command (CliTransferCommands.cpp), which
// formats its lines with FormatListingLines (CliListingFormat.h).
void RegisterListingCommands() {
    RegisterOfflineCommand(
        {"iploc", "iploc ADDRESS              place name of an IPv4 address (DataWry.Dat)"},
        IpLocationCommand);
}

} // namespace tarnwick::cli
