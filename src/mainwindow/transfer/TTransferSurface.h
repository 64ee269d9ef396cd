#pragma once
// What the transfer display asks of its widgets: the status bar's transfer panels and progress
// bar, the window title, and the speed and animation timers. Every call comes on the
// user-interface thread.
#include <cstdint>
#include <string>

namespace tarnwick {

class TTransferSurface {
public:
    virtual ~TTransferSurface() = default;
    // Status panels 4-7: size, speed, elapsed and remaining time.
    virtual void SetStatusPanel(int panel, const std::string& text) = 0;
    virtual void SetProgress(int64_t maximum, int64_t position, int64_t firstSegment,
                             const std::string& caption) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void SetSpeedTimer(bool on) = 0;
    virtual void SetAnimationTimer(bool on) = 0;
    // The finished transfers' results are dropped when their panel is not on show.
    virtual void ClearTransferResultsIfHidden() = 0;
};

} // namespace tarnwick
