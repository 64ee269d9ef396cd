#include "engine/TQListingParser.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace tarnwick {

namespace {

// The reader's clock, decoded once per listing.
struct ListingClock {
    TDateTime Now = 0;
    int Year = 1899;
};

ListingClock MakeClock(TDateTime now) {
    ListingClock clock;
    clock.Now = now;
    DateTimeParts parts;
    DecodeDateTime(now, parts);
    clock.Year = parts.Year;
    return clock;
}

// Blank, CR and LF, looked up in a table: one load per character in the hot field loop.
constexpr auto kSeparators = [] {
    std::array<bool, 256> table{};
    table[' '] = table['\r'] = table['\n'] = true;
    return table;
}();
bool IsSeparator(char c) {
    return kSeparators[static_cast<unsigned char>(c)];
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool StartsWithLetter(std::string_view field) {
    return !field.empty() && IsAsciiLetter(field.front());
}

// ASCII case-insensitive comparison without building upper-cased copies (hot per line).
bool SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Fields are runs of anything but blanks, CR and LF. Quote characters are ordinary: names may
// hold them, and grouping on them would merge a name with its neighbours.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields) {
    fields.clear();
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        while (i < n && IsSeparator(line[i]))
            ++i;
        const size_t start = i;
        while (i < n && !IsSeparator(line[i]))
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
}

// A non-empty run of decimal digits that fits in 64 bits.
bool ParseDigits(std::string_view text, int64_t& value) {
    if (text.empty() || !IsDigit(text.front()))
        return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ParseSmall(std::string_view text, size_t maxDigits, int& value) {
    int64_t v = 0;
    if (text.size() > maxDigits || !ParseDigits(text, v))
        return false;
    value = static_cast<int>(v);
    return true;
}

// A size as listed: plain digits, or digits grouped by threes with "," or "." ("1,234,567"),
// which Windows servers print with their locale's thousands separator.
bool ParseSize(std::string_view text, int64_t& size) {
    if (ParseDigits(text, size))
        return true;
    const size_t first = text.find_first_of(",.");
    if (first == std::string_view::npos || first == 0 || first > 3)
        return false;
    const char sep = text[first];
    std::string digits(text.substr(0, first));
    size_t pos = first;
    while (pos < text.size()) {
        if (text[pos] != sep || pos + 4 > text.size())
            return false;
        const std::string_view group = text.substr(pos + 1, 3);
        for (char c : group)
            if (!IsDigit(c))
                return false;
        digits.append(group);
        pos += 4;
    }
    return ParseDigits(digits, size);
}

// "hh:mm" or "hh:mm:ss"; false when the text does not read as a clock time.
bool ParseClock(std::string_view text, int& hour, int& minute, int& second) {
    const size_t c1 = text.find(':');
    if (c1 == std::string_view::npos)
        return false;
    const size_t c2 = text.find(':', c1 + 1);
    second = 0;
    if (!ParseSmall(text.substr(0, c1), 2, hour))
        return false;
    if (c2 == std::string_view::npos) {
        if (!ParseSmall(text.substr(c1 + 1), 2, minute))
            return false;
    } else if (!ParseSmall(text.substr(c1 + 1, c2 - c1 - 1), 2, minute) ||
               !ParseSmall(text.substr(c2 + 1), 2, second)) {
        return false;
    }
    return IsValidTime(hour, minute, second, 0);
}

// The date of a Unix entry. A listed year is taken as it stands; a time of day means "within
// the last months", so the year is the most recent one that puts the date in the past. Either
// way an impossible day (Feb 29 of a common year) falls back to an earlier year, at most eight
// years back (enough to reach a leap year); a date that cannot be formed is 0.
TDateTime UnixDate(std::string_view monthField, std::string_view dayField, std::string_view yearOrTime,
                   const ListingClock& clock) {
    const int month = MonthIndex(monthField);
    int day = 0;
    if (month == 0 || !ParseSmall(dayField, 2, day))
        return 0;
    int startYear = clock.Year;
    int hour = 0, minute = 0, second = 0;
    if (yearOrTime.find(':') != std::string_view::npos) {
        if (!ParseClock(yearOrTime, hour, minute, second))
            hour = minute = second = 0;
    } else if (!ParseSmall(yearOrTime, 4, startYear)) {
        return 0;
    }
    for (int year = startYear; year >= startYear - 8; --year) {
        TDateTime date = 0;
        if (TryEncodeDateTime(year, month, day, hour, minute, second, 0, date) && date <= clock.Now)
            return date;
    }
    return 0;
}

// A name must be one entry of the listed folder: never the folder itself or its parent, and
// never a path, which would make later commands act on a different file.
bool IsUsableName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) // one pass for both; names are short
        if (c == '/' || c == '\0')
            return false;
    return true;
}

