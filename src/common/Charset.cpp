/*
 * Converts between server bytes and UTF-8 text with iconv. Bytes that do not decode are kept as
 * raw-byte code points: four-byte UTF-8 sequences beginning F4 8F BA or F4 8F BB, which
 * EncodeServerText turns back into the original byte. Decoding tries the cheapest path first.
 * ASCII, or valid UTF-8 in UTF-8 mode, is returned unchanged. Otherwise comes a whole-text round
 * trip through the legacy charset, then a round trip per line, then per character. UTF-8
 * validation, the GBK conversions and cutting at a character boundary build on the same helpers.
 */
#include "common/Charset.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace tarnwick {

namespace {

// One conversion with iconv; an invalid or incomplete sequence is replaced and skipped.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool* ok) {
    if (ok)
        *ok = true;
    iconv_t cd = iconv_open(to, from);
    // When the charset cannot be opened, ok is false and the input is returned unchanged.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (ok)
            *ok = false;
        return std::string(in);
    }
    std::string out;
    out.reserve(in.size() * 3 / 2 + 4);
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        // iconv converts as much as fits in the buffer; its output is appended before the error
        // check, so nothing is lost when it stops early.
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
            // E2BIG only means the buffer is full, so the loop goes on with an empty buffer.
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: replace one byte (or the unconvertible character) and go on.
            if (ok)
                *ok = false;
            out.append(replacement);
            size_t skip = 1;
            if (std::string_view(from) == "UTF-8") {
                // Skip the whole character when it is valid UTF-8 that the target lacks; a broken
                // sequence loses only its first byte, so the text after it survives.
                const auto lead = static_cast<unsigned char>(*src);
                // The lead byte gives the expected length; for example, 0xE4 gives 3. A sequence
                // that runs past the end or is not valid skips only 1 byte.
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (skip > srcLeft || !IsValidUtf8(std::string_view(src, skip)))
                    skip = 1;
            }
            src += skip;
            srcLeft -= skip;
            // Resets the shift state after the skip, before the next conversion call.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Index of the first byte at or after i that is not ASCII (n when there is none), eight bytes a
// step: listings are mostly ASCII even where names are not.
size_t SkipAscii(const unsigned char* p, size_t i, size_t n) {
    while (i + 8 <= n) {
        uint64_t word;
        // memcpy reads the eight bytes without an alignment requirement.
        std::memcpy(&word, p + i, 8);
        if (const uint64_t high = word & kHighBits)
            return i + static_cast<size_t>(std::countr_zero(high)) / 8; // little-endian byte order
        i += 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

} // namespace

bool IsValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while ((i = SkipAscii(p, i, n)) < n) {
        const unsigned c = p[i];
        size_t len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte in lead position, or a byte from 0xF8 up, starts no character.
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, which is below 0x80), values past 0x10FFFF
        // and surrogates.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk, bool* ok) {
    // GB18030 is used as the superset of GBK for decoding. The replacement is U+FFFD, and here ok
    // reports any replacement.
    return Convert("UTF-8", "GB18030", gbk, "\xEF\xBF\xBD", ok);
}

std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
    return Convert("GBK", "UTF-8", utf8, "?", ok);
}

