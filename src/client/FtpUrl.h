#pragma once
// FTP addresses typed or pasted by the user: scheme://user:password@host:port/path, where the
// scheme is "ftp" (plain), "ftps" (TLS from the first byte) or "ftpes" (plain, then AUTH TLS).
#include "common/Modes.h"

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
    // The session's SecurityMode the scheme asks for: None, Implicit ("ftps://") or AuthTls ("ftpes://").
    TSecurityMode SecurityMode = TSecurityMode::None;
    bool HasLogin = false; // the address held "user[:password]@"
    bool HasPort = false;  // the address held ":port" with digits
};

// Splits an "ftp://", "ftps://" or "ftpes://" address (scheme compared without regard to case).
// The login part is split at the last "@", so a password may hold "@"; user, password and path are
// percent-decoded. An empty port means the scheme's usual one (990 for "ftps", else 21), a port
// that is not all digits leaves it, a port above 65535 fails.
bool ParseFtpUrl(std::string_view text, TFtpUrl& out);

// How a stored address is shown in lists: "user@host:port", so that entries differing only in
// port or user can be told apart. Never holds a password.
std::string AddressText(const std::string& user, const std::string& host, int32_t port);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
// The length of a leading "ftp://", "ftps://" or "ftpes://" (any case), 0 when there is none.
size_t FtpSchemeLength(std::string_view text);

std::string PercentDecode(std::string_view text);

} // namespace tarnwick
