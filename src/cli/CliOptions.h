#pragma once
// tarnwick-cli's session options, parsed with CLI11. Each option is declared once, in
// DeclareSessionOptions (CliOptions.cpp), together with what it does to the session; the effects
// are applied after the session was set up from the URL or a stored site, so an option given on
// the command line always wins over a stored one.
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace tarnwick {
class TQFtpClient;
}

namespace tarnwick::cli {

class CliSession;

// What an option acts on.
struct CliOptionTarget {
    TQFtpClient& Session;
    CliSession& Cli;
};

class CliOptionTable {
public:
    explicit CliOptionTable(CLI::App& app) : app_(app) {}
    CliOptionTable(const CliOptionTable&) = delete;
    CliOptionTable& operator=(const CliOptionTable&) = delete;

    // An option without a value ("--insecure").
    CLI::Option* Flag(const std::string& names, const std::string& help,
                      std::function<void(CliOptionTarget&)> apply);
    // An option with one value ("--tls explicit", "--tls=explicit"); the value is checked by the
    // validators added to the returned option before apply ever sees it.
    CLI::Option* Value(const std::string& names, const std::string& valueName, const std::string& help,
                       std::function<void(const std::string&, CliOptionTarget&)> apply);

    // Applies every option given on the command line, in the order given (a repeated option
    // counts where it was given last, with its last value).
    void ApplyGiven(CliOptionTarget& target) const;

private:
    struct Entry {
        CLI::Option* Option = nullptr;
        std::function<void(const std::string&, CliOptionTarget&)> Apply;
        std::string Value;
    };
    CLI::App& app_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

// Every session option of tarnwick-cli.
void DeclareSessionOptions(CliOptionTable& table);

// Validators: a whole number from min to max (digits only); a proxy URL.
CLI::Validator WholeNumber(long min, long max);
CLI::Validator ProxyUrl();

// socks4|socks5|http://[user:pass@]host:port
struct CliProxy {
    uint8_t Type = 0; // 1 SOCKS4, 2 SOCKS5, 3 HTTP
    std::string Host;
    uint16_t Port = 0;
    std::string User;
    std::string Password;
};
bool ParseProxyUrl(const std::string& text, CliProxy& proxy, std::string& error);

} // namespace tarnwick::cli
