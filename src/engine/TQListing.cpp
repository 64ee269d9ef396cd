/*
 * Holds the two in-memory forms of a listing. TQListingLines owns the decoded text plus the end
 * offset of each line, and recovers a line as a view by stepping past the previous line's break.
 * TQListing appends each entry's attribute text and name into a realloc-grown TQTextArena and
 * keeps only offsets and lengths, so entries stay valid when the block moves.
 */
#include "engine/TQListing.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "common/HugePages.h"

namespace tarnwick {

// Scans with complete set, so a last line without a break is still taken: "a\r\nb" gives Ends {1,
// 4}, while "a\n" gives {1}.
TQListingLines::TQListingLines(std::string text) : Body(std::move(text)) {
    size_t pos = 0, end = 0;
    while (pos < Body.size() && NextLine(Body, pos, true, end, pos))
        Ends.push_back(end);
}

bool TQListingLines::NextLine(std::string_view text, size_t pos, bool complete, size_t& end, size_t& next) {
    // Breaks: CR LF, LF, or a lone CR. The CR is looked for only before the line's LF.
    const char* const d = text.data();
    const size_t n = text.size();
    const void* lfHit = std::memchr(d + pos, '\n', n - pos);
    const size_t lf = lfHit ? static_cast<size_t>(static_cast<const char*>(lfHit) - d) : n;
    const void* crHit = std::memchr(d + pos, '\r', lf - pos);
    const size_t cr = crHit ? static_cast<size_t>(static_cast<const char*>(crHit) - d) : n;
    if (cr < lf) {
        if (cr + 1 == n && !complete)
            return false; // its LF may come with the next block
        end = cr;
        // A CR directly followed by LF is one break: in "a\r\nb" the CR at 1 gives end 1 and next
        // 3, while a lone CR would give next 2.
        next = cr + 1 < n && d[cr + 1] == '\n' ? cr + 2 : cr + 1;
        return true;
    }
    if (lf == n && !complete)
        return false; // the line goes on in the next block
    end = lf;
    next = lf < n ? lf + 1 : n;
    return true;
}

// Each end is the offset before the appended LF, so every line ends in a plain LF break.
TQListingLines TQListingLines::FromLines(const std::vector<std::string>& lines) {
    TQListingLines out;
    size_t total = 0;
    for (const std::string& line : lines)
        total += line.size() + 1;
    out.Body.reserve(total);
    out.Ends.reserve(lines.size());
    for (const std::string& line : lines) {
        out.Body += line;
        out.Ends.push_back(out.Body.size());
        out.Body += '\n';
    }
    return out;
}

void TQListingLines::clear() {
    Body.clear();
    Ends.clear();
}

std::string_view TQListingLines::operator[](size_t i) const {
    size_t begin = 0;
    if (i > 0) {
        begin = Ends[i - 1] + 1;
        if (Body[Ends[i - 1]] == '\r' && begin < Body.size() && Body[begin] == '\n')
            ++begin;
    }
    return std::string_view(Body).substr(begin, Ends[i] - begin);
}

std::vector<std::string> TQListingLines::ToVector() const {
    std::vector<std::string> lines;
    lines.reserve(size());
    for (std::string_view line : *this)
        lines.emplace_back(line);
    return lines;
}

bool operator==(const TQListingLines& a, const std::vector<std::string>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

TQTextArena::TQTextArena(const TQTextArena& other) {
    reserve(other.Size);
    append(std::string_view(other.Data, other.Size));
}

TQTextArena::TQTextArena(TQTextArena&& other) noexcept
    : Data(std::exchange(other.Data, nullptr)), Size(std::exchange(other.Size, 0)),
      Capacity(std::exchange(other.Capacity, 0)) {}

// Taking other by value gives copy-and-swap: the old block ends up in other and is freed when it
// goes out of scope.
TQTextArena& TQTextArena::operator=(TQTextArena other) noexcept {
    std::swap(Data, other.Data);
    std::swap(Size, other.Size);
    std::swap(Capacity, other.Capacity);
    return *this;
}

TQTextArena::~TQTextArena() {
    std::free(Data);
}

// realloc keeps the bytes already written, and on failure Data still holds the old block when
// bad_alloc is thrown; the capacity becomes exactly bytes, with no rounding up.
void TQTextArena::reserve(size_t bytes) {
    if (bytes <= Capacity)
        return;
    void* grown = std::realloc(Data, bytes);
    if (!grown)
        throw std::bad_alloc();
    Data = static_cast<char*>(grown);
    Capacity = bytes;
    AdviseHugePages(Data, Capacity);
}

// The shared-text ring is reset too, since its offsets would otherwise point at bytes that new
// entries overwrite.
void TQListing::clear() {
    Arena.clear();
    Entries.clear();
    Expected = 0;
    RecentCount = RecentNext = 0;
}

void TQListing::reserve(size_t entries, size_t textBytes) {
    if (entries > Entries.capacity()) {
        Entries.reserve(entries);
        AdviseHugePages(Entries.data(), Entries.capacity() * sizeof(TQListingEntry));
    }
    Arena.reserve(textBytes);
    Expected = entries;
}

void TQListing::Grow(size_t need) {
    // Doubling would copy the arena several times and touch twice its pages; once some entries
    // are in, the expected size is known well enough to grow once to it (with an eighth more).
    size_t next = std::max<size_t>(Arena.capacity() * 2, 4096);
    // Example: capacity 8192, size 8000, 100 entries, 1000 expected, need 50. Doubling gives 16384
    // and perEntry is 81, and 81 * 1000 / 8 * 9 = 91125, so the arena is reserved at 91125 bytes.
    if (Entries.size() >= 64 && Expected > Entries.size()) {
        const size_t perEntry = Arena.size() / Entries.size() + 1;
        next = std::max(next / 2 + need, perEntry * Expected / 8 * 9);
    }
    Arena.reserve(std::max(next, Arena.size() + need));
}

TFileAttr TQListing::Attr(size_t i) const {
    const TQListingEntry& e = Entries[i];
    TFileAttr attr;
    attr.Kind = e.Directory ? kFileKindDirectory : kFileKindFile;
    attr.Name.assign(Name(i));
    attr.Size = e.Size;
    attr.Date = e.Date;
    attr.AttributeText.assign(AttributeText(i));
    return attr;
}

void TQListing::AppendTo(std::vector<TFileAttr>& target) const {
    target.reserve(target.size() + Entries.size());
    for (size_t i = 0; i < Entries.size(); ++i)
        target.push_back(Attr(i));
}

// Every limit is checked before anything grows or is appended, so a false return leaves the
// listing unchanged; offsets are 32-bit and NameLength has 31 bits.
bool TQListing::Add(uint8_t kind, std::string_view attributeText, std::string_view name, int64_t size,
                    double date) {
    constexpr size_t kArenaMax = std::numeric_limits<uint32_t>::max();
    constexpr size_t kNameMax = (size_t(1) << 31) - 1;
    if (name.size() > kNameMax || attributeText.size() > kArenaMax ||
        Arena.size() + name.size() + attributeText.size() > kArenaMax)
        return false;

    if (Arena.size() + name.size() + attributeText.size() > Arena.capacity())
        Grow(name.size() + attributeText.size());

    TQListingEntry e;
    e.Size = size;
    e.Date = date;
    e.Directory = kind == kFileKindDirectory ? 1 : 0;

    // Read after Grow, because realloc may have moved the block.
    const char* const arena = Arena.data();
    bool shared = false;
    for (unsigned k = 0; k < RecentCount; ++k) {
        const SharedText& t = Recent[k];
        if (t.Length == attributeText.size() &&
            std::memcmp(arena + t.Offset, attributeText.data(), t.Length) == 0) {
            e.AttrOffset = t.Offset;
            e.AttrLength = t.Length;
            shared = true;
            break;
        }
    }
    if (!shared) {
        e.AttrOffset = static_cast<uint32_t>(Arena.size());
        e.AttrLength = static_cast<uint32_t>(attributeText.size());
        Arena.append(attributeText);
        // Once four texts are held, RecentNext points at the oldest, which the next new text
        // replaces.
        Recent[RecentNext] = {e.AttrOffset, e.AttrLength};
        RecentNext = (RecentNext + 1) % 4;
        if (RecentCount < 4)
            ++RecentCount;
    }
    e.NameOffset = static_cast<uint32_t>(Arena.size());
    e.NameLength = static_cast<uint32_t>(name.size());
    Arena.append(name);
    Entries.push_back(e);
    return true;
}

} // namespace tarnwick
