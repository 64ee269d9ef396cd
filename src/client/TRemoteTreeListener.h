#pragma once
// Change notifications of a remote tree, forwarded by the item models of the window. Structure
// changes come as one removal or one insertion of a run of children, so that a refill of a
// folder is two notifications however many rows it has.
#include <vector>

namespace tarnwick {

struct TRemoteNode;

class TRemoteTreeListener {
public:
    virtual ~TRemoteTreeListener() = default;
    virtual void ChildrenAboutToBeRemoved(TRemoteNode* parent, int first, int last) = 0;
    virtual void ChildrenRemoved(TRemoteNode* parent) = 0;
    virtual void ChildrenAboutToBeInserted(TRemoteNode* parent, int first, int last) = 0;
    virtual void ChildrenInserted(TRemoteNode* parent) = 0;
    // The order of the children of parent is about to change / has changed (sorting).
    virtual void ChildrenAboutToBeReordered(TRemoteNode* parent) = 0;
    virtual void ChildrenReordered(TRemoteNode* parent) = 0;
    virtual void NodeChanged(TRemoteNode* node) = 0;
    // After a refill: nodes below parent may have kept their Expanded state; the view re-applies it.
    virtual void SubtreeRestored(TRemoteNode* parent) = 0;
    virtual void AboutToBeReset() = 0;
    virtual void Reset() = 0;
};

} // namespace tarnwick