// What one accepted line says; the texts point into the line (or are constants).
struct LineFields {
    uint8_t Kind = kFileKindFile;
    std::string_view Attr;
    std::string_view Name;
    TDateTime Date = 0;
    int64_t Size = 0;
};

// Up to max fields; the count returned is at most max. Callers only ask "at least k fields" for
// k <= max, so the fields after the ones they read (a name's words) are never split.
size_t SplitFieldsUpTo(std::string_view line, std::string_view* fields, size_t max) {
    size_t count = 0, i = 0;
    const size_t n = line.size();
    const char* const p = line.data();
    while (i < n && count < max) {
        while (i < n && IsSeparator(p[i]))
            ++i;
        const size_t start = i;
        while (i < n && !IsSeparator(p[i]))
            ++i;
        if (i > start)
            fields[count++] = std::string_view(p + start, i - start);
    }
    return count;
}

bool ParseUnixLine(std::string_view line, LineFields& out, bool& blank, const ListingClock& clock) {
    std::string_view f[9];
    const size_t n = SplitFieldsUpTo(line, f, 9);
    if (n == 0) {
        blank = true;
        return false;
    }
    blank = false;
    if (n <= 5)
        return false;
    // Columns missing before the month (no group, no owner ...).
    size_t s = 0;
    if (n > 8 && StartsWithLetter(f[5]))
        s = 0;
    else if (StartsWithLetter(f[4]))
        s = 1;
    else if (StartsWithLetter(f[3]))
        s = 2;
    else if (StartsWithLetter(f[2]))
        s = 3;
    if (n < 9 - s)
        return false;

    const char type = f[0].front();
    uint8_t k;
    if (type == '-')
        k = kFileKindFile;
    else if (type == 'd' || type == 'D')
        k = kFileKindDirectory;
    else
        return false; // links, devices, pipes and whatever else is not a plain entry
    int64_t sz = 0;
    if (!ParseDigits(f[4 - s], sz))
        return false;
    // The name is everything after the one blank that ends the date, so inner, leading and
    // repeated blanks survive as the server has them.
    const std::string_view dateField = f[7 - s];
    const size_t nameStart = static_cast<size_t>(dateField.data() - line.data()) + dateField.size() + 1;
    const std::string_view nm = line.substr(nameStart);
    if (!IsUsableName(nm))
        return false;

    out.Kind = k;
    out.Size = sz;
    out.Attr = f[0];
    out.Name = nm;
    out.Date = UnixDate(f[5 - s], f[6 - s], dateField, clock);
    return true;
}

// "MM-DD-YY", "MM-DD-YYYY" or "YYYY-MM-DD" (also with "/"). False when the field is not shaped
// like a date; date 0 when it is but names no real day.
bool ParseDosDate(std::string_view field, const ListingClock& clock, int& year, int& month, int& day) {
    const size_t a = field.find_first_of("-/");
    if (a == std::string_view::npos)
        return false;
    const char sep = field[a];
    const size_t b = field.find(sep, a + 1);
    if (b == std::string_view::npos)
        return false;
    const std::string_view p0 = field.substr(0, a), p1 = field.substr(a + 1, b - a - 1),
                           p2 = field.substr(b + 1);
    int v0 = 0, v1 = 0, v2 = 0;
    if (p0.size() == 4) {
        return ParseSmall(p0, 4, year) && ParseSmall(p1, 2, month) && ParseSmall(p2, 2, day);
    }
    if (!ParseSmall(p0, 2, v0) || !ParseSmall(p1, 2, v1) || !ParseSmall(p2, 4, v2))
        return false;
    month = v0;
    day = v1;
    if (p2.size() == 4)
        year = v2;
    else if (p2.size() == 2)
        year = v2 >= 90 ? 1900 + v2 : clock.Year / 100 * 100 + v2;
    else
        return false;
    return true;
}

// "10:30", "10:30AM", "10:30PM" (any case); false when it does not read as a time of day.
bool ParseDosTime(std::string_view field, int& hour, int& minute, int& second) {
    int half = 0; // 1 AM, 2 PM
    if (field.size() > 2) {
        const std::string_view suffix = field.substr(field.size() - 2);
        if (SameNoCase(suffix, "AM"))
            half = 1;
        else if (SameNoCase(suffix, "PM"))
            half = 2;
        if (half)
            field.remove_suffix(2);
    }
    if (!ParseClock(field, hour, minute, second))
        return false;
    if (half) {
        if (hour < 1 || hour > 12)
            return false;
        hour = hour % 12 + (half == 2 ? 12 : 0);
    }
    return true;
}

