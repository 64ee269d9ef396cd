#include "client/FtpUrl.h"

#include <cctype>

#include "common/StringUtils.h"

namespace tarnwick {

std::string PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
            HexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

size_t FtpSchemeLength(std::string_view text) {
    for (std::string_view scheme : {"ftp://", "ftps://", "ftpes://"})
        if (StartsWithNoCase(text, scheme))
            return scheme.size();
    return 0;
}

std::string AddressText(const std::string& user, const std::string& host, int32_t port) {
    std::string text = user.empty() ? host : user + "@" + host;
    return text + ":" + std::to_string(port);
}

bool ParseFtpUrl(std::string_view text, TFtpUrl& out) {
    out = TFtpUrl();
    size_t start = 0;
    while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ')
        ++start;
    std::string url(text.substr(start));
    for (char& c : url)
        if (c == '\\')
            c = '/';
    const size_t schemeLength = FtpSchemeLength(url);
    if (schemeLength == 0)
        return false;
    if (schemeLength == 7) {
        out.SecurityMode = TSecurityMode::Implicit;
        out.Port = 990;
    } else if (schemeLength == 8) {
        out.SecurityMode = TSecurityMode::AuthTls;
    }
    std::string rest = url.substr(schemeLength);
    if (const size_t slash = rest.find('/'); slash != std::string::npos) {
        out.Path = PercentDecode(rest.substr(slash));
        rest.erase(slash);
    }
    std::string hostPort = rest;
    if (const size_t at = rest.rfind('@'); at != std::string::npos) {
        hostPort = rest.substr(at + 1);
        out.HasLogin = true;
        const std::string login = rest.substr(0, at);
        if (const size_t colon = login.find(':'); colon != std::string::npos) {
            out.User = PercentDecode(login.substr(0, colon));
            out.Password = PercentDecode(login.substr(colon + 1));
        } else {
            out.User = PercentDecode(login);
        }
    }
    out.Host = hostPort;
    if (const size_t colon = hostPort.find(':'); colon != std::string::npos) {
        out.Host = hostPort.substr(0, colon);
        const std::string port = hostPort.substr(colon + 1);
        bool digits = !port.empty();
        for (char c : port)
            digits = digits && std::isdigit(static_cast<unsigned char>(c));
        if (digits) {
            // Long digit runs would overflow: anything past five digits is out of range anyway.
            if (port.size() > 5 || std::stol(port) > 65535)
                return false;
            const long value = std::stol(port);
            if (value != 0)
                out.Port = static_cast<uint16_t>(value);
            out.HasPort = true;
        }
    }
    return true;
}

} // namespace tarnwick
