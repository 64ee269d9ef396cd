/*
 * Buffers control-connection bytes and cuts them into replies. Feed appends bytes and records
 * times, FindEnd scans the buffer line by line for the end of the first complete reply, TakeRaw
 * cuts that reply out (Take also decodes its lines), and Expired measures how long an unfinished
 * reply has waited. FindEnd is rerun on every call, so only the bytes and PartialSince carry a
 * half-read reply from one call to the next. CommandVerb and CommandParams, declared with the
 * queue entry, are defined here too.
 */
#include "engine/TQReplyReader.h"

#include "common/Charset.h"
#include "engine/TQQueueEntry.h"

#include "common/StringUtils.h"

namespace tarnwick {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The code of a line that begins with three digits followed by end, blank or hyphen; else -1.
int LineCode(std::string_view line, char* mark) {
    if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2]))
        return -1;
    // A bare "226" with nothing after the digits counts as a final line, as if a blank followed.
    const char c = line.size() == 3 ? ' ' : line[3];
    if (c != ' ' && c != '-')
        return -1;
    *mark = c;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

std::string_view StripCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}
} // namespace

std::string CommandVerb(const std::string& text) {
    const auto blank = text.find(' ');
    // For "retr a b" the verb is "RETR" and, below, the parameters are "a b".
    return ToUpperAscii(Trim(blank == std::string::npos ? text : text.substr(0, blank)));
}

std::string CommandParams(const std::string& text) {
    const auto blank = text.find(' ');
    return blank == std::string::npos ? std::string() : text.substr(blank + 1);
}

std::string TQReply::Text() const {
    std::string out;
    for (const auto& line : Lines)
        out += line + "\r\n";
    return out;
}

void TQReplyReader::Feed(std::string_view bytes, int64_t nowMs) {
    if (bytes.empty())
        return;
    // PartialSince is set only when the buffer was empty, so it marks the first byte of a reply
    // still being read; later feeds do not move it.
    if (Pending.empty())
        PartialSince = nowMs;
    LastFeedMs = nowMs;
    Pending.append(bytes);
}

size_t TQReplyReader::FindEnd(int* code) const {
    int open = -1; // code of the multi-line reply being read
    size_t pos = 0;
    while (pos < Pending.size()) {
        const auto nl = Pending.find('\n', pos);
        // A line whose newline has not arrived is never examined, so a reply is complete only once
        // its final line has ended.
        if (nl == std::string::npos)
            return 0;
        const auto line = StripCr(std::string_view(Pending).substr(pos, nl - pos));
        pos = nl + 1;
        char mark = 0;
        const int c = LineCode(line, &mark);
        // Outside a multi-line reply, lines without a code are passed over but stay in the buffer,
        // so TakeRaw hands them on as the leading lines of this reply.
        if (open < 0) {
            if (c >= 0 && mark == '-')
                open = c;
            else if (c >= 0) {
                *code = c;
                return pos;
            }
        } else if (c == open && mark == ' ') {
            *code = c;
            return pos;
        }
    }
    return 0;
}

int TQReplyReader::PeekCode() const {
    int code = -1;
    return FindEnd(&code) ? code : -1;
}

std::optional<TQReply> TQReplyReader::Take(bool utf8) {
    auto reply = TakeRaw();
    if (reply)
        for (auto& line : reply->Lines)
            line = DecodeServerBytes(line, utf8, "GBK");
    return reply;
}

std::optional<TQReply> TQReplyReader::TakeRaw() {
    int code = -1;
    const size_t end = FindEnd(&code);
    if (!end)
        return std::nullopt;
    TQReply reply;
    reply.Code = code;
    size_t pos = 0;
    // Every line before end ends in '\n', because FindEnd only counts ended lines, so nl is never
    // npos here.
    while (pos < end) {
        const auto nl = Pending.find('\n', pos);
        reply.Lines.emplace_back(StripCr(std::string_view(Pending).substr(pos, nl - pos)));
        pos = nl + 1;
    }
    Pending.erase(0, end);
    // What is left arrived with the last read at the latest.
    PartialSince = Pending.empty() ? -1 : LastFeedMs;
    return reply;
}

bool TQReplyReader::Expired(int64_t nowMs, int64_t deadlineMs) const {
    if (Pending.empty() || PartialSince < 0)
        return false;
    int code = -1;
    // A complete reply waiting to be taken is not a late one, even when the bytes behind it are
    // old.
    if (FindEnd(&code))
        return false;
    return nowMs - PartialSince > deadlineMs;
}

void TQReplyReader::Clear() {
    Pending.clear();
    PartialSince = -1;
}

} // namespace tarnwick
