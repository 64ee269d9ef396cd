#include "store/PackedBytes.h"

#include "common/Charset.h"

#include <algorithm>

namespace tarnwick::packed {

void PutShortBytes(TBytes& b, size_t at, size_t maxBytes, const std::string& bytes) {
    const size_t n = std::min(bytes.size(), std::min<size_t>(maxBytes, 255));
    b.at(at) = static_cast<uint8_t>(n);
    std::fill(b.begin() + static_cast<long>(at + 1), b.begin() + static_cast<long>(at + 1 + maxBytes), 0);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), b.begin() + static_cast<long>(at + 1));
}

std::string GetShortBytes(const TBytes& b, size_t at, size_t maxBytes) {
    if (at >= b.size())
        return {};
    size_t n = std::min<size_t>(b[at], maxBytes);
    n = std::min(n, b.size() - at - 1);
    return std::string(reinterpret_cast<const char*>(b.data() + at + 1), n);
}

void PutShortString(TBytes& b, size_t at, size_t maxBytes, const std::string& utf8) {
    std::string text = utf8;
    std::string gbk = Utf8ToGbk(text);
    // Cut whole characters until the legacy form fits the field.
    while (gbk.size() > maxBytes && !text.empty()) {
        text = CutUtf8(text, text.size() - 1);
        gbk = Utf8ToGbk(text);
    }
    PutShortBytes(b, at, maxBytes, gbk);
}

std::string GetShortString(const TBytes& b, size_t at, size_t maxBytes) {
    const std::string raw = GetShortBytes(b, at, maxBytes);
    // Plain ASCII and UTF-8 written by us read as they are; anything else is the legacy code page.
    bool ok = false;
    std::string utf8 = GbkToUtf8(raw, &ok);
    if (!ok && IsValidUtf8(raw))
        return raw;
    return utf8;
}

} // namespace tarnwick::packed
