#pragma once
// The address parts of passive and active data connections: reading a "227" reply and writing the
// argument of "PORT".
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

struct TQPassiveAddress {
    std::string Host; // dotted IPv4 text
    uint16_t Port = 0;
};

// Finds six comma-separated decimal numbers (each 0-255) anywhere in the reply text, with or without
// parentheses around them. Fewer numbers, a number above 255 or a longer run of numbers is a failure:
// a server must never make us connect to a wrapped or half-read address.
bool ParsePassiveReply(std::string_view reply, TQPassiveAddress& out);

// "h1,h2,h3,h4,p1,p2" for a dotted local address and a port; empty when the address is not IPv4.
std::string BuildPortArgument(const std::string& localAddress, uint16_t port);

} // namespace tarnwick
