// MODE Z data connections carry zlib streams written by the server. Any bytes, in any pieces, must
// inflate without fault and within the cap a listing sets; a stream only counts as complete at its
// own end marker; and what we deflate for uploads inflates back to the same bytes however the
// network cuts it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/TQModeZ.h"

using namespace tarnwick;

namespace {

constexpr int64_t kCap = 1 << 20;

// Feeds text in pieces of 1..step bytes (sizes drawn from pattern); false when the inflater failed.
// Every Feed sets up a fresh output buffer, so at most about 32 pieces keep a run quick.
bool FeedInPieces(TQInflater& inflater, std::string_view text, std::string_view pattern, size_t step,
                  std::string& out) {
    const size_t least = text.size() / 32 + 1;
    size_t pos = 0;
    for (size_t i = 0; pos < text.size(); ++i) {
        const size_t drawn =
            pattern.empty() ? step : 1 + static_cast<uint8_t>(pattern[i % pattern.size()]) * 64 % step;
        const size_t piece = std::max(least, drawn);
        const size_t n = std::min(text.size() - pos, piece);
        if (!inflater.Feed(text.data() + pos, n, [&](const char* d, size_t s) {
                out.append(d, s);
                return true;
            }))
            return false;
        pos += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t step = 1 + data[0] % 4 * 4000; // pieces of up to 1, 4001, 8001 or 12001 bytes
    const int level = data[0] / 4 % 10;         // and data[0] >= 224: a long file
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    // The bytes as a server's stream.
    {
        TQInflater inflater(kCap);
        std::string out;
        const bool ok = FeedInPieces(inflater, bytes, bytes, step, out);
        if (ok == inflater.Failed() || inflater.TotalOut() != static_cast<int64_t>(out.size()) ||
            (ok && inflater.TotalOut() > kCap) || (inflater.Failed() && inflater.Error().empty()))
            __builtin_trap();
        // The one-shot form agrees on whether the stream is complete.
        std::string whole;
        if (InflateAll(std::string(bytes), whole, kCap) != (ok && inflater.Finished()) ||
            (ok && inflater.Finished() && whole != out))
            __builtin_trap();
    }

    // The bytes as a file we upload; repeated on some inputs so that one piece's output can pass
    // the inflater's buffer.
    std::string plain(bytes);
    while (data[0] >= 224 && !bytes.empty() && plain.size() < 70000)
        plain.append(bytes);
    const std::string compressed = DeflateAll(plain, level);
    TQInflater inflater;
    std::string out;
    if (!FeedInPieces(inflater, compressed, bytes, step, out) || !inflater.Finished() || out != plain)
        __builtin_trap();
    return 0;
}
