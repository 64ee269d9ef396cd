// tarnwick-cli: the engine and the stores from the command line.
//   tarnwick-cli [options] ftp://[user[:password]@]host[:port][/path] [command ...]
//   tarnwick-cli VERB [args ...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "common/Charset.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "store/StoreSessionSetup.h"
#include "store/TStores.h"

using namespace tarnwick;
using namespace tarnwick::cli;

namespace {
enum Exit { kOk = 0, kCommandFailed = 1, kUsage = 2, kConnectFailed = 3 };

void PrintHelp() {
    std::printf("usage: tarnwick-cli [options] ftp://[user[:password]@]host[:port][/path] [command ...]\n"
                "       tarnwick-cli [options] --site NAME | --site-id N | --favorite ID [command ...]\n"
                "       tarnwick-cli VERB [args ...]\n"
                "options:\n"
                "  --tls explicit|implicit|auth-ssl   FTP over TLS (AUTH TLS, implicit, AUTH SSL)\n"
                "  --insecure                         accept a certificate that fails verification\n"
                "  --ca-file FILE                     trust this CA file too\n"
                "  --proxy socks4|socks5|http://[user:pass@]host:port\n"
                "  --otp md4|md5                      one-time password login\n"
                "  --utf8 auto|on|off                 UTF-8 file names\n"
                "  --charset NAME                     code page of servers without UTF-8 (GBK)\n"
                "  --active | --passive               data connection mode\n"
                "  --connect-timeout S, --command-timeout S\n"
        "  --retries N                        further connect attempts and command retries\n"
                "  --mode-z, --limit-down KBPS, --limit-up KBPS, --resume\n"
                "  -v                                 print the session log on stderr\n"
                "  the password may also come from $TARNWICK_PASSWORD\n"
                "commands:\n");
    for (const auto& c : SessionCommands())
        std::printf("  %s\n", c.Usage.c_str());
    for (const auto& c : OfflineCommands())
        std::printf("  %s\n", c.Usage.c_str());
}

int Fail(int code, const std::string& message) {
    std::fprintf(stderr, "tarnwick-cli: %s\n", message.c_str());
    return code;
}

bool ParseInt(const std::string& text, long min, long max, long& out) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stol(text);
    return out >= min && out <= max;
}

