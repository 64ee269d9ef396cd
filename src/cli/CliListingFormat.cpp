/*
 * Turns FTP listing lines into either tab-separated text lines or a JSON array, one entry per file
 * or folder. FormatListingLines parses into a vector of TFileAttr for FormatParsedListing, while
 * FormatListing parses into a compact TQListing for FormatCompactListing and WriteCompactListing.
 * Both paths build each entry with the same AppendTextEntry and AppendJsonEntry helpers, so the
 * two forms match byte for byte. WriteCompactListing hands its text to a callback in pieces of
 * about 256 KiB instead of one string. Dates come from AppendDate, which keeps a per-thread copy
 * of the last date's text.
 */
#include "cli/CliListingFormat.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "cli/CliOutput.h"
#include "common/Charset.h"
#include "engine/TQListingParser.h"

namespace tarnwick::cli {

namespace {

// Length of the valid UTF-8 character at text[i], or 0 when the bytes there are not one.
size_t Utf8CharLength(const std::string& text, size_t i) {
    // The lead byte gives the expected length, e.g. 0xE2 gives 3 and a continuation byte such as
    // 0x9F gives 0; IsValidUtf8 then checks the whole sequence.
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
    if (len == 0 || i + len > text.size())
        return 0;
    return IsValidUtf8(std::string_view(text).substr(i, len)) ? len : 0;
}

} // namespace

std::string JsonQuote(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t len = Utf8CharLength(text, i);
            if (len == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text, i, len);
                i += len;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
    return out;
}

namespace {

// "YYYY-MM-DD HH:MM" as FormatDateTimeMinutes writes it, without building a string per entry.
void AppendDate(std::string& out, TDateTime date) {
    // A zero date writes nothing, which leaves the text field empty and gives "" in JSON. This
    // early return also means the initial lastDate of 0 can never match, so the unset lastText is
    // never copied.
    if (date == 0)
        return;
    // Entries of a folder often share their date: the last one's text is kept (per thread).
    thread_local TDateTime lastDate = 0;
    thread_local char lastText[16];
    if (date == lastDate) {
        out.append(lastText, 16);
        return;
    }
    DateTimeParts p;
    DecodeDateTime(date, p); // a date it cannot read leaves every part 0, as the pattern form does
    char buf[16];
    const auto two = [&](int at, int v) {
        // v / 10 % 10 keeps only two digits, so a part of 100 or more still fills just its two
        // slots; month 7 gives "07".
        buf[at] = static_cast<char>('0' + v / 10 % 10);
        buf[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, p.Year / 100);
    two(2, p.Year % 100);
    buf[4] = '-';
    two(5, p.Month);
    buf[7] = '-';
    two(8, p.Day);
    buf[10] = ' ';
    two(11, p.Hour);
    buf[13] = ':';
    two(14, p.Minute);
    out.append(buf, 16);
    std::memcpy(lastText, buf, 16);
    lastDate = date;
}

// True when EscapeField would change the text: control characters, backslashes, C1 controls or
// bytes that are not UTF-8. Most names need nothing and are copied as they stand.
bool NeedsEscape(std::string_view text) {
    bool high = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F || c == '\\')
            return true;
        if (c >= 0x80) {
            high = true;
            // 0xC2 followed by a byte below 0xA0 is a C1 control (U+0080 to U+009F), which needs
            // escaping although it is valid UTF-8.
            if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
                return true;
        }
    }
    // IsValidUtf8 runs only when a byte of 0x80 or above was seen, so pure ASCII names skip it.
    return high && !IsValidUtf8(text);
}

void AppendField(std::string& out, std::string_view text) {
    if (NeedsEscape(text))
        out += EscapeField(std::string(text));
    else
        out.append(text);
}

void AppendTextEntry(std::string& out, bool directory, int64_t size, TDateTime date, std::string_view attr,
                     std::string_view name) {
    // 24 bytes hold any int64 in decimal, sign included; r.ptr marks the end of the digits.
    char number[24];
    const auto r = std::to_chars(number, number + sizeof number, size);
    out += directory ? 'd' : '-';
    out += '\t';
    out.append(number, r.ptr);
    out += '\t';
    AppendDate(out, date);
    out += '\t';
    AppendField(out, attr);
    out += '\t';
    AppendField(out, name);
    out += '\n';
}

void AppendJsonEntry(std::string& out, bool first, bool directory, int64_t size, TDateTime date,
                     std::string_view attr, std::string_view name) {
    // The date goes through its own string because AppendDate appends raw text, which has to be
    // quoted for JSON.
    std::string dateText;
    AppendDate(dateText, date);
    // The first entry opens a new line and later ones are preceded by a comma, so each object sits
    // on its own indented line.
    out += first ? "\n  " : ",\n  ";
    out += "{\"kind\": ";
    out += directory ? "\"d\"" : "\"-\"";
    out += ", \"size\": " + std::to_string(size);
    out += ", \"date\": " + JsonQuote(dateText);
    out += ", \"attr\": " + JsonQuote(std::string(attr));
    out += ", \"name\": " + JsonQuote(ShowRawBytes(name)) + "}";
}

} // namespace

