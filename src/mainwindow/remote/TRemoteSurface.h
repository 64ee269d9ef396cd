#pragma once
// What the remote view asks of its widgets: the three views and the folder list box. Every call
// comes on the user-interface thread.
#include <cstdint>
#include <string>

namespace tarnwick {

struct TRemoteNode;

class TRemoteSurface {
public:
    virtual ~TRemoteSurface() = default;
    virtual void SetAdRowsMode(bool notConnected) = 0; // root and tree lines off while not connected
    virtual void FocusNode(int view, TRemoteNode* node, bool select) = 0;
    virtual void SetExpanded(int view, TRemoteNode* node, bool expanded) = 0;
    virtual void FolderListChanged() = 0; // refill the folder list box
    virtual void RowMarkWidthChanged(int width) = 0;
    virtual void RootChanged() = 0; // repaint the root's static text
    // A listing of folder is under way with bytes received so far; bytes < 0: it ended.
    virtual void ListingProgress(const std::string& folder, int64_t bytes) = 0;
};

} // namespace tarnwick
