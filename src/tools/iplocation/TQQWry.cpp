/*
 * Loads the database whole into a string and reads little-endian numbers and zero-terminated GBK
 * texts out of it through helpers that check every offset against the data size. OpenFile reads
 * the file and hands the bytes to OpenBuffer, which takes the header's first and last index
 * offsets and derives the record count. FindRecord parses the address and binary-searches the
 * index starts, ReadRecordLine follows an index entry to its record and redirections to build a
 * text line, and ReadRecordFields splits that line back into items. A public call that fails
 * stores its message through Fail, directly or via Damaged, so callers can chain calls with || and
 * stop at the first false.
 */
#include "tools/iplocation/TQQWry.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/Charset.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {

// An entry is a 4-byte start address followed by a 3-byte record offset, so entry k (counted from
// 1) lies at firstIndex_ + (k - 1) * 7.
constexpr size_t kIndexEntrySize = 7;
// Longest text taken from a record; a real place name is a few dozen bytes, and a damaged
// file must not turn the rest of itself into a "name".
constexpr size_t kMaxTextBytes = 255;

std::string DottedAddress(uint32_t value) {
    return Format("%u.%u.%u.%u", value >> 24, (value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

// Only pads and never cuts; a dotted address has at most 15 characters, so padding it to 16 always
// leaves at least one blank before the next column.
void PadTo(std::string& text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
}

// Items separated by commas or blanks, a double-quoted run being one item ("" inside it is a
// quote), the way the record line has always been split into its fields.
std::vector<std::string> SplitCommaText(std::string_view text) {
    std::vector<std::string> items;
    // Blanks are bytes 1 to 32 taken unsigned, so tabs and CR count as blanks while UTF-8 bytes
    // (0x80 and up) never do.
    auto isBlank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
    size_t p = 0;
    const size_t n = text.size();
    while (p < n && isBlank(text[p]))
        ++p;
    while (p < n) {
        std::string item;
        // A quoted run ends at its closing quote, or at the end of the text if none follows.
        if (text[p] == '"') {
            ++p;
            while (p < n) {
                if (text[p] == '"') {
                    if (p + 1 < n && text[p + 1] == '"') {
                        item += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const size_t start = p;
            // An unquoted item ends at a blank, a comma or the end of the text.
            while (p<n&& static_cast<unsigned char>(text[p])> ' ' && text[p] != ',')
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        while (p < n && isBlank(text[p]))
            ++p;
        // Two commas in a row give an empty item between them: "a,,b" gives {"a", "", "b"}.
        if (p < n && text[p] == ',') {
            // A comma that is the very last byte adds one empty item, so "x," gives {"x", ""}; "x,
            // " still gives only {"x"}.
            if (p + 1 == n)
                items.emplace_back();
            do
                ++p;
            while (p < n && isBlank(text[p]));
        }
    }
    return items;
}

} // namespace

// Returns false so a caller can write return Fail(...) in one step.
bool TQQWry::Fail(std::string message) {
    error_ = std::move(message);
    return false;
}

// One message for any inconsistency found while reading, naming the file.
bool TQQWry::Damaged() {
    return Fail(Format("文件 %s 已损坏！", fileName_.c_str()));
}

bool TQQWry::OpenFile(const std::string& fileName) {
    fileName_ = fileName;
    // Cleared before any check, so a failed open leaves no records from an earlier file.
    data_.clear();
    recordCount_ = 0;
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return Fail(Format("文件 %s 不存在！", fileName.c_str()));
    const uintmax_t size = std::filesystem::file_size(fileName, ec);
    if (!ec && size == 0)
        return Fail(Format("文件 %s 大小为空！", fileName.c_str()));
    // A size error and an oversized file are rejected before any memory is allocated.
    if (ec || size > kMaxFileSize)
        return Fail("不能创建内存映象文件！");
    // Read-only and private: nothing another process names or shares, and no write access
    // needed, so a read-only installation works.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "rb"), &std::fclose);
    if (!file)
        return Fail("不能创建内存映象文件！");
    std::string data(static_cast<size_t>(size), '\0');
    const size_t got = std::fread(data.data(), 1, data.size(), file.get());
    if (got == 0)
        return Fail("不能获取文件映射地址！");
    // A short read keeps only the bytes actually read; only a read of nothing at all fails.
    data.resize(got); // the file may have shrunk since its size was taken
    // OpenBuffer repeats the empty and size checks, so both ways of opening keep the same rules.
    return OpenBuffer(std::move(data), fileName);
}

bool TQQWry::OpenBuffer(std::string data, const std::string& name) {
    fileName_ = name;
    data_ = std::move(data);
    // Cleared only here, so after a successful open ErrorText() is empty.
    error_.clear();
    firstIndex_ = lastIndex_ = 0;
    recordCount_ = 0;
    if (data_.empty())
        return Fail(Format("文件 %s 大小为空！", name.c_str()));
    if (data_.size() > kMaxFileSize)
        return Fail("不能创建内存映象文件！");
    uint32_t first = 0, last = 0;
    // The header is two little-endian 32-bit offsets, the first and the last index entry; data
    // under 8 bytes counts as damaged.
    if (!ReadU32(0, first) || !ReadU32(4, last))
        return Damaged();
    firstIndex_ = first;
    lastIndex_ = last;
    // Only an index that lies inside the file counts; a reversed or truncated header leaves no
    // records, so every search fails cleanly instead of reading outside the data.
    if (last >= first && uint64_t(last) + kIndexEntrySize <= data_.size())
        recordCount_ = int64_t(last - first) / int64_t(kIndexEntrySize) + 1;
    return true;
}

bool TQQWry::ReadByte(uint64_t offset, uint8_t& value) const {
    if (offset >= data_.size())
        return false;
    value = static_cast<uint8_t>(data_[offset]);
    return true;
}

bool TQQWry::ReadU24(uint64_t offset, uint32_t& value) const {
    // Offsets are 64-bit, so offset + 3 cannot wrap for any value read from a 24- or 32-bit field.
    if (offset + 3 > data_.size())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + offset);
    // Little-endian: the bytes 01 02 03 give 0x030201.
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    return true;
}

bool TQQWry::ReadU32(uint64_t offset, uint32_t& value) const {
    if (offset + 4 > data_.size())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(data_.data() + offset);
    value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return true;
}

bool TQQWry::ReadText(uint64_t offset, std::string& text, uint64_t& length) const {
    if (offset >= data_.size())
        return false;
    const size_t end = data_.find('\0', offset);
    if (end == std::string::npos)
        return false; // no terminator before the end of the file
    // The raw length in the file, taken before cutting and cleaning, so callers can step over the
    // text and its terminator with offset + length + 1.
    length = end - offset;
    std::string_view raw(data_.data() + offset, end - offset);
    if (raw.size() > kMaxTextBytes) {
        // Cut at a GBK character boundary (a lead byte 0x81-0xFE takes two bytes).
        size_t cut = 0;
        while (cut < raw.size()) {
            const size_t step = static_cast<unsigned char>(raw[cut]) >= 0x81 ? 2 : 1;
            // Stops before a character that would pass the limit: with 254 single bytes followed
            // by a lead byte, 254 + 2 > 255 gives a cut of 254, so no two-byte character is split.
            if (cut + step > kMaxTextBytes)
                break;
            cut += step;
        }
        raw = raw.substr(0, cut);
    }
    std::string clean;
    clean.reserve(raw.size());
    for (char c : raw) // control bytes have no place in a place name shown in the window
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    text = GbkToUtf8(clean);
    return true;
}

// An area is either text in place or a mode byte 1 or 2 followed by the 3-byte offset of its text;
// any other first byte is already the first character of the text.
bool TQQWry::ReadArea(uint64_t offset, std::string& area) const {
    uint8_t mode = 0;
    if (!ReadByte(offset, mode))
        return false;
    uint64_t length = 0;
    if (mode == 1 || mode == 2) {
        uint32_t target = 0;
        if (!ReadU24(offset + 1, target))
            return false;
        // A zero offset stands for no area and yields the fixed text 未知地区.
        if (target == 0) {
            area = "未知地区";
            return true;
        }
        return ReadText(target, area, length);
    }
    return ReadText(offset, area, length);
}

// A record is the 4-byte end address followed by the location at +4.
bool TQQWry::ReadLocation(uint32_t recordOffset, std::string& country, std::string& area) const {
    const uint64_t p = uint64_t(recordOffset) + 4;
    uint8_t mode = 0;
    if (!ReadByte(p, mode))
        return false;
    uint64_t length = 0;
    uint64_t areaAt = 0;
    // Mode 1 redirects the whole location to x; there, an inner mode 2 sends only the country on
    // to y, while the area follows the 4 redirection bytes at x.
    if (mode == 1) {
        uint32_t x = 0;
        uint8_t inner = 0;
        if (!ReadU24(p + 1, x) || !ReadByte(x, inner))
            return false;
        if (inner == 2) {
            uint32_t y = 0;
            if (!ReadU24(uint64_t(x) + 1, y) || !ReadText(y, country, length))
                return false;
            // x + 4 skips the inner mode byte and its 3-byte offset.
            areaAt = uint64_t(x) + 4;
        } else {
            if (!ReadText(x, country, length))
                return false;
            // Country text in place at x: the area starts right after its terminator; a 6-byte
            // country at 1000 puts the area at 1007.
            areaAt = uint64_t(x) + length + 1;
        }
    } else if (mode == 2) {
        uint32_t y = 0;
        if (!ReadU24(p + 1, y) || !ReadText(y, country, length))
            return false;
        areaAt = p + 4;
    } else {
        if (!ReadText(p, country, length))
            return false;
        areaAt = p + length + 1;
    }
    return ReadArea(areaAt, area);
}

bool TQQWry::IndexStart(int64_t record, uint32_t& start) const {
    // The range check keeps every read inside the index that OpenBuffer found within the data.
    if (record < 1 || record > recordCount_)
        return false;
    return ReadU32(uint64_t(firstIndex_) + uint64_t(record - 1) * kIndexEntrySize, start);
}

bool TQQWry::ParseIpAddress(std::string_view text, int64_t& value) {
    int64_t parts[4] = {};
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        // The previous part ended the text (pos was set to size + 1): "1.2.3" has size 5, so after
        // the third part pos is 6 and the fourth fails.
        if (pos > text.size())
            return Fail("无效的IP地址！"); // fewer than four parts
        const size_t dot = text.find('.', pos);
        const size_t end = dot == std::string_view::npos ? text.size() : dot;
        std::string_view part = text.substr(pos, end - pos);
        // Dropped by hand because from_chars does not accept a leading plus sign.
        if (!part.empty() && part.front() == '+')
            part.remove_prefix(1);
        int32_t v = 0;
        const auto r = std::from_chars(part.data(), part.data() + part.size(), v);
        // An empty part fails, so "1..2.3" and "1.2.3." are both rejected.
        if (part.empty() || r.ec != std::errc() || r.ptr != part.data() + part.size())
            return Fail("无效的IP地址！");
        parts[i] = v;
        pos = dot == std::string_view::npos ? text.size() + 1 : dot + 1;
    }
    value = parts[0] * 16777216 + parts[1] * 65536 + parts[2] * 256 + parts[3];
    return true;
}

bool TQQWry::FindRecord(std::string_view address, int64_t& record) {
    int64_t value = 0;
    if (!ParseIpAddress(address, value))
        return false;
    if (recordCount_ < 1)
        return Fail("IP信息记录号过小或越界！");
    int64_t low = 1, high = recordCount_;
    // Every step narrows [low, high], so the search ends whatever the index holds.
    while (low < high) {
        // low < high, so mid + 1 <= high and the second IndexStart stays within the records.
        const int64_t mid = low + (high - low) / 2;
        uint32_t s1 = 0, s2 = 0;
        if (!IndexStart(mid, s1) || !IndexStart(mid + 1, s2))
            return Damaged();
        if (int64_t(s1) <= value && value < int64_t(s2)) {
            record = mid;
            return true;
        }
        // With starts 10, 20 and 30, the address 35 moves low to 3 and ends the loop on record 3;
        // the address 5 moves high to 1 and gives record 1.
        if (value >= int64_t(s2))
            low = mid + 1;
        else
            high = mid - 1;
    }
    record = low < 1 ? 1 : low; // below the first range: the first record
    return true;
}

bool TQQWry::ReadRecordLine(int64_t record, std::string& line) {
    if (record < 1 || record > recordCount_)
        return Fail("IP信息记录号过小或越界！");
    // The same entry layout as in IndexStart, here also taking the 3-byte record offset, whose
    // first 4 bytes hold the end address.
    const uint64_t entry = uint64_t(firstIndex_) + uint64_t(record - 1) * kIndexEntrySize;
    uint32_t start = 0, recordOffset = 0, end = 0;
    std::string country, area;
    if (!ReadU32(entry, start) || !ReadU24(entry + 4, recordOffset) || !ReadU32(recordOffset, end) ||
        !ReadLocation(recordOffset, country, area))
        return Damaged();
    line = DottedAddress(start);
    PadTo(line, 16);
    line += DottedAddress(end);
    PadTo(line, 32);
    line += country;
    line += ' ';
    line += area;
    // An empty area leaves a trailing blank, which is removed before CR LF is appended.
    if (line.back() == ' ')
        line.pop_back();
    line += "\r\n";
    return true;
}

bool TQQWry::ReadRecordFields(std::vector<std::string>& fields, int64_t record) {
    std::string line;
    if (!ReadRecordLine(record, line))
        return false;
    // ReadRecordLine always ends the line with CR LF, so these two bytes are always present.
    line.resize(line.size() - 2); // the CR LF
    // Items are split at blanks, so a country or area containing blanks becomes several items.
    fields = SplitCommaText(line);
    while (fields.size() < 4)
        fields.emplace_back("无");
    // Example: country "A" and area "B C" give {start, end, "A", "B", "C"}, and fields[3] becomes
    // "B C".
    for (size_t i = 4; i < fields.size(); ++i)
        fields[3] += " " + fields[i];
    return true;
}

} // namespace tarnwick
