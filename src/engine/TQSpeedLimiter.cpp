/*
 * Throttles a transfer to a kilobytes-per-second limit using fixed one-second windows, timed by a
 * millisecond clock that can be injected. Callers ask Grant how much may go, report what actually
 * went with Consume, and pause for WaitMilliseconds once the window is spent. A limit of 0 turns
 * every check off.
 */
#include "engine/TQSpeedLimiter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

TQSpeedLimiter::TQSpeedLimiter(Clock clock) : Now(clock ? std::move(clock) : Clock(SteadyMilliseconds)) {}

void TQSpeedLimiter::SetLimit(int64_t kilobytesPerSecond) {
    LimitKBps = std::max<int64_t>(0, kilobytesPerSecond);
}

int64_t TQSpeedLimiter::Budget() const {
    if (LimitKBps <= 0)
        return 0;
    // 1024 * limit saturates instead of overflowing for absurd settings.
    constexpr int64_t cap = std::numeric_limits<int64_t>::max() / 1024;
    return std::min(LimitKBps, cap) * 1024;
}

// A new window starts on first use, after 1000 ms, or when the clock runs backwards.
void TQSpeedLimiter::Roll(int64_t now) {
    if (WindowStart < 0 || now - WindowStart >= 1000 || now < WindowStart) {
        WindowStart = now;
        WindowBytes = 0;
    }
}

int64_t TQSpeedLimiter::Grant(int64_t wanted) {
    if (wanted <= 0)
        return 0;
    const int64_t budget = Budget();
    if (budget == 0)
        return wanted;
    Roll(Now());
    // Grant counts nothing itself; a window already overspent through Consume yields 0.
    return std::clamp<int64_t>(budget - WindowBytes, 0, wanted);
}

void TQSpeedLimiter::Consume(int64_t bytes) {
    if (bytes <= 0 || Budget() == 0)
        return;
    Roll(Now());
    WindowBytes += bytes;
}

int64_t TQSpeedLimiter::WaitMilliseconds() {
    const int64_t budget = Budget();
    if (budget == 0)
        return 0;
    const int64_t now = Now();
    Roll(now);
    if (WindowBytes < budget)
        return 0;
    // Example: a limit of 100 gives a budget of 102400 bytes; if that is used up 300 ms into the
    // window, the wait is 700 ms.
    return std::max<int64_t>(1, WindowStart + 1000 - now);
}

int64_t TQSpeedLimiter::MinimumBlockPause(int64_t kilobytesPerSecond) {
    if (kilobytesPerSecond <= 0)
        return 0;
    // 4000 ms divided by the limit, rounded to the nearest whole number: 100 KB/s gives 40 ms.
    return static_cast<int64_t>(std::nearbyint(4000.0 / static_cast<double>(kilobytesPerSecond)));
}

} // namespace tarnwick
