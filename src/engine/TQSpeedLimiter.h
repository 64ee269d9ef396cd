#pragma once
// A byte budget per second for one direction of a transfer. The limit is read in KB/s (1024 bytes)
// as a 64-bit number, so that any value the settings allow gives a positive budget; the budget is
// kept in fixed windows of one second.
#include <cstdint>
#include <functional>

namespace tarnwick {

class TQSpeedLimiter {
public:
    using Clock = std::function<int64_t()>; // milliseconds, monotonic

    explicit TQSpeedLimiter(Clock clock = {});

    // 0 or below: unlimited. May change between blocks (the user edits the limit while transferring).
    void SetLimit(int64_t kilobytesPerSecond);
    int64_t Limit() const { return LimitKBps; }

    // How many of wanted bytes may move now: wanted itself when unlimited, else what is left of the
    // current window (0 when it is used up; WaitMilliseconds tells how long until the next window).
    int64_t Grant(int64_t wanted);
    // Books bytes that actually moved (at most what Grant allowed).
    void Consume(int64_t bytes);
    // Milliseconds until the current window ends (0 when bytes may move now).
    int64_t WaitMilliseconds();

    // The fixed pause after each received block that older versions used (4000 / limit ms); kept as
    // a minimum so that a slow limit never bursts. 0 when unlimited.
    static int64_t MinimumBlockPause(int64_t kilobytesPerSecond);

    int64_t Budget() const; // bytes per window, 0 when unlimited

private:
    void Roll(int64_t now);

    Clock Now;
    int64_t LimitKBps = 0;
    int64_t WindowStart = -1;
    int64_t WindowBytes = 0;
};

} // namespace tarnwick