namespace {

// Length of the valid UTF-8 character at s[i], 0 when the bytes there are not one.
size_t Utf8CharAt(std::string_view s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t len = c < 0x80             ? 1
                       : (c & 0xE0) == 0xC0 ? 2
                       : (c & 0xF0) == 0xE0 ? 3
                       : (c & 0xF8) == 0xF0 ? 4
                                            : 0;
    if (len == 0 || i + len > s.size() || !IsValidUtf8(s.substr(i, len)))
        return 0;
    return len;
}

void AppendRawByte(std::string& out, unsigned char b) {
    const char32_t cp = kRawByteBase + b;
    // The standard four-byte UTF-8 layout: 3 bits in the lead byte, then three 6-bit groups.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The byte of the raw-byte code point at s[i], -1 when there is none.
int RawByteAt(std::string_view s, size_t i) {
    if (i + 4 > s.size() || static_cast<unsigned char>(s[i]) != 0xF4 ||
        static_cast<unsigned char>(s[i + 1]) != 0x8F)
        return -1;
    const auto c2 = static_cast<unsigned char>(s[i + 2]);
    const auto c3 = static_cast<unsigned char>(s[i + 3]);
    if ((c2 != 0xBA && c2 != 0xBB) || (c3 & 0xC0) != 0x80)
        return -1;
    // BA gives bytes 0x80–0xBF and BB gives 0xC0–0xFF. For example, F4 8F BA 81 gives 0x81 and F4
    // 8F BB 81 gives 0xC1.
    return (c2 == 0xBB ? 0xC0 : 0x80) | (c3 & 0x3F);
}

// UTF-8 as it is; bytes that are no UTF-8, and characters that would read as raw-byte code
// points, become raw-byte code points.
std::string DecodeUtf8Keeping(std::string_view bytes) {
    if (DecodesToItself(bytes, true))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t len = Utf8CharAt(bytes, i);
        // A valid character that already looks like a raw-byte code point is escaped byte by byte,
        // so encoding returns the original four bytes rather than one.
        if (len == 0 || RawByteAt(bytes, i) >= 0) {
            for (size_t k = 0; k < std::max<size_t>(len, 1); ++k)
                AppendRawByte(out, static_cast<unsigned char>(bytes[i + k]));
            i += std::max<size_t>(len, 1);
            continue;
        }
        out.append(bytes.substr(i, len));
        i += len;
    }
    return out;
}

// One strict conversion: false on any byte that does not convert.
bool ConvertStrict(iconv_t cd, std::string_view in, std::string& out) {
    out.clear();
    // The descriptor is reused across calls, so its state is reset before each conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        // Any error but a full buffer fails the whole conversion, including an incomplete sequence
        // at the end.
        if (r == static_cast<size_t>(-1) && errno != E2BIG)
            return false;
    }
    return true;
}

// Holds both directions of one legacy charset. Ok is false when either could not be opened, and
// copying is disabled because the destructor closes both descriptors.
class LegacyCodec {
public:
    explicit LegacyCodec(const std::string& legacy)
        : Decoder(iconv_open("UTF-8", legacy.c_str())), Encoder(iconv_open(legacy.c_str(), "UTF-8")) {}
    ~LegacyCodec() {
        if (Valid(Decoder))
            iconv_close(Decoder);
        if (Valid(Encoder))
            iconv_close(Encoder);
    }
    LegacyCodec(const LegacyCodec&) = delete;
    LegacyCodec& operator=(const LegacyCodec&) = delete;
    bool Ok() const { return Valid(Decoder) && Valid(Encoder); }

    // bytes decode and encode back to themselves, and yield no raw-byte code point.
    bool RoundTrip(std::string_view bytes, std::string& text) {
        std::string back;
        // Text containing raw-byte sequences is rejected, because it would not come back as the
        // same bytes.
        return ConvertStrict(Decoder, bytes, text) && !HasRawBytes(text) &&
               ConvertStrict(Encoder, text, back) && back == bytes;
    }

    // Character by character: the shortest run of bytes that round-trips is one character;
    // a byte that starts none is kept raw.
    void DecodeKeeping(std::string_view bytes, std::string& out) {
        std::string text;
        size_t i = 0;
        while (i < bytes.size()) {
            const auto c = static_cast<unsigned char>(bytes[i]);
            // ASCII passes as it is; IsKnownCharset requires the charset to agree with ASCII.
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++i;
                continue;
            }
            size_t used = 0;
            // Tries 1 to 4 bytes and keeps the shortest run that round-trips to non-empty text.
            for (size_t n = 1; n <= 4 && i + n <= bytes.size() && !used; ++n)
                if (RoundTrip(bytes.substr(i, n), text) && !text.empty())
                    used = n;
            if (!used) {
                AppendRawByte(out, c);
                ++i;
                continue;
            }
            out += text;
            i += used;
        }
    }

private:
    static bool Valid(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Decoder;
    iconv_t Encoder;
};

} // namespace

bool IsAsciiText(std::string_view bytes) {
    return SkipAscii(reinterpret_cast<const unsigned char*>(bytes.data()), 0, bytes.size()) == bytes.size();
}

bool HasRawBytes(std::string_view text) {
    // Only a 0xF4 byte can start a raw-byte sequence, so the search jumps between those bytes.
    for (size_t i = text.find('\xF4'); i != std::string_view::npos; i = text.find('\xF4', i + 1))
        if (RawByteAt(text, i) >= 0)
            return true;
    return false;
}

