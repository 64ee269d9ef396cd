/*
 * Drives the progress display for one transfer at a time: Start arms it, Progress moves the bar,
 * timer-driven SpeedTick writes speed and times to status panels 4–7 and the title, and End clears
 * it all. panels_ caches the panel texts so TrayHint can repeat them. Listings use ListProgress
 * and ListEnd, which only touch the bar and panel 4.
 */
#include "mainwindow/transfer/TTransferDisplay.h"

#include <algorithm>
#include <chrono>

#include "client/RemoteDisplay.h"
#include "client/RemotePath.h"
#include "common/StringUtils.h"

namespace tarnwick {

TTransferDisplay::TTransferDisplay(TTransferSurface& surface, const TWindowOptions& options)
    : surface_(surface), options_(options) {
    // Milliseconds from the steady clock; Clock is a public member, so it can be replaced.
    Clock = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    // The default labels are cached without being pushed to the surface, so TrayHint has text
    // before the first SetPanel.
    panels_[4] = "大小";
    panels_[5] = "速度";
    panels_[6] = "已用时间";
    panels_[7] = "剩余时间";
}

void TTransferDisplay::SetPanel(int index, const std::string& text) {
    panels_[index] = text;
    surface_.SetStatusPanel(index, text);
}

void TTransferDisplay::ResetPanels() {
    SetPanel(4, "大小");
    SetPanel(5, "速度");
    SetPanel(6, "已用时间");
    SetPanel(7, "剩余时间");
}

void TTransferDisplay::Start(const std::string& remotePath, int direction, int64_t size,
                             int64_t startOffset) {
    active_ = true;
    direction_ = direction;
    caption_ = "0%";
    maximum_ = size;
    position_ = startOffset;
    // The resumed bytes are the starting base, so the smoothed speed counts only bytes sent in
    // this run.
    firstSegment_ = startOffset;
    speedBaseBytes_ = startOffset;
    startTick_ = Clock();
    animationPhase_ = 0;
    remotePath_ = remotePath;
    rowStatus_.clear();
    surface_.SetProgress(std::max<int64_t>(size, 0), startOffset, startOffset, caption_);
    surface_.SetSpeedTimer(true);
    surface_.SetAnimationTimer(options_.IsTransferFileAnimate);
}

void TTransferDisplay::Progress(int direction, int64_t done) {
    direction_ = direction;
    position_ = done;
    if (maximum_ > 0) {
        // Integer percent: 512 of 2048 bytes gives "25%". With an unknown or zero size, only the
        // bytes done are shown.
        caption_ = Format("%lld%%", static_cast<long long>(done * 100 / maximum_));
        SetPanel(4, FormatSize(done) + "/" + FormatSize(maximum_));
    } else {
        SetPanel(4, FormatSize(done));
    }
    surface_.SetProgress(std::max<int64_t>(maximum_, 0), position_, firstSegment_, caption_);
}

void TTransferDisplay::SpeedTick() {
    if (!active_)
        return;
    // Whole seconds, at least 1, so the division below never divides by zero.
    const int64_t elapsed = std::max<int64_t>(1, (Clock() - startTick_) / 1000);
    SetPanel(6, "已用时间 " + FormatTimeSpan(elapsed));
    // Smoothed: (3,000,000 − 1,000,000) bytes over 4 s gives 500,000. Otherwise it is the bytes
    // moved since the last tick.
    const int64_t speed = options_.IsSmoothMethodComputeSpeed ? (position_ - firstSegment_) / elapsed
                                                              : position_ - speedBaseBytes_;
    const std::string speedText = FormatSize(std::max<int64_t>(speed, 0)) + "/S";
    SetPanel(5, "速度 " + speedText);
    // For example, 1,000,000 bytes left at 500,000 per second gives 2 s; a speed of zero or less,
    // or a negative size, gives "unknown".
    if (speed <= 0 || maximum_ < 0)
        SetPanel(7, "剩余时间 未知");
    else
        SetPanel(7, "剩余时间 " + FormatTimeSpan(std::max<int64_t>(0, maximum_ - position_) / speed));
    // The base moves to the current position, so the next tick measures only new bytes.
    speedBaseBytes_ = position_;
    if (options_.IsTitleShowSpeed)
        surface_.SetWindowTitle(speedText + " " + caption_ + " " + LastName(remotePath_) + " - Tarnwick");
    else
        surface_.SetWindowTitle("Tarnwick");
    surface_.SetAnimationTimer(options_.IsTransferFileAnimate);
    if (!options_.IsTransferFileAnimate)
        animationPhase_ = 0;
    rowStatus_ = maximum_ <= 0 ? speedText : caption_ + "," + speedText;
}

void TTransferDisplay::AnimationTick(int defaultRowHeight) {
    switch (options_.AnimateEffect) {
    case 0:
        // Effect 0 grows the phase by 2 and wraps to 4 once it passes the row height; effect 1
        // toggles between 0 and 1; any other effect holds it at 0.
        animationPhase_ += 2;
        if (animationPhase_ > defaultRowHeight)
            animationPhase_ = 4;
        break;
    case 1:
        animationPhase_ = animationPhase_ == 0 ? 1 : 0;
        break;
    default:
        animationPhase_ = 0;
        break;
    }
}

void TTransferDisplay::End() {
    active_ = false;
    direction_ = 0;
    surface_.SetWindowTitle("Tarnwick");
    caption_ = "0%";
    // speedBaseBytes_ is not cleared here; Start sets it again.
    maximum_ = position_ = firstSegment_ = 0;
    surface_.SetProgress(0, 0, 0, caption_);
    ResetPanels();
    surface_.SetSpeedTimer(false);
    surface_.SetAnimationTimer(false);
    animationPhase_ = 0;
}

void TTransferDisplay::ListProgress(int64_t bytes) {
    // A listing has no known size, so the bar is emptied and panel 4 counts bytes instead.
    surface_.SetProgress(0, 0, 0, caption_);
    SetPanel(4, "数据已传输 " + FormatThousands(bytes) + " Bytes");
}

void TTransferDisplay::ListEnd() {
    SetPanel(4, "大小");
}

std::string TTransferDisplay::TrayHint() const {
    if (!active_)
        return "Tarnwick";
    // An idle display gives just the name. Otherwise the hint has one line for the direction, then
    // the percent, then the four cached panels, and ends with the file's last name.
    std::string out = direction_ == 1 ? "文件上传\r\n" : "文件下载\r\n";
    out += caption_ + "\r\n";
    for (int i = 4; i <= 7; ++i)
        out += panels_[i] + "\r\n";
    out += LastName(remotePath_);
    return out;
}

} // namespace tarnwick
