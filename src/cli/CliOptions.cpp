/*
 * Registers the session options with CLI11 and applies them after parsing. Flag and Value each
 * create a heap-allocated Entry that holds the CLI11 option, its apply callback and, for Value,
 * the string CLI11 writes the option's text into. Validators such as WholeNumber, ProxyUrl and
 * IsMember turn bad text away while CLI11 parses. So the apply callbacks, which ApplyGiven runs
 * later in command-line order, get only text that was already checked. ParseProxyUrl serves both
 * the --proxy validator and its apply callback, so the two always agree.
 */
#include "cli/CliOptions.h"

#include "common/Charset.h"

#include <algorithm>
#include <map>

#include "cli/CliSession.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"

namespace tarnwick::cli {

namespace {

bool ParseWhole(const std::string& text, long min, long max, long& out) {
    // Only ASCII digits pass, at most ten of them: no sign, space or "+". So stol sees at most
    // 9999999999, and leading zeros are allowed ("0086400" gives 86400). Empty text fails.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // out is set even when the range check below fails, so callers must test the return value, not
    // out.
    out = std::stol(text);
    return out >= min && out <= max;
}

// Gives 0 when the text does not parse. The bounds cover every ten-digit number, so any text a
// WholeNumber validator accepted converts in full.
long Whole(const std::string& text) {
    long n = 0;
    ParseWhole(text, 0, 9999999999L, n);
    return n;
}

} // namespace

CLI::Option* CliOptionTable::Flag(const std::string& names, const std::string& help,
                                  std::function<void(CliOptionTarget&)> apply) {
    auto entry = std::make_unique<Entry>();
    entry->Option = app_.add_flag(names, help);
    // A flag has no value text: the wrapper drops the string argument, and the Entry's Value stays
    // empty.
    entry->Apply = [apply = std::move(apply)](const std::string&, CliOptionTarget& t) { apply(t); };
    entries_.push_back(std::move(entry));
    return entries_.back()->Option;
}

CLI::Option* CliOptionTable::Value(const std::string& names, const std::string& valueName,
                                   const std::string& help,
                                   std::function<void(const std::string&, CliOptionTarget&)> apply) {
    auto entry = std::make_unique<Entry>();
    // add_option binds entry->Value by reference. The Entry sits in its own heap block through
    // unique_ptr, so that address stays valid while entries_ grows.
    entry->Option = app_.add_option(names, entry->Value, help)->type_name(valueName);
    entry->Apply = std::move(apply);
    entries_.push_back(std::move(entry));
    return entries_.back()->Option;
}

void CliOptionTable::ApplyGiven(CliOptionTarget& target) const {
    // parse_order lists an option once for each time it was given.
    const auto& order = app_.parse_order();
    std::map<const CLI::Option*, size_t> last;
    // Overwriting the map keeps each option's last position. With "--active --passive --active",
    // --passive gets 1 and --active gets 2, so active mode is applied last and wins.
    for (size_t i = 0; i < order.size(); ++i)
        last[order[i]] = i;
    std::vector<std::pair<size_t, const Entry*>> given;
    for (const auto& e : entries_)
        if (const auto it = last.find(e->Option); it != last.end())
            given.emplace_back(it->second, e.get());
    // Each position belongs to one option only, so the order is strict. Options that were not
    // given never reach given and are never applied.
    std::sort(given.begin(), given.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, e] : given)
        e->Apply(e->Value, target);
}

CLI::Validator WholeNumber(long min, long max) {
    // An empty string tells CLI11 the text was accepted. The second argument, such as "1-86400",
    // is the validator's description. With WholeNumber(1, 86400), "0" gives: expected a whole
    // number from 1 to 86400, got "0".
    return CLI::Validator(
        [min, max](std::string& text) {
            long n = 0;
            return ParseWhole(text, min, max, n)
                       ? std::string()
                       : "expected a whole number from " + std::to_string(min) + " to " +
                             std::to_string(max) + ", got \"" + text + "\"";
        },
        std::to_string(min) + "-" + std::to_string(max));
}

bool ParseProxyUrl(const std::string& text, CliProxy& proxy, std::string& error) {
    const auto sep = text.find("://");
    if (sep == std::string::npos) {
        error = "bad proxy: expected socks4|socks5|http://[user:pass@]host:port";
        return false;
    }
    const std::string scheme = ToLowerAscii(text.substr(0, sep));
    const uint8_t type = scheme == "socks4" ? 1 : scheme == "socks5" ? 2 : scheme == "http" ? 3 : 0;
    if (!type) {
        error = "bad proxy: unknown kind " + scheme;
        return false;
    }
    const std::string rest = text.substr(sep + 3);
    CliUrl url;
    // The FTP URL parser is reused for the user, password, host and port. Its message is cut after
    // its first ": " so that "bad proxy: " takes the place of its own prefix.
    if (!ParseCliUrl("ftp://" + rest, url, error)) {
        error = "bad proxy: " + error.substr(error.find(':') + 2);
        return false;
    }
    // The port must be written out. There must be a colon after any "@", with something after that
    // colon.
    const std::string authority = rest.substr(0, rest.find('/'));
    const auto colon = authority.rfind(':');
    if (colon == std::string::npos || colon < authority.rfind('@') + 1 || colon + 1 == authority.size()) {
        error = "bad proxy: the port is missing";
        return false;
    }
    proxy = {type, url.Host, url.Port, url.User, url.Password};
    return true;
}

