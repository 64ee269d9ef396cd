/*
 * An owning tree of site nodes. Each node owns its children through unique_ptr and points back to
 * its parent. Lookups such as absolute index, node by index, search by id and count all run a
 * pre-order walk that starts at the root. Moves detach the node's owning pointer and reinsert it
 * under the target, so node addresses stay valid across a move.
 */
#include "store/TSiteTree.h"

namespace tarnwick {

// Counts the steps up to the root: the root is 0 and its children are 1.
int TSiteTreeNode::Depth() const {
    int d = 0;
    for (const TSiteTreeNode* p = Parent; p; p = p->Parent)
        ++d;
    return d;
}

// A linear scan of the siblings. The root, and a node missing from its parent's list, both give 0,
// which cannot be told apart from the first child.
size_t TSiteTreeNode::IndexInParent() const {
    if (!Parent)
        return 0;
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this)
            return i;
    return 0;
}

TSiteTreeNode* TSiteTreeNode::AddChild(std::string text, int32_t siteId, TSiteType siteType, bool asFirst) {
    auto node = std::make_unique<TSiteTreeNode>();
    node->Text = std::move(text);
    node->SiteID = siteId;
    node->SiteType = siteType;
    node->Parent = this;
    TSiteTreeNode* raw = node.get();
    if (asFirst)
        Children.insert(Children.begin(), std::move(node));
    else
        Children.push_back(std::move(node));
    // The pointer stays valid while the node is owned, because moving the unique_ptr does not move
    // the node.
    return raw;
}

// The root gives nullptr. Otherwise the caller owns the returned subtree, and its Parent is
// cleared.
std::unique_ptr<TSiteTreeNode> TSiteTreeNode::Detach() {
    if (!Parent)
        return nullptr;
    auto& siblings = Parent->Children;
    const size_t i = IndexInParent();
    std::unique_ptr<TSiteTreeNode> self = std::move(siblings[i]);
    siblings.erase(siblings.begin() + static_cast<long>(i));
    self->Parent = nullptr;
    return self;
}

bool TSiteTreeNode::IsAncestorOf(const TSiteTreeNode* other) const {
    // The walk starts at other's parent, so no node is its own ancestor, and a null other gives
    // false.
    for (const TSiteTreeNode* p = other ? other->Parent : nullptr; p; p = p->Parent)
        if (p == this)
            return true;
    return false;
}

// Replacing RootNode destroys the whole old tree, so every pointer into it dangles.
TSiteTreeNode* TSiteTree::ResetRoot() {
    RootNode = std::make_unique<TSiteTreeNode>();
    RootNode->Text = SiteTreeRootText;
    RootNode->SiteID = -1;
    RootNode->SiteType = TSiteType::Root;
    return RootNode.get();
}

namespace {
void Walk(TSiteTreeNode& node, const std::function<void(TSiteTreeNode&)>& fn) {
    fn(node);
    // by index: fn must not change the tree's shape
    for (size_t i = 0; i < node.Children.size(); ++i)
        Walk(*node.Children[i], fn);
}
} // namespace

void TSiteTree::ForEach(const std::function<void(TSiteTreeNode&)>& fn) const {
    if (RootNode)
        Walk(*RootNode, fn);
}

// Walks the whole tree even after a match. A node from another tree gives -1.
int TSiteTree::AbsoluteIndex(const TSiteTreeNode* node) const {
    int index = 0, found = -1;
    ForEach([&](TSiteTreeNode& n) {
        if (&n == node)
            found = index;
        ++index;
    });
    return found;
}

// A negative index, or one of Count() or more, matches nothing and gives nullptr.
TSiteTreeNode* TSiteTree::NodeAt(int absoluteIndex) const {
    int index = 0;
    TSiteTreeNode* found = nullptr;
    ForEach([&](TSiteTreeNode& n) {
        if (index++ == absoluteIndex)
            found = &n;
    });
    return found;
}

TSiteTreeNode* TSiteTree::FindBySiteID(int32_t siteId) const {
    TSiteTreeNode* found = nullptr;
    ForEach([&](TSiteTreeNode& n) {
        // The root is skipped, so its -1 is never returned for FindBySiteID(-1).
        if (!found && &n != RootNode.get() && n.SiteID == siteId)
            found = &n;
    });
    return found;
}

size_t TSiteTree::Count() const {
    size_t n = 0;
    ForEach([&](TSiteTreeNode&) { ++n; });
    return n;
}

// The root has no parent and so can never be moved. Moving a node to its current parent is refused
// because it would change nothing.
bool TSiteTree::CanMoveTo(const TSiteTreeNode* node, const TSiteTreeNode* target) {
    if (!node || !target || !node->Parent || !target->IsGroupOrRoot())
        return false;
    return target != node && target != node->Parent && !node->IsAncestorOf(target);
}

bool TSiteTree::MoveTo(TSiteTreeNode* node, TSiteTreeNode* target) {
    if (!CanMoveTo(node, target))
        return false;
    std::unique_ptr<TSiteTreeNode> owned = node->Detach();
    // Parent is set before the node is inserted; the Detach above cleared it.
    owned->Parent = target;
    if (owned->SiteType == TSiteType::Group)
        target->Children.insert(target->Children.begin(), std::move(owned));
    else
        target->Children.push_back(std::move(owned));
    return true;
}

} // namespace tarnwick
