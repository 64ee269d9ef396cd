#pragma once
// "ftp://" addresses typed or pasted by the user: ftp://user:password@host:port/path.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

struct TFtpUrl {
    std::string Host;
    uint16_t Port = 21;
    std::string Path;
    std::string User = "anonymous";
    std::string Password;
};

// Splits an "ftp://" address (scheme compared without regard to case). The login part is split
// at the last "@", so a password may hold "@"; user, password and path are percent-decoded. An
// empty port means 21, a port that is not all digits leaves 21, a port above 65535 fails.
bool ParseFtpUrl(std::string_view text, TFtpUrl& out);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string PercentDecode(std::string_view text);

} // namespace tarnwick
