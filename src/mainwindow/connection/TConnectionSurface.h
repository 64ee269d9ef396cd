#pragma once
// What connecting asks of the window: the address bar, the site menus, the local view's folder,
// the keep-alive timer and the status bar's MODE Z and encryption icons. Every call comes on the
// user-interface thread.
#include <string>

namespace tarnwick {

class TConnectionSurface {
public:
    virtual ~TConnectionSurface() = default;
    virtual void ClearAddressBoxes() = 0; // host, user and password; the port keeps its text
    virtual void RefillHostList() = 0;
    virtual void RefillFavoritesMenu() = 0;
    virtual void SetStoredSiteItemsEnabled(bool enabled) = 0;
    virtual void SetHistoryMenuText(const std::string& text) = 0;
    virtual void SetSiteMenus(bool loggedIn) = 0; // snapshot and server-bookmark items of the site
    virtual void LocalGoTo(const std::string& folder) = 0;
    virtual void SetKeepAliveTimer(bool on, int intervalMs) = 0;
    // Icon panels 1 (MODE Z) and 2 (encrypted).
    virtual void ShowStatusIcon(int panel, bool shown) = 0;
};

} // namespace tarnwick
