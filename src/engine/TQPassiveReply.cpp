#include "engine/TQPassiveReply.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "common/StringUtils.h"

namespace tarnwick {

namespace {

// Reads runs of "n,n,n..." starting at each digit that does not continue a longer number.
// Returns the numbers of the run, or an empty list when a number is too long to be a byte.
std::vector<int> ReadNumberRun(std::string_view text, size_t& pos) {
    std::vector<int> numbers;
    while (pos < text.size()) {
        size_t start = pos;
        int value = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            if (pos - start >= 3)
                value = 1000; // any fourth digit makes it out of range
            else
                value = value * 10 + (text[pos] - '0');
            ++pos;
        }
        if (pos == start)
            break;
        numbers.push_back(value);
        // Blanks after a comma are tolerated ("227 ... (127, 0, 0, 1, 4, 1)").
        if (pos < text.size() && text[pos] == ',') {
            size_t next = pos + 1;
            while (next < text.size() && text[next] == ' ')
                ++next;
            if (next < text.size() && std::isdigit(static_cast<unsigned char>(text[next]))) {
                pos = next;
                continue;
            }
        }
        break;
    }
    return numbers;
}

} // namespace

bool ParsePassiveReply(std::string_view reply, TQPassiveAddress& out) {
    // Skip the reply code itself: "227 " is three digits that never start the address.
    size_t pos = 0;
    if (reply.size() >= 4 && std::isdigit(static_cast<unsigned char>(reply[0])) && reply[3] == ' ')
        pos = 4;
    while (pos < reply.size()) {
        if (!std::isdigit(static_cast<unsigned char>(reply[pos])) ||
            (pos > 0 && std::isdigit(static_cast<unsigned char>(reply[pos - 1])))) {
            ++pos;
            continue;
        }
        const std::vector<int> run = ReadNumberRun(reply, pos);
        if (run.size() < 6 && run.size() > 1)
            return false; // a list that is plainly meant as the address but is too short
        if (run.size() == 1)
            continue; // a lone number of the text ("Entering Passive Mode 1")
        if (run.size() != 6)
            return false;
        for (int v : run)
            if (v > 255)
                return false;
        out.Host = Format("%d.%d.%d.%d", run[0], run[1], run[2], run[3]);
        out.Port = static_cast<uint16_t>(run[4] * 256 + run[5]);
        return true;
    }
    return false;
}

std::string BuildPortArgument(const std::string& localAddress, uint16_t port) {
    int a, b, c, d;
    char tail;
    if (std::sscanf(localAddress.c_str(), "%d.%d.%d.%d%c", &a, &b, &c, &d, &tail) != 4)
        return {};
    for (int v : {a, b, c, d})
        if (v < 0 || v > 255)
            return {};
    return Format("%d,%d,%d,%d,%d,%d", a, b, c, d, port >> 8, port & 0xff);
}

} // namespace tarnwick
