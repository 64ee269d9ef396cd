// The arguments the control thread reads out of replies: the address of "227", the path of "257",
// the time of "MDTM", reply codes, "REST" offsets and the joined transfer texts. Whatever a server
// writes, each either fails or gives a value that is plainly usable.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/DateTime.h"
#include "engine/TQDataTransfer.h"
#include "engine/TQFtpClient.h"
#include "engine/TQPassiveReply.h"

namespace tarnwick {
// The path of a "257" reply (control thread, TQSRThreadReply.cpp); "" when it has none.
std::string ParsePwdReply(const std::string& reply);
} // namespace tarnwick

using namespace tarnwick;

namespace {

bool IsDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return !s.empty();
}

void CheckPassive(std::string_view text) {
    TQPassiveAddress address;
    if (!ParsePassiveReply(text, address))
        return;
    // What we accept is an IPv4 address we can write back and read again unchanged.
    const std::string argument = BuildPortArgument(address.Host, address.Port);
    if (argument.empty())
        __builtin_trap();
    TQPassiveAddress again;
    if (!ParsePassiveReply("227 Entering Passive Mode (" + argument + ").", again) ||
        again.Host != address.Host || again.Port != address.Port)
        __builtin_trap();
}

void CheckPwd(const std::string& text) {
    const std::string path = ParsePwdReply(text);
    if (path.find_first_of("\r\n") != std::string::npos)
        __builtin_trap();
    // Any path without line ends survives the quoting of a 257 reply.
    if (text.find_first_of("\r\n") != std::string::npos)
        return;
    std::string quoted;
    for (char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    if (ParsePwdReply("257 \"" + quoted + "\" is the current directory.") != text)
        __builtin_trap();
}

void CheckMdtm(const std::string& text) {
    const TDateTime time = TQFtpClient::ParseMdtm(text);
    if (time == 0)
        return;
    // A value only comes from fourteen digits that name a real date and time.
    if (text.size() < 14 || !IsDigits(std::string_view(text).substr(0, 14)))
        __builtin_trap();
    DateTimeParts p;
    if (!DecodeDateTime(time, p))
        __builtin_trap();
    auto num = [&](size_t at, size_t len) { return std::stoi(text.substr(at, len)); };
    if (p.Year != num(0, 4) || p.Month != num(4, 2) || p.Day != num(6, 2) || p.Hour != num(8, 2) ||
        p.Minute != num(10, 2) || p.Second != num(12, 2))
        __builtin_trap();
    TQFtpClient::UtcToLocal(time);
}

void CheckCode(const std::string& text) {
    const int code = TQFtpClient::ReplyCode(text);
    if (code < -1 || code > 999)
        __builtin_trap();
}

void CheckRest(std::string_view text) {
    const int64_t offset = ParseRestOffset(text);
    if (offset < -1 || (offset >= 0 && ParseRestOffset(std::to_string(offset)) != offset))
        __builtin_trap();
}

void CheckTransferText(std::string_view text) {
    TQTransferEntry entry;
    if (!SplitTransferText(text, entry))
        return;
    if (entry.Size < -1 || entry.Local.find('|') != std::string::npos)
        __builtin_trap();
    TQTransferEntry again;
    if (!SplitTransferText(entry.Joined(), again) || again.Remote != entry.Remote ||
        again.Local != entry.Local || again.Size != entry.Size)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckPassive(text);
    CheckPwd(text);
    CheckMdtm(text);
    // The MDTM reply as the control thread hands it over: the text after "213 ".
    if (text.size() > 4)
        CheckMdtm(text.substr(4, 14));
    CheckCode(text);
    CheckRest(text);
    CheckTransferText(text);
    return 0;
}
