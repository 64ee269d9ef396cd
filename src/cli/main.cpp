// tarnwick-cli: the engine and the stores from the command line.
//   tarnwick-cli [options] ftp://[user[:password]@]host[:port][/path] [command ...]
//   tarnwick-cli VERB [args ...]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "common/Charset.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "session/SessionSetup.h"
#include "store/TStores.h"

using namespace tarnwick;
using namespace tarnwick::cli;

namespace {
enum Exit { kOk = 0, kCommandFailed = 1, kUsage = 2, kConnectFailed = 3 };

const char* const kUsageLines =
    "usage: tarnwick-cli [options] ftp://[user[:password]@]host[:port][/path] [command ...]\n"
    "       tarnwick-cli [options] --site NAME | --site-id N | --favorite ID [command ...]\n"
    "       tarnwick-cli VERB [args ...]\n";

// The usage lines in place of CLI11's one-line form: the commands follow the options.
class HelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App*, std::string) const override { return kUsageLines; }
};

std::string Footer() {
    std::string out = "Options given with --site, --site-id or --favorite override the stored ones.\n"
                      "The password may also come from $TARNWICK_PASSWORD.\n\ncommands:\n";
    for (const auto& c : SessionCommands())
        out += "  " + c.Usage + "\n";
    for (const auto& c : OfflineCommands())
        out += "  " + c.Usage + "\n";
    for (const auto& c : SessionCommands())
        if (!c.Notes.empty())
            out += "\n" + c.Notes;
    out +=
        "\nexit status: 0 ok, 1 a command failed, 2 usage or bad URL, 3 connection, login or certificate\n";
    return out;
}

