#pragma once
// Little-endian fields at fixed offsets of the packed records the stores keep (site options,
// traffic record, proxy list). Every read is bounds-checked: a field outside the buffer reads as
// zero, so a short record never reads past its end.
#include "store/TDbQuery.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tarnwick::packed {

inline void PutInt32(TBytes& b, size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        b.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}
inline void PutInt64(TBytes& b, size_t at, int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        b.at(at + i) = static_cast<uint8_t>(u >> (8 * i));
}
inline void PutDouble(TBytes& b, size_t at, double v) {
    int64_t bits;
    std::memcpy(&bits, &v, 8);
    PutInt64(b, at, bits);
}
inline void PutBool(TBytes& b, size_t at, bool v) {
    b.at(at) = v ? 1 : 0;
}
inline void PutByte(TBytes& b, size_t at, uint8_t v) {
    b.at(at) = v;
}

inline int32_t GetInt32(const TBytes& b, size_t at) {
    if (at + 4 > b.size())
        return 0;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(b[at + i]) << (8 * i);
    return static_cast<int32_t>(u);
}
inline int64_t GetInt64(const TBytes& b, size_t at) {
    if (at + 8 > b.size())
        return 0;
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(b[at + i]) << (8 * i);
    return static_cast<int64_t>(u);
}
inline double GetDouble(const TBytes& b, size_t at) {
    const int64_t bits = GetInt64(b, at);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}
inline bool GetBool(const TBytes& b, size_t at) {
    return at < b.size() && b[at] != 0;
}
inline uint8_t GetByte(const TBytes& b, size_t at) {
    return at < b.size() ? b[at] : 0;
}

// A short string: a length byte and up to maxBytes bytes of legacy-code-page (GBK) text. Writing
// cuts the text at a character boundary; reading clamps the length byte to the field.
void PutShortString(TBytes& b, size_t at, size_t maxBytes, const std::string& utf8);
std::string GetShortString(const TBytes& b, size_t at, size_t maxBytes);
// The raw bytes of a short string (for fields that hold ASCII such as enciphered texts).
void PutShortBytes(TBytes& b, size_t at, size_t maxBytes, const std::string& bytes);
std::string GetShortBytes(const TBytes& b, size_t at, size_t maxBytes);

} // namespace tarnwick::packed
