#include "cli/CliRegistry.h"

namespace tarnwick::cli {

void RegisterListingCommands() {}

} // namespace tarnwick::cli
