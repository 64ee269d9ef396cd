/*
 * Replaces what the remote view shows with a stored snapshot. The record is read and decoded, the
 * tree view is filled from its entries, and the folder tree is rebuilt from the tree view's
 * folders only. The surface is then told to refill the folder list, and to expand and focus the
 * first top-level node of both trees. On either early failure nothing in the view has been touched
 * and false is returned, with error holding any decoding message.
 */
#include "mainwindow/remote/SnapshotInView.h"

#include "client/TRemoteTree.h"
#include "mainwindow/remote/TRemoteSurface.h"
#include "mainwindow/remote/TRemoteView.h"
#include "snapshots/SnapshotCodec.h"
#include "store/TSnapShotDatabaseMng.h"

namespace tarnwick {

namespace {

// The folders of from, copied below to (files left out).
void CopyFolders(TRemoteTree& target, TRemoteNode* into, const TRemoteNode& from) {
    // Recurses depth first, so the copy keeps each folder's nesting and child order while the
    // files below are left out.
    for (const auto& child : from.Children) {
        if (!child->IsFolder())
            continue;
        TRemoteNode* copy = target.InsertChild(into, -1, child->Attr);
        CopyFolders(target, copy, *child);
    }
}

} // namespace

bool OpenSnapshotInView(TSnapShotDatabaseMng& store, int32_t id, TRemoteView& view, TRemoteSurface& surface,
                        std::string& error) {
    error.clear();
    TSnapShotRecord record;
    // A missing record and an empty data blob both fail with an empty error, since error was
    // cleared above.
    if (!store.GetSnapshot(id, record) || record.Data.empty())
        return false;
    TSnapshotEntries entries;
    if (!DecodeSnapshotData(record.Data, record.IsCompress, entries, error))
        return false;
    // Root and tree lines on: the ad rows of a disconnected view give way to the snapshot.
    surface.SetAdRowsMode(false);
    // The transfer pointers refer to nodes that are about to be replaced, so they are dropped
    // before the fill.
    view.TransferNode = view.TransferListNode = nullptr;
    FillTreeFromEntries(view.TreeView(), entries);
    view.OpenSnapshotID = id;
    TRemoteTree& folders = view.FolderTree();
    // The folder tree is rebuilt from the tree view that was just filled, not from the decoded
    // entries.
    folders.Clear();
    for (const auto& top : view.TreeView().Top()->Children) {
        if (!top->IsFolder())
            continue;
        TRemoteNode* copy = folders.InsertChild(folders.Top(), -1, top->Attr);
        CopyFolders(folders, copy, *top);
    }
    // The file list is emptied before the folder list box is refilled from the new trees.
    view.FileList().SetRows({});
    surface.FolderListChanged();
    TRemoteNode* first = folders.Top()->Children.empty() ? nullptr : folders.Top()->Children.front().get();
    TRemoteNode* treeFirst =
        view.TreeView().Top()->Children.empty() ? nullptr : view.TreeView().Top()->Children.front().get();
    // The first row is expanded both in the model and in the widget. OnFocusChanged runs before
    // the widget focus, so in tree style ListViewPath follows the row.
    if (treeFirst) {
        treeFirst->Expanded = true;
        surface.SetExpanded(kTreeView, treeFirst, true);
        view.OnFocusChanged(kTreeView, treeFirst);
        surface.FocusNode(kTreeView, treeFirst, true);
    }
    // In folder style, OnFocusChanged on the folder tree also refills the file list from the tree
    // view's copy of this folder.
    if (first) {
        first->Expanded = true;
        surface.SetExpanded(kFolderTree, first, true);
        view.OnFocusChanged(kFolderTree, first);
        surface.FocusNode(kFolderTree, first, true);
    }
    return true;
}

} // namespace tarnwick
