#include "cli/CliRegistry.h"

namespace tarnwick::cli {

void RegisterEngineCommands() {}

} // namespace tarnwick::cli
