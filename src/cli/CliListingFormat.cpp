#include "cli/CliListingFormat.h"

#include <cstdio>

#include "cli/CliOutput.h"
#include "common/Charset.h"
#include "engine/TQListingParser.h"

namespace tarnwick::cli {

namespace {

std::string DateText(TDateTime date) {
    return date == 0 ? std::string() : FormatDateTimeMinutes(date);
}

// Length of the valid UTF-8 character at text[i], or 0 when the bytes there are not one.
size_t Utf8CharLength(const std::string& text, size_t i) {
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

std::string FormatParsedListing(const std::vector<TFileAttr>& entries, bool json) {
    std::string out;
    if (json) {
        out += "[";
        for (size_t i = 0; i < entries.size(); ++i) {
            const TFileAttr& e = entries[i];
            out += i == 0 ? "\n  " : ",\n  ";
            out += "{\"kind\": ";
            out += e.IsDirectory() ? "\"d\"" : "\"-\"";
            out += ", \"size\": " + std::to_string(e.Size);
            out += ", \"date\": " + JsonQuote(DateText(e.Date));
            out += ", \"attr\": " + JsonQuote(e.AttributeText);
            out += ", \"name\": " + JsonQuote(ShowRawBytes(e.Name)) + "}";
        }
        out += entries.empty() ? "]\n" : "\n]\n";
        return out;
    }
    for (const TFileAttr& e : entries) {
        out += e.IsDirectory() ? 'd' : '-';
        out += '\t';
        out += std::to_string(e.Size);
        out += '\t';
        out += DateText(e.Date);
        out += '\t';
        out += EscapeField(e.AttributeText);
        out += '\t';
        out += EscapeField(e.Name);
        out += '\n';
    }
    return out;
}

std::string FormatListingLines(const std::vector<std::string>& lines, bool json, TDateTime now) {
    std::vector<TFileAttr> entries;
    ParseListing(lines, entries, now);
    return FormatParsedListing(entries, json);
}

} // namespace tarnwick::cli
