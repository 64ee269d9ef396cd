#pragma once
// Text that came from the server (listing lines, replies, the session log, file names) never
// reaches a terminal as it stands: an escape sequence in a file name could retitle the window,
// move the cursor or hide lines. Pipes and files get the exact bytes, except where a format needs
// its own escaping ("ls --parsed").
#include <cstdio>
#include <string>

namespace tarnwick::cli {

// The escaped form of "ls --parsed" fields: backslash as "\\", tab "\t", line feed "\n",
// carriage return "\r"; every other control character (U+0000-U+001F, U+007F, U+0080-U+009F) and
// every byte that is not part of valid UTF-8 as "\xHH" (two lower-case hex digits per byte).
// Everything else, UTF-8 included, stands as it is; the form is reversible.
std::string EscapeField(const std::string& text);
// The same escapes for display, with the backslash left alone (nothing is read back).
std::string EscapeForDisplay(const std::string& text);

bool IsTerminal(std::FILE* stream);
// text, escaped for display when the stream is a terminal.
std::string ForStream(std::FILE* stream, const std::string& text);
// Writes each line of text (split at line feeds) followed by a line feed, escaped as above.
void PrintLines(std::FILE* stream, const std::string& text);
// One message line on stderr (escaped on a terminal: it may quote the server).
void PrintError(const std::string& line);

} // namespace tarnwick::cli