std::string FormatParsedListing(const std::vector<TFileAttr>& entries, bool json) {
    std::string out;
    if (json) {
        out += "[";
        for (size_t i = 0; i < entries.size(); ++i) {
            const TFileAttr& e = entries[i];
            AppendJsonEntry(out, i == 0, e.IsDirectory(), e.Size, e.Date, e.AttributeText, e.Name);
        }
        // An empty listing gives "[]\n"; otherwise the closing bracket goes on its own line.
        out += entries.empty() ? "]\n" : "\n]\n";
        return out;
    }
    for (const TFileAttr& e : entries)
        AppendTextEntry(out, e.IsDirectory(), e.Size, e.Date, e.AttributeText, e.Name);
    return out;
}

std::string FormatCompactListing(const TQListing& listing, bool json) {
    std::string out;
    // About what each entry's line takes, so that the text grows once or twice.
    if (!json)
        out.reserve(listing.size() * 48 + listing.MemoryBytes() / 2);
    WriteCompactListing(listing, json, [&out](std::string_view piece) { out.append(piece); });
    return out;
}

void WriteCompactListing(const TQListing& listing, bool json,
                         const std::function<void(std::string_view)>& write) {
    // The buffer is flushed once it reaches 256 KiB after an entry, so a piece can exceed kPiece
    // by up to one entry. The last flush writes what remains, and write is never called with an
    // empty piece.
    constexpr size_t kPiece = 256 * 1024;
    std::string out;
    out.reserve(kPiece + 4096);
    const auto flush = [&](bool last) {
        if (out.size() >= kPiece || (last && !out.empty())) {
            write(out);
            out.clear();
        }
    };
    if (json)
        out += "[";
    for (size_t i = 0; i < listing.size(); ++i) {
        const TQListingEntry& e = listing.Entry(i);
        if (json)
            AppendJsonEntry(out, i == 0, e.Directory, e.Size, e.Date, listing.AttributeText(i),
                            listing.Name(i));
        else
            AppendTextEntry(out, e.Directory, e.Size, e.Date, listing.AttributeText(i), listing.Name(i));
        flush(false);
    }
    if (json)
        out += listing.empty() ? "]\n" : "\n]\n";
    flush(true);
}

// The parser's result is not checked: whatever entries it produced are formatted, and now is
// passed to it with the lines.
std::string FormatListingLines(const std::vector<std::string>& lines, bool json, TDateTime now) {
    std::vector<TFileAttr> entries;
    ParseListing(lines, entries, now);
    return FormatParsedListing(entries, json);
}

std::string FormatListing(const TQListingLines& lines, bool json, TDateTime now) {
    TQListing listing;
    ParseListing(lines, listing, now);
    return FormatCompactListing(listing, json);
}

} // namespace tarnwick::cli
