#pragma once
// The remote view: the picture of the server's file system built from listings, and its cache.
// Three plain trees (tree view, folder tree, file list) kept in step with listings and with the
// commands the session completes. The tree view is the master copy in both styles; the folder
// tree mirrors its folders and the file list copies one folder's entries. No toolkit here: the
// item models adapt the trees, and what the widgets must do (focus, expand, refill the folder
// list) goes through TRemoteViewHost.
#include <cstdint>
#include <string>
#include <vector>

#include "client/RemoteDisplay.h"
#include "client/TFileSelectCondition.h"
#include "client/TRemoteTree.h"
#include "common/DateTime.h"
#include "engine/TQListing.h"
#include "mainwindow/TWindowOptions.h"
#include "mainwindow/remote/RowBookmarks.h"

namespace tarnwick {

enum TRemoteViewId : int { kTreeView = 0, kFolderTree = 1, kFileList = 2 };

class TRemoteViewHost {
public:
    virtual ~TRemoteViewHost() = default;
    virtual void QueueListing(const std::string& path) = 0;    // the session's List
    virtual bool QueueHasListing(const std::string& path) = 0; // a queued "L…"/"C…" text ends with path
    virtual void FocusNode(int view, TRemoteNode* node, bool select) = 0;
    virtual void SetExpanded(int view, TRemoteNode* node, bool expanded) = 0;
    virtual void FolderListChanged() = 0;                          // refill the folder list box
    virtual void ListViewPathChanged(const std::string& path) = 0; // path label and box
    virtual void RowMarkWidthChanged(int width) = 0;
    virtual void RootChanged() = 0; // repaint the root's static text
    virtual void ModeZShown() = 0;  // status panel 1
    virtual void TrafficChanged() = 0;
};

class TAdRowSource;

// Where a search result was shown.
enum class TResultGo { Focused, Pending, NotFound };

struct TFolderListItem {
    std::string Path;
    std::string Name;
    int Level = 0;
};

class TRemoteView {
public:
    TRemoteView(TRemoteViewHost& host, const TWindowOptions& options);

    TRemoteTree& Tree(int view);
    TRemoteTree& TreeView() { return tree_; }
    TRemoteTree& FolderTree() { return folders_; }
    TRemoteTree& FileList() { return list_; }
    int Style() const { return options_.RemoteViewStyle; }

    // Main-window state kept with the views.
    std::string ListViewPath;
    bool FirstListingPending = false;
    std::string FirstListedPath;
    int OpenSnapshotID = -1;
    bool WalkRunning = false; // a recursive walk runs: the folder list is not refilled per listing
    TRemoteNode* TransferNode = nullptr;
    TRemoteNode* TransferListNode = nullptr;
    // Ad rows are added only when a source is set.
    TAdRowSource* AdRows = nullptr;

    // Login: empty all three views and create the root "/" in the tree view and folder tree.
    void ResetForLogin();
    // Disconnect: empty all three views and forget the path.
    void ResetDisconnected();

    // Listing events of the session.
    void OnListStart(const std::string& path);
    void OnListProgress(const std::string& currentDir, int64_t bytes);
    void OnListEnd(const std::string& path);
    // The session's listing in its lean form; the other form is for callers holding lines.
    void OnListingReceived(const TQListingLines& lines, const std::string& path, TDateTime now = Now());
    void OnListReceived(const std::vector<std::string>& lines, const std::string& path,
                        TDateTime now = Now());

    // Keeps the views in step with a completed command.
    void OnCommandDone(const std::string& verb, int replyCode, bool success, const std::string& params,
                       TDateTime now = Now());

    // Navigation.
    void ListDirectory(const std::string& path);
    void GotoPath(const std::string& path, const std::string& focusName = std::string());
    void GoUp();
    void GoRoot() { GotoPath("/"); }
    void Refresh(int view, const std::vector<TRemoteNode*>& selected);
    // Focus changes reported by the widgets.
    void OnFocusChanged(int view, TRemoteNode* node);
    // Enter or double click on a row of a view; returns the file node to download, if any.
    TRemoteNode* Activate(int view, TRemoteNode* node, bool doubleClick);
    // A folder row was opened (by the user or because its listing arrived): a folder never
    // listed is listed, once; a listed folder without subfolders is not listed again.
    void OnExpanded(int view, TRemoteNode* node);

    // Sorting by the header: clicking the sort column reverses the direction.
    void SortByColumn(int view, int column);
    TSortSpec SortSpec(int view) const;
    void SortFolder(int view, TRemoteNode* folder);

    // The folder list box: every listed folder of the tree view in tree order.
    std::vector<TFolderListItem> FolderListItems() const;

    // Selection helpers.
    std::string PathOf(int view, const TRemoteNode* node) const;
    void CollectSelection(int view, const std::vector<TRemoteNode*>& selected,
                          std::vector<std::string>& folders, std::vector<std::string>& files) const;
    struct Stats {
        int Folders = 0;
        int Files = 0;
        int64_t Bytes = 0;
    };
    Stats SelectionStats(const std::vector<TRemoteNode*>& selected) const;
    int RowCount(int view) const; // visible rows in display order, for the row marks

    // Row bookmarks. A bookmark set in the file list is kept on the tree-view node of the same
    // path (and shown on the row); the numbers are unique in the tree view.
    TRowBookmarkChange SetRowBookmark(int view, TRemoteNode* node, int number);
    // Focuses the row carrying number in view; in the file list a number not on show is looked
    // up in the tree view and its folder opened first. Null when no row carries it.
    TRemoteNode* GotoRowBookmark(int view, int number);

    // Shows a search result: Focused; Pending when its folder was not listed (the listing was
    // queued, the caller queues the go-to after it); NotFound when the entry is gone.
    TResultGo GotoSearchResult(const TSearchResult& result);
    // The go-to queued after such a listing: focuses path's node when the tree now has it.
    bool FocusListedPath(const std::string& path);

    // Row of view (display order) as a 1-based number, 0 when not found (for the row marks).
    TRemoteNode* FocusedNode(int view) const { return focus_[view]; }

private:
    // A folder asked for before it was listed (a bookmark, a typed path): shown when its listing
    // comes, unless the person went elsewhere meanwhile.
    std::string pendingGoto_, pendingFocusName_;
    void CopyFolderToFileList(TRemoteNode* treeFolder);
    void Forget(TRemoteNode* node);
    void UpkeepRename(const std::string& from, const std::string& to, TDateTime now);
    void UpkeepDelete(const std::string& path, bool folder);
    void UpkeepMakeDir(const std::string& path, TDateTime now);
    void SetListViewPath(const std::string& path);
    TRemoteNode* FileListRow(const std::string& name) const;
    bool IsShownFolder(const std::string& folderPath) const;

    TRemoteViewHost& host_;
    const TWindowOptions& options_;
    TRemoteTree tree_;
    TRemoteTree folders_;
    TRemoteTree list_;
    TRemoteNode* focus_[3] = {nullptr, nullptr, nullptr};
    std::string renameFrom_;
    TSortSpec sort_[3];
};

} // namespace tarnwick