std::string ShowRawBytes(std::string_view text) {
    if (!HasRawBytes(text))
        return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (RawByteAt(text, i) >= 0) {
            out += "\xEF\xBF\xBD";
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string RawBytesToBytes(std::string_view text) {
    if (!HasRawBytes(text))
        return std::string(text);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const int b = RawByteAt(text, i);
        if (b >= 0) {
            out += static_cast<char>(b);
            i += 4;
        } else {
            out += text[i++];
        }
    }
    return out;
}

bool IsKnownCharset(const std::string& name) {
    // An empty name is refused before any iconv call.
    if (name.empty())
        return false;
    LegacyCodec codec(name);
    // Commands and the ASCII parts of names pass unconverted: the code page must agree with ASCII.
    const std::string ascii = "AZaz09 /.-_|:";
    std::string text;
    return codec.Ok() && codec.RoundTrip(ascii, text) && text == ascii;
}

bool DecodesToItself(std::string_view bytes, bool utf8) {
    // Valid UTF-8 passes as itself only in UTF-8 mode, and only without raw-byte sequences.
    return IsAsciiText(bytes) || (utf8 && IsValidUtf8(bytes) && !HasRawBytes(bytes));
}

std::string DecodeServerBytes(std::string_view bytes, bool utf8, const std::string& legacy) {
    if (DecodesToItself(bytes, utf8))
        return std::string(bytes);
    if (utf8)
        return DecodeUtf8Keeping(bytes);
    LegacyCodec codec(legacy);
    // When the legacy charset cannot be opened, the bytes are read as UTF-8 and the rest kept raw.
    if (!codec.Ok())
        return DecodeUtf8Keeping(bytes);
    std::string text;
    if (codec.RoundTrip(bytes, text))
        return text;
    // Line by line, so that one bad name leaves the others whole.
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    size_t pos = 0;
    while (pos < bytes.size()) {
        const size_t nl = bytes.find('\n', pos);
        // Each line keeps its '\n', so the output rejoins the lines exactly.
        const size_t end = nl == std::string_view::npos ? bytes.size() : nl + 1;
        const std::string_view line = bytes.substr(pos, end - pos);
        if (IsAsciiText(line))
            out.append(line);
        else if (codec.RoundTrip(line, text))
            out += text;
        else
            codec.DecodeKeeping(line, out);
        pos = end;
    }
    return out;
}

std::string DecodeOwnedServerBytes(std::string&& bytes, bool utf8, const std::string& legacy,
                                   bool* unchanged) {
    const bool same = DecodesToItself(bytes, utf8);
    if (unchanged)
        *unchanged = same;
    // Unchanged bytes are moved out without a copy.
    if (same)
        return std::move(bytes);
    return DecodeServerBytes(std::string_view(bytes), utf8, legacy);
}

std::string EncodeServerText(std::string_view text, bool utf8, const std::string& legacy) {
    std::string out;
    out.reserve(text.size());
    size_t runStart = 0;
    auto flush = [&](size_t end) {
        const std::string_view run = text.substr(runStart, end - runStart);
        // Runs between raw bytes pass as they are in UTF-8 mode. Otherwise they go to the legacy
        // charset, with "?" for characters it lacks.
        if (utf8 || IsAsciiText(run))
            out.append(run);
        else
            out += Convert(legacy.c_str(), "UTF-8", run, "?", nullptr);
    };
    // The loop header does not advance i; the body does, by 1 past a plain 0xF4 or by 4 past a
    // raw-byte sequence.
    for (size_t i = text.find('\xF4'); i != std::string_view::npos; i = text.find('\xF4', i)) {
        const int b = RawByteAt(text, i);
        if (b < 0) {
            ++i;
            continue;
        }
        flush(i);
        out += static_cast<char>(b);
        i += 4;
        runStart = i;
    }
    flush(text.size());
    return out;
}

std::string CutUtf8(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes)
        return std::string(utf8);
    size_t end = maxBytes;
    // end < size here, so utf8[end] exists. Stepping back over continuation bytes places the cut
    // before a lead byte. For example, "aé" (61 C3 A9) with maxBytes 2 cuts to "a".
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return std::string(utf8.substr(0, end));
}

} // namespace tarnwick
