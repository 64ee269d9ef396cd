#pragma once
// Splits the bytes of a control connection into replies. A multi-line reply ("123-" ... ) ends
// only at a line with the same code followed by a blank, so banner lines inside it that happen to
// begin with digits ("500 users ...", "230 OK") do not end it. Lines outside a reply that carry no
// code are kept and delivered with the next reply.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct TQReply {
    int Code = -1;
    std::vector<std::string> Lines; // without line ends
    std::string Text() const;       // the lines, each ended with CR LF
};

class TQReplyReader {
public:
    static constexpr size_t kMaxReplyBytes = 1024 * 1024;

    // Adds received bytes. nowMs: a steady clock reading, for the reply deadline.
    void Feed(std::string_view bytes, int64_t nowMs);
    // The next complete reply, if one has arrived. Lines are decoded as UTF-8 or GBK by utf8; bytes
    // that decode in neither are kept (see DecodeServerBytes).
    std::optional<TQReply> Take(bool utf8);
    // The same with the lines as they came (the caller decodes them).
    std::optional<TQReply> TakeRaw();
    // The next complete reply's code without taking it (-1 when none is complete).
    int PeekCode() const;
    // An incomplete reply has waited longer than deadlineMs since its first byte.
    bool Expired(int64_t nowMs, int64_t deadlineMs) const;
    // More than kMaxReplyBytes without a complete reply.
    bool Overflowed() const { return Pending.size() > kMaxReplyBytes; }
    bool HasPartial() const { return !Pending.empty(); }
    void Clear();

private:
    // Position just past the end of the first complete reply in Pending, 0 when none; code too.
    size_t FindEnd(int* code) const;
    std::string Pending; // raw bytes not yet taken
    int64_t PartialSince = -1;
    int64_t LastFeedMs = 0;
};

} // namespace tarnwick
