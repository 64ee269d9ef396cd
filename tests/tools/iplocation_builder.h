#pragma once
// Builds small IP location databases in memory, in the layout the reader expects: an 8-byte
// header (first and last index offsets), records, then the index of 7-byte entries.
#include <cstdint>
#include <string>
#include <vector>

#include "common/Charset.h"

namespace tarnwick::test {

class WryBuilder {
public:
    WryBuilder() { m_Data.assign(8, '\0'); }

    uint32_t Here() const { return static_cast<uint32_t>(m_Data.size()); }

    void U8(uint8_t v) { m_Data += static_cast<char>(v); }
    void U24(uint32_t v) {
        for (int i = 0; i < 3; ++i)
            U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    // A zero-terminated GBK text from UTF-8; returns its offset.
    uint32_t Text(const std::string& utf8) {
        const uint32_t at = Here();
        m_Data += Utf8ToGbk(utf8);
        m_Data += '\0';
        return at;
    }

    // Record with both texts in place.
    uint32_t InlineRecord(uint32_t end, const std::string& country, const std::string& area) {
        const uint32_t at = Here();
        U32(end);
        Text(country);
        Text(area);
        return at;
    }
    // Record whose country is elsewhere (mode 2); the area follows the 4 bytes in place.
    uint32_t CountryRedirectRecord(uint32_t end, uint32_t countryAt, const std::string& area) {
        const uint32_t at = Here();
        U32(end);
        U8(2);
        U24(countryAt);
        Text(area);
        return at;
    }
    // Record whose whole location is elsewhere (mode 1).
    uint32_t LocationRedirectRecord(uint32_t end, uint32_t locationAt) {
        const uint32_t at = Here();
        U32(end);
        U8(1);
        U24(locationAt);
        return at;
    }
    // An area given by reference (mode byte 1 or 2 and an offset, 0 meaning "unknown").
    void AreaRef(uint8_t mode, uint32_t areaAt) {
        U8(mode);
        U24(areaAt);
    }

    void Index(uint32_t start, uint32_t recordAt) { m_Index.push_back({start, recordAt}); }

    // Appends the index and fills in the header.
    std::string Finish() {
        std::string out = m_Data;
        const uint32_t first = static_cast<uint32_t>(out.size());
        for (const Entry& e : m_Index) {
            for (int i = 0; i < 4; ++i)
                out += static_cast<char>(e.Start >> (8 * i));
            for (int i = 0; i < 3; ++i)
                out += static_cast<char>(e.Record >> (8 * i));
        }
        const uint32_t last = m_Index.empty() ? first : first + static_cast<uint32_t>(m_Index.size() - 1) * 7;
        SetU32(out, 0, first);
        SetU32(out, 4, last);
        return out;
    }

    static void SetU32(std::string& data, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data[at + i] = static_cast<char>(v >> (8 * i));
    }
    static void SetU24(std::string& data, size_t at, uint32_t v) {
        for (int i = 0; i < 3; ++i)
            data[at + i] = static_cast<char>(v >> (8 * i));
    }

private:
    struct Entry {
        uint32_t Start;
        uint32_t Record;
    };
    std::string m_Data;
    std::vector<Entry> m_Index;
};

constexpr uint32_t Ip(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}

} // namespace tarnwick::test
