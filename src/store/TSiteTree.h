#pragma once
// The site tree as plain data: a root ("Tarnwick 本地站点", SiteID -1, SiteType Root) with groups and
// sites below it. The site manager's views adapt it; the relation rows of the site database are
// its pre-order listing (absolute index: the root is 0; depth: the root's children have 1).
#include "common/Modes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

inline constexpr const char* SiteTreeRootText = "Tarnwick 本地站点";

struct TSiteTreeNode {
    std::string Text;
    int32_t SiteID = -1;
    TSiteType SiteType = TSiteType::Root;
    TSiteTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TSiteTreeNode>> Children;

    bool IsGroupOrRoot() const { return SiteType == TSiteType::Group || SiteType == TSiteType::Root; }
    int Depth() const;
    size_t IndexInParent() const;
    TSiteTreeNode* AddChild(std::string text, int32_t siteId, TSiteType siteType, bool asFirst = false);
    std::unique_ptr<TSiteTreeNode> Detach(); // removes this node from its parent
    bool IsAncestorOf(const TSiteTreeNode* other) const;
};

class TSiteTree {
public:
    TSiteTree() = default;
    TSiteTree(const TSiteTree&) = delete;
    TSiteTree& operator=(const TSiteTree&) = delete;

    TSiteTreeNode* Root() const { return RootNode.get(); }
    TSiteTreeNode* ResetRoot(); // a fresh root, dropping everything

    // Every node in pre-order, the root first.
    void ForEach(const std::function<void(TSiteTreeNode&)>& fn) const;
    int AbsoluteIndex(const TSiteTreeNode* node) const; // -1 when not in this tree
    TSiteTreeNode* NodeAt(int absoluteIndex) const;
    TSiteTreeNode* FindBySiteID(int32_t siteId) const; // the first node after the root with that id
    size_t Count() const;

    // Moving by drag and drop or "移动到...": the target is a group or the root that is neither
    // the node, nor its parent, nor one of its descendants. A site becomes the last child, a group
    // the first child.
    static bool CanMoveTo(const TSiteTreeNode* node, const TSiteTreeNode* target);
    static bool MoveTo(TSiteTreeNode* node, TSiteTreeNode* target);

private:
    std::unique_ptr<TSiteTreeNode> RootNode;
};

} // namespace tarnwick
