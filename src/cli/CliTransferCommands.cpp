#include "cli/CliRegistry.h"

namespace tarnwick::cli {

void RegisterTransferCommands() {}

} // namespace tarnwick::cli
