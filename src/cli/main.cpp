#include "cli/CliRegistry.h"

#include <cstdio>
#include <cstring>

using namespace tarnwick::cli;

static void PrintHelp() {
    std::printf("usage: tarnwick-cli [options] ftp://[user[:password]@]host[:port][/path] [command ...]\n"
                "       tarnwick-cli VERB [args ...]\n");
    for (const auto& c : OfflineCommands())
        std::printf("  %s\n", c.Usage.c_str());
    for (const auto& c : SessionCommands())
        std::printf("  %s\n", c.Usage.c_str());
}

int main(int argc, char** argv) {
    RegisterEngineCommands();
    RegisterTransferCommands();
    RegisterListingCommands();
    RegisterStoreCommands();
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        PrintHelp();
        return argc < 2 ? 2 : 0;
    }
    std::fprintf(stderr, "tarnwick-cli: not implemented yet\n");
    return 2;
}
