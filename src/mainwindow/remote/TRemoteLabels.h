#pragma once
// The labels above the remote views: the current path, the selection statistics and the
// session's traffic. Every call comes on the user-interface thread.
#include <string>

namespace tarnwick {

class TRemoteLabels {
public:
    virtual ~TRemoteLabels() = default;
    virtual void SetPathLabel(const std::string& path) = 0; // also the folder list box's text
    virtual void SetSelectionLabel(const std::string& text) = 0;
    virtual void SetTrafficLabel(const std::string& text) = 0;
    virtual void HidePathHint() = 0;
};

} // namespace tarnwick
