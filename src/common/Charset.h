#pragma once
// Conversion between the program's UTF-8 texts and the legacy code page (GBK, code page 936)
// that servers without UTF-8, and the binary records shared with other installations, use.
#include <string>
#include <string_view>

namespace tarnwick {

bool IsValidUtf8(std::string_view bytes);

// GBK bytes to UTF-8. Bytes that do not decode become U+FFFD; ok (when given) tells whether all did.
std::string GbkToUtf8(std::string_view gbk, bool* ok = nullptr);

// UTF-8 to GBK. Characters GBK lacks become '?'; ok (when given) tells whether all converted.
std::string Utf8ToGbk(std::string_view utf8, bool* ok = nullptr);

// ---- Text exchanged with FTP servers ----
// A server's bytes that decode in neither encoding travel inside the program's UTF-8 texts as the
// private code points U+10FE80..U+10FEFF, one for each byte 0x80..0xFF, so that a name that does
// not decode can still be sent back byte for byte. Shown to people they are replacement marks.
constexpr char32_t kRawByteBase = 0x10FE00;

bool IsAsciiText(std::string_view bytes);
// The text holds raw-byte code points.
bool HasRawBytes(std::string_view text);
// Raw-byte code points become U+FFFD (for display).
std::string ShowRawBytes(std::string_view text);
// Raw-byte code points become their bytes (for a terminal or a file name).
std::string RawBytesToBytes(std::string_view text);

// An iconv name of a code page this system converts and that agrees with ASCII.
bool IsKnownCharset(const std::string& name);

// Bytes from a server to text, as UTF-8 or in the legacy code page legacy (an iconv name). Every
// byte that does not decode, or whose decoded character would not encode back to the same bytes,
// becomes a raw-byte code point: EncodeServerText gives back exactly the bytes that came in.
std::string DecodeServerBytes(std::string_view bytes, bool utf8, const std::string& legacy);
// The same; bytes that decode to themselves (ASCII, UTF-8 without raw-byte look-alikes) are moved,
// and *unchanged (when given) says so.
std::string DecodeOwnedServerBytes(std::string&& bytes, bool utf8, const std::string& legacy,
                                   bool* unchanged = nullptr);
// True when DecodeServerBytes gives the bytes back as they are: ASCII, or UTF-8 (utf8) without
// characters that read as raw-byte code points.
bool DecodesToItself(std::string_view bytes, bool utf8);
// Text to a server's bytes: raw-byte code points become their bytes; the rest is UTF-8 as it is or
// converted to legacy, where characters the code page lacks become '?'.
std::string EncodeServerText(std::string_view text, bool utf8, const std::string& legacy);

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(std::string_view utf8, size_t maxBytes);

} // namespace tarnwick
