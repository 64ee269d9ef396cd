/*
 * Saves and loads snapshots through the store, builds the refusal notice for opening one, exports
 * a subtree as indented text lines, and maps selected file nodes to local download paths.
 * SaveSnapshot encodes the entries first and then either overwrites the open snapshot or adds a
 * new one, writing the resulting id back to openId. LoadSnapshot decodes the whole record before
 * touching the tree, so a damaged record leaves the tree as it was. ExportTreeText walks with an
 * explicit stack and draws branch marks with Depth and Prefix from each node's sibling position.
 * SnapshotDownloads climbs each file's parent chain to the tree root to build its local path
 * components.
 */
#include "snapshots/TSnapshotOps.h"

#include <algorithm>

#include "client/LocalTargetPath.h"
#include "client/RemoteDisplay.h"
#include "client/TRemoteTree.h"
#include "common/StringUtils.h"
#include "store/TSnapShotDatabaseMng.h"

namespace tarnwick {

bool SaveSnapshot(TSnapShotDatabaseMng& store, const TSnapshotEntries& entries, const TSnapshotSaveRequest& r,
                  int32_t& openId, std::string& error) {
    error.clear();
    // Nothing to save: false with error left empty, which callers treat as a silent no.
    if (entries.empty())
        return false;
    TBytes data;
    if (!EncodeSnapshotData(entries, r.OnlyFolders, r.Compress, data, error))
        return false;
    // The open snapshot is overwritten only when it is this owner's: a snapshot of another site
    // left open must not be replaced by this one's tree.
    bool replace = r.Mode == TSnapshotSaveMode::Save && openId >= 1;
    // If the open id no longer exists in the store, GetSnapshotInfo fails and the save falls
    // through to adding a new snapshot.
    if (replace) {
        TSnapShotInfo info;
        replace =
            store.GetSnapshotInfo(openId, info) && info.AssociateID == r.AssociateID && info.Type == r.Type;
    }
    if (replace) {
        store.ReplaceSnapshot(openId, r.Name, data, r.Memo, r.Time, r.Compress, r.Type, r.AssociateID);
    } else {
        // The new id becomes openId, so a later Save from the same window overwrites this
        // snapshot.
        openId = store.AddSnapshot(r.Name, r.AssociateID, data, r.Memo, r.Time, r.Compress, r.Type);
    }
    return true;
}

bool LoadSnapshot(TSnapShotDatabaseMng& store, int32_t id, TRemoteTree& tree, std::string& error) {
    error.clear();
    TSnapShotRecord record;
    // A missing record or one with empty data gives false with an empty error.
    if (!store.GetSnapshot(id, record) || record.Data.empty())
        return false;
    TSnapshotEntries entries;
    // Decoding happens before FillTreeFromEntries, so on failure the tree is never replaced.
    if (!DecodeSnapshotData(record.Data, record.IsCompress, entries, error))
        return false;
    FillTreeFromEntries(tree, entries);
    return true;
}

// A running walk is checked first: when a walk runs and the session is also busy, only the walk
// notice is returned.
std::string SnapshotOpenRefusal(const std::string& walkName, bool sessionIdle) {
    if (!walkName.empty())
        return "正在进行" + walkName + ",请完成后再导入快照。";
    if (!sessionIdle)
        return "在队列非空闲时暂不能打开快照，请队列空闲时再打开。";
    return {};
}

namespace {

// A node with no parent has no sibling; a Row of -1 counts as the last child.
bool HasNextSibling(const TRemoteNode* node) {
    const TRemoteNode* parent = node->Parent;
    if (!parent)
        return false;
    const int row = node->Row();
    return row >= 0 && static_cast<size_t>(row) + 1 < parent->Children.size();
}

// Counts upward steps while the current node's parent itself has a parent; for a chain A (no
// parent) → B → C, Depth(C) is 1 and both A and B are 0.
int Depth(const TRemoteNode* node) {
    int depth = 0;
    for (const TRemoteNode* n = node; n->Parent && n->Parent->Parent; n = n->Parent)
        ++depth;
    return depth;
}

// Builds one piece per level: the node's own "├" or "└", then for each ancestor up to level 1 a
// "│" when that ancestor has a later sibling, else a full-width space; at depth 2 the result is
// the parent's piece followed by the node's.
std::string Prefix(const TRemoteNode* node, int depth) {
    if (depth <= 0)
        return {};
    // From the node up to level 1, then reversed: ancestors first, the node's own piece last.
    std::vector<const char*> pieces;
    pieces.push_back(HasNextSibling(node) ? "├" : "└");
    const TRemoteNode* n = node->Parent;
    for (int level = depth - 1; level >= 1 && n; --level, n = n->Parent)
        pieces.push_back(HasNextSibling(n) ? "│" : "\u3000");
    std::string out;
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        out += *it;
    return out;
}

} // namespace

std::string ExportTreeText(const TRemoteTree& tree, const TRemoteNode* node, bool onlyFolders) {
    (void)tree;
    std::string out;
    if (!node)
        return out;
    // Seeding with the node's real depth keeps an exported subtree indented as it sits in the
    // whole tree.
    std::vector<std::pair<const TRemoteNode*, int>> stack{{node, Depth(node)}};
    while (!stack.empty()) {
        auto [n, depth] = stack.back();
        stack.pop_back();
        // Nodes of other kinds print no line, but their children are still pushed.
        if (n->Attr.Kind == kFileKindDirectory) {
            const TSubNodeInfo info = ComputeSubNodeInfo(*n);
            out += Prefix(n, depth) + n->Attr.Name + "\t" +
                   Format("(%d folders, %d files, %s)", info.Folders, info.Files,
                          FormatSize(info.FileBytes).c_str()) +
                   "\n";
        } else if (n->Attr.Kind == kFileKindFile && !onlyFolders) {
            out += Prefix(n, depth) + n->Attr.Name + "\t" + FormatSize(n->Attr.Size) + "\n";
        }
        // Children are pushed last-first so the first child is popped next, giving pre-order in
        // child order.
        for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
            stack.emplace_back(it->get(), depth + 1);
    }
    return out;
}

void SnapshotDownloads(const TRemoteTree& tree, const std::vector<const TRemoteNode*>& selected,
                       const std::string& localFolder, std::vector<TSnapshotDownload>& downloads,
                       std::vector<TSnapshotRefusal>& refused) {
    const TRemoteNode* root = tree.Root();
    for (const TRemoteNode* node : selected) {
        if (!node || node->Attr.Kind != kFileKindFile)
            continue;
        const std::string remote = tree.NodePath(node);
        bool underRoot = false;
        std::vector<std::string> names;
        // Collects names from the file up to, but not including, the root; the root adds no local
        // component.
        for (const TRemoteNode* n = node; n; n = n->Parent) {
            if (n == root) {
                underRoot = true;
                break;
            }
            // A cut name anywhere on the path clears the names, so the file is refused below.
            if (!IsTransferableNode(n->Attr)) {
                names.clear();
                break;
            }
            names.push_back(n->Attr.Name);
        }
        // Reaching a node with no parent without meeting the root also refuses the file.
        if (!underRoot || names.empty()) {
            refused.push_back({remote, "快照中的名称不完整，不能传输"});
            continue;
        }
        // Names were collected leaf-first; BuildLocalPath needs them root-first.
        std::reverse(names.begin(), names.end());
        const TLocalPathResult local = BuildLocalPath(localFolder, names);
        if (!local.Ok) {
            refused.push_back({remote, local.Component + ": " + local.Reason});
            continue;
        }
        // The size comes from the snapshot's stored attribute, not from the server.
        downloads.push_back({remote, local.Path, node->Attr.Size});
    }
}

} // namespace tarnwick
