#pragma once
// The lean forms of a directory listing. TQListingLines is the listing as received: the decoded
// text and where each line ends, handed from the data thread to the session and its owner without
// one allocation per line. TQListing is what the parser makes of it: every name and attribute
// text in one arena, plus one small fixed-size entry per file; Attr(i) builds the TFileAttr of an
// entry a view actually shows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/TFileAttr.h"

namespace tarnwick {

class TQListingLines {
public:
    TQListingLines() = default;
    // Splits text into lines ending at CR LF, LF or CR; a final line break does not make an empty
    // last line.
    explicit TQListingLines(std::string text);
    // The line of text that begins at pos: false when it may go on past the text's end (not
    // complete yet), else its end and where the next line begins. A CR at the very end of text
    // that is not complete waits for a possible LF.
    static bool NextLine(std::string_view text, size_t pos, bool complete, size_t& end, size_t& next);
    // The same lines, joined with LF (lines holding CR or LF are not expected here).
    static TQListingLines FromLines(const std::vector<std::string>& lines);

    size_t size() const { return Ends.size(); }
    bool empty() const { return Ends.empty(); }
    void clear();
    std::string_view operator[](size_t i) const;
    const std::string& Text() const { return Body; }
    // Bytes held (text and line table), for the memory figures.
    size_t MemoryBytes() const { return Body.capacity() + Ends.capacity() * sizeof(size_t); }

    // The earlier form, one string per line, for callers that keep it.
    std::vector<std::string> ToVector() const;
    operator std::vector<std::string>() const { return ToVector(); }

    class const_iterator {
    public:
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const_iterator(const TQListingLines* owner, size_t i) : Owner(owner), Index(i) {}
        std::string_view operator*() const { return (*Owner)[Index]; }
        const_iterator& operator++() {
            ++Index;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++Index;
            return old;
        }
        bool operator==(const const_iterator& o) const { return Index == o.Index; }

    private:
        const TQListingLines* Owner = nullptr;
        size_t Index = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, Ends.size()}; }

    friend bool operator==(const TQListingLines& a, const std::vector<std::string>& b);
    friend bool operator==(const TQListingLines& a, const TQListingLines& b) {
        return a.Body == b.Body && a.Ends == b.Ends;
    }

private:
    std::string Body;
    std::vector<size_t> Ends; // end of each line in Body; the next begins after its line break
};

// The text store of a TQListing: one block that grows with realloc, which moves the pages of a
// large block instead of copying them (a std::string would copy the whole arena on each growth).
class TQTextArena {
public:
    TQTextArena() = default;
    TQTextArena(const TQTextArena& other);
    TQTextArena(TQTextArena&& other) noexcept;
    TQTextArena& operator=(TQTextArena other) noexcept;
    ~TQTextArena();

    const char* data() const { return Data; }
    size_t size() const { return Size; }
    size_t capacity() const { return Capacity; }
    void clear() { Size = 0; }
    void reserve(size_t bytes); // throws std::bad_alloc when memory runs out
    // Room must have been reserved.
    void append(std::string_view text) {
        if (!text.empty())
            std::memcpy(Data + Size, text.data(), text.size());
        Size += text.size();
    }

private:
    char* Data = nullptr;
    size_t Size = 0;
    size_t Capacity = 0;
};

// One entry of a TQListing: 32 bytes, the texts kept in the listing's arena.
struct TQListingEntry {
    int64_t Size = 0;
    double Date = 0;
    uint32_t NameOffset = 0;
    uint32_t AttrOffset = 0;
    uint32_t AttrLength = 0;
    uint32_t NameLength : 31 = 0;
    uint32_t Directory : 1 = 0;
};

class TQListing {
public:
    size_t size() const { return Entries.size(); }
    bool empty() const { return Entries.empty(); }
    void clear();
    // Room for this many entries in all and this many more text bytes; the arena also grows
    // towards what the announced entries will need once the first ones show their size.
    void reserve(size_t entries, size_t textBytes);

    const TQListingEntry& Entry(size_t i) const { return Entries[i]; }
    std::string_view Name(size_t i) const {
        return {Arena.data() + Entries[i].NameOffset, Entries[i].NameLength};
    }
    std::string_view AttributeText(size_t i) const {
        return {Arena.data() + Entries[i].AttrOffset, Entries[i].AttrLength};
    }
    uint8_t Kind(size_t i) const { return Entries[i].Directory ? kFileKindDirectory : kFileKindFile; }
    // The record a view keeps for entry i (icon, status, level and flags at their defaults).
    TFileAttr Attr(size_t i) const;
    // Appends the record of every entry, in order.
    void AppendTo(std::vector<TFileAttr>& target) const;

    // Appends one entry; false, with nothing added, when the arena cannot hold its texts (4 GiB).
    bool Add(uint8_t kind, std::string_view attributeText, std::string_view name, int64_t size, double date);

    // Bytes held (arena and entries), for the memory figures.
    size_t MemoryBytes() const { return Arena.capacity() + Entries.capacity() * sizeof(TQListingEntry); }

private:
    void Grow(size_t need);

    TQTextArena Arena;
    std::vector<TQListingEntry> Entries;
    size_t Expected = 0; // entries announced by reserve
    // Attribute texts repeat (a folder has a handful of permission sets): the last few distinct
    // ones are shared instead of stored again.
    struct SharedText {
        uint32_t Offset = 0;
        uint32_t Length = 0;
    };
    SharedText Recent[4];
    unsigned RecentCount = 0;
    unsigned RecentNext = 0;
};

static_assert(sizeof(TQListingEntry) == 32);

} // namespace tarnwick
