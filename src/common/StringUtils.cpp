/*
 * Small text helpers: printf-style formatting into a std::string, a quote-aware split on '|', size
 * text for display, and ASCII-only trimming, case mapping, comparison and hex decoding.
 */
#include "common/StringUtils.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace tarnwick {

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first vsnprintf uses up its argument list, so it measures on a copy and the second pass
    // formats from the original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One extra byte holds the terminator that vsnprintf writes, and the resize afterwards
        // drops it; an empty result or a format error gives an empty string.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

std::vector<std::string> SplitPipeQuoted(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    char quote = 0;
    for (char c : text) {
        // Inside quotes a '|' does not split, and the quote marks stay in the part: "a|'b|c'|"
        // splits into a, 'b|c' and an empty last part.
        if (quote) {
            if (c == quote)
                quote = 0;
            current += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            current += c;
        } else if (c == '|') {
            parts.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // The last part is always pushed, so an empty text gives one empty part.
    parts.push_back(std::move(current));
    return parts;
}

std::string FormatSize(int64_t bytes) {
    constexpr int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
    if (bytes < 0) // shown in GB, as the size columns always did
        return Format("%.2f GB", static_cast<double>(bytes) / kGB);
    if (bytes < kKB)
        return Format("%lld B", static_cast<long long>(bytes));
    if (bytes < kMB)
        return Format("%lld KB", static_cast<long long>(bytes / kKB));
    if (bytes < kGB)
        return Format("%.2f MB", static_cast<double>(bytes) / kMB);
    return Format("%.2f GB", static_cast<double>(bytes) / kGB);
}

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    // Every byte up to and including space is trimmed, control characters included; bytes 0x80 and
    // above are kept.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(b, e - b));
}

std::string ToUpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    // Only A-Z are case-mapped, so bytes outside ASCII must match exactly.
    return a.size() == b.size() && ToUpperAscii(a) == ToUpperAscii(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool ContainsControlChars(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // DEL (0x7f) counts as a control character; bytes 0x80 and above do not.
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace tarnwick
