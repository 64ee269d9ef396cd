#pragma once
// The transfer display of the status bar: progress bar, size, speed, elapsed and remaining time,
// the window title and the transfer row's status text, driven by the session's transfer events
// and by the speed and animation timers.
#include <cstdint>
#include <functional>
#include <string>

#include "mainwindow/TWindowOptions.h"
#include "mainwindow/transfer/TTransferSurface.h"

namespace tarnwick {

class TTransferDisplay {
public:
    TTransferDisplay(TTransferSurface& surface, const TWindowOptions& options);

    // Milliseconds of a steady clock; tests replace it.
    std::function<int64_t()> Clock;

    void Start(const std::string& remotePath, int direction, int64_t size, int64_t startOffset);
    void Progress(int direction, int64_t done);
    void SpeedTick();
    void AnimationTick(int defaultRowHeight);
    void End();
    void ListProgress(int64_t bytes);
    void ListEnd();
    void ResetPanels(); // the idle captions "大小", "速度", "已用时间", "剩余时间"

    bool Active() const { return active_; }
    int Direction() const { return direction_; }
    int64_t Maximum() const { return maximum_; }
    int64_t Position() const { return position_; }
    int AnimationPhase() const { return animationPhase_; }
    const std::string& Caption() const { return caption_; }
    const std::string& Panel(int index) const { return panels_[index]; }
    const std::string& RemotePath() const { return remotePath_; }
    // The transfer row's status text after the last speed tick.
    const std::string& RowStatus() const { return rowStatus_; }
    // The tray icon's hint during a transfer.
    std::string TrayHint() const;

private:
    void SetPanel(int index, const std::string& text);

    TTransferSurface& surface_;
    const TWindowOptions& options_;
    bool active_ = false;
    int direction_ = 0;
    int64_t maximum_ = 0;
    int64_t position_ = 0;
    int64_t firstSegment_ = 0;
    int64_t speedBaseBytes_ = 0;
    int64_t startTick_ = 0;
    int animationPhase_ = 0;
    std::string remotePath_;
    std::string caption_ = "0%";
    std::string rowStatus_;
    std::string panels_[8];
};

} // namespace tarnwick
