// tarnwick-cli's offline commands over the program folder's stores ($TARNWICK_HOME selects
// another folder): "sites" and "favorites". Passwords are never printed; they come from
// --password or, better (not visible in the process list), from $TARNWICK_PASSWORD.
#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "common/StringUtils.h"
#include "sitemanager/TSiteManagerLogic.h"
#include "store/SiteTreeTransfer.h"
#include "store/TSiteOptions.h"
#include "store/TStores.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace tarnwick::cli {

namespace {

// Prints the usage line and returns 2, the status for usage mistakes.
int Usage(const char* text) {
    std::fprintf(stderr, "usage: tarnwick-cli %s\n", text);
    return 2;
}

// Stored texts may come from imported files: on a terminal their control characters are escaped.
std::string Shown(const std::string& text) {
    return ForStream(stdout, text);
}

// Prints the message on stderr and returns 1, the status for failures after the arguments parsed.
int Fail(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

// "--key value" options and plain arguments; flags are the options that take no value.
struct Options {
    // Holds only the options that were actually given; absent ones have no entry.
    std::map<std::string, std::string> Values;
    std::set<std::string> Flags;
    // The plain (non-option) arguments, in their order.
    std::vector<std::string> Plain;
    // CLI11's message; when it is non-empty the other fields are not to be used.
    std::string Error;

    // nullopt tells an option left out from one given empty, so "--note=" still reaches the caller
    // as an empty note.
    std::optional<std::string> Get(const std::string& key) const {
        const auto it = Values.find(key);
        if (it == Values.end())
            return std::nullopt;
        return it->second;
    }
    bool Has(const std::string& flag) const { return Flags.count(flag) > 0; }
};

// Parsed with CLI11: "--key value" or "--key=value", flags without a value, plain arguments
// anywhere; a repeated option counts with its last value.
Options ParseOptions(const std::vector<std::string>& args, size_t from,
                     const std::set<std::string>& withValue, const std::set<std::string>& flags) {
    Options o;
    CLI::App app;
    // Called without a name, this removes CLI11's default help flag.
    app.set_help_flag();
    // The last value wins: "--port 21 --port 2121" gives 2121.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::map<std::string, std::string> values;
    std::map<std::string, CLI::Option*> given;
    // values[key] creates the string before add_option binds to it. std::map keeps element
    // addresses stable as more keys go in, so every binding stays valid.
    for (const auto& key : withValue)
        given[key] = app.add_option("--" + key, values[key]);
    for (const auto& key : flags)
        given[key] = app.add_flag("--" + key);
    // The positional ARGS option gathers every argument not taken by an option into o.Plain.
    app.add_option("ARGS", o.Plain);
    // from is clamped, so a start past the end gives an empty list instead of an invalid iterator.
    std::vector<std::string> rest(args.begin() + static_cast<long>(std::min(from, args.size())), args.end());
    std::reverse(rest.begin(), rest.end()); // CLI11 takes them last first
    try {
        app.parse(rest);
    } catch (const CLI::ParseError& e) {
        o.Error = e.what();
        return o;
    }
    // count() tells which options appeared on the line, so options that were left out never reach
    // Values or Flags.
    for (const auto& [key, option] : given) {
        if (option->count() == 0)
            continue;
        if (flags.count(key))
            o.Flags.insert(key);
        else
            o.Values[key] = values[key];
    }
    return o;
}

// At most ten digits always fit in int64_t. The range is checked before narrowing: "65536" against
// 1..65535 fails. No sign is accepted, so negative values never parse.
bool ParseInt(const std::string& text, int64_t low, int64_t high, int32_t& out) {
    if (text.empty() || text.size() > 10)
        return false;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    if (v < low || v > high)
        return false;
    out = static_cast<int32_t>(v);
    return true;
}

// The address check of the site manager and the favourites dialog.
std::string CheckAddress(const std::string& host) {
    // Returns the message of the first rule that fails, or an empty string when the address
    // passes. The rules run in order: blank, forbidden characters, control characters.
    if (Trim(host).empty())
        return "服务器地址不能为空，可以为域名或IP地址.";
    if (Trim(host).find_first_of("|\"'/\\<>") != std::string::npos)
        return "不能出现非法字符，如 | \" ' / \\ < >";
    if (ContainsControlChars(host))
        return "服务器地址不能包含控制字符。";
    return {};
}

std::string TypeName(TSiteType type) {
    // Only two labels: every type other than Group is shown as "site".
    return type == TSiteType::Group ? "group" : "site";
}

// A group by path ("A/B") from the root, or by name anywhere in the tree.
TSiteTreeNode* FindGroup(const TSiteTree& tree, const std::string& path) {
    // Empty or "/" means the root, which is where add and import go when no --group is given.
    if (path.empty() || path == "/")
        return tree.Root();
    TSiteTreeNode* node = tree.Root();
    // A leading '/' is optional, so "/A/B" and "A/B" walk the same way.
    size_t start = path[0] == '/' ? 1 : 0;
    bool walked = true;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        TSiteTreeNode* next = nullptr;
        for (const auto& c : node->Children)
            if (c->SiteType == TSiteType::Group && c->Text == part) {
                next = c.get();
                break;
            }
        if (!next) {
            walked = false;
            break;
        }
        node = next;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // walked stays true only when every part matched. "A/B" with no top-level group A falls
    // through to the search by name.
    if (walked)
        return node;
    // The fallback compares the whole text with group names anywhere in the tree. "B" thus finds a
    // nested group B, while "A/B" matches only a group literally named "A/B". Among duplicates,
    // the first in ForEach order wins.
    TSiteTreeNode* found = nullptr;
    tree.ForEach([&](TSiteTreeNode& n) {
        if (!found && n.SiteType == TSiteType::Group && n.Text == path)
            found = &n;
    });
    return found;
}

// A site or group by exact name, else by id when the text is a number.
TSiteTreeNode* FindNode(const TSiteTree& tree, const std::string& nameOrId) {
    TSiteTreeNode* found = nullptr;
    // Names are tried first over every node except the root, so a site named "12" shadows the node
    // with id 12.
    tree.ForEach([&](TSiteTreeNode& n) {
        if (!found && &n != tree.Root() && n.Text == nameOrId)
            found = &n;
    });
    int32_t id = 0;
    // The id fallback accepts only plain digits from 0 to 2147483647.
    if (!found && ParseInt(nameOrId, 0, 2147483647, id))
        found = tree.FindBySiteID(id);
    return found;
}

std::string GroupPath(const TSiteTreeNode* node) {
    std::string path;
    // Climbs parents and stops before the root, the node with no parent. A site in B inside A
    // gives "/A/B"; a site at the top gives "/".
    for (const TSiteTreeNode* p = node->Parent; p && p->Parent; p = p->Parent)
        path = "/" + p->Text + path;
    return path.empty() ? "/" : path;
}

// sites list: one tab-separated line per node in tree order: id, type, depth, name, host, port, user.
int SitesList(TStores& stores) {
    TSiteTree tree;
    stores.Sites->LoadSiteTree(tree);
    tree.ForEach([&](TSiteTreeNode& n) {
        // The root has no row of its own and is skipped.
        if (&n == tree.Root())
            return;
        SiteInfo s;
        const bool found = stores.Sites->GetSite(n.SiteID, s, false, false);
        // Groups and nodes whose row is missing print empty host, port and user columns, so every
        // line still has seven tab-separated fields.
        if (n.SiteType == TSiteType::Group || !found)
            std::printf("%d\t%s\t%d\t%s\t\t\t\n", n.SiteID, TypeName(n.SiteType).c_str(), n.Depth(),
                        Shown(n.Text).c_str());
        else
            std::printf("%d\t%s\t%d\t%s\t%s\t%d\t%s\n", n.SiteID, TypeName(n.SiteType).c_str(), n.Depth(),
                        Shown(n.Text).c_str(), Shown(s.ServerAddr).c_str(), s.Port,
                        Shown(s.UserName).c_str());
    });
    return 0;
}

const char* SecurityName(const TSiteOptions& o) {
    // The flags are tested in a fixed order and the first one set wins; none set also reads as
    // "none".
    if (o.IsNoSSL)
        return "none";
    if (o.IsAuthSSL)
        return "auth-ssl";
    if (o.IsAbsoluteSSL)
        return "implicit";
    if (o.IsAuthTLS)
        return "auth-tls";
    return "none";
}

int SitesShow(TStores& stores, const std::string& nameOrId) {
    TSiteTree tree;
    stores.Sites->LoadSiteTree(tree);
    const TSiteTreeNode* node = FindNode(tree, nameOrId);
    if (!node)
        return Fail("sites: no site or group \"" + nameOrId + "\"");
    SiteInfo s;
    if (!stores.Sites->GetSite(node->SiteID, s, true, true))
        return Fail("sites: the row of \"" + nameOrId + "\" is missing");
    std::printf("ID: %d\nType: %s\nName: %s\nGroup: %s\nCreated: %s\n", s.SiteID,
                TypeName(s.SiteType).c_str(), Shown(s.ServerName).c_str(), Shown(GroupPath(node)).c_str(),
                FormatDateTime("yyyy-mm-dd hh:nn:ss", s.BuildSiteDateTime).c_str());
    // Groups stop after the fields common to both types.
    if (s.SiteType == TSiteType::Group)
        return 0;
    const TSiteOptions o = TSiteOptions::Decode(s.Options);
    // Indexed by the stored password type; a type IsKnown rejects is shown as the first entry, the
    // plain password.
    static const char* const passwordTypes[] = {"常规密码", "MD4(OTP S/KEY)", "MD5(OTP S/KEY)"};
    // Only whether a password is stored is printed, never the password itself.
    std::printf("Host: %s\nPort: %d\nUser: %s\nPassword: %s\nPasswordType: %s\n", Shown(s.ServerAddr).c_str(),
                s.Port, Shown(s.UserName).c_str(), s.Password.empty() ? "(none)" : "(stored)",
                passwordTypes[ToStored(IsKnown(s.PasswordType) ? s.PasswordType : TPasswordType::Plain)]);
    std::printf("LocalPath: %s\nRemotePath: %s\nProxy: %d\nNote: %s\n", Shown(s.LocalPath).c_str(),
                Shown(s.RemotePath).c_str(), o.ProxyServerID, Shown(o.Note).c_str());
    std::printf("Security: %s\nModeZ: %s\nDataConnection: %s\nTransferType: %s\nCharset: %s\n",
                SecurityName(o), o.IsEnableModeZ ? "on" : "off", o.IsPortMode ? "active" : "passive",
                o.IsAsciiMode ? "ascii" : "binary",
                o.IsUseUTF8 ? "utf8" : (o.IsUseAutoCheckUTF8 ? "auto" : "local"));
    std::printf(
        "LastLogin: %s\nLogins: %lld\nTotalUpload: %lld\nTotalDownload: %lld\n",
        s.Traffic.LastLoginTime == 0 ? "未登录"
                                     : FormatDateTime("yyyy-mm-dd hh:nn:ss", s.Traffic.LastLoginTime).c_str(),
        static_cast<long long>(s.Traffic.LoginCount), static_cast<long long>(s.Traffic.TotalUploadBytes),
        static_cast<long long>(s.Traffic.TotalDownloadBytes));
    return 0;
}

std::string PasswordFrom(const Options& o) {
    // --password wins over $TARNWICK_PASSWORD. With neither set the result is empty, which the
    // callers turn into an anonymous login when the user is empty too.
    if (auto p = o.Get("password"))
        return *p;
    if (const char* env = std::getenv("TARNWICK_PASSWORD"))
        return env;
    return {};
}

int SitesAdd(TStores& stores, const Options& o) {
    const std::string name = o.Get("name").value_or("");
    if (Trim(name).empty())
        return Fail("组名或站点名不能为空");
    // Names are capped at 255 bytes and may not contain control characters.
    if (ContainsControlChars(name) || name.size() > 255)
        return Fail("sites: invalid name");
    // --type defaults to site; a value other than group or site is refused on the next line.
    const bool group = o.Get("type").value_or("site") == "group";
    if (auto t = o.Get("type"); t && *t != "group" && *t != "site")
        return Fail("sites: --type is site or group");

    TSiteTree tree;
    stores.Sites->LoadSiteTree(tree);
    // The default group "" is the root.
    TSiteTreeNode* parent = FindGroup(tree, o.Get("group").value_or(""));
    if (!parent)
        return Fail("sites: no group \"" + o.Get("group").value_or("") + "\"");

    SiteInfo s;
    s.ServerName = name;
    s.BuildSiteDateTime = Now();
    // Groups also get port 21; for sites --port may replace it below.
    s.Port = 21;
    if (group) {
        s.SiteType = TSiteType::Group;
        s.Options = TSiteOptions::GroupBlob();
    } else {
        s.SiteType = TSiteType::Site;
        // The host is trimmed before it is checked and stored.
        s.ServerAddr = Trim(o.Get("host").value_or(""));
        if (const std::string e = CheckAddress(s.ServerAddr); !e.empty())
            return Fail(e);
        if (auto p = o.Get("port"); p && !ParseInt(*p, 1, 65535, s.Port))
            return Fail("sites: --port must be 1-65535");
        s.UserName = o.Get("user").value_or("");
        s.Password = PasswordFrom(o);
        // Becomes an anonymous login when --anonymous is given or when neither user nor password
        // was given. The password then comes from Config->AnonymousUseEmail.
        if (o.Has("anonymous") || (s.UserName.empty() && s.Password.empty())) {
            s.UserName = "anonymous";
            s.Password = stores.Config->AnonymousUseEmail;
        }
        // A user given without any password fails at the second test.
        if (Trim(s.UserName).empty())
            return Fail("登录用户名不能为空.");
        if (s.Password.empty())
            return Fail("登录密码不能为空.");
        if (ContainsControlChars(s.UserName) || ContainsControlChars(s.Password))
            return Fail("sites: user and password may not contain control characters");
        s.RemotePath = o.Get("remote-path").value_or("");
        s.LocalPath = o.Get("local-path").value_or("");
        // Starts from the defaults, so each option below changes only what it names.
        TSiteOptions opt = TSiteOptions::Defaults();
        // Here 0 is accepted as a proxy id.
        if (auto p = o.Get("proxy"); p && !ParseInt(*p, 0, 2147483647, opt.ProxyServerID))
            return Fail("sites: --proxy is a proxy id");
        opt.Note = o.Get("note").value_or("");
        if (opt.Note.size() > TSiteOptions::NoteMaxBytes)
            return Fail("注释长度不能超过200");
        if (auto tls = o.Get("tls")) {
            // All four security flags are cleared first so exactly one ends up set. "ssl",
            // "explicit" and "tls" are accepted as aliases.
            opt.IsNoSSL = opt.IsAuthSSL = opt.IsAbsoluteSSL = opt.IsAuthTLS = false;
            if (*tls == "none")
                opt.IsNoSSL = true;
            else if (*tls == "auth-ssl" || *tls == "ssl")
                opt.IsAuthSSL = true;
            else if (*tls == "implicit")
                opt.IsAbsoluteSSL = true;
            else if (*tls == "auth-tls" || *tls == "explicit" || *tls == "tls")
                opt.IsAuthTLS = true;
            else
                return Fail("sites: --tls is none, auth-tls, auth-ssl or implicit");
        }
        // Each of these options sets both fields of a pair together, keeping the two in step.
        if (o.Has("active")) {
            opt.IsPortMode = true;
            opt.IsPasvMode = false;
        }
        if (o.Has("ascii")) {
            opt.IsAsciiMode = true;
            opt.IsBinaryMode = false;
        }
        if (o.Has("modez")) {
            opt.IsEnableModeZ = true;
            opt.IsDisableModeZ = false;
        }
        if (auto u = o.Get("utf8")) {
            // A valid value leaves exactly one of the three charset fields true. Anything else
            // leaves all three false and fails.
            opt.IsUseLocalCharset = *u == "off";
            opt.IsUseAutoCheckUTF8 = *u == "auto";
            opt.IsUseUTF8 = *u == "on";
            if (!opt.IsUseLocalCharset && !opt.IsUseAutoCheckUTF8 && !opt.IsUseUTF8)
                return Fail("sites: --utf8 is off, auto or on");
        }
        // "none" keeps the default password type.
        if (auto otp = o.Get("otp")) {
            if (*otp == "md4")
                s.PasswordType = TPasswordType::OtpMd4;
            else if (*otp == "md5")
                s.PasswordType = TPasswordType::OtpMd5;
            else if (*otp != "none")
                return Fail("sites: --otp is none, md4 or md5");
        }
        s.Options = opt.Encode();
    }
    // The new row and the rewritten relations are committed together, and only after both steps
    // have run.
    TDbTransaction tx(*stores.Sites);
    const int32_t id = stores.Sites->AddSite(s);
    // A new group goes first among its siblings, a new site last, as in the site manager.
    parent->AddChild(name, id, s.SiteType, group);
    // The relations are rewritten from the whole in-memory tree, so they include the new node in
    // its place.
    RewriteRelations(*stores.Sites, tree);
    tx.Commit();
    // The new id goes to stdout for scripts.
    std::printf("%d\n", id);
    return 0;
}

// A number option of a site within the range its field takes in the site manager.
std::string SetRanged(const Options& o, const char* option, const char* key, int32_t& field) {
    // An absent option returns empty and leaves the field untouched.
    const auto v = o.Get(option);
    if (!v)
        return {};
    // The range is looked up by the field's key, so the limits match the site manager's.
    const auto r = SiteOptionRange(key);
    int32_t n = 0;
    if (!r || !ParseInt(*v, r->Min, r->Max, n))
        return std::string("--") + option + ": " + Format("这里只能接收数字,值范围 %d 到 %d", r->Min, r->Max);
    field = n;
    return {};
}

// A speed limit option: 0 turns the limit off, else the limit in KB/s.
std::string SetSpeed(const Options& o, const char* option, const char* key, bool& on, int32_t& value) {
    const auto v = o.Get(option);
    if (!v)
        return {};
    // "0" switches the limit off without a range check and keeps the old value. Any other value
    // must be in range, and only then is the limit switched on.
    if (*v == "0") {
        on = false;
        return {};
    }
    const std::string e = SetRanged(o, option, key, value);
    if (e.empty())
        on = true;
    return e;
}

// sites edit NAME: changes what the options name, checks the result as the site manager's "保存"
// does, and writes it in one transaction (the node's relation row is renamed with it).
int SitesEdit(TStores& stores, const std::string& nameOrId, const Options& o) {
    TSiteTreeEditor editor(stores);
    editor.Load();
    TSiteTreeNode* node = FindNode(editor.Tree(), nameOrId);
    if (!node)
        return Fail("sites: no site or group \"" + nameOrId + "\"");
    // Groups only take a new name; every other option is ignored for them.
    if (node->SiteType == TSiteType::Group) {
        const std::string name = o.Get("name").value_or(node->Text);
        if (ContainsControlChars(name))
            return Fail("sites: invalid name");
        if (const TSiteFieldProblem p =
                ValidateSiteFields({name, "", "", "", "", ""}, TSiteType::Group, TCheckPurpose::Save))
            return Fail(p.Message);
        editor.Rename(node, name);
        return 0;
    }
    TSiteEdit edit;
    if (!stores.Sites->GetSite(node->SiteID, edit.Site, true, false))
        return Fail("sites: the row of \"" + nameOrId + "\" is missing");
    edit.Options = TSiteOptions::Decode(edit.Site.Options);
    SiteInfo& s = edit.Site;
    TSiteOptions& opt = edit.Options;
    // The port is kept as text so ValidateSiteFields judges what was typed. It is converted only
    // after validation passes.
    std::string port = std::to_string(s.Port);
    if (auto v = o.Get("name"))
        s.ServerName = *v;
    if (auto v = o.Get("host"))
        s.ServerAddr = Trim(*v);
    if (auto v = o.Get("port"))
        port = *v;
    if (auto v = o.Get("user"))
        s.UserName = *v;
    // --password beats --password-env. With --password-env and the variable unset, the password
    // becomes empty, and the validation below judges that.
    if (auto v = o.Get("password"))
        s.Password = *v;
    else if (o.Has("password-env"))
        s.Password = std::getenv("TARNWICK_PASSWORD") ? std::getenv("TARNWICK_PASSWORD") : "";
    // Applied after both password options, so --anonymous overrides them.
    if (o.Has("anonymous")) {
        s.UserName = "anonymous";
        s.Password = stores.Config->AnonymousUseEmail;
    }
    if (auto v = o.Get("remote-path"))
        s.RemotePath = *v;
    if (auto v = o.Get("local-path"))
        s.LocalPath = *v;
    if (auto v = o.Get("note"))
        opt.Note = *v;
    if (auto v = o.Get("proxy")) {
        // "none" stores -1. A number must be at least 1 and name a proxy on the configured list.
        if (*v == "none")
            opt.ProxyServerID = -1;
        else if (!ParseInt(*v, 1, 2147483647, opt.ProxyServerID) ||
                 !stores.Config->FindProxy(opt.ProxyServerID))
            return Fail("sites: --proxy is the id of a proxy of the list, or none");
    }
    if (auto tls = o.Get("tls")) {
        // An unknown value is refused before any flag changes. Unlike add, "ssl" and "tls" are not
        // accepted here.
        const bool known = *tls == "none" || *tls == "explicit" || *tls == "auth-tls" || *tls == "implicit" ||
                           *tls == "auth-ssl";
        if (!known)
            return Fail("sites: --tls is explicit, implicit, auth-ssl or none");
        opt.IsNoSSL = *tls == "none";
        opt.IsAuthSSL = *tls == "auth-ssl";
        opt.IsAbsoluteSSL = *tls == "implicit";
        opt.IsAuthTLS = *tls == "explicit" || *tls == "auth-tls";
    }
    // Giving both is an error; giving one sets the pair. --ascii and --binary together resolve to
    // ascii.
    if (o.Has("active") && o.Has("passive"))
        return Fail("sites: --active and --passive exclude each other");
    if (o.Has("active") || o.Has("passive")) {
        opt.IsPortMode = o.Has("active");
        opt.IsPasvMode = !opt.IsPortMode;
    }
    if (o.Has("ascii") || o.Has("binary")) {
        opt.IsAsciiMode = o.Has("ascii");
        opt.IsBinaryMode = !opt.IsAsciiMode;
    }
    // --no-mode-z wins when it is given together with --mode-z or --modez.
    if (o.Has("mode-z") || o.Has("modez") || o.Has("no-mode-z")) {
        opt.IsEnableModeZ = !o.Has("no-mode-z");
        opt.IsDisableModeZ = !opt.IsEnableModeZ;
    }
    if (auto u = o.Get("utf8")) {
        if (*u != "off" && *u != "auto" && *u != "on")
            return Fail("sites: --utf8 is off, auto or on");
        opt.IsUseLocalCharset = *u == "off";
        opt.IsUseAutoCheckUTF8 = *u == "auto";
        opt.IsUseUTF8 = *u == "on";
    }
    if (auto otp = o.Get("otp")) {
        if (*otp != "none" && *otp != "md4" && *otp != "md5")
            return Fail("sites: --otp is none, md4 or md5");
        s.PasswordType = *otp == "md4"   ? TPasswordType::OtpMd4
                         : *otp == "md5" ? TPasswordType::OtpMd5
                                         : TPasswordType::Plain;
    }
    // All five are evaluated left to right before any result is checked, and each writes its field
    // when valid. A failure returns before SaveSite, so nothing is stored. The first error in list
    // order is the one reported.
    for (const std::string& e :
         {SetRanged(o, "connect-timeout", "ControlConnectTimeout", opt.ControlConnectTimeout),
          SetRanged(o, "command-timeout", "CommandTimeout", opt.CommandTimeout),
          SetRanged(o, "retries", "ControlConnectRepeatCount", opt.ControlConnectRepeatCount),
          SetSpeed(o, "limit-down", "DownloadSpeed", opt.IsDownloadSpeed, opt.DownloadSpeed),
          SetSpeed(o, "limit-up", "UploadSpeed", opt.IsUploadSpeed, opt.UploadSpeed)})
        if (!e.empty())
            return Fail("sites: " + e);
    // This check covers the final values, including those kept from the stored row.
    if (ContainsControlChars(s.ServerName) || ContainsControlChars(s.UserName) ||
        ContainsControlChars(s.Password))
        return Fail("sites: names, users and passwords may not contain control characters");
    // Same validation as the site manager's save, with the port still as the typed text.
    if (const TSiteFieldProblem p =
            ValidateSiteFields({s.ServerName, port, s.ServerAddr, s.UserName, s.Password, opt.Note},
                               TSiteType::Site, TCheckPurpose::Save))
        return Fail(p.Message);
    // std::stoi runs only after validation has accepted the trimmed port text.
    s.Port = std::stoi(Trim(port));
    editor.SaveSite(node, edit);
    return 0;
}

// sites move NAME GROUP: GROUP is a path from the root ("A/B"), a group's name, or "/" for the root.
int SitesMove(TStores& stores, const std::string& nameOrId, const std::string& group) {
    TSiteTreeEditor editor(stores);
    editor.Load();
    TSiteTreeNode* node = FindNode(editor.Tree(), nameOrId);
    if (!node)
        return Fail("sites: no site or group \"" + nameOrId + "\"");
    TSiteTreeNode* target = FindGroup(editor.Tree(), group);
    if (!target)
        return Fail("sites: no group \"" + group + "\"");
    // The editor decides whether the move is allowed; false covers the cases the message lists.
    if (!editor.Move(node, target))
        return Fail("sites: \"" + nameOrId + "\" cannot move into \"" + group +
                    "\" (its own group, itself or a group below it)");
    return 0;
}

int SitesRemove(TStores& stores, const std::string& nameOrId) {
    TSiteTree tree;
    stores.Sites->LoadSiteTree(tree);
    TSiteTreeNode* node = FindNode(tree, nameOrId);
    if (!node)
        return Fail("sites: no site or group \"" + nameOrId + "\"");
    // There is no confirmation: the node is deleted as soon as it is found.
    stores.DeleteSiteNode(tree, node);
    return 0;
}

int SitesExport(TStores& stores, const std::string& file, const Options& o) {
    TSiteTree tree;
    stores.Sites->LoadSiteTree(tree);
    const TSiteTreeNode* node = tree.Root();
    // --group may also name a single site. Groups are tried first, then any node by name or id.
    if (auto what = o.Get("group")) {
        node = FindGroup(tree, *what);
        if (!node)
            node = FindNode(tree, *what);
        if (!node)
            return Fail("sites: no site or group \"" + *what + "\"");
    }
    // An empty group, or an empty tree when no --group is given, has nothing to export.
    if (node->IsGroupOrRoot() && node->Children.empty())
        return Fail("sites: nothing to export");
    std::string error;
    if (!ExportSites(*stores.Sites, tree, node, file, error))
        return Fail("sites: export failed: " + error);
    // The notice goes to stderr, so stdout stays empty.
    std::fprintf(stderr, "exported to %s (it holds the site passwords; keep it private)\n", file.c_str());
    return 0;
}

int SitesImport(TStores& stores, const std::string& file, const Options& o) {
    TSiteTree tree;
    stores.Sites->LoadSiteTree(tree);
    TSiteTreeNode* target = FindGroup(tree, o.Get("group").value_or(""));
    if (!target)
        return Fail("sites: no group \"" + o.Get("group").value_or("") + "\"");
    std::string message;
    int count = 0;
    // Any result other than Ok fails with the importer's message. On success, the count filled in
    // by ImportSites is printed.
    if (ImportSites(*stores.Sites, tree, target, file, message, &count) != TImportResult::Ok)
        return Fail(message);
    std::printf("%d\n", count);
    return 0;
}

int SitesCommand(const std::vector<std::string>& args) {
    static const char* usage =
        "sites list | show NAME|ID | add --name N [--type site|group] [--host H] [--port P] "
        "[--user U] [--password P] [--group G] ... | remove NAME|ID | export FILE [--group G] "
        "| import FILE [--group G] | edit NAME|ID [--name N] [--host H] [--port P] [--user U] "
        "[--password P|--password-env] [--tls explicit|implicit|auth-ssl|none] [--proxy ID|none] "
        "[--passive|--active] [--ascii|--binary] [--mode-z|--no-mode-z] [--utf8 auto|on|off] [--otp "
        "none|md4|md5] "
        "[--connect-timeout S] [--command-timeout S] [--retries N] [--limit-down KBPS] [--limit-up KBPS] "
        "[--note T] [--remote-path P] [--local-path P] | move NAME|ID GROUP";
    if (args.empty())
        return Usage(usage);
    const std::string& verb = args[0];
    // One option set serves every verb. Options a verb does not use are accepted and ignored, so
    // "sites list --host h" still lists.
    const Options o =
        ParseOptions(args, 1,
                     {"name", "type", "host", "port", "user", "password", "group", "remote-path",
                      "local-path", "proxy", "note", "tls", "utf8", "otp", "connect-timeout",
                      "command-timeout", "retries", "limit-down", "limit-up"},
                     {"anonymous", "active", "passive", "ascii", "binary", "modez", "mode-z", "no-mode-z",
                      "password-env"});
    if (!o.Error.empty())
        return Fail("sites: " + o.Error);
    // Errors thrown while opening or using the stores surface as status 1 with the exception's
    // text.
    try {
        TStores& stores = OpenAllStores();
        if (verb == "list" && o.Plain.empty())
            return SitesList(stores);
        if (verb == "show" && o.Plain.size() == 1)
            return SitesShow(stores, o.Plain[0]);
        if (verb == "add" && o.Plain.empty())
            return SitesAdd(stores, o);
        if (verb == "remove" && o.Plain.size() == 1)
            return SitesRemove(stores, o.Plain[0]);
        if (verb == "export" && o.Plain.size() == 1)
            return SitesExport(stores, o.Plain[0], o);
        if (verb == "import" && o.Plain.size() == 1)
            return SitesImport(stores, o.Plain[0], o);
        if (verb == "edit" && o.Plain.size() == 1)
            return SitesEdit(stores, o.Plain[0], o);
        if (verb == "move" && o.Plain.size() == 2)
            return SitesMove(stores, o.Plain[0], o.Plain[1]);
    } catch (const std::exception& e) {
        return Fail(std::string("sites: ") + e.what());
    }
    // An unknown verb, or a known verb with the wrong number of plain arguments, ends in the usage
    // line with status 2.
    return Usage(usage);
}

int FavoritesCommand(const std::vector<std::string>& args) {
    static const char* usage =
        "favorites list | add --host H [--name N] [--port P] [--user U] [--password P] "
        "[--proxy ID] [--remote-path P] [--local-path P] | remove ID";
    if (args.empty())
        return Usage(usage);
    const std::string& verb = args[0];
    // favorites accepts --otp, but the usage line does not list it.
    const Options o = ParseOptions(
        args, 1, {"name", "host", "port", "user", "password", "proxy", "remote-path", "local-path", "otp"},
        {"anonymous"});
    if (!o.Error.empty())
        return Fail("favorites: " + o.Error);
    try {
        TStores& stores = OpenAllStores();
        TFavoriteDatabaseMng& fav = *stores.Favorites;
        if (verb == "list" && o.Plain.empty()) {
            // Oldest first: id, name, host, port, user.
            auto names = fav.ListLocalFavoriteNames();
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                FavoriteInfo f;
                if (fav.GetLocalFavorite(it->first, f))
                    std::printf("%d\t%s\t%s\t%d\t%s\n", f.ID, Shown(f.ServerName).c_str(),
                                Shown(f.ServerAddr).c_str(), f.Port, Shown(f.UserName).c_str());
            }
            return 0;
        }
        if (verb == "add" && o.Plain.empty()) {
            FavoriteInfo f;
            f.ServerAddr = Trim(o.Get("host").value_or(""));
            if (StartsWithNoCase(f.ServerAddr, "ftp://"))
                f.ServerAddr = f.ServerAddr.substr(6);
            if (const std::string e = CheckAddress(f.ServerAddr); !e.empty())
                return Fail(e);
            // The name defaults to the address. A given name is trimmed, and a blank name fails.
            f.ServerName = Trim(o.Get("name").value_or(f.ServerAddr));
            if (f.ServerName.empty() || ContainsControlChars(f.ServerName))
                return Fail("服务器名称不能为空.");
            if (auto p = o.Get("port"); p && !ParseInt(*p, 1, 65535, f.Port))
                return Fail("服务器端口不能大于65535,一般FTP服务器端口为21.");
            f.UserName = o.Get("user").value_or("");
            f.Password = PasswordFrom(o);
            if (o.Has("anonymous") || (f.UserName.empty() && f.Password.empty())) {
                f.UserName = "anonymous";
                f.Password = stores.Config->AnonymousUseEmail;
            }
            if (Trim(f.UserName).empty())
                return Fail("登录用户名不能为空.");
            // Unlike sites add, a whitespace-only password is refused here.
            if (Trim(f.Password).empty())
                return Fail("登录密码不能为空.");
            if (ContainsControlChars(f.UserName) || ContainsControlChars(f.Password))
                return Fail("favorites: user and password may not contain control characters");
            // The proxy id defaults to 0, and 0 is also accepted from --proxy.
            f.ProxyServerID = 0;
            if (auto p = o.Get("proxy"); p && !ParseInt(*p, 0, 2147483647, f.ProxyServerID))
                return Fail("favorites: --proxy is a proxy id");
            // Any --otp value other than md4 or md5 falls back to plain, without an error.
            if (auto otp = o.Get("otp"))
                f.PasswordType = *otp == "md4"   ? TPasswordType::OtpMd4
                                 : *otp == "md5" ? TPasswordType::OtpMd5
                                                 : TPasswordType::Plain;
            f.RemotePath = o.Get("remote-path").value_or("");
            f.LocalPath = o.Get("local-path").value_or("");
            f.ServerViewID = -1;
            f.CreateDatetime = Now();
            // The id returned by AddLocalFavorite is printed for scripts.
            std::printf("%d\n", fav.AddLocalFavorite(f));
            return 0;
        }
        if (verb == "remove" && o.Plain.size() == 1) {
            int32_t id = 0;
            FavoriteInfo f;
            // The favourite must exist first, so an unknown id fails instead of deleting nothing.
            // The favourite is then removed with its dependents.
            if (!ParseInt(o.Plain[0], 0, 2147483647, id) || !fav.GetLocalFavorite(id, f))
                return Fail("favorites: no favourite with id " + o.Plain[0]);
            stores.DeleteSiteWithDependents(id, TSiteType::Favorite);
            return 0;
        }
    } catch (const std::exception& e) {
        return Fail(std::string("favorites: ") + e.what());
    }
    return Usage(usage);
}

} // namespace

void RegisterStoreCommands() {
    // Both are offline commands; the stores are opened only when one of them runs.
    RegisterOfflineCommand(
        {"sites",
         "sites list|show NAME|add ...|edit NAME ...|move NAME GROUP|remove NAME|export FILE|import FILE"},
        SitesCommand);
    RegisterOfflineCommand({"favorites", "favorites list|add ...|remove ID"}, FavoritesCommand);
}

} // namespace tarnwick::cli
