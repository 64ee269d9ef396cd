#pragma once
// The address bar, the site menus, the keep-alive timer and the status icons as last set.
#include <map>
#include <string>

#include "mainwindow/connection/TConnectionSurface.h"

namespace tarnwick::test {

struct FakeConnectionSurface : TConnectionSurface {
    std::map<int, bool> Icons;
    std::string HistoryText;
    bool KeepAlive = false, SiteMenus = false, StoredItems = false;
    int KeepAliveMs = 0, AddressCleared = 0, HostListRefills = 0;

    void ClearAddressBoxes() override { ++AddressCleared; }
    void RefillHostList() override { ++HostListRefills; }
    void RefillFavoritesMenu() override {}
    void SetStoredSiteItemsEnabled(bool enabled) override { StoredItems = enabled; }
    void SetHistoryMenuText(const std::string& text) override { HistoryText = text; }
    void SetSiteMenus(bool loggedIn) override { SiteMenus = loggedIn; }
    void LocalGoTo(const std::string&) override {}
    void SetKeepAliveTimer(bool on, int ms) override {
        KeepAlive = on;
        KeepAliveMs = ms;
    }
    void ShowStatusIcon(int panel, bool shown) override { Icons[panel] = shown; }
};

} // namespace tarnwick::test
