// tarnwick-cli's offline commands over the program's options ($TARNWICK_HOME selects another
// program folder): "options" reads and changes Config.ini with the options dialog's checks, and
// "proxies" keeps the proxy list. Changing a cipher key re-enciphers what is stored with it.
#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "common/StringUtils.h"
#include "options/CipherKeyChange.h"
#include "options/TOptionsEdit.h"
#include "store/TStores.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarnwick::cli {

namespace {

// Exit status 2 marks a malformed command line. Fail's 1 marks an action that failed.
int Usage(const char* text) {
    std::fprintf(stderr, "usage: tarnwick-cli %s\n", text);
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// Escaped only when stdout is a terminal. Pipes and files get the exact bytes.
std::string Shown(const std::string& text) {
    return ForStream(stdout, text);
}

// Secrets are never printed.
bool IsSecret(const TConfigKey& key) {
    // Only this key counts as secret, matched case-insensitively. list and get print eight
    // asterisks in its place when it is set, and an empty line when it is not.
    return EqualsNoCase(key.Key, "NetFavoritePassword");
}

TOptionsApplyHooks StoreHooks(TStores& stores) {
    TOptionsApplyHooks hooks;
    // The hook keeps a reference to stores, so it must not outlive them. When the edit changes a
    // cipher key, ChangeCipherKey re-enciphers what is stored under it.
    hooks.ChangeKey = [&stores](TCipherKey which, const std::string& key) {
        ChangeCipherKey(stores, which, key);
    };
    return hooks;
}

// Applies the edit and writes Config.ini (the program writes it at its end; here there is no
// later).
int ApplyAndSave(TStores& stores, TOptionsEdit& edit, bool viewState) {
    // The checks run in this order, and the first failure returns 1 and skips the rest. If the
    // proxy file was not saved, Config.ini is not written either.
    const TApplyResult r = edit.Apply(StoreHooks(stores));
    if (r.Problem)
        return Fail(r.Problem->Message);
    if (!r.Error.empty())
        return Fail(r.Error);
    if (!r.ProxyFileSaved)
        return Fail("cannot write " + stores.Config->ProxyFilePath());
    // View-state keys go through SaveViewState, all others through SaveOptions.
    const bool saved = viewState ? stores.Config->SaveViewState() : stores.Config->SaveOptions();
    if (!saved)
        return Fail("cannot write " + stores.Config->ConfigIniPath());
    return 0;
}

int OptionsCommand(const std::vector<std::string>& args) {
    static const char* usage = "options list [SECTION] | get KEY | set KEY VALUE";
    if (args.empty())
        return Usage(usage);
    TStores& stores = OpenAllStores();
    const std::string& verb = args[0];
    // list takes an optional section name, compared case-insensitively; with none, every key is
    // printed.
    if (verb == "list" && args.size() <= 2) {
        for (const TConfigKey& key : ConfigKeys()) {
            if (args.size() == 2 && !EqualsNoCase(key.Section, args[1]))
                continue;
            const std::string value = OptionText(*stores.Config, key);
            std::printf("%s=%s\n", OptionKeyName(key).c_str(),
                        IsSecret(key) && !value.empty() ? "********" : Shown(value).c_str());
        }
        return 0;
    }
    // get takes exactly one argument and set exactly two. Any other count falls through to the
    // usage text.
    if ((verb == "get" && args.size() == 2) || (verb == "set" && args.size() == 3)) {
        const TConfigKey* key = FindOptionKey(args[1]);
        if (!key)
            return Fail("options: no option \"" + args[1] +
                        "\" (give it as Section.Key, see \"options list\")");
        if (verb == "get") {
            const std::string value = OptionText(*stores.Config, *key);
            std::printf("%s\n", IsSecret(*key) && !value.empty() ? "********" : Shown(value).c_str());
            return 0;
        }
        // The edit starts from the current configuration. ParseOptionText writes the new value
        // into edit.Values(), and only ApplyAndSave makes it take effect.
        TOptionsEdit edit(*stores.Config, stores.ReferencedProxyIds(), stores.Folder());
        std::string message;
        if (!ParseOptionText(*key, args[2], edit.Values(), message))
            return Fail(message);
        return ApplyAndSave(stores, edit, key->ViewState);
    }
    return Usage(usage);
}

// The index is CliProxy's Type code, with 0 as "none". Any code from 4 up prints "?".
const char* TypeName(uint8_t type) {
    static const char* const names[] = {"none", "socks4", "socks5", "http"};
    return type < 4 ? names[type] : "?";
}

// The reverse of TypeName, case-insensitive, so "SOCKS5" gives 2 and "none" gives 0.
bool TypeOf(const std::string& name, uint8_t& type) {
    for (uint8_t t = 0; t < 4; ++t)
        if (EqualsNoCase(name, TypeName(t))) {
            type = t;
            return true;
        }
    return false;
}

int ProxiesCommand(const std::vector<std::string>& args) {
    static const char* usage =
        "proxies list | add NAME --type socks4|socks5|http --host HOST --port PORT [--user USER] "
        "[--password PASSWORD] | remove ID";
    if (args.empty())
        return Usage(usage);
    TStores& stores = OpenAllStores();
    if (args[0] == "list" && args.size() == 1) {
        for (const TSetupProxyItem& p : stores.Config->ProxyList)
            std::printf("%d\t%s\t%s\t%s:%d%s\n", p.ID, Shown(p.Name).c_str(), TypeName(p.Type),
                        Shown(p.Host).c_str(), p.Port,
                        p.User.empty() ? "" : ("\tuser " + Shown(p.User)).c_str());
        return 0;
    }
    TOptionsEdit edit(*stores.Config, stores.ReferencedProxyIds(), stores.Folder());
    if (args[0] == "add" && args.size() >= 2) {
        TProxyFields f;
        f.Name = args[1];
        // A proxy without --type is SOCKS5. Without --port, Port stays 0 and SaveProxy's checks
        // apply to it.
        f.Type = 2;
        f.Port = 0;
        // Options come in pairs. An option with no value after it, or an unknown option, gives the
        // usage text. A repeated option keeps its last value.
        for (size_t i = 2; i < args.size(); i += 2) {
            if (i + 1 >= args.size())
                return Usage(usage);
            const std::string &option = args[i], &value = args[i + 1];
            if (option == "--type") {
                if (!TypeOf(value, f.Type))
                    return Fail("proxies: the type is one of socks4, socks5, http, none");
            } else if (option == "--host")
                f.Host = value;
            else if (option == "--port") {
                char* end = nullptr;
                const long port = std::strtol(value.c_str(), &end, 10);
                // Text that is not a whole number from 1 to 65535 becomes 0. "8080x" leaves end on
                // 'x', and an empty value gives strtol 0; both yield 0.
                f.Port = *end == '\0' && port > 0 && port <= 65535 ? static_cast<int32_t>(port) : 0;
            } else if (option == "--user")
                f.User = value;
            else if (option == "--password")
                f.Password = value;
            else
                return Usage(usage);
        }
        // $TARNWICK_PASSWORD is read only when --password was not given or was empty.
        if (f.Password.empty())
            if (const char* env = std::getenv("TARNWICK_PASSWORD"))
                f.Password = env;
        const int row = edit.AddProxy();
        if (const auto problem = edit.SaveProxy(row, f))
            return Fail(problem->Message);
        if (const int rc = ApplyAndSave(stores, edit, false))
            return rc;
        // Printed only after Config.ini was written, so the id shown belongs to a saved proxy.
        std::printf("%d\n", edit.ProxyRowId(row));
        return 0;
    }
    if (args[0] == "remove" && args.size() == 2) {
        // Ids are compared as decimal text against the trimmed argument. " 5" matches proxy 5, but
        // "05" does not.
        for (int row = 1; row < edit.ProxyRowCount(); ++row) {
            if (std::to_string(edit.ProxyRowId(row)) != Trim(args[1]))
                continue;
            // The id is read before DeleteProxy, while this row still names the proxy.
            const int32_t id = edit.ProxyRowId(row);
            edit.DeleteProxy(row);
            if (const int rc = ApplyAndSave(stores, edit, false))
                return rc;
            // References are counted after the save, from a fresh ReferencedProxyIds. Every entry
            // equal to the id counts once.
            int users = 0;
            for (int32_t ref : stores.ReferencedProxyIds())
                users += ref == id;
            if (users > 0)
                std::fprintf(stderr,
                             "note: %d stored sites, favourites or tasks named proxy %d; they now connect "
                             "without a proxy\n",
                             users, id);
            return 0;
        }
        return Fail("proxies: no proxy with id " + args[1]);
    }
    return Usage(usage);
}

} // namespace

// Both are registered as offline commands, with their usage line and help text.
void RegisterOptionsCommands() {
    RegisterOfflineCommand(
        {"options", "options list [SECTION] | get KEY | set KEY VALUE",
         "  options: KEY is Section.Key of Config.ini (e.g. Transfer.IsPasvMode, Connect.CommandTimeout),\n"
         "  or the key alone where only one section has it; switches are 1/0. \"set\" checks the value as\n"
         "  the options dialog does and refuses a bad one (exit status 1); a Cipher key re-enciphers what\n"
         "  is stored with it."},
        OptionsCommand);
    RegisterOfflineCommand(
        {"proxies",
         "proxies list | add NAME --type socks4|socks5|http --host HOST --port PORT [--user U] "
         "[--password P] | remove ID",
         "  proxies add: the password may come from $TARNWICK_PASSWORD instead; prints the new "
         "id."},
        ProxiesCommand);
}

} // namespace tarnwick::cli
