/*
 * Keeps the remote session's three views in step. The tree view holds every listed entry and is
 * the master copy, the folder tree holds folders only, and the file list holds a copy of one
 * folder's rows. Listings and completed commands arrive through OnListingReceived and
 * OnCommandDone, which update the trees and ask the host to refresh the widgets. Navigation either
 * focuses a node that is already known, or queues a listing and finishes in OnListingReceived
 * through pendingGoto_. Style() 1 pairs the folder tree with the file list; otherwise the tree
 * view is the visible one.
 */
#include "mainwindow/remote/TRemoteView.h"
#include <algorithm>

#include "client/RemotePath.h"
#include "common/StringUtils.h"
#include "engine/TQListingParser.h"
#include "mainwindow/remote/TAdRowSource.h"

namespace tarnwick {

TRemoteView::TRemoteView(TRemoteViewHost& host, const TWindowOptions& options)
    : host_(host), options_(options) {
    // A direction of 0 means ascending; each view keeps its own column and direction.
    sort_[kTreeView] = {options.NewTreeSortColumn, options.NewTreeSortDirection == 0,
                        options.IsDirSortTopAlways};
    sort_[kFolderTree] = {options.DirListSortColumn, options.DirListSortDirection == 0,
                          options.IsDirSortTopAlways};
    sort_[kFileList] = {options.ListSortColumn, options.ListSortDirection == 0, options.IsDirSortTopAlways};
    // Pointers the view keeps must not outlive their nodes.
    auto forget = [this](TRemoteNode* node) { Forget(node); };
    tree_.OnNodeDeleting = forget;
    folders_.OnNodeDeleting = forget;
    list_.OnNodeDeleting = forget;
}

TRemoteTree& TRemoteView::Tree(int view) {
    // Any view index other than the folder tree or the file list maps to the tree view.
    return view == kFolderTree ? folders_ : (view == kFileList ? list_ : tree_);
}

void TRemoteView::Forget(TRemoteNode* node) {
    // Deleting a node removes its subtree, so pointers to the node's descendants are cleared as
    // well.
    for (TRemoteNode*& focus : focus_)
        if (focus && node->IsAncestorOf(focus))
            focus = nullptr;
    if (TransferNode && node->IsAncestorOf(TransferNode))
        TransferNode = nullptr;
    if (TransferListNode && node->IsAncestorOf(TransferListNode))
        TransferListNode = nullptr;
}

// Empties all three trees and creates fresh roots for the tree view and the folder tree only; the
// file list gets no root. Both widgets are focused on their roots, then OnFocusChanged runs for
// the view the style shows, so ListViewPath starts from the root.
void TRemoteView::ResetForLogin() {
    tree_.Clear();
    folders_.Clear();
    list_.Clear();
    TransferNode = TransferListNode = nullptr;
    TRemoteNode* root = tree_.CreateRoot();
    TRemoteNode* folderRoot = folders_.CreateRoot();
    focus_[kTreeView] = root;
    focus_[kFolderTree] = folderRoot;
    host_.FocusNode(kTreeView, root, true);
    host_.FocusNode(kFolderTree, folderRoot, true);
    OnFocusChanged(Style() == 1 ? kFolderTree : kTreeView, Style() == 1 ? folderRoot : root);
}

// Clears everything a session or snapshot had set, including OpenSnapshotID and a pending RNFR
// name. It then fills the tree view with the source's idle rows, keeping only rows of the ad kind.
void TRemoteView::ResetDisconnected() {
    tree_.Clear();
    folders_.Clear();
    list_.Clear();
    TransferNode = TransferListNode = nullptr;
    OpenSnapshotID = -1;
    ListViewPath.clear();
    renameFrom_.clear();
    host_.ListViewPathChanged(ListViewPath);
    host_.FolderListChanged();
    if (AdRows)
        for (TFileAttr& row : AdRows->IdleRows())
            if (row.Kind == kFileKindAd)
                tree_.InsertChild(tree_.Top(), -1, std::move(row));
}

void TRemoteView::SetListViewPath(const std::string& path) {
    ListViewPath = path;
    host_.ListViewPathChanged(ListViewPath);
}

// --- listings -------------------------------------------------------------------------------

void TRemoteView::OnListStart(const std::string& path) {
    // Marks the folder being opened in each tree that has it; OnListEnd clears the mark.
    for (TRemoteTree* t : {&tree_, &folders_}) {
        if (TRemoteNode* node = t->FindNode(path)) {
            node->Attr.StatusText = "正在打开文件夹";
            t->NodeChanged(node);
        }
    }
}

void TRemoteView::OnListProgress(const std::string& currentDir, int64_t bytes) {
    // Only the tree that the style shows gets the byte count.
    TRemoteTree& visible = Style() == 1 ? folders_ : tree_;
    if (TRemoteNode* node = visible.FindNode(currentDir)) {
        node->Attr.StatusText = "获取目录中.." + FormatThousands(bytes) + " Bytes";
        visible.NodeChanged(node);
    }
}

void TRemoteView::OnListEnd(const std::string& path) {
    // Normalized the same way as in GotoPath, so an empty path and "/" match.
    if (pendingGoto_ == NormalizeListPath(path.empty() ? std::string("/") : path))
        pendingGoto_.clear(); // listed or refused: a later listing of it does not move the view
    for (TRemoteTree* t : {&tree_, &folders_}) {
        // Only nodes that carry a status text are changed, so the end of a listing does not
        // repaint unrelated rows.
        if (TRemoteNode* node = t->FindNode(path); node && !node->Attr.StatusText.empty()) {
            node->Attr.StatusText.clear();
            t->NodeChanged(node);
        }
    }
}

void TRemoteView::OnListReceived(const std::vector<std::string>& lines, const std::string& rawPath,
                                 TDateTime now) {
    OnListingReceived(TQListingLines::FromLines(lines), rawPath, now);
}

void TRemoteView::OnListingReceived(const TQListingLines& lines, const std::string& rawPath, TDateTime now) {
    // An empty path stands for the root. FirstListedPath keeps the first path listed after login,
    // for the ad rows below.
    const std::string path = rawPath.empty() ? std::string("/") : NormalizeListPath(rawPath);
    if (FirstListingPending)
        FirstListedPath = path;

    // A text that begins with "/" is not a listing: the views keep what they show. The lines are
    // read in their compact form first (no string per line), then made into the nodes' records.
    std::vector<TFileAttr> entries;
    // An empty reply counts as parsed with no entries, so the folder is emptied. A failed parse
    // leaves the children of both trees untouched.
    bool parsed = true;
    if (!lines.empty()) {
        TQListing compact;
        parsed = ParseListing(lines, compact, now);
        compact.AppendTo(entries);
    }

    // Tree view: the master copy, files included.
    TRemoteNode* node = tree_.EnsurePath(path);
    // Read before the fill, so the row keeps its expansion unless the options ask to expand every
    // listed folder.
    const bool wasExpanded = node->Expanded;
    // Listed: opening the row later (or the view opening it now) does not list it again.
    node->Attr.Flags |= kFileFlagListRequested;
    if (parsed) {
        tree_.FillFolder(node, entries, true);
        if (options_.IsSortLastingOnset)
            SortFolder(kTreeView, node);
    }
    // Ad rows go first, in the source's order, only into the first folder listed after login and
    // only after a listing that parsed.
    if (parsed && AdRows && path == FirstListedPath) {
        int at = 0;
        for (TFileAttr& row : AdRows->ListingRows())
            if (row.Kind == kFileKindAd)
                tree_.InsertChild(node, at++, std::move(row));
    }
    host_.SetExpanded(kTreeView, node, options_.IsAutoExpandWhenList ? true : wasExpanded);

    // Folder tree: folders only.
    TRemoteNode* folder = folders_.EnsurePath(path);
    folder->Attr.Flags |= kFileFlagListRequested;
    if (parsed) {
        folders_.FillFolder(folder, entries, false);
        if (options_.IsSortLastingOnset)
            SortFolder(kFolderTree, folder);
    }
    // In folder style, a listing of the focused folder refreshes the file list at once. Otherwise
    // the first listing after login sets the initial focus.
    if (Style() == 1 && focus_[kFolderTree] == folder) {
        CopyFolderToFileList(node);
    } else if (FirstListingPending) {
        focus_[kFolderTree] = folder;
        host_.FocusNode(kFolderTree, folder, true);
        if (Style() == 1) {
            CopyFolderToFileList(node);
            SetListViewPath(path);
        } else if (focus_[kTreeView] == nullptr || focus_[kTreeView] == tree_.Root()) {
            focus_[kTreeView] = node;
            host_.FocusNode(kTreeView, node, true);
            SetListViewPath(path);
        }
    }
    host_.SetExpanded(kFolderTree, folder, true);

    // While a recursive walk runs, the folder list box is not refilled after each listing.
    if (!WalkRunning)
        host_.FolderListChanged();
    host_.TrafficChanged();
    // Cleared here, so later listings do not take the initial focus again.
    FirstListingPending = false;
    // Repeats the pending GotoPath now that the folder exists. The focus name is copied first
    // because GotoPath writes pendingFocusName_.
    if (!pendingGoto_.empty() && pendingGoto_ == path) {
        const std::string focusName = pendingFocusName_;
        GotoPath(path, focusName);
    }
}

void TRemoteView::CopyFolderToFileList(TRemoteNode* treeFolder) {
    // Copies the child records of the tree-view folder whose kind is not above kFileKindAd; a null
    // folder leaves the list empty.
    std::vector<TFileAttr> rows;
    if (treeFolder) {
        for (const auto& child : treeFolder->Children)
            if (child->Attr.Kind <= kFileKindAd)
                rows.push_back(child->Attr);
    }
    // The list is sorted by its own column, independently of the tree view's order.
    list_.SetRows(std::move(rows));
    SortFolder(kFileList, list_.Top());
    // The list's nodes were replaced, so the transfer row is looked up again by name in the new
    // rows.
    TransferListNode = nullptr;
    if (TransferNode && treeFolder && TransferNode->Parent == treeFolder)
        TransferListNode = FileListRow(TransferNode->Attr.Name);
}

TRemoteNode* TRemoteView::FileListRow(const std::string& name) const {
    // Ad rows are skipped, so an ad with a file's name is never taken for that file; the first
    // match wins.
    for (const auto& row : list_.Top()->Children)
        if (row->Attr.Kind != kFileKindAd && row->Attr.Name == name)
            return row.get();
    return nullptr;
}

bool TRemoteView::IsShownFolder(const std::string& folderPath) const {
    // Only folder style shows a folder in the file list; both paths are normalized before they are
    // compared.
    return Style() == 1 && !ListViewPath.empty() &&
           NormalizeListPath(folderPath) == NormalizeListPath(ListViewPath);
}

// --- upkeep after completed commands ---------------------------------------------------------

void TRemoteView::OnCommandDone(const std::string& verb, int replyCode, bool success,
                                const std::string& params, TDateTime now) {
    // Verbs are compared in upper case, so "cwd" and "CWD" are handled alike.
    const std::string v = ToUpperAscii(verb);
    // Only a 5xx refusal removes the node: 550 drops it, while a 4xx reply leaves it. The root is
    // never deleted.
    if (v == "CWD" && !success && replyCode >= 500 && replyCode <= 599) {
        // The folder is not there (any more): drop it rather than keep offering it.
        if (TRemoteNode* node = tree_.FindNode(params); node && node != tree_.Root())
            tree_.DeleteNode(node);
        if (TRemoteNode* node = folders_.FindNode(params); node && node != folders_.Root())
            folders_.DeleteNode(node);
        host_.FolderListChanged();
    } else if (success) {
        // RNFR only records the source; the views change when the next RNTO succeeds, which uses
        // the name and clears it.
        if (v == "RNFR") {
            renameFrom_ = params;
        } else if (v == "RNTO") {
            if (!renameFrom_.empty())
                UpkeepRename(renameFrom_, params, now);
            renameFrom_.clear();
        } else if (v == "DELE" || v == "RMD") {
            // RMD also updates the folder tree and the folder list box; DELE updates only the tree
            // view and the file list.
            UpkeepDelete(params, v == "RMD");
        } else if (v == "MKD") {
            UpkeepMakeDir(params, now);
        } else if (v == "SYST") {
            host_.RootChanged();
        } else if (v == "MODE" && EqualsNoCase(Trim(params), "Z")) {
            host_.ModeZShown();
        }
    }
    // Counting the rows walks the whole tree shown: not after each command of a file's transfer,
    // which never changes the tree's rows.
    static const char* const kTransferVerbs[] = {"RETR", "STOR", "APPE", "SIZE", "MDTM", "MFMT", "PASV",
                                                 "EPSV", "PORT", "EPRT", "TYPE", "REST", "NOOP", "ABOR"};
    // Transfer verbs return here without recounting the rows.
    for (const char* t : kTransferVerbs)
        if (v == t)
            return;
    // The row count of the visible view sets the width of the row mark column.
    host_.RowMarkWidthChanged(RowMarkWidth(RowCount(Style() == 1 ? kFileList : kTreeView)));
}

// The same last name in another folder is a move: the node is reparented in both trees, and the
// file list loses or gains the row. Any other name is changed in place. In both cases an entry
// that already holds the new name is deleted first, so one folder never ends up with two rows of
// the same name.
void TRemoteView::UpkeepRename(const std::string& from, const std::string& to, TDateTime now) {
    (void)now;
    const std::string fromName = LastName(from), toName = LastName(to);
    // A path with no last name, such as the root, gives nothing to rename.
    if (fromName.empty() || toName.empty())
        return;
    const std::string fromFolder = ParentRemotePath(from, false), toFolder = ParentRemotePath(to, false);
    if (fromName == toName) {
        // The same path or the same parent folder means nothing moved.
        if (NormalizeListPath(from) == NormalizeListPath(to) || fromFolder == toFolder)
            return;
        // A move into another folder.
        TRemoteNode* node = tree_.FindNode(from);
        if (Style() == 1) {
            // The file list copy does not share nodes with the tree view. The row leaves the list
            // when the source folder is shown; it enters the list when the destination is shown,
            // with folders inserted at index 0.
            if (IsShownFolder(fromFolder))
                if (TRemoteNode* row = FileListRow(fromName))
                    list_.DeleteNode(row);
            if (IsShownFolder(toFolder) && node) {
                if (TRemoteNode* old = FileListRow(toName))
                    list_.DeleteNode(old);
                list_.InsertChild(list_.Top(), node->IsFolder() ? 0 : -1, node->Attr);
            }
        }
        if (node) {
            const bool isFolder = node->IsFolder();
            TRemoteNode* target = tree_.EnsurePath(toFolder);
            if (TRemoteNode* old = tree_.FindChild(target, toName, true); old && old != node)
                tree_.DeleteNode(old);
            tree_.MoveNode(node, target, isFolder);
            // Moving /a to /b/a while /a/x is shown: the tail /x after from's length is joined to
            // to, giving /b/a/x.
            if (isFolder) {
                // The shown folder may have moved with it.
                if (IsRemotePathInside(ListViewPath, from))
                    SetListViewPath(NormalizeListPath(
                        JoinRemotePath(to, ListViewPath.substr(std::min(ListViewPath.size(), from.size())))));
                host_.FolderListChanged();
            }
            host_.FocusNode(kTreeView, target, false);
            host_.FocusNode(kTreeView, node, true);
        }
        // The folder tree holds no files, so only a moved folder is carried over there.
        if (TRemoteNode* folder = folders_.FindNode(from); folder && folder->IsFolder()) {
            TRemoteNode* target = folders_.EnsurePath(toFolder);
            if (TRemoteNode* old = folders_.FindChild(target, toName, true); old && old != folder)
                folders_.DeleteNode(old);
            folders_.MoveNode(folder, target, true);
            if (Style() == 1)
                host_.FocusNode(kFolderTree, folder, true);
        }
        return;
    }
    // A rename in place.
    bool folderRenamed = false;
    // Renamed in each tree where found, never the root. A file's icon is reset to 0, while folders
    // keep theirs.
    for (TRemoteTree* t : {&tree_, &folders_}) {
        TRemoteNode* node = t->FindNode(from);
        if (!node || node == t->Root())
            continue;
        if (TRemoteNode* old = t->FindChild(node->Parent, toName, true); old && old != node)
            t->DeleteNode(old);
        node->Attr.Name = toName;
        if (!node->IsFolder())
            node->Attr.Icon = 0;
        folderRenamed = folderRenamed || node->IsFolder();
        t->NodeChanged(node);
    }
    // The file list keeps its own copies, so its row is renamed separately.
    if (IsShownFolder(fromFolder)) {
        if (TRemoteNode* row = FileListRow(fromName)) {
            if (TRemoteNode* old = FileListRow(toName); old && old != row)
                list_.DeleteNode(old);
            row->Attr.Name = toName;
            if (!row->IsFolder())
                row->Attr.Icon = 0;
            list_.NodeChanged(row);
        }
    }
    // The same rewrite as for a move: /a renamed to /c while /a/x is shown gives /c/x.
    if (folderRenamed) {
        // Paths below a renamed folder changed with it.
        if (IsRemotePathInside(ListViewPath, from))
            SetListViewPath(NormalizeListPath(
                JoinRemotePath(to, ListViewPath.substr(std::min(ListViewPath.size(), from.size())))));
        host_.FolderListChanged();
    }
}

void TRemoteView::UpkeepDelete(const std::string& path, bool folder) {
    // Focus on the deleted node, or on anything below it, moves to its parent before the deletion,
    // and the widget is told.
    if (TRemoteNode* node = tree_.FindNode(path); node && node != tree_.Root()) {
        if (focus_[kTreeView] && node->IsAncestorOf(focus_[kTreeView])) {
            focus_[kTreeView] = node->Parent;
            host_.FocusNode(kTreeView, node->Parent, true);
        }
        tree_.DeleteNode(node);
    }
    // Only a folder removal touches the folder tree and refills the folder list box.
    if (folder) {
        if (TRemoteNode* node = folders_.FindNode(path); node && node != folders_.Root()) {
            if (focus_[kFolderTree] && node->IsAncestorOf(focus_[kFolderTree])) {
                focus_[kFolderTree] = node->Parent;
                host_.FocusNode(kFolderTree, node->Parent, true);
            }
            folders_.DeleteNode(node);
        }
        host_.FolderListChanged();
    }
    // The file list row goes only when its parent folder is the one shown.
    if (IsShownFolder(ParentRemotePath(path, false)))
        if (TRemoteNode* row = FileListRow(LastName(path)))
            list_.DeleteNode(row);
}

void TRemoteView::UpkeepMakeDir(const std::string& path, TDateTime now) {
    // Without a tree-view root, as after ResetDisconnected, nothing is added.
    if (!tree_.Root())
        return;
    tree_.EnsurePath(path);
    folders_.EnsurePath(path);
    host_.FolderListChanged();
    const std::string name = LastName(path);
    if (!name.empty() && IsShownFolder(ParentRemotePath(path, false))) {
        TRemoteNode* row = FileListRow(name);
        // A folder row is added only when no folder of that name is shown; a file row with that
        // name stays in place.
        if (!row || !row->IsFolder()) {
            TFileAttr attr;
            attr.Kind = kFileKindDirectory;
            attr.Name = name;
            attr.Size = 0;
            attr.Date = now;
            attr.AttributeText = " ";
            list_.InsertChild(list_.Top(), 0, std::move(attr));
        }
    }
}

// --- navigation ------------------------------------------------------------------------------

void TRemoteView::ListDirectory(const std::string& rawPath) {
    const std::string path = NormalizeListPath(rawPath.empty() ? std::string("/") : rawPath);
    // A listing of the same path that is already queued is not queued again.
    if (host_.QueueHasListing(path))
        return;
    host_.QueueListing(path);
}

void TRemoteView::GotoPath(const std::string& rawPath, const std::string& focusName) {
    const std::string path = NormalizeListPath(rawPath.empty() ? std::string("/") : rawPath);
    // Any earlier pending goto is dropped, so only the latest request moves the view when its
    // listing arrives.
    pendingGoto_.clear();
    // For an unknown folder, the target is remembered and listed. OnListingReceived calls GotoPath
    // again once it arrives, and OnListEnd for that path drops the wait.
    const auto listFirst = [&] {
        pendingGoto_ = path;
        pendingFocusName_ = focusName;
        ListDirectory(path);
    };
    if (Style() == 1) {
        TRemoteNode* folder = folders_.FindNode(path);
        if (!folder) {
            listFirst();
            return;
        }
        OnFocusChanged(kFolderTree, folder);
        host_.FocusNode(kFolderTree, folder, true);
        TRemoteNode* treeNode = tree_.FindNode(path);
        // A folder that is empty in either tree is listed again; the focus still moves now.
        if (folder->Children.empty() || !treeNode || treeNode->Children.empty())
            ListDirectory(path);
        // focusName, such as the folder that GoUp just left, is focused when the file list has
        // that row.
        if (!focusName.empty())
            if (TRemoteNode* row = FileListRow(focusName)) {
                focus_[kFileList] = row;
                host_.FocusNode(kFileList, row, true);
            }
        return;
    }
    TRemoteNode* node = tree_.FindNode(path);
    if (!node) {
        listFirst();
        return;
    }
    OnFocusChanged(kTreeView, node);
    host_.FocusNode(kTreeView, node, true);
    // A node with no children yet is listed after it is focused.
    if (node->Children.empty())
        ListDirectory(path);
}

void TRemoteView::GoUp() {
    // At the root, or with nothing shown, GoUp goes to the root.
    if (ListViewPath.empty() || ListViewPath == "/") {
        GotoPath("/");
        return;
    }
    // With /a/b shown, this goes to /a and focuses row b.
    GotoPath(ParentRemotePath(ListViewPath, false), LastName(ListViewPath));
}

void TRemoteView::Refresh(int view, const std::vector<TRemoteNode*>& selected) {
    // The file list refreshes its shown folder as a whole and ignores selected.
    if (view == kFileList) {
        if (!ListViewPath.empty())
            ListDirectory(ListViewPath);
        return;
    }
    TRemoteTree& t = Tree(view);
    for (TRemoteNode* node : selected) {
        if (!node || node->Attr.Kind == kFileKindAd)
            continue;
        const std::string path = t.NodePath(node);
        // A selected file refreshes its parent. Several files in one folder queue a single
        // listing, because ListDirectory skips a path that is already queued.
        ListDirectory(node->IsFolder() ? path : ParentRemotePath(path, false));
    }
}

void TRemoteView::OnFocusChanged(int view, TRemoteNode* node) {
    // Focus is recorded even for null nodes and ad rows; only real rows move ListViewPath.
    focus_[view] = node;
    if (!node || node->Attr.Kind == kFileKindAd)
        return;
    // In tree style, focus on a file shows its parent folder. In folder style, the file list is
    // refilled from the tree view's copy of the folder, which empties it when the tree view lacks
    // that folder.
    if (view == kTreeView && Style() == 0) {
        const std::string path = tree_.NodePath(node);
        SetListViewPath(node->IsFolder() ? path : ParentRemotePath(path, false));
    } else if (view == kFolderTree && Style() == 1) {
        const std::string path = folders_.NodePath(node);
        CopyFolderToFileList(tree_.FindNode(path));
        SetListViewPath(path);
    }
}

// Returns a file node on a double click, for the caller to open. A folder returns null and starts
// navigation or a listing instead.
TRemoteNode* TRemoteView::Activate(int view, TRemoteNode* node, bool doubleClick) {
    if (!node || node->Attr.Kind == kFileKindAd)
        return nullptr;
    const std::string path = PathOf(view, node);
    if (!node->IsFolder())
        return doubleClick ? node : nullptr;
    // In the file list a folder is entered, and in the folder tree an empty folder is listed once.
    // In the tree view a single click goes to the folder, while a double click relists an empty
    // folder only when the options allow it.
    if (view == kFileList) {
        GotoPath(path);
    } else if (view == kFolderTree) {
        if (node->Children.empty() && !(node->Attr.Flags & kFileFlagListRequested)) {
            node->Attr.Flags |= kFileFlagListRequested;
            ListDirectory(path);
        }
    } else if (!doubleClick) {
        GotoPath(path);
    } else if (node->Children.empty() && options_.IsDoubleServerDirRefresh) {
        ListDirectory(path);
    }
    return nullptr;
}

void TRemoteView::OnExpanded(int view, TRemoteNode* node) {
    // Expanding lists a folder only once: the request flag stays set even when its listing comes
    // back empty.
    if (!node || node->Attr.Kind == kFileKindAd || !node->IsFolder() || !node->Children.empty() ||
        (node->Attr.Flags & kFileFlagListRequested))
        return;
    node->Attr.Flags |= kFileFlagListRequested;
    ListDirectory(PathOf(view, node));
}

// --- sorting ---------------------------------------------------------------------------------

TSortSpec TRemoteView::SortSpec(int view) const {
    TSortSpec spec = sort_[view];
    // DirTopAlways always follows the current options, even for a spec that was stored earlier.
    spec.DirTopAlways = options_.IsDirSortTopAlways;
    return spec;
}

void TRemoteView::SortFolder(int view, TRemoteNode* folder) {
    const TSortSpec spec = SortSpec(view);
    Tree(view).SortChildren(
        folder, [&spec](const TFileAttr& a, const TFileAttr& b) { return RemoteLess(a, b, spec); });
}

void TRemoteView::SortByColumn(int view, int column) {
    // Columns outside kColName to kColAttr are ignored.
    if (column < kColName || column > kColAttr)
        return;
    // Clicking the same column flips its direction; a new column starts ascending.
    if (sort_[view].Column == column)
        sort_[view].Ascending = !sort_[view].Ascending;
    else
        sort_[view] = {column, true, options_.IsDirSortTopAlways};
    TRemoteTree& t = Tree(view);
    if (view == kFileList) {
        SortFolder(view, t.Top());
        return;
    }
    // Every listed folder of the tree follows the header.
    std::vector<TRemoteNode*> folders;
    // The folders are collected before any sorting, so the walk does not run over children while
    // they are being reordered.
    t.ForEach([&folders](TRemoteNode* n) {
        if (n->IsFolder() && !n->Children.empty())
            folders.push_back(n);
    });
    for (TRemoteNode* folder : folders)
        SortFolder(view, folder);
}

// --- folder list and selection ---------------------------------------------------------------

std::vector<TFolderListItem> TRemoteView::FolderListItems() const {
    std::vector<TFolderListItem> items;
    // Lists every folder of the tree view, in ForEach order, with its path, name and level.
    tree_.ForEach([&](TRemoteNode* n) {
        if (n->IsFolder())
            items.push_back({tree_.NodePath(n), n->Attr.Name, n->Attr.Level});
    });
    return items;
}

std::string TRemoteView::PathOf(int view, const TRemoteNode* node) const {
    if (!node)
        return std::string();
    // File list rows have no tree path; their path is the shown folder, or the root when none is
    // shown, joined with the name.
    if (view == kFileList)
        return JoinRemotePath(ListViewPath.empty() ? std::string("/") : ListViewPath, node->Attr.Name);
    return (view == kFolderTree ? folders_ : tree_).NodePath(node);
}

void TRemoteView::CollectSelection(int view, const std::vector<TRemoteNode*>& selected,
                                   std::vector<std::string>& folders, std::vector<std::string>& files) const {
    for (const TRemoteNode* node : selected) {
        // A name a stored snapshot had to cut or change names no file on the server.
        if (!node || node->Attr.Kind == kFileKindAd || (node->Attr.Flags & kFileFlagNameCut))
            continue;
        (node->IsFolder() ? folders : files).push_back(PathOf(view, node));
    }
}

TRemoteView::Stats TRemoteView::SelectionStats(const std::vector<TRemoteNode*>& selected) const {
    Stats stats;
    for (const TRemoteNode* node : selected) {
        // The root row stands for the server, not for a folder of it ("select all" takes it too).
        if (!node || node->Attr.Kind == kFileKindAd || node == tree_.Root() || node == folders_.Root())
            continue;
        if (node->IsFolder()) {
            ++stats.Folders;
        } else {
            ++stats.Files;
            // Only files add bytes; folders add nothing to the total.
            stats.Bytes += node->Attr.Size;
        }
    }
    return stats;
}

int TRemoteView::RowCount(int view) const {
    int count = 0;
    // The file list is flat, so its row count is the number of its top's children.
    if (view == kFileList)
        return static_cast<int>(list_.Top()->Children.size());
    const TRemoteTree& t = view == kFolderTree ? folders_ : tree_;
    // Rows shown: the top-level rows and the children of expanded folders.
    std::vector<const TRemoteNode*> stack;
    for (const auto& child : t.Top()->Children)
        stack.push_back(child.get());
    // A collapsed top row with 5 children counts as 1 row, and as 6 once it is expanded.
    while (!stack.empty()) {
        const TRemoteNode* n = stack.back();
        stack.pop_back();
        ++count;
        if (n->Expanded)
            for (const auto& child : n->Children)
                stack.push_back(child.get());
    }
    return count;
}

// --- row bookmarks and search results --------------------------------------------------------

TRowBookmarkChange TRemoteView::SetRowBookmark(int view, TRemoteNode* node, int number) {
    // The folder tree and ad rows never carry bookmarks.
    if (!node || node->Attr.Kind == kFileKindAd || view == kFolderTree)
        return {};
    if (view == kTreeView)
        return ToggleRowBookmark(tree_, node, number);
    // The file list shows a copy of one folder: the tree view keeps the bookmark.
    TRowBookmarkChange change;
    // The tree view's change is the one returned; the list row is toggled as well, so that it
    // shows the same mark.
    if (TRemoteNode* master = tree_.FindNode(PathOf(kFileList, node)))
        change = ToggleRowBookmark(tree_, master, number);
    ToggleRowBookmark(list_, node, number);
    return change;
}

TRemoteNode* TRemoteView::GotoRowBookmark(int view, int number) {
    // The folder tree has no bookmarks, so a request there is answered from the file list.
    if (view == kFolderTree)
        view = kFileList;
    if (TRemoteNode* node = FindRowBookmark(Tree(view), number)) {
        // In the tree view, OnFocusChanged also moves ListViewPath; the other views only record
        // the focus.
        if (view == kTreeView)
            OnFocusChanged(kTreeView, node);
        focus_[view] = node;
        host_.FocusNode(view, node, true);
        return node;
    }
    if (view != kFileList)
        return nullptr;
    // When the row is not in the shown folder, the master's parent folder is focused in the folder
    // tree, which refills the file list, and the row is searched for again. Null comes back when
    // the master is missing or is the root.
    TRemoteNode* master = FindRowBookmark(tree_, number);
    if (!master || !master->Parent || master == tree_.Root())
        return nullptr;
    TRemoteNode* folder = folders_.FindNode(ParentRemotePath(tree_.NodePath(master), false));
    if (!folder)
        return nullptr;
    OnFocusChanged(kFolderTree, folder);
    host_.FocusNode(kFolderTree, folder, true);
    TRemoteNode* row = FindRowBookmark(list_, number);
    if (row) {
        focus_[kFileList] = row;
        host_.FocusNode(kFileList, row, true);
    }
    return row;
}

TResultGo TRemoteView::GotoSearchResult(const TSearchResult& result) {
    const std::string path = result.Path();
    const std::string parent =
        NormalizeListPath(result.ParentPath.empty() ? std::string("/") : result.ParentPath);
    // An entry already known to the tree view is focused without a listing.
    if (FocusListedPath(path))
        return TResultGo::Focused;
    // The folder is listed and the entry is not in it: it is gone.
    if (const TRemoteNode* folder = tree_.FindNode(parent);
        folder && (folder->Attr.Flags & kFileFlagListRequested) && !folder->Children.empty())
        return TResultGo::NotFound;
    // The parent is unknown or has not been listed yet, so it is listed and Pending is returned.
    ListDirectory(parent);
    return TResultGo::Pending;
}

bool TRemoteView::FocusListedPath(const std::string& rawPath) {
    const std::string path = NormalizeListPath(rawPath.empty() ? std::string("/") : rawPath);
    TRemoteNode* node = tree_.FindNode(path);
    if (!node || node->Attr.Kind == kFileKindAd)
        return false;
    // In folder style, an entry is shown through its parent folder in the folder tree and its row
    // in the file list, and true is returned even when that row is missing; the root takes the
    // tree-view branch.
    if (Style() == 1 && node != tree_.Root()) {
        TRemoteNode* folder = folders_.FindNode(ParentRemotePath(path, false));
        if (!folder)
            return false;
        OnFocusChanged(kFolderTree, folder);
        host_.FocusNode(kFolderTree, folder, true);
        if (TRemoteNode* row = FileListRow(node->Attr.Name)) {
            focus_[kFileList] = row;
            host_.FocusNode(kFileList, row, true);
        }
        return true;
    }
    OnFocusChanged(kTreeView, node);
    host_.FocusNode(kTreeView, node, true);
    return true;
}

} // namespace tarnwick