// socks4|socks5|http://[user:pass@]host:port
bool ParseProxy(const std::string& text, TQFtpClient& s, std::string& error) {
    const auto sep = text.find("://");
    if (sep == std::string::npos) {
        error = "bad proxy: expected socks4|socks5|http://[user:pass@]host:port";
        return false;
    }
    const std::string scheme = ToLowerAscii(text.substr(0, sep));
    uint8_t type = scheme == "socks4" ? 1 : scheme == "socks5" ? 2 : scheme == "http" ? 3 : 0;
    if (!type) {
        error = "bad proxy: unknown kind " + scheme;
        return false;
    }
    CliUrl url;
    if (!ParseCliUrl("ftp://" + text.substr(sep + 3), url, error)) {
        error = "bad proxy: " + error.substr(error.find(':') + 2);
        return false;
    }
    if (text.substr(sep + 3).find(':') == std::string::npos ||
        text.substr(sep + 3).rfind(':') < text.substr(sep + 3).rfind('@') + 1) {
        error = "bad proxy: the port is missing";
        return false;
    }
    s.ProxyType = type;
    s.ProxyHost = url.Host;
    s.ProxyPort = url.Port;
    s.ProxyUser = url.User;
    s.ProxyPassword = url.Password;
    return true;
}
} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    RegisterEngineCommands();
    RegisterTransferCommands();
    RegisterListingCommands();
    RegisterStoreCommands();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp();
        return kUsage;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        PrintHelp();
        return kOk;
    }
    if (const OfflineCommand* offline = FindOfflineCommand(args[0]))
        return (*offline)(std::vector<std::string>(args.begin() + 1, args.end()));

    CliSession cli;
    TQFtpClient& s = cli.Session();
    // Command-line defaults: fail fast instead of waiting for reconnects.
    s.ReconnectCount = 0;
    s.RetryLimit = 1; // a refused login is not tried five times over
    s.ReconnectDelay = 2000;
    s.ClosedReconnectDelay = 0;
    s.WelcomeFailLimit = 1;
    s.PortRangeLow = 5000;
    s.PortRangeHigh = 65533;

    std::string urlText, site, error;
    long siteId = -1, favoriteId = -1;
    bool useSite = false, useFavorite = false;
    size_t pos = 0;
    for (; pos < args.size(); ++pos) {
        const std::string& a = args[pos];
        auto value = [&](std::string& out) {
            if (pos + 1 >= args.size())
                return false;
            out = args[++pos];
            return true;
        };
        std::string v;
        long n = 0;
        if (a == "-v") {
            cli.Verbose = true;
        } else if (a == "--insecure") {
            cli.AcceptAnyCertificate = true;
        } else if (a == "--active") {
            s.DataConnectionMode = 1;
        } else if (a == "--passive") {
            s.DataConnectionMode = 0;
        } else if (a == "--mode-z") {
            s.UseModeZ = true;
        } else if (a == "--resume") {
            cli.Resume = true;
        } else if (a == "--tls") {
            if (!value(v) || (v != "explicit" && v != "implicit" && v != "auth-ssl"))
                return Fail(kUsage, "--tls takes explicit, implicit or auth-ssl");
            s.SecurityMode = v == "explicit" ? 3 : v == "implicit" ? 2 : 1;
        } else if (a == "--ca-file") {
            if (!value(s.ExtraCaFile))
                return Fail(kUsage, "--ca-file takes a file");
        } else if (a == "--proxy") {
            if (!value(v) || !ParseProxy(v, s, error))
                return Fail(kUsage, error.empty() ? "--proxy takes socks4|socks5|http://host:port" : error);
        } else if (a == "--otp") {
            if (!value(v) || (v != "md4" && v != "md5"))
                return Fail(kUsage, "--otp takes md4 or md5");
            s.OtpMode = v == "md4" ? 1 : 2;
        } else if (a == "--utf8") {
            if (!value(v) || (v != "auto" && v != "on" && v != "off"))
                return Fail(kUsage, "--utf8 takes auto, on or off");
            s.Utf8Mode = v == "auto" ? 1 : v == "on" ? 2 : 0;
            s.SendFeat = s.SendFeat || v == "auto";
        } else if (a == "--charset") {
            if (!value(v) || !IsKnownCharset(v))
                return Fail(kUsage, "--charset takes a code page name iconv knows (GBK, GB18030, BIG5, ...)");
            s.LegacyCharset = v;
        } else if (a == "--connect-timeout" || a == "--command-timeout") {
            if (!value(v) || !ParseInt(v, 1, 86400, n))
                return Fail(kUsage, a + " takes seconds (1-86400)");
            (a == "--connect-timeout" ? s.ConnectTimeout : s.CommandTimeout) = static_cast<int>(n);
        } else if (a == "--retries") {
            if (!value(v) || !ParseInt(v, 0, 100, n))
                return Fail(kUsage, "--retries takes a count (0-100)");
            s.ReconnectCount = static_cast<int>(n);
            s.RetryLimit = static_cast<int>(n);
        } else if (a == "--limit-down" || a == "--limit-up") {
            if (!value(v) || !ParseInt(v, 0, 1000000000, n))
                return Fail(kUsage, a + " takes KB/s");
            (a == "--limit-down" ? s.DownloadSpeedLimit : s.UploadSpeedLimit) = n;
        } else if (a == "--site") {
            if (!value(site))
                return Fail(kUsage, "--site takes a site name");
            useSite = true;
        } else if (a == "--site-id" || a == "--favorite") {
            if (!value(v) || !ParseInt(v, 0, 2147483647, n))
                return Fail(kUsage, a + " takes an id");
            (a == "--site-id" ? siteId : favoriteId) = n;
            (a == "--site-id" ? useSite : useFavorite) = true;
        } else if (StartsWithNoCase(a, "ftp://")) {
            urlText = a;
            ++pos;
            break;
        } else if (!a.empty() && a[0] == '-') {
            return Fail(kUsage, "unknown option " + a);
        } else {
            break; // the commands begin (after --site and friends)
        }
    }

    if (useSite || useFavorite) {
        // Stored settings come first; options given on the command line still apply over them.
        OpenAllStores();
        const TQFtpSettings given = s;
        const bool ok = useFavorite ? SetupSessionFromFavorite(s, static_cast<int>(favoriteId), error)
                                    : SetupSessionFromSite(s, site, static_cast<int>(siteId), error);
        if (!ok)
            return Fail(kUsage, error);
        cli.InitialPath = LastSetupRemotePath();
        if (!given.ExtraCaFile.empty())
            s.ExtraCaFile = given.ExtraCaFile;
    } else if (urlText.empty()) {
        return Fail(kUsage, "no ftp:// URL given (see --help)");
    }
    if (!urlText.empty()) {
        CliUrl url;
        if (!ParseCliUrl(urlText, url, error))
            return Fail(kUsage, error);
        s.Host = url.Host;
        s.Port = url.Port;
        s.UserName = url.HasUser ? url.User : std::string("anonymous");
        if (url.HasPassword)
            s.Password = url.Password;
        else if (const char* env = std::getenv("TARNWICK_PASSWORD"))
            s.Password = env;
        else if (!url.HasUser)
            s.Password = "tarnwick@";
        if (!url.Path.empty() && url.Path != "/")
            cli.InitialPath = RemoteArg(url.Path);
    } else if (const char* env = std::getenv("TARNWICK_PASSWORD")) {
        s.Password = env;
    }
    if (s.UserName.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
        s.Password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return Fail(kUsage, "the user name or password contains a line break or NUL");

    // Check the commands before connecting.
    for (size_t i = pos; i < args.size(); ++i)
        (void)i;
    if (pos < args.size() && !FindSessionCommand(args[pos]))
        return Fail(kUsage, "unknown command " + args[pos]);

    if (!cli.Open())
        return Fail(kConnectFailed, cli.Error);
    if (!cli.InitialPath.empty() && !cli.Run([&](TQFtpClient& c) { c.ChangeDir(cli.InitialPath, 0); })) {
        std::fprintf(stderr, "tarnwick-cli: cd failed: %s\n", cli.Error.c_str());
        cli.Close();
        return kCommandFailed;
    }
    int status = kOk;
    while (pos < args.size()) {
        const std::string name = args[pos++];
        const SessionCommand* command = FindSessionCommand(name);
        if (!command) {
            std::fprintf(stderr, "tarnwick-cli: unknown command %s\n", name.c_str());
            status = kUsage;
            break;
        }
        if (!(*command)(cli, args, pos)) {
            status = kCommandFailed;
            break;
        }
    }
    cli.Close();
    return status;
}
