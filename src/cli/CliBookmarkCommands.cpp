// tarnwick-cli's bookmarks and operation history: listing, adding and removing bookmarks, listing
// the history, running an entry again on its own site, and recording the transfers made on a
// stored site or favourite.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "bookmarks/THistoryActions.h"
#include "cli/CliHistory.h"
#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "client/LocalTargetPath.h"
#include "client/TTreeTransfer.h"
#include "common/DateTime.h"
#include "engine/TQFtpClient.h"
#include "session/SessionSetup.h"
#include "session/TSessionEvents.h"
#include "store/TSiteTree.h"
#include "store/TStores.h"

namespace tarnwick::cli {

namespace {

namespace fs = std::filesystem;

std::string Shown(const std::string& text) {
    return ForStream(stdout, text);
}

// Every error carries the tarnwick-cli prefix, and 1 is the failure status these commands return.
int Fail(const std::string& message) {
    PrintError("tarnwick-cli: " + message);
    return 1;
}

// CLI11 over an offline verb's arguments; 2 (usage) with a message when they do not fit.
bool Parse(CLI::App& app, std::vector<std::string> args, int& status) {
    // CLI11 takes a vector of arguments last-first, so they are reversed; without this, options
    // and their values would be read in the wrong order.
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        status = 0;
        return false;
    } catch (const CLI::ParseError& e) {
        PrintError("tarnwick-cli: " + app.get_name() + ": " + e.what());
        status = 2;
        return false;
    }
    return true;
}

// The owner named by --site NAME or --favorite ID: its id, or -1 with a message.
int32_t OwnerId(TStores& stores, const std::string& site, int64_t favorite, TSiteType& siteType) {
    TConnectTarget target;
    std::string error;
    // A favourite id of 0 or more takes precedence; otherwise the site is looked up by name alone,
    // with -1 as its id.
    const bool found = favorite >= 0
                           ? FindFavoriteTarget(stores, static_cast<int32_t>(favorite), target, error)
                           : FindSiteTarget(stores, site, -1, target, error);
    if (!found) {
        PrintError("tarnwick-cli: " + error);
        return -1;
    }
    // siteType is set only when the owner was found, so on failure the caller's value stays.
    siteType = favorite >= 0 ? TSiteType::Favorite : TSiteType::Site;
    return target.Id;
}

int BookmarksCommand(const std::vector<std::string>& args) {
    static const char* usage = "bookmarks list | add [--site NAME|--favorite ID] [--name N] PATH | remove ID";
    if (args.empty()) {
        std::fprintf(stderr, "usage: tarnwick-cli %s\n", usage);
        return 2;
    }
    const std::string verb = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    CLI::App app(usage, "bookmarks " + verb);
    int status = 0;
    // An exception from opening the stores or from any store call is reported as a bookmarks
    // failure with status 1.
    try {
        TStores& stores = OpenAllStores();
        if (verb == "list") {
            // list takes no options, but parsing still rejects stray arguments and serves --help.
            if (!Parse(app, rest, status))
                return status;
            // id, type, owner type, owner id, created, name, path
            for (const BookmarkRow& r : stores.Bookmarks->ListBookmarks(kBookmarkServer, TSiteType::Site, -1))
                std::printf("%d\t%s\t%d\t%d\t%s\t%s\t%s\n", r.ID,
                            r.BookMarkType == kBookmarkServer ? "server" : "local", ToStored(r.SiteType),
                            r.AssociateID, FormatDateTime("yyyy-mm-dd hh:nn:ss", r.CreateDatetime).c_str(),
                            Shown(r.BookmarkName).c_str(), Shown(r.Path).c_str());
            return 0;
        }
        if (verb == "add") {
            std::string site, name, path;
            int64_t favorite = -1;
            auto* s = app.add_option("--site", site, "a server bookmark of this stored site");
            app.add_option("--favorite", favorite, "a server bookmark of this favourite")->excludes(s);
            app.add_option("--name", name, "the bookmark's name (default: the path)");
            app.add_option("PATH", path, "the folder")->required();
            if (!Parse(app, rest, status))
                return status;
            // Either owner option makes a server bookmark; otherwise PATH must be a local folder.
            const bool server = !site.empty() || favorite >= 0;
            // The explicit length 3 keeps the NUL in the set; a plain literal would end at it.
            if (path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos ||
                name.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
                return Fail("bookmarks: a name or path may not hold a line break");
            TSiteType siteType = TSiteType::Site;
            int32_t owner = 0;
            if (server) {
                owner = OwnerId(stores, site, favorite, siteType);
                if (owner < 0)
                    return 1;
                if (path.empty())
                    return Fail("请输入一个服务器目录,如: /aaa/bbb");
            } else {
                std::error_code ec;
                // A local path is made absolute against the current folder and normalized, so
                // docs/../pics run from /home/u becomes /home/u/pics. Only then must it name an
                // existing directory.
                const fs::path abs = fs::absolute(path, ec).lexically_normal();
                if (path.empty() || !fs::is_directory(abs, ec))
                    return Fail("请选择或输入一个有效目录");
                path = abs.string();
                // lexically_normal keeps the trailing slash of a path such as /home/u/pics/, so it
                // is dropped here; a lone / is kept.
                if (path.size() > 1 && path.back() == '/')
                    path.pop_back();
            }
            // A server bookmark is named by its whole path and a local one by its last folder. A
            // name still empty, as for /, falls back to the path.
            if (name.empty())
                name = server ? path : fs::path(path).filename().string();
            if (name.empty())
                name = path;
            // The id that AddBookmark returns is printed on its own line.
            std::printf("%d\n",
                        stores.Bookmarks->AddBookmark(name, path, siteType, owner,
                                                      server ? kBookmarkServer : kBookmarkLocal, Now()));
            return 0;
        }
        if (verb == "remove") {
            int64_t id = -1;
            app.add_option("ID", id, "the bookmark's id")->required();
            if (!Parse(app, rest, status))
                return status;
            BookmarkRow row;
            // The id is range-checked before the cast to int32_t, and an unknown id fails before
            // any delete.
            if (id < 0 || id > INT32_MAX || !stores.Bookmarks->GetBookmark(static_cast<int32_t>(id), row))
                return Fail("bookmarks: no bookmark with id " + std::to_string(id));
            stores.Bookmarks->DeleteBookmark(static_cast<int32_t>(id));
            return 0;
        }
    } catch (const std::exception& e) {
        return Fail(std::string("bookmarks: ") + e.what());
    }
    // An unrecognized verb falls through to the usage with status 2.
    std::fprintf(stderr, "usage: tarnwick-cli %s\n", usage);
    return 2;
}

// A replay on tarnwick-cli's own session: transfers through the window's tree transfers, no
// questions (the command is the confirmation).
class CliReplayHost final : public THistoryReplayHost {
public:
    explicit CliReplayHost(CliSession& cli) : cli_(cli) {}
    // Failed collects any transfer failure across calls; Finish reports every transfer as started,
    // so the replay result alone cannot show a failure.
    bool Failed = false;

    bool IsConnected() override { return cli_.Session().IsConnected(); }
    void Info(const std::string& text, const std::string&) override {
        PrintError("tarnwick-cli: history replay: " + text);
    }
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    bool ReplayUpload(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                      const std::string& target) override {
        // Existing files are overwritten without asking.
        TTreeTransfer t(cli_.Events(), cli_.Loop(), TOverwriteAnswer::OverwriteAll);
        return Finish("put", t, t.Upload(folders, files, target));
    }
    bool ReplayDownload(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                        const std::string& target) override {
        TTreeTransfer t(cli_.Events(), cli_.Loop(), TOverwriteAnswer::OverwriteAll);
        return Finish("get", t, t.Download(folders, files, target));
    }
    // Edits and deletions are refused here with a message; returning false reports that nothing
    // ran.
    bool ReplayEdit(const std::vector<std::string>&) override {
        Info("an edit is run again from the window (it opens the editor)", "");
        return false;
    }
    bool ReplayDelete(const std::vector<std::string>&, const std::vector<std::string>&) override {
        Info("a deletion is run again from the window (it asks first)", "");
        return false;
    }

private:
    bool Finish(const char* verb, TTreeTransfer& t, bool ok) {
        for (const std::string& m : t.Messages)
            PrintError(std::string("tarnwick-cli: ") + verb + ": " + m);
        for (const auto& f : t.Failures)
            PrintError(std::string("tarnwick-cli: ") + verb + " failed: " + f.Path + ": " + f.Reason);
        // A transfer that failed as a whole (ok false) and single failed items both mark the
        // replay as failed, and once set the flag stays set.
        Failed = Failed || !ok || !t.Failures.empty();
        return true; // it went ahead, whatever arrived
    }
    CliSession& cli_;
};

int Replay(TStores& stores, int32_t id) {
    THistoryRecord r;
    // The entry's paths and owner are checked before any connection is opened.
    if (!stores.History->ReadHistory(id, r))
        return Fail("history: no entry with id " + std::to_string(id));
    if (const std::string bad = UnsafeHistoryPath(r); !bad.empty())
        return Fail("history replay: the entry holds a path that is not safe to use: " + PrintableName(bad));
    TConnectTarget target;
    std::string error;
    const bool found = r.SiteType == TSiteType::Favorite
                           ? FindFavoriteTarget(stores, r.SiteID, target, error)
                           : FindSiteTarget(stores, "", r.SiteID, target, error);
    // A found owner must still keep a history. When it does not, or when the lookup failed without
    // a message, a generic message is given.
    if (!found || !KeepsHistory(r.SiteID, r.SiteType))
        return Fail("history replay: " + (error.empty() ? std::string("the entry's site is gone") : error));
    if (const std::string problem = ValidateTarget(target); !problem.empty())
        return Fail(problem);
    CliSession cli;
    TQFtpClient& s = cli.Session();
    TQFtpSettings settings = s.Settings();
    // Only one attempt is made: no reconnects and a single retry, so the command does not keep
    // trying a server that does not answer.
    settings.ReconnectCount = 0;
    settings.RetryLimit = 1;
    settings.WelcomeFailLimit = 1;
    s.SetSettings(std::move(settings));
    SetupSession(s, target, *stores.Config);
    if (!cli.Open()) {
        PrintError("tarnwick-cli: " + cli.Error);
        // Status 3 marks a failed connection, apart from the 1 of a failed replay.
        return 3;
    }
    CliReplayHost host(cli);
    // No upload confirmation is asked, and the session is closed whatever the result.
    const TReplayResult result = ReplayHistory(*stores.History, id, host, false, Now());
    cli.Close();
    // Success needs both a started replay and no transfer failure.
    return result == TReplayResult::Started && !host.Failed ? 0 : 1;
}

int HistoryCommand(const std::vector<std::string>& args) {
    static const char* usage = "history list [--site NAME|--favorite ID] | replay ID";
    if (args.empty()) {
        std::fprintf(stderr, "usage: tarnwick-cli %s\n", usage);
        return 2;
    }
    const std::string verb = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    CLI::App app(usage, "history " + verb);
    int status = 0;
    try {
        TStores& stores = OpenAllStores();
        if (verb == "list") {
            std::string site;
            int64_t favorite = -1;
            auto* s = app.add_option("--site", site, "only this stored site's entries");
            app.add_option("--favorite", favorite, "only this favourite's entries")->excludes(s);
            if (!Parse(app, rest, status))
                return status;
            std::vector<THistoryRecord> rows;
            if (!site.empty() || favorite >= 0) {
                TSiteType siteType = TSiteType::Site;
                const int32_t owner = OwnerId(stores, site, favorite, siteType);
                if (owner < 0)
                    return 1;
                rows = stores.History->ListHistory(owner, siteType);
            } else {
                rows = stores.History->ListAllHistory();
            }
            // id, time, owner type, owner id, summary
            for (const THistoryRecord& r : rows)
                std::printf("%d\t%s\t%d\t%d\t%s\n", r.ID,
                            FormatDateTime("yyyy-mm-dd hh:nn:ss", r.ModifyDatetime).c_str(),
                            ToStored(r.SiteType), r.SiteID, Shown(r.Note).c_str());
            return 0;
        }
        if (verb == "replay") {
            int64_t id = -1;
            app.add_option("ID", id, "the entry's id")->required();
            if (!Parse(app, rest, status))
                return status;
            // An id out of int32_t range cannot name an entry, so it gets the same message as a
            // missing one.
            if (id < 0 || id > INT32_MAX)
                return Fail("history: no entry with id " + std::to_string(id));
            return Replay(stores, static_cast<int32_t>(id));
        }
    } catch (const std::exception& e) {
        return Fail(std::string("history: ") + e.what());
    }
    std::fprintf(stderr, "usage: tarnwick-cli %s\n", usage);
    return 2;
}

} // namespace

void RecordCliHistory(CliSession& cli, int type, const std::string& target,
                      const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    // A session not opened from a stored site or favourite records nothing. A store error is only
    // printed, not thrown.
    if (!KeepsHistory(cli.StoredId, cli.StoredType))
        return;
    try {
        RecordHistory(*OpenAllStores().History, cli.StoredId, cli.StoredType, target, folders, files, type,
                      Now());
    } catch (const std::exception& e) {
        PrintError(std::string("tarnwick-cli: the history entry was not stored: ") + e.what());
    }
}

void RegisterBookmarkCommands() {
    // Both commands are registered as offline ones; a replay opens its own session.
    RegisterOfflineCommand({"bookmarks", "bookmarks list|add [--site NAME|--favorite ID] PATH|remove ID", ""},
                           BookmarksCommand);
    RegisterOfflineCommand({"history", "history list [--site NAME|--favorite ID]|replay ID", ""},
                           HistoryCommand);
}

} // namespace tarnwick::cli
