#include "cli/CliRegistry.h"

namespace tarnwick::cli {

void RegisterStoreCommands() {}

} // namespace tarnwick::cli
