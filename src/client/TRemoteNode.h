#pragma once
// One node of a remote view: the entry record and its children. The tree owns its nodes; a
// node pointer stays valid until the node is deleted from its tree.
#include <memory>
#include <vector>

#include "common/TFileAttr.h"

namespace tarnwick {

struct TRemoteNode {
    TFileAttr Attr;
    TRemoteNode* Parent = nullptr;
    std::vector<std::unique_ptr<TRemoteNode>> Children;
    bool Expanded = false; // kept here so that a refill can restore what the user had open

    TRemoteNode() = default;
    // Takes the subtree apart level by level: a tree as deep as a server or a stored snapshot
    // makes it (100,000 nested folders) must not cost one stack frame per level.
    ~TRemoteNode();
    TRemoteNode(const TRemoteNode&) = delete;
    TRemoteNode& operator=(const TRemoteNode&) = delete;

    // Position among the parent's children, -1 for a node without a parent.
    int Row() const;
    bool IsFolder() const { return Attr.Kind == kFileKindDirectory; }
    // True when this node is node or one of its ancestors.
    bool IsAncestorOf(const TRemoteNode* node) const;
};

} // namespace tarnwick
