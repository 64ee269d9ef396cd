/*
 * Pulls single values out of reply text: the code of the last line, a 14-digit MDTM time and a
 * quoted 257 path. Each function reports a miss with -1, 0, false or an empty string.
 */
#include "engine/TQReplyValues.h"

#include <ctime>

namespace tarnwick {

namespace {
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

int ReplyCodeOf(const std::string& text) {
    if (text.empty())
        return -1;
    std::string t = text;
    // Trailing line ends are dropped first, so in "211-a\r\n211 End\r\n" the last line is "211
    // End", not the empty text after the final newline.
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r'))
        t.pop_back();
    const auto nl = t.rfind('\n');
    const std::string last = nl == std::string::npos ? t : t.substr(nl + 1);
    if (last.size() < 3)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (!IsDigitChar(last[i]))
            return -1;
    return std::stoi(last.substr(0, 3));
}

TDateTime ParseMdtmTime(const std::string& text) {
    // Only the first 14 characters are read; anything after them, such as a fraction of a second,
    // is ignored.
    if (text.size() < 14)
        return 0;
    for (int i = 0; i < 14; ++i)
        if (!IsDigitChar(text[i]))
            return 0;
    auto num = [&](int pos, int len) { return std::stoi(text.substr(pos, len)); };
    return EncodeDateTime(num(0, 4), num(4, 2), num(6, 2), num(8, 2), num(10, 2), num(12, 2));
}

TDateTime UtcToLocalTime(TDateTime utc) {
    if (utc == 0)
        return 0;
    DateTimeParts p;
    if (!DecodeDateTime(utc, p))
        return 0;
    std::tm tm{};
    tm.tm_year = p.Year - 1900;
    tm.tm_mon = p.Month - 1;
    tm.tm_mday = p.Day;
    tm.tm_hour = p.Hour;
    tm.tm_min = p.Minute;
    tm.tm_sec = p.Second;
    // timegm reads the parts as UTC and gives Unix seconds, which DateTimeFromUnix turns back into
    // a TDateTime.
    const time_t seconds = timegm(&tm);
    return DateTimeFromUnix(static_cast<int64_t>(seconds));
}

bool ParseQuotedPath(const std::string& reply, std::string& path) {
    const auto open = reply.find('"');
    if (open == std::string::npos)
        return false;
    std::string out;
    for (size_t i = open + 1; i < reply.size(); ++i) {
        if (reply[i] == '"') {
            // In the reply 257 "a""b" created, the doubled quote becomes one and the path is a"b.
            if (i + 1 < reply.size() && reply[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            path = out;
            return true;
        }
        // A line end before the closing quote means the quoted text is cut off, so it is rejected
        // rather than continued on the next line.
        if (reply[i] == '\r' || reply[i] == '\n')
            return false;
        out += reply[i];
    }
    return false;
}

std::string ParsePwdReply(const std::string& reply) {
    std::string path;
    return ParseQuotedPath(reply, path) ? path : std::string();
}

} // namespace tarnwick
