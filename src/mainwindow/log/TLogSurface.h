#pragma once
// What the log feature asks of its widget: the message pane. Every call comes on the
// user-interface thread.
#include <string>

namespace tarnwick {

enum class TLogColour { Black, Blue };

class TLogSurface {
public:
    virtual ~TLogSurface() = default;
    // One line (plain text, never markup).
    virtual void AppendLog(const std::string& line, TLogColour colour, bool bold) = 0;
};

} // namespace tarnwick
