// tarnwick-cli's snapshots: "snapshot save" lists the remote tree below the current folder on the
// session of a stored site or favourite and stores it as a snapshot of that site; "snapshot list"
// and "snapshot show" read the store offline.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "cli/CliOutput.h"
#include "cli/CliRegistry.h"
#include "cli/CliSession.h"
#include "client/RemotePath.h"
#include "client/TRecursiveWalk.h"
#include "client/TRemoteTree.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "engine/TQListingParser.h"
#include "session/TSessionEvents.h"
#include "snapshots/TSnapshotOps.h"
#include "store/TSnapShotDatabaseMng.h"
#include "store/TStores.h"

namespace tarnwick::cli {

namespace {

// Shared by the usage errors, the offline command's help and the session command's registration,
// so all three print the same syntax.
constexpr const char* kSaveUsage = "snapshot save NAME [--files] [--depth N]";

// Filled by ParseSaveArgs. Files also keeps plain files in the snapshot, not only folders.
struct SaveArgs {
    std::string Name;
    bool Files = false;
    int Depth = 0; // 0: as deep as the window's walks go (TRecursiveWalk::kMaxDepth)
};

// Accepts digits only and at most six of them, so v stays below 1000000 and cannot overflow. "",
// "-1" and "+3" fail.
bool ParseInt(const std::string& text, int& out) {
    if (text.empty() || text.size() > 6)
        return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Called twice: once by the check that runs before connecting and again by Save. Both calls
// advance pos over the same arguments, so the next command starts at the same place.
bool ParseSaveArgs(const std::vector<std::string>& args, size_t& pos, SaveArgs& a, std::string& error) {
    if (pos >= args.size() || args[pos] != "save") {
        error =
            "usage: tarnwick-cli ... snapshot save NAME [--files] [--depth N] (list and show run offline)";
        return false;
    }
    ++pos;
    // Arguments are taken until the next registered session command name. "snapshot save nightly
    // --depth 2 pwd" leaves pos on "pwd" for the command after it.
    while (pos < args.size() && FindSessionCommand(args[pos]) == nullptr) {
        const std::string& arg = args[pos++];
        if (arg == "--files") {
            a.Files = true;
        } else if (arg == "--depth") {
            // --depth 0 fails here. A Depth of 0 in SaveArgs only ever comes from leaving the
            // option out.
            if (pos >= args.size() || !ParseInt(args[pos], a.Depth) || a.Depth < 1) {
                error = "snapshot save: --depth needs a number of levels from 1";
                return false;
            }
            ++pos;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "snapshot save: unknown option " + arg;
            return false;
        } else if (a.Name.empty()) {
            a.Name = arg;
        } else {
            error = "snapshot save: one NAME only";
            return false;
        }
    }
    // A blank or whitespace-only name counts as no name.
    if (Trim(a.Name).empty()) {
        error = std::string("usage: tarnwick-cli ... ") + kSaveUsage;
        return false;
    }
    return true;
}

// One folder's listing, parsed; false when none arrived.
bool ListFolder(CliSession& cli, const std::string& path, std::vector<TFileAttr>& entries) {
    bool received = false;
    std::vector<std::string> lines;
    // The handler captures locals by reference, so the subscription is reset right after Run,
    // before they go out of scope.
    TSubscription listening =
        cli.Events().Subscribe(&TQFtpClient::OnListReceived,
                               [&](TQFtpClient&, const std::vector<std::string>& got, const std::string&) {
                                   lines = got;
                                   received = true;
                               });
    cli.Run([&](TQFtpClient& c) { c.List(path, 0); });
    listening.Reset();
    entries.clear();
    // An empty listing counts as an empty folder; otherwise the lines must parse.
    return received && (lines.empty() || ParseListing(lines, entries));
}

bool Save(CliSession& cli, const std::vector<std::string>& args, size_t& pos) {
    SaveArgs a;
    std::string error;
    if (!ParseSaveArgs(args, pos, a, error)) {
        PrintError(error);
        return false;
    }
    // A snapshot is stored against a site or favourite id, so a session opened from a typed URL
    // has nothing to attach it to.
    if (cli.StoredId < 0 || (cli.StoredType != TSiteType::Site && cli.StoredType != TSiteType::Favorite)) {
        PrintError("tarnwick-cli: snapshot save: a snapshot belongs to a stored site or favourite "
                   "(connect with --site, --site-id or --favorite)");
        return false;
    }
    TQFtpClient& s = cli.Session();
    // A failed PWD is tolerated when the client already knows its folder. Save stops only when no
    // folder is known at all.
    if (!cli.Run([](TQFtpClient& c) { c.PrintDir(0); }) && s.CurrentDir().empty()) {
        PrintError("tarnwick-cli: snapshot save: " + cli.Error);
        return false;
    }
    // With no known folder the walk starts at the root.
    const std::string start = s.CurrentDir().empty() ? std::string("/") : NormalizeListPath(s.CurrentDir());

    // Level by level from the current folder, as far as --depth allows.
    TRemoteTree tree;
    // Breadth first: each queue entry pairs a folder path with its level, and the starting folder
    // is level 1.
    std::deque<std::pair<std::string, int>> folders{{start, 1}};
    size_t nodes = 0, failed = 0;
    bool cutShown = false;
    while (!folders.empty()) {
        auto [path, depth] = folders.front();
        folders.pop_front();
        std::vector<TFileAttr> entries;
        // A folder whose listing fails is reported and skipped, so its subtree is missing from the
        // snapshot. A dropped connection ends the save, since no further listing can succeed.
        if (!ListFolder(cli, path, entries)) {
            ++failed;
            PrintError("tarnwick-cli: snapshot save: listing failed: " + RemoteOut(path));
            if (cli.Disconnected())
                return false;
            continue;
        }
        TRemoteNode* node = tree.EnsurePath(path);
        node->Attr.Flags |= kFileFlagListRequested;
        tree.FillFolder(node, entries, a.Files);
        nodes += node->Children.size();
        // nodes is the running total of entries across all folders listed so far. The check runs
        // after each folder, so the save stops before anything is written once that many entries
        // would exceed kSnapshotMaxBytes.
        if (nodes * kSnapshotEntrySize > kSnapshotMaxBytes) {
            PrintError("tarnwick-cli: snapshot save: the tree is too large for a snapshot");
            return false;
        }
        // Without --depth, as deep as the window's walks go: a server can present folders without end.
        const int limit = a.Depth > 0 ? a.Depth : TRecursiveWalk::kMaxDepth;
        // Folders at the limit are listed, but their subfolders are not queued. With --depth 1
        // only the start folder's own entries are saved.
        if (depth >= limit) {
            // The notice is printed at most once, only under the default limit, and only when a
            // folder at the limit really has subfolders.
            if (a.Depth == 0 && !cutShown &&
                std::any_of(node->Children.begin(), node->Children.end(),
                            [](const auto& c) { return c->IsFolder(); })) {
                PrintError(Format("tarnwick-cli: snapshot save: folders deeper than %d levels are not saved "
                                  "(see --depth)",
                                  limit));
                cutShown = true;
            }
            continue;
        }
        for (const auto& child : node->Children)
            if (child->IsFolder())
                folders.emplace_back(JoinRemotePath(path, child->Attr.Name), depth + 1);
    }
    const TSnapshotEntries entries = CaptureTree(tree);
    TSnapshotSaveRequest request;
    request.Mode = TSnapshotSaveMode::SaveAsNew;
    request.Name = a.Name;
    // OnlyFolders mirrors the absence of --files.
    request.OnlyFolders = !a.Files;
    request.Compress = true;
    request.Time = Now();
    request.AssociateID = cli.StoredId;
    request.Type = cli.StoredType;
    int32_t id = -1;
    TStores& stores = OpenAllStores();
    if (!SaveSnapshot(*stores.Snapshots, entries, request, id, error)) {
        // An empty error text from SaveSnapshot is reported as "nothing listed".
        PrintError("tarnwick-cli: snapshot save: " + (error.empty() ? std::string("nothing listed") : error));
        return false;
    }
    int folderCount = 0, fileCount = 0;
    // The counts come from the captured entries, which is what was stored, not from the running
    // node total.
    for (const TFileAttr& e : entries)
        (e.IsDirectory() ? folderCount : fileCount) += 1;
    // One tab-separated line, for example "12\tnightly\t3 folders, 40 files".
    std::printf("%d\t%s\t%d folders, %d files\n", id, ForStream(stdout, a.Name).c_str(), folderCount,
                fileCount);
    std::fflush(stdout);
    // Listing failures still let the snapshot be stored, but they make the command fail.
    return failed == 0;
}

// Two stored types have fixed labels; any other type prints its stored number.
std::string TypeName(TSiteType type) {
    switch (type) {
    case TSiteType::Site:
        return "本地站点";
    case TSiteType::Favorite:
        return "本地收藏夹";
    default:
        return std::to_string(ToStored(type));
    }
}

int List(const std::vector<std::string>& args) {
    // args[0] is "list" itself, so any further argument is a usage error with status 2.
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: tarnwick-cli snapshot list\n");
        return 2;
    }
    TStores& stores = OpenAllStores();
    for (const TSnapShotInfo& info : stores.Snapshots->ListSnapshots(-1, TSiteType::Site)) {
        const std::string line = Format("%d\t", info.ID) + info.SnapShotName + "\t" +
                                 FormatDateTime("yyyy-mm-dd hh:nn:ss", info.LastModifyDate) + "\t" +
                                 (info.IsCompress ? "是" : "否") + "\t" + FormatSize(info.Size) + "\t" +
                                 std::to_string(info.AssociateID) + "\t" + TypeName(info.Type) + "\t" +
                                 info.Memo;
        // Names and notes may hold anything: one line each, escaped on a terminal.
        std::string oneLine;
        // CR and LF become spaces, so each snapshot stays on one tab-separated line.
        for (char c : line)
            oneLine += (c == '\n' || c == '\r') ? ' ' : c;
        std::printf("%s\n", ForStream(stdout, oneLine).c_str());
    }
    return 0;
}

int Show(const std::vector<std::string>& args) {
    int id = 0;
    // args[1] must be a plain non-negative number of at most six digits.
    if (args.size() != 2 || !ParseInt(args[1], id)) {
        std::fprintf(stderr, "usage: tarnwick-cli snapshot show ID\n");
        return 2;
    }
    TStores& stores = OpenAllStores();
    TRemoteTree tree;
    std::string error;
    if (!LoadSnapshot(*stores.Snapshots, id, tree, error)) {
        // A failure without error text is reported as a missing or empty snapshot, with status 1.
        PrintError("tarnwick-cli: snapshot show: " +
                   (error.empty() ? "no snapshot " + std::to_string(id) + " (or it is empty)" : error));
        return 1;
    }
    // The tree's top node is not printed itself; each of its child subtrees is exported as text.
    for (const auto& top : tree.Top()->Children)
        PrintLines(stdout, ExportTreeText(tree, top.get(), false));
    return 0;
}

} // namespace

// "snapshot" goes into both tables: offline for list and show, and as a session command for save.
void RegisterSnapshotCommands() {
    RegisterOfflineCommand({"snapshot", "snapshot list | snapshot show ID   stored snapshots (offline)",
                            "snapshot list prints one snapshot a line: id, name, date, compressed (是/否),\n"
                            "  size, site id, site type and note, separated by tabs. snapshot show ID\n"
                            "  prints the snapshot's tree as text.\n"},
                           [](const std::vector<std::string>& args) {
                               // Anything other than list or show, including save given without a
                               // session, prints both usages and exits with 2.
                               if (!args.empty() && args[0] == "list")
                                   return List(args);
                               if (!args.empty() && args[0] == "show")
                                   return Show(args);
                               std::fprintf(stderr,
                                            "usage: tarnwick-cli snapshot list | snapshot show ID\n"
                                            "       tarnwick-cli --site NAME %s\n",
                                            kSaveUsage);
                               return 2;
                           });
    RegisterSessionCommand({"snapshot", std::string(kSaveUsage) + "   store the remote tree as a snapshot",
                            "snapshot save lists the current remote folder and the folders below it\n"
                            "  (--depth N levels, 128 by default; files too with --files) and stores\n"
                            "  the tree as a snapshot of the stored site or favourite connected to.\n"},
                           Save, [](const std::vector<std::string>& args, size_t& pos, std::string& error) {
                               // The check parses into a throwaway SaveArgs only to validate and
                               // advance pos. Save parses the arguments again when it runs.
                               SaveArgs a;
                               return ParseSaveArgs(args, pos, a, error);
                           });
}

} // namespace tarnwick::cli
