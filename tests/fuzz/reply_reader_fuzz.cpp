// The control connection's bytes come from the server in whatever pieces the network makes of
// them. The reader must split them into the same replies however they are cut, keep every reply
// well formed and never hold more than it was given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TQReplyReader.h"

using namespace tarnwick;

namespace {

struct Seen {
    int Code;
    std::vector<std::string> Lines;
    bool operator==(const Seen&) const = default;
};

// Everything complete in the reader, checking each reply as it comes out.
void Drain(TQReplyReader& reader, bool utf8, std::vector<Seen>& out) {
    // Every reply ends a line, so there can be no more replies than line ends: a bound on the loop.
    for (int guard = 0; guard < 1 << 20; ++guard) {
        const int peeked = reader.PeekCode();
        std::optional<TQReply> reply = reader.Take(utf8);
        if (!reply) {
            if (peeked != -1)
                __builtin_trap();
            return;
        }
        if (reply->Code != peeked || reply->Code < 0 || reply->Code > 999 || reply->Lines.empty())
            __builtin_trap();
        // The last line carries the code and ends the reply.
        const std::string& last = reply->Lines.back();
        if (last.size() < 3 || last[0] - '0' != reply->Code / 100 || last[1] - '0' != reply->Code / 10 % 10 ||
            last[2] - '0' != reply->Code % 10)
            __builtin_trap();
        out.push_back({reply->Code, std::move(reply->Lines)});
    }
    __builtin_trap(); // a reader that hands out replies without end
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // First byte: the text mode and the size of the pieces (1-64 bytes, cycling through a pattern
    // taken from the input so that pieces of different sizes mix).
    const bool utf8 = data[0] & 1;
    const size_t step = (data[0] >> 1) % 64 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    TQReplyReader whole;
    whole.Feed(bytes, 0);
    std::vector<Seen> expected;
    Drain(whole, utf8, expected);

    TQReplyReader pieces;
    std::vector<Seen> got;
    int64_t clock = 0;
    size_t pos = 0;
    for (size_t i = 0; pos < bytes.size(); ++i) {
        const size_t n =
            std::min(bytes.size() - pos, 1 + static_cast<uint8_t>(bytes[i % bytes.size()]) % step);
        pieces.Feed(bytes.substr(pos, n), ++clock);
        pos += n;
        Drain(pieces, utf8, got);
        // Nothing it holds is more than it was given, and a held partial reply can expire.
        if (pieces.Overflowed())
            __builtin_trap();
        if (pieces.HasPartial() != pieces.Expired(clock + 1001, 1000))
            __builtin_trap();
        if (pieces.Expired(clock, 1000 + clock))
            __builtin_trap();
    }
    if (got != expected || pieces.HasPartial() != whole.HasPartial())
        __builtin_trap();

    pieces.Clear();
    if (pieces.HasPartial() || pieces.PeekCode() != -1 || pieces.Take(utf8))
        __builtin_trap();
    return 0;
}
