#pragma once
// What a line of the session's log becomes in the message pane.
#include <optional>
#include <string>

#include "common/Modes.h"
#include "mainwindow/log/TLogSurface.h"

namespace tarnwick {

struct TLogLine {
    std::string Text;
    TLogColour Colour = TLogColour::Black;
};

// Empty lines are dropped; replies and connection messages ("<") are blue; a password command
// is masked unless the session logs in with one-time passwords (otpMode 1 or 2), whose answer
// is not a secret; "SITE PSWD" is always masked.
std::optional<TLogLine> FormatLogLine(const std::string& line, TOtpMode otpMode);

} // namespace tarnwick
