#include "common/Charset.h"

#include <cerrno>
#include <iconv.h>

namespace tarnwick {

namespace {

// One conversion with iconv; an invalid or incomplete sequence is replaced and skipped.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                    bool* ok) {
    if (ok)
        *ok = true;
    iconv_t cd = iconv_open(to, from);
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
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r == static_cast<size_t>(-1)) {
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
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (skip > srcLeft || !IsValidUtf8(std::string_view(src, skip)))
                    skip = 1;
            }
            src += skip;
            srcLeft -= skip;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

bool IsValidUtf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string GbkToUtf8(std::string_view gbk, bool* ok) {
    return Convert("UTF-8", "GB18030", gbk, "\xEF\xBF\xBD", ok);
}

std::string Utf8ToGbk(std::string_view utf8, bool* ok) {
    return Convert("GBK", "UTF-8", utf8, "?", ok);
}

std::string DecodeWireText(std::string_view bytes, bool expectUtf8) {
    if (expectUtf8) {
        if (IsValidUtf8(bytes))
            return std::string(bytes);
        return GbkToUtf8(bytes);
    }
    bool ok = false;
    std::string text = GbkToUtf8(bytes, &ok);
    if (!ok && IsValidUtf8(bytes))
        return std::string(bytes);
    return text;
}

std::string EncodeWireText(std::string_view utf8, bool useUtf8) {
    if (useUtf8)
        return std::string(utf8);
    return Utf8ToGbk(utf8);
}

std::string CutUtf8(std::string_view utf8, size_t maxBytes) {
    if (utf8.size() <= maxBytes)
        return std::string(utf8);
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return std::string(utf8.substr(0, end));
}

} // namespace tarnwick
