#pragma once
// Values read from the server's replies: the code of a reply's last line, the time of an MDTM reply,
// the path of a 257 reply. Shared by the session's static helpers and the control thread.
#include <string>

#include "common/DateTime.h"

namespace tarnwick {

// The code of the reply's last line; -1 when it does not begin with three digits.
int ReplyCodeOf(const std::string& text);
// UTC date-time of "YYYYMMDDhhmmss", 0 when invalid.
TDateTime ParseMdtmTime(const std::string& text);
// With daylight saving; 0 stays 0.
TDateTime UtcToLocalTime(TDateTime utc);
// The path of a 257 reply: the quoted text, with doubled quotes standing for one. False when the
// reply holds no complete quoted text on its first line.
bool ParseQuotedPath(const std::string& reply, std::string& path);
// The same, "" when the reply has none.
std::string ParsePwdReply(const std::string& reply);

} // namespace tarnwick