bool ParseDosLine(std::string_view line, LineFields& out, bool& blank, const ListingClock& clock) {
    std::string_view f[4];
    const size_t n = SplitFieldsUpTo(line, f, 4);
    if (n == 0) {
        blank = true;
        return false;
    }
    blank = false;
    if (n < 4)
        return false;
    int year = 0, month = 0, day = 0;
    if (!ParseDosDate(f[0], clock, year, month, day))
        return false;
    const bool isDir = SameNoCase(f[2], "<DIR>");
    int64_t sz = 0;
    if (!isDir && !ParseSize(f[2], sz))
        return false; // also "<JUNCTION>" and other links
    // The name runs from field 3 to the end of the line; Windows names never end in a blank.
    std::string_view nm = line.substr(static_cast<size_t>(f[3].data() - line.data()));
    while (!nm.empty() && IsSeparator(nm.back()))
        nm.remove_suffix(1);
    if (!IsUsableName(nm))
        return false;

    int hour = 0, minute = 0, second = 0;
    if (!ParseDosTime(f[1], hour, minute, second))
        hour = minute = second = 0;
    out.Kind = isDir ? kFileKindDirectory : kFileKindFile;
    out.Attr = isDir ? std::string_view("DIR") : std::string_view("-");
    out.Size = isDir ? 0 : sz;
    out.Name = nm;
    out.Date = EncodeDateTime(year, month, day, hour, minute, second);
    return true;
}

std::string_view WithoutLineBreak(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.remove_suffix(1);
    return line;
}

bool ParseLine(std::string_view line, int style, LineFields& out, bool& blank, const ListingClock& clock) {
    line = WithoutLineBreak(line);
    if (style == kListingStyleDos)
        return ParseDosLine(line, out, blank, clock);
    if (style == kListingStyleUnix)
        return ParseUnixLine(line, out, blank, clock);
    return false;
}

// A folder's heading in a recursive listing: the line ends with a colon (before any CR).
bool EndsSection(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.remove_suffix(1);
    return !line.empty() && line.back() == ':';
}

// One line of a listing: accept(fields) takes it if it is accepted; a line that is no entry is
// passed over. False when the listing ends here (a folder heading after a blank line, as in a
// recursive listing, or accept said stop).
template <typename Accept>
bool ReadListingLine(std::string_view line, int style, const ListingClock& clock, Accept& accept,
                     bool& afterBlank) {
    LineFields fields;
    bool blank = false;
    const bool parsed = ParseLine(line, style, fields, blank, clock);
    if (!parsed && afterBlank && EndsSection(line))
        return false; // the next folder's part of a recursive listing ("./sub:")
    if (parsed && !accept(fields))
        return false;
    // A blank line alone ends nothing: a name that ends in a line break leaves one behind.
    afterBlank = blank;
    return true;
}

// Feeds lines to the parser in the listing's style until the listing ends; accept(fields)
// takes each accepted line and returns false to stop.
template <typename NextLine, typename Accept>
bool ReadListing(std::string_view firstLine, NextLine nextLine, Accept accept, TDateTime now) {
    const int style = ChooseListingStyle(firstLine);
    if (style < 0)
        return false;
    const ListingClock clock = MakeClock(now);
    std::string_view line;
    bool afterBlank = false;
    while (nextLine(line) && ReadListingLine(line, style, clock, accept, afterBlank)) {
    }
    return true;
}

// Lines of a text split at LF (a CR before it goes with the line break handling of ParseLine).
struct TextLines {
    std::string_view Text;
    size_t Pos = 0;
    bool operator()(std::string_view& line) {
        if (Pos >= Text.size())
            return false;
        const char* const base = Text.data();
        const void* lf = std::memchr(base + Pos, '\n', Text.size() - Pos);
        const size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : Text.size();
        line = Text.substr(Pos, end - Pos);
        Pos = lf ? end + 1 : Text.size();
        return true;
    }
};

// Lines in a text, for reserving: memchr skips whole lines at a time.
size_t CountLineFeeds(std::string_view text) {
    size_t count = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const void* lf = std::memchr(p, '\n', static_cast<size_t>(end - p));
        if (!lf)
            break;
        ++count;
        p = static_cast<const char*>(lf) + 1;
    }
    return count;
}

auto AppendRecord(std::vector<TFileAttr>& target) {
    return [&target](const LineFields& f) {
        TFileAttr& attr = target.emplace_back();
        attr.Kind = f.Kind;
        attr.Name = std::string(f.Name); // exactly as long as the name, as a copy would be
        attr.Size = f.Size;
        attr.Date = f.Date;
        attr.AttributeText = std::string(f.Attr);
        return true;
    };
}

