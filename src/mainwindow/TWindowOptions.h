#pragma once
// The options the main window reads while it runs: the configuration's own record (Config.ini
// keys of the same names), a plain struct, so that the window logic runs without the stores.
#include "store/TConfigOptions.h"

namespace tarnwick {

using TWindowOptions = TConfigOptions;

} // namespace tarnwick
