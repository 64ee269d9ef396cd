#pragma once
// Replacing a file whole: the bytes go to a new file beside the target (created with the given
// mode, so a secret is never readable by others, not even for a moment), are flushed to disk and
// then renamed over the target. A crash leaves the old file or the new one, never half of one.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace tarnwick {

// False when any step failed; the target is then unchanged and no temporary file is left.
// The folder of the target is created when missing.
bool WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode = 0600);

} // namespace tarnwick
