/*
 * Tree-node helpers: the destructor frees a subtree through an explicit list instead of recursion.
 * Row and IsAncestorOf answer by scanning the parent's child list or the parent chain.
 */
#include "client/TRemoteNode.h"

namespace tarnwick {

TRemoteNode::~TRemoteNode() {
    std::vector<std::unique_ptr<TRemoteNode>> pending = std::move(Children);
    while (!pending.empty()) {
        std::unique_ptr<TRemoteNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->Children)
            pending.push_back(std::move(child));
        node->Children.clear(); // the node goes without children: no recursion
    }
}

int TRemoteNode::Row() const {
    if (!Parent)
        return -1;
    // Linear search among the siblings, by pointer.
    for (size_t i = 0; i < Parent->Children.size(); ++i)
        if (Parent->Children[i].get() == this)
            return static_cast<int>(i);
    return -1;
}

bool TRemoteNode::IsAncestorOf(const TRemoteNode* node) const {
    for (; node; node = node->Parent)
        if (node == this)
            return true;
    return false;
}

} // namespace tarnwick
