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

// Text from a server or a file in the expected encoding, never dropped: the other encoding is
// tried when the expected one does not decode, and what still does not decode is replaced.
std::string DecodeWireText(std::string_view bytes, bool expectUtf8);

// Text for the wire: UTF-8 as it is, or converted to GBK.
std::string EncodeWireText(std::string_view utf8, bool useUtf8);

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(std::string_view utf8, size_t maxBytes);

} // namespace tarnwick
