#pragma once
// What the window logic asks of the window itself: the message pane, the status bar, labels,
// timers, the address bar, menus and the remote widgets. Implemented by the Qt main window and
// by the tests' fakes. Every call comes on the user-interface thread.
#include <cstdint>
#include <functional>
#include <string>

namespace tarnwick {

struct TRemoteNode;

enum class TLogColour { Black, Blue };

class TMainWindowSurface {
public:
    virtual ~TMainWindowSurface() = default;

    // Message pane: one line (plain text, never markup).
    virtual void AppendLog(const std::string& line, TLogColour colour, bool bold) = 0;

    // Status bar: panel 0 text, panels 4-7 texts, icon panels 1 (MODE Z) and 2 (encrypted).
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void SetStatusPanel(int panel, const std::string& text) = 0;
    virtual void ShowStatusIcon(int panel, bool shown) = 0;
    virtual void SetProgress(int64_t maximum, int64_t position, int64_t firstSegment,
                             const std::string& caption) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void SetSpeedTimer(bool on) = 0;
    virtual void SetAnimationTimer(bool on) = 0;
    virtual void SetKeepAliveTimer(bool on, int intervalMs) = 0;

    // Labels and the queue header.
    virtual void SetTrafficLabel(const std::string& text) = 0;
    virtual void SetSelectionLabel(const std::string& text) = 0;
    virtual void SetPathLabel(const std::string& path) = 0;
    virtual void SetQueueHeader(const std::string& text) = 0;
    virtual void QueueChanged() = 0; // the session's queue changed: the queue view follows

    // Address bar, menus, local view.
    virtual void ClearAddressBoxes() = 0; // host, user and password; the port keeps its text
    virtual void RefillHostList() = 0;
    virtual void RefillFavoritesMenu() = 0;
    virtual void SetStoredSiteItemsEnabled(bool enabled) = 0;
    virtual void SetHistoryMenuText(const std::string& text) = 0;
    virtual void SetSiteMenus(bool loggedIn) = 0; // snapshot and server-bookmark items of the site
    virtual void LocalGoTo(const std::string& folder) = 0;

    // Remote widgets.
    virtual void SetAdRowsMode(bool notConnected) = 0; // root and tree lines off while not connected
    virtual void FocusNode(int view, TRemoteNode* node, bool select) = 0;
    virtual void SetExpanded(int view, TRemoteNode* node, bool expanded) = 0;
    virtual void FolderListChanged() = 0;
    virtual void RowMarkWidthChanged(int width) = 0;
    virtual void RootChanged() = 0;
    virtual void HidePathHint() = 0;
    // A listing of folder is under way with bytes received so far; bytes < 0: it ended.
    virtual void ListingProgress(const std::string& folder, int64_t bytes) = 0;
    virtual void ClearTransferResultsIfHidden() = 0;

    // The window's own messages: fn runs later on the user-interface thread, after the current
    // event has returned (an in-process queued call that no other program can send).
    virtual void Post(std::function<void()> fn) = 0;
};

} // namespace tarnwick
