#pragma once
// Reader of the IP location database ("DataWry.Dat", the QQWry layout): a header with the first
// and last offsets of a sorted index of 7-byte entries (start address, 3-byte record offset);
// each record holds the end address of its range and the country and area texts (GBK), either
// in place or behind 1/2 redirection bytes with 3-byte offsets.
//
// The file comes from outside and is only read: it is loaded whole into memory, never shared
// or written, and every offset, index entry and text is checked against its size, so a damaged
// file gives an error, never a read outside it. Nothing here throws; each call that can fail
// returns false and leaves the message in ErrorText().
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class TQQWry {
public:
    // Largest file accepted: real databases are a few tens of megabytes.
    static constexpr uint64_t kMaxFileSize = 256ull << 20;

    TQQWry() = default;
    TQQWry(const TQQWry&) = delete;
    TQQWry& operator=(const TQQWry&) = delete;

    bool OpenFile(const std::string& fileName);
    // The database from memory (tests and fuzzing); name only appears in messages.
    bool OpenBuffer(std::string data, const std::string& name = "DataWry.Dat");

    const std::string& ErrorText() const { return error_; }

    // Number of index entries; 0 when the header does not describe an index inside the file.
    int64_t RecordCount() const { return recordCount_; }

    // "a.b.c.d" → a*256^3 + b*256^2 + c*256 + d in 64 bits; parts after the fourth are ignored
    // and parts are not limited to 0-255. False for fewer than four parts or a part that is no
    // number.
    bool ParseIpAddress(std::string_view text, int64_t& value);

    // Record whose range starts at or before the address while the next one starts after it (an
    // address in a gap between ranges gives the range before it; one below the first range gives
    // record 1). Bounded even for an unsorted index.
    bool FindRecord(std::string_view address, int64_t& record);

    // "start" padded to 16 columns, "end" padded to 32, then country + " " + area (UTF-8) and
    // CR LF (replacing a final blank).
    bool ReadRecordLine(int64_t record, std::string& line);

    // At least four items: start address, end address, country, area ("无" for missing ones);
    // words beyond the fourth are also appended to the area, joined by blanks.
    bool ReadRecordFields(std::vector<std::string>& fields, int64_t record);

private:
    bool Fail(std::string message);
    bool Damaged();
    bool ReadU32(uint64_t offset, uint32_t& value) const;
    bool ReadU24(uint64_t offset, uint32_t& value) const;
    bool ReadByte(uint64_t offset, uint8_t& value) const;
    // Zero-terminated GBK text at offset, as UTF-8; length is its byte length in the file.
    bool ReadText(uint64_t offset, std::string& text, uint64_t& length) const;
    bool ReadArea(uint64_t offset, std::string& area) const;
    bool ReadLocation(uint32_t recordOffset, std::string& country, std::string& area) const;
    bool IndexStart(int64_t record, uint32_t& start) const;

    std::string fileName_;
    std::string data_;
    uint32_t firstIndex_ = 0;
    uint32_t lastIndex_ = 0;
    int64_t recordCount_ = 0;
    std::string error_;
};

} // namespace tarnwick