int Fail(int code, const std::string& message) {
    PrintError("tarnwick-cli: " + message);
    return code;
}
} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    RegisterEngineCommands();
    RegisterTransferCommands();
    RegisterListingCommands();
    RegisterStoreCommands();
    RegisterOptionsCommands();
    RegisterFileOpsCommands();
    RegisterSnapshotCommands();
    RegisterTaskCommands();
    RegisterBookmarkCommands();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty())
        if (const OfflineCommand* offline = FindOfflineCommand(args[0]))
            return (*offline)(std::vector<std::string>(args.begin() + 1, args.end()));

    CLI::App app("", "tarnwick-cli");
    app.formatter(std::make_shared<HelpFormatter>());
    app.footer(Footer());
    // Parsing stops at the URL or the first command; what follows is the command list.
    app.prefix_command();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CliOptionTable options(app);
    DeclareSessionOptions(options);
    std::string site;
    long siteId = -1, favoriteId = -1;
    auto* siteOpt =
        app.add_option("--site", site, "connect to the stored site of this name")->type_name("NAME");
    auto* siteIdOpt = app.add_option("--site-id", siteId, "connect to the stored site with this id")
                          ->type_name("N")
                          ->check(WholeNumber(0, 2147483647));
    auto* favoriteOpt =
        app.add_option("--favorite", favoriteId, "connect to the local favourite with this id")
            ->type_name("ID")
            ->check(WholeNumber(0, 2147483647));
    favoriteOpt->excludes(siteOpt)->excludes(siteIdOpt);

    if (args.empty()) {
        std::fputs(app.help().c_str(), stdout);
        return kUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return kOk;
    } catch (const CLI::ParseError& e) {
        return Fail(kUsage, std::string(e.what()) + " (see --help)");
    }
    std::vector<std::string> rest = app.remaining();
    // CLI11 leaves options it does not know among the rest; before the URL or the first command
    // they are mistakes.
    if (!rest.empty() && rest[0].size() > 1 && rest[0][0] == '-')
        return Fail(kUsage, "unknown option " + rest[0] + " (see --help)");
    std::string urlText;
    if (!rest.empty() && CliUrlSchemeLength(rest[0]) > 0) {
        urlText = rest[0];
        rest.erase(rest.begin());
    }
    const bool useSite = siteOpt->count() > 0 || siteIdOpt->count() > 0;
    const bool useFavorite = favoriteOpt->count() > 0;

    CliSession cli;
    TQFtpClient& s = cli.Session();
    {
        // Command-line defaults: fail fast instead of waiting for reconnects.
        TQFtpSettings defaults = s.Settings();
        defaults.ReconnectCount = 0;
        defaults.RetryLimit = 1; // a refused login is not tried five times over
        defaults.ReconnectDelay = 2000;
        defaults.ClosedReconnectDelay = 0;
        defaults.WelcomeFailLimit = 1;
        defaults.PortRangeLow = 5000;
        defaults.PortRangeHigh = 65533;
        s.SetSettings(std::move(defaults));
    }

    std::string error;
    if (useSite || useFavorite) {
        TStores& stores = OpenAllStores();
        TConnectTarget target;
        const bool found = useFavorite
                               ? FindFavoriteTarget(stores, static_cast<int32_t>(favoriteId), target, error)
                               : FindSiteTarget(stores, site, static_cast<int32_t>(siteId), target, error);
        if (!found)
            return Fail(kUsage, error);
        if (const std::string problem = ValidateTarget(target); !problem.empty())
            return Fail(kUsage, problem);
        SetupSession(s, target, *stores.Config);
        cli.InitialPath = target.RemotePath;
        cli.StoredId = target.Id;
        cli.StoredType = useFavorite ? TSiteType::Favorite : TSiteType::Site;
    } else if (urlText.empty()) {
        return Fail(kUsage, "no ftp:// URL given (see --help)");
    }
    if (!urlText.empty()) {
        CliUrl url;
        if (!ParseCliUrl(urlText, url, error))
            return Fail(kUsage, error);
        TQFtpSettings login = s.Settings();
        login.Host = url.Host;
        login.Port = url.Port;
        if (url.SecurityMode != TSecurityMode::None)
            login.SecurityMode = url.SecurityMode; // --tls, applied below, has the last word
        login.UserName = url.HasUser ? url.User : std::string("anonymous");
        if (url.HasPassword)
            login.Password = url.Password;
        else if (const char* env = std::getenv("TARNWICK_PASSWORD"))
            login.Password = env;
        else if (!url.HasUser)
            login.Password = "tarnwick@";
        s.SetSettings(std::move(login));
        if (!url.Path.empty() && url.Path != "/")
            cli.InitialPath = RemoteArg(url.Path);
    } else if (const char* env = std::getenv("TARNWICK_PASSWORD")) {
        TQFtpSettings login = s.Settings();
        login.Password = env;
        s.SetSettings(std::move(login));
    }
    // The command line has the last word over the stored set-up.
    TQFtpSettings given = s.Settings();
    CliOptionTarget target{s, given, cli};
    options.ApplyGiven(target);
    s.SetSettings(std::move(given));
    if (s.Settings().UserName.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
        s.Settings().Password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return Fail(kUsage, "the user name or password contains a line break or NUL");

    // Every command and its arguments are checked before connecting: a usage mistake costs no
    // session and changes nothing on the server.
    for (size_t pos = 0; pos < rest.size();) {
        const std::string& name = rest[pos++];
        if (!FindSessionCommand(name))
            return Fail(kUsage, "unknown command " + name);
        if (const SessionCommandCheck* check = FindSessionCommandCheck(name)) {
            std::string why;
            if (!(*check)(rest, pos, why)) {
                PrintError(why);
                return kUsage;
            }
        } else {
            while (pos < rest.size() && !FindSessionCommand(rest[pos]))
                ++pos;
        }
    }

    if (!cli.Open())
        return Fail(kConnectFailed, cli.Error);
    cli.LoginDir = cli.Session().CurrentDir();
    if (!cli.InitialPath.empty() && !cli.Run([&](TQFtpClient& c) { c.ChangeDir(cli.InitialPath, 0); })) {
        Fail(kCommandFailed, "cd failed: " + cli.Error);
        cli.Close();
        return kCommandFailed;
    }
    int status = kOk;
    size_t pos = 0;
    while (pos < rest.size()) {
        const std::string name = rest[pos++];
        const SessionCommand* command = FindSessionCommand(name);
        if (!command) {
            Fail(kUsage, "unknown command " + name);
            status = kUsage;
            break;
        }
        if (!(*command)(cli, rest, pos)) {
            status = kCommandFailed;
            break;
        }
    }
    cli.Close();
    return status;
}