CLI::Validator ProxyUrl() {
    return CLI::Validator(
        [](std::string& text) {
            CliProxy proxy;
            std::string error;
            return ParseProxyUrl(text, proxy, error) ? std::string() : error;
        },
        "URL");
}

// Each option's callback changes Settings, Session or Cli. Options are applied only through
// ApplyGiven, never while CLI11 parses.
void DeclareSessionOptions(CliOptionTable& t) {
    t.Flag("-v,--verbose", "print the session log on stderr",
           [](CliOptionTarget& o) { o.Cli.Verbose = true; });
    // description("") on each check keeps the validator's own description out of the help line,
    // leaving only the value name given here.
    t.Value("--tls", "explicit|implicit|auth-ssl", "FTP over TLS (AUTH TLS, implicit, AUTH SSL)",
            [](const std::string& v, CliOptionTarget& o) {
                o.Settings.SecurityMode = v == "explicit"   ? TSecurityMode::AuthTls
                                          : v == "implicit" ? TSecurityMode::Implicit
                                                            : TSecurityMode::AuthSsl;
            })
        ->check(CLI::IsMember({"explicit", "implicit", "auth-ssl"}).description(""));
    t.Flag("--insecure", "accept a certificate that fails verification",
           [](CliOptionTarget& o) { o.Cli.AcceptAnyCertificate = true; });
    t.Value("--ca-file", "FILE", "trust this CA file too",
            [](const std::string& v, CliOptionTarget& o) { o.Settings.ExtraCaFile = v; });
    t.Value("--proxy", "socks4|socks5|http://[user:pass@]host:port", "connect through a proxy",
            [](const std::string& v, CliOptionTarget& o) {
                CliProxy p;
                std::string error;
                if (!ParseProxyUrl(v, p, error))
                    return; // refused by the validator already
                o.Settings.ProxyType = p.Type;
                o.Settings.ProxyHost = p.Host;
                o.Settings.ProxyPort = p.Port;
                o.Settings.ProxyUser = p.User;
                o.Settings.ProxyPassword = p.Password;
            })
        ->check(ProxyUrl().description(""));
    t.Value("--otp", "md4|md5", "one-time password login", [](const std::string& v, CliOptionTarget& o) {
         o.Settings.OtpMode = v == "md4" ? TOtpMode::OtpMd4 : TOtpMode::OtpMd5;
     })->check(CLI::IsMember({"md4", "md5"}).description(""));
    t.Value("--utf8", "auto|on|off", "UTF-8 file names", [](const std::string& v, CliOptionTarget& o) {
         o.Settings.Utf8Mode = v == "auto" ? TUtf8Mode::IfFeat
                               : v == "on" ? TUtf8Mode::Always
                                           : TUtf8Mode::Never;
         // "auto" turns SendFeat on. "on" and "off" leave it as it was, so this line never turns
         // it off.
         o.Settings.SendFeat = o.Settings.SendFeat || v == "auto";
     })->check(CLI::IsMember({"auto", "on", "off"}).description(""));
    t.Value("--charset", "NAME", "code page of servers without UTF-8 (GBK)",
            [](const std::string& v, CliOptionTarget& o) { o.Settings.LegacyCharset = v; })
        ->check(CLI::Validator(
            [](std::string& v) {
                return IsKnownCharset(v)
                           ? std::string()
                           : std::string("--charset takes a code page name iconv knows (GBK, GB18030, "
                                         "BIG5, ...)");
            },
            "", "charset"));
    t.Flag("--active", "active data connections (PORT)",
           [](CliOptionTarget& o) { o.Session.SetDataConnectionMode(TDataConnectionMode::Active); });
    t.Flag("--passive", "passive data connections (PASV, the default)",
           [](CliOptionTarget& o) { o.Session.SetDataConnectionMode(TDataConnectionMode::Passive); });
    t.Value("--connect-timeout", "S", "seconds to wait for a connection",
            [](const std::string& v, CliOptionTarget& o) {
                o.Settings.ConnectTimeout = static_cast<int>(Whole(v));
            })
        ->check(WholeNumber(1, 86400));
    t.Value("--command-timeout", "S", "seconds to wait for a reply",
            [](const std::string& v, CliOptionTarget& o) {
                o.Settings.CommandTimeout = static_cast<int>(Whole(v));
            })
        ->check(WholeNumber(1, 86400));
    // The one value sets both the reconnect count and the command retry limit.
    t.Value("--retries", "N", "further connect attempts and command retries",
            [](const std::string& v, CliOptionTarget& o) {
                o.Settings.ReconnectCount = static_cast<int>(Whole(v));
                o.Settings.RetryLimit = static_cast<int>(Whole(v));
            })
        ->check(WholeNumber(0, 100));
    t.Flag("--mode-z", "compressed transfers (MODE Z)",
           [](CliOptionTarget& o) { o.Settings.UseModeZ = true; });
    // The limit is passed on as a long; 0 means no limit, as the help text says.
    t.Value("--limit-down", "KBPS", "download speed limit in KB/s (0: none)",
            [](const std::string& v, CliOptionTarget& o) { o.Session.SetDownloadSpeedLimit(Whole(v)); })
        ->check(WholeNumber(0, 1000000000));
    t.Value("--limit-up", "KBPS", "upload speed limit in KB/s (0: none)",
            [](const std::string& v, CliOptionTarget& o) { o.Session.SetUploadSpeedLimit(Whole(v)); })
        ->check(WholeNumber(0, 1000000000));
    t.Flag("--resume", "continue partial files (get and put)",
           [](CliOptionTarget& o) { o.Cli.Resume = true; });
}

} // namespace tarnwick::cli
