#include "client/TRemoteNode.h"

namespace tarnwick {

int TRemoteNode::Row() const {
    if (!Parent)
        return -1;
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
