#pragma once
// The plain tree behind one remote view (tree view, folder tree or file list). The top node is
// invisible: it holds the root "/" (and, while not connected, the ad rows); the file list keeps
// its rows directly under the top node. Every change is reported to the listener, if any.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/TRemoteNode.h"
#include "client/TRemoteTreeListener.h"

namespace tarnwick {

// Sets of kinds for FindChild.
enum : unsigned {
    kKindSetFile = 1u << kFileKindFile,
    kKindSetFolder = 1u << kFileKindDirectory,
    kKindSetAd = 1u << kFileKindAd,
    kKindSetEntries = kKindSetFile | kKindSetFolder,
};

class TRemoteTree {
public:
    TRemoteTree();
    ~TRemoteTree();
    TRemoteTree(const TRemoteTree&) = delete;
    TRemoteTree& operator=(const TRemoteTree&) = delete;

    void SetListener(TRemoteTreeListener* listener) { listener_ = listener; }
    // Called for each node (with its subtree) just before it is destroyed.
    std::function<void(TRemoteNode*)> OnNodeDeleting;

    TRemoteNode* Top() { return &top_; }
    const TRemoteNode* Top() const { return &top_; }
    TRemoteNode* Root() const; // the "/" node, or null
    bool Empty() const { return top_.Children.empty(); }

    void Clear();
    TRemoteNode* CreateRoot(); // the "/" node, made when missing

    // Lookups by path: "\" counts as "/", an empty path means "/"; names match exactly.
    TRemoteNode* FindNode(std::string_view path) const;
    // The node of path, creating the root and any missing folder (kind 1, attribute " "); a file
    // node standing where a folder is needed is deleted first.
    TRemoteNode* EnsurePath(std::string_view path);
    // First child of parent (of the root when null) named name, with a kind in kinds.
    TRemoteNode* FindChild(TRemoteNode* parent, std::string_view name, bool exact,
                           unsigned kinds = kKindSetEntries) const;
    std::string NodePath(const TRemoteNode* node) const;

    // Structure changes, each reported to the listener.
    TRemoteNode* InsertChild(TRemoteNode* parent, int index, TFileAttr attr); // index -1 appends
    void DeleteNode(TRemoteNode* node);
    void DeleteChildren(TRemoteNode* parent);
    // Moves node (with its subtree) under newParent, first or last among its children.
    void MoveNode(TRemoteNode* node, TRemoteNode* newParent, bool first);
    void NodeChanged(TRemoteNode* node);

    // Replaces the children of folder with the listed entries. Existing child folders that are
    // listed again keep their node and subtree; files keep their row bookmark by name; folders
    // that are gone are deleted with their subtrees. Files are left out when includeFiles is false.
    void FillFolder(TRemoteNode* folder, const std::vector<TFileAttr>& entries, bool includeFiles);

    // Replaces the rows under the top node (the file list).
    void SetRows(std::vector<TFileAttr> rows);

    // Sorts the children of parent with less; ad rows stay in front in their order.
    void SortChildren(TRemoteNode* parent,
                      const std::function<bool(const TFileAttr&, const TFileAttr&)>& less);

    // Depth-first walk in display order (the top node itself is not visited).
    void ForEach(const std::function<void(TRemoteNode*)>& visit) const;

private:
    void Deleting(TRemoteNode* node);

    TRemoteNode top_;
    TRemoteTreeListener* listener_ = nullptr;
};

} // namespace tarnwick
