#pragma once
// Small text helpers shared by every layer. Texts are UTF-8 std::string inside the program.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// printf-style formatting into a std::string.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Splits at '|'; a run between a pair of ' or " characters is not split (the quotes are kept).
std::vector<std::string> SplitPipeQuoted(std::string_view text);

// Byte counts as "%d B", "%d KB", "%.2f MB", "%.2f GB" (64-bit safe).
std::string FormatSize(int64_t bytes);

std::string Trim(std::string_view text);
std::string ToUpperAscii(std::string_view text);
std::string ToLowerAscii(std::string_view text);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsControlChars(std::string_view text);
int HexDigitValue(char c); // 0-15, or -1 for a character that is no hex digit // CR, LF, NUL or any other
                           // byte below 0x20 / 0x7f

} // namespace tarnwick
