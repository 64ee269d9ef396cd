/*
 * Picks the local port for an active-mode data connection by walking or randomly sampling a port
 * range, so that the caller's own bind attempt decides which port is taken.
 */
#include "engine/TQActivePort.h"

#include <algorithm>
#include <random>

namespace tarnwick {

uint16_t RandomPort(uint16_t low, uint16_t high) {
    static thread_local std::mt19937 generator{std::random_device{}()};
    const uint16_t lo = std::min(low, high);
    const uint16_t hi = std::max(low, high);
    std::uniform_int_distribution<int> pick(lo, hi);
    return static_cast<uint16_t>(pick(generator));
}

uint16_t ChooseActivePort(uint16_t low, uint16_t high, bool random, uint16_t& lastPort,
                          const std::function<bool(uint16_t)>& tryBind) {
    // Port 0 is kept out of the range: low=0 and high=0 give lo=1 and hi=0, so no port is tried
    // and 0 is returned.
    const uint16_t lo = std::max<uint16_t>(1, std::min(low, high));
    const uint16_t hi = std::max(low, high);
    if (hi < lo)
        return 0;
    const int rangeSize = hi - lo + 1;
    for (int attempt = 0; attempt < rangeSize; ++attempt) {
        uint16_t port;
        if (random) {
            port = RandomPort(lo, hi);
        } else {
            port = (lastPort < lo || lastPort >= hi) ? lo : static_cast<uint16_t>(lastPort + 1);
        }
        lastPort = port;
        if (tryBind(port))
            return port;
    }
    return 0;
}

} // namespace tarnwick
