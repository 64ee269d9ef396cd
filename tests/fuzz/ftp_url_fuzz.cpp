// "ftp://" addresses are typed, pasted or given on the command line, often copied from elsewhere.
// Both readers (the window's and tarnwick-cli's) must answer any text, keep their promises about
// what they accept, and read an address written from their own result back to the same parts.
// tarnwick-cli's reader lives in the executable's sources, which nothing can link, so its
// source files are compiled in here; the window's reader is in the client layer.
#include "cli/CliOutput.cpp"
#include "cli/CliSession.cpp"
#include "client/FtpUrl.h"
#include "store/TFavoriteDatabaseMng.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Every byte but letters and digits as %XX, so that the decoders must give it back exactly.
std::string Escape(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string EscapePath(const std::string& path) {
    return path.empty() ? std::string() : "/" + Escape(path.substr(1));
}

void CheckWindowUrl(const std::string& text) {
    tarnwick::TFtpUrl url;
    if (!tarnwick::ParseFtpUrl(text, url))
        return;
    if (url.Port == 0 || url.Host.find_first_of("/@:\\") != std::string::npos ||
        (!url.Path.empty() && url.Path[0] != '/'))
        __builtin_trap();
    const std::string written = "ftp://" + Escape(url.User) + ":" + Escape(url.Password) + "@" + url.Host +
                                ":" + std::to_string(url.Port) + EscapePath(url.Path);
    tarnwick::TFtpUrl again;
    if (!tarnwick::ParseFtpUrl(written, again) || again.Host != url.Host || again.Port != url.Port ||
        again.User != url.User || again.Password != url.Password || again.Path != url.Path)
        __builtin_trap();
}

void CheckCliUrl(const std::string& text) {
    tarnwick::cli::CliUrl url;
    std::string error;
    if (!tarnwick::cli::ParseCliUrl(text, url, error)) {
        if (error.empty())
            __builtin_trap();
        return;
    }
    const std::string control("\r\n\0", 3);
    if (url.Port == 0 || url.Host.empty() || url.Host.find_first_of("/@") != std::string::npos ||
        (!url.Path.empty() && url.Path[0] != '/') ||
        (url.User + url.Password + url.Host + url.Path).find_first_of(control) != std::string::npos ||
        (!url.HasUser && (url.HasPassword || !url.User.empty())))
        __builtin_trap();
    std::string written = "ftp://";
    if (url.HasUser)
        written += Escape(url.User) + (url.HasPassword ? ":" + Escape(url.Password) : std::string()) + "@";
    written += url.Host + ":" + std::to_string(url.Port) + EscapePath(url.Path);
    tarnwick::cli::CliUrl again;
    if (!tarnwick::cli::ParseCliUrl(written, again, error) || again.Host != url.Host ||
        again.Port != url.Port || again.User != url.User || again.Password != url.Password ||
        again.HasUser != url.HasUser || again.HasPassword != url.HasPassword || again.Path != url.Path)
        __builtin_trap();
}

// The login addresses written for favourites read back to the same login with both readers.
void CheckWrittenLogin(const std::string& text) {
    const size_t first = text.find('\n');
    const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    if (second == std::string::npos)
        return;
    const std::string host = text.substr(0, first);
    const std::string user = text.substr(first + 1, second - first - 1);
    const std::string password = text.substr(second + 1);
    // Host names come from the address box, which refuses these; an anonymous login has no user part.
    if (host.empty() || host.find_first_of(std::string("/\\@:\r\n\0", 7)) != std::string::npos ||
        host[0] <= ' ' || user.empty() || tarnwick::EqualsNoCase(user, "anonymous"))
        return;
    const int port = 1 + static_cast<unsigned char>(text[0]) * 257 % 65535;
    const std::string written = tarnwick::BuildLoginUrl(host, user, password, port);

    tarnwick::TFtpUrl url;
    if (!tarnwick::ParseFtpUrl(written, url) || url.Host != host || url.Port != port || url.User != user ||
        url.Password != password)
        __builtin_trap();
    if ((user + password).find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return; // refused by tarnwick-cli on purpose
    tarnwick::cli::CliUrl cli;
    std::string error;
    if (!tarnwick::cli::ParseCliUrl(written, cli, error) || cli.Host != host || cli.Port != port ||
        cli.User != user || cli.Password != password)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckWindowUrl(text);
    CheckCliUrl(text);
    // Most inputs would stop at the scheme: try each once more behind it.
    CheckWindowUrl("ftp://" + text);
    CheckCliUrl("ftp://" + text);
    CheckWrittenLogin(text);
    return 0;
}
