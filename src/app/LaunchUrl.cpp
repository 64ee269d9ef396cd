/*
 * Turns an ftp address into a TTemporaryConnect after ParseFtpUrl splits it. The host may hold
 * only letters, digits, dots, hyphens and underscores, at most 253 of them, and user, password and
 * path must hold no control characters. A missing user becomes anonymous, and an anonymous user
 * without a password gets anonymousPassword. out is written only when every check passes.
 */
#include "app/LaunchUrl.h"

#include <cctype>

#include "client/FtpUrl.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {

bool HasControlCharacter(std::string_view text) {
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass, so UTF-8 text is kept.
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

bool IsHostName(std::string_view host) {
    if (host.empty() || host.size() > 253)
        return false;
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '.' && c != '-' && c != '_')
            return false;
    }
    return true;
}

} // namespace

bool TemporaryConnectFromUrl(std::string_view text, const std::string& anonymousPassword,
                             TTemporaryConnect& out) {
    TFtpUrl url;
    if (!ParseFtpUrl(text, url) || !IsHostName(url.Host) || HasControlCharacter(url.User) ||
        HasControlCharacter(url.Password) || HasControlCharacter(url.Path))
        return false;
    TTemporaryConnect target;
    target.Host = url.Host;
    target.Port = url.Port;
    target.User = url.User.empty() ? std::string("anonymous") : url.User;
    target.Password = url.Password;
    if (target.Password.empty() && EqualsNoCase(target.User, "anonymous"))
        target.Password = anonymousPassword;
    target.RemotePath = url.Path;
    if (url.SecurityMode != TSecurityMode::None)
        target.SecurityMode = url.SecurityMode;
    out = std::move(target);
    return true;
}

} // namespace tarnwick