auto AppendEntry(TQListing& target) {
    // A listing too large for the arena ends there, as a listing cut off by its size limit.
    return [&target](const LineFields& f) { return target.Add(f.Kind, f.Attr, f.Name, f.Size, f.Date); };
}

} // namespace

int MonthIndex(std::string_view token) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (token.size() != 3)
        return 0;
    for (int i = 0; i < 12; ++i)
        if (SameNoCase(token, kMonths[i]))
            return i + 1;
    return 0;
}

size_t FieldStart(std::string_view line, int n) {
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    if (n <= 0 || static_cast<size_t>(n) >= fields.size())
        return 0;
    const std::string_view before = fields[static_cast<size_t>(n) - 1];
    return static_cast<size_t>(before.data() - line.data()) + before.size() + 1;
}

bool ParseListingLine(std::string_view line, int style, std::vector<std::string_view>& work, uint8_t& kind,
                      std::string& attributeText, std::string& name, TDateTime& date, int64_t& size,
                      bool& blank, TDateTime now) {
    (void)work;
    LineFields f;
    if (!ParseLine(line, style, f, blank, MakeClock(now)))
        return false;
    kind = f.Kind;
    attributeText.assign(f.Attr);
    name.assign(f.Name);
    date = f.Date;
    size = f.Size;
    return true;
}

bool ParseListingLine(std::string_view line, int style, std::vector<std::string_view>& work, TFileAttr& attr,
                      bool& blank, TDateTime now) {
    if (!ParseListingLine(line, style, work, attr.Kind, attr.AttributeText, attr.Name, attr.Date, attr.Size,
                          blank, now))
        return false;
    attr.Icon = 0;
    return true;
}

int ChooseListingStyle(std::string_view firstLine) {
    if (!firstLine.empty() && IsDigit(firstLine.front()))
        return kListingStyleDos;
    if (!firstLine.empty() && firstLine.front() == '/')
        return -1;
    return kListingStyleUnix;
}

bool ParseListing(const std::vector<std::string>& lines, std::vector<TFileAttr>& target, TDateTime now) {
    if (lines.empty())
        return true;
    target.reserve(target.size() + lines.size());
    size_t next = 0;
    return ReadListing(
        lines.front(),
        [&](std::string_view& line) {
            if (next >= lines.size())
                return false;
            line = lines[next++];
            return true;
        },
        AppendRecord(target), now);
}

bool ParseListingText(std::string_view text, std::vector<TFileAttr>& target, TDateTime now) {
    if (text.empty())
        return true;
    // One record per line at most: reserving up front spares the big listings their regrowth.
    target.reserve(target.size() + CountLineFeeds(text) + 1);
    return ReadListing(text, TextLines{text}, AppendRecord(target), now);
}

bool ParseListing(const TQListingLines& lines, TQListing& target, TDateTime now) {
    if (lines.empty())
        return true;
    // At most one entry per line; the arena grows with what is kept of each line.
    target.reserve(target.size() + lines.size(), 0);
    size_t next = 0;
    return ReadListing(
        lines[0],
        [&](std::string_view& line) {
            if (next >= lines.size())
                return false;
            line = lines[next++];
            return true;
        },
        AppendEntry(target), now);
}

bool ParseListingText(std::string_view text, TQListing& target, TDateTime now) {
    if (text.empty())
        return true;
    target.reserve(target.size() + CountLineFeeds(text) + 1, 0);
    return ReadListing(text, TextLines{text}, AppendEntry(target), now);
}

TQListingFeed::TQListingFeed(TQListing& target, TDateTime now)
    : Target(target), Clock(now), Year(MakeClock(now).Year) {}

void TQListingFeed::Add(std::string_view line) {
    // As ReadListing: the first line chooses the style; a folder heading after a blank line or a
    // full arena ends the listing.
    if (Ended)
        return;
    if (Style == -2) {
        Style = ChooseListingStyle(line);
        if (Style < 0) {
            Ended = true;
            return;
        }
    }
    auto accept = AppendEntry(Target);
    if (!ReadListingLine(line, Style, ListingClock{Clock, Year}, accept, AfterBlank))
        Ended = true;
}

size_t TQListingFeed::AddLines(std::string_view text, size_t from, bool last) {
    size_t pos = from, end = 0, next = 0;
    while (pos < text.size() && !Ended && TQListingLines::NextLine(text, pos, last, end, next)) {
        Add(text.substr(pos, end - pos));
        pos = next;
    }
    return pos;
}

} // namespace tarnwick
