/*
 * Turns text into a form safe to show on a terminal or to write as a field, byte by byte.
 * Utf8Length checks each UTF-8 sequence. Escape keeps valid multibyte sequences other than C1
 * controls as they are, gives backslash, tab, line feed and carriage return two-character escapes,
 * and writes other control bytes and invalid bytes as \xHH. EscapeField doubles backslashes so
 * that the result can be read back; EscapeForDisplay leaves them single. ForStream and PrintLines
 * escape only when the stream is a terminal.
 */
#include "cli/CliOutput.h"

#include <unistd.h>

namespace tarnwick::cli {

namespace {

// Length of the valid UTF-8 sequence at text[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when the bytes there are not one.
size_t Utf8Length(const std::string& text, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = b(i);
    size_t len = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (lead < 0x80)
        return 1;
    // The lead byte fixes the length and the smallest code point that length may carry.
    if ((lead & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off at the end of the text gives 0, so each of its bytes is then written as
    // \xHH.
    if (i + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // C0 AF builds 0x2F, below the two-byte minimum 0x80, so it is an overlong form and gives 0.
    // ED A0 80 builds 0xD800, a surrogate, and also gives 0.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void Hex(std::string& out, unsigned char c) {
    static const char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 15];
}

std::string Escape(const std::string& text, bool backslash) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t len = Utf8Length(text, i);
        if (len == 0) {
            Hex(out, c);
            ++i;
            continue;
        }
        // C2 80 to C2 9F encode the C1 controls U+0080 to U+009F. They are valid UTF-8 but are
        // still escaped, one \xHH per byte.
        if (len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) { // U+0080-U+009F
            Hex(out, c);
            Hex(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        }
        if (len > 1) {
            out.append(text, i, len);
            i += len;
            continue;
        }
        // From here on len is 1, so c is ASCII.
        ++i;
        if (c == '\\')
            out += backslash ? "\\\\" : "\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c < 0x20 || c == 0x7F)
            Hex(out, c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

} // namespace

std::string EscapeField(const std::string& text) {
    return Escape(text, true);
}

std::string EscapeForDisplay(const std::string& text) {
    return Escape(text, false);
}

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

std::string ForStream(std::FILE* stream, const std::string& text) {
    return IsTerminal(stream) ? EscapeForDisplay(text) : text;
}

// A line feed at the very end yields a last, empty line, so "a\n" writes "a\n\n", and empty text
// writes a single line feed.
void PrintLines(std::FILE* stream, const std::string& text) {
    const bool escape = IsTerminal(stream);
    size_t pos = 0;
    for (;;) {
        const size_t nl = text.find('\n', pos);
        const std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        const std::string shown = escape ? EscapeForDisplay(line) : line;
        std::fwrite(shown.data(), 1, shown.size(), stream);
        std::fputc('\n', stream);
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
}

void PrintError(const std::string& line) {
    PrintLines(stderr, line);
}

} // namespace tarnwick::cli
