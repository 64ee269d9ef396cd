#pragma once
// Choosing the local port of an active-mode ("PORT") data connection.
#include <cstdint>
#include <functional>

namespace tarnwick {

// A port in [min(low, high), max(low, high)], both ends included.
uint16_t RandomPort(uint16_t low, uint16_t high);

// Tries ports of the range until tryBind accepts one: counting up from lastPort (wrapping from the
// top back to the bottom of the range) or at random. Every port of the range is tried at most once
// in counting mode, and at most range-size times at random, so a range that is entirely busy ends
// the search. The caller binds its real listen socket in tryBind, so no other program can take the
// port between the test and the use. Returns the port, or 0 when none could be bound; lastPort
// follows the ports tried.
uint16_t ChooseActivePort(uint16_t low, uint16_t high, bool random, uint16_t& lastPort,
                          const std::function<bool(uint16_t)>& tryBind);

} // namespace tarnwick
