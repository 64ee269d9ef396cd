#pragma once
// What connecting asks of the window, spread over its widgets: the address bar, the favourites
// and history menus, the stored-site items of the action table, the local pane, the keep-alive
// timer and the status bar's icons.
#include <QObject>
#include <functional>

#include "mainwindow/connection/TConnectionSurface.h"

class QMenu;
class QTimer;

namespace tarnwick {

class TActionTable;
class TAddressBar;
class TDialogOpener;
class TConnectStores;
class TLocalPane;
class TMainWindowLogic;
class TTransferStatusBar;

class TConnectionAdapter final : public QObject, public TConnectionSurface {
    Q_OBJECT
public:
    struct Widgets {
        TAddressBar* AddressBar = nullptr;
        TLocalPane* Local = nullptr;
        TTransferStatusBar* StatusBar = nullptr;
    };

    TConnectionAdapter(TActionTable& actions, QObject* parent);
    // The widgets come after the logic (they need it); nothing calls this surface before.
    void Bind(TMainWindowLogic& logic, TConnectStores& stores, const Widgets& widgets);

    // The site commands ("site.*"), the site mode ("mode.*") and "session.stop"; quit ends the
    // program the way the tray's "退出" does.
    void RegisterActions(TActionTable& actions, TDialogOpener& dialogs, std::function<void()> quit);
    // The menus whose items come from the stores and the session.
    void SetMenus(QMenu* favorites, QMenu* history);

    // The enabled rule of the snapshot and server-bookmark items.
    bool StoredSiteItemsEnabled() const { return storedSiteItems_; }

    void ClearAddressBoxes() override;
    void RefillHostList() override;
    void RefillFavoritesMenu() override;
    void SetStoredSiteItemsEnabled(bool enabled) override;
    void SetHistoryMenuText(const std::string& text) override;
    void SetSiteMenus(bool loggedIn) override;
    void LocalGoTo(const std::string& folder) override;
    void SetKeepAliveTimer(bool on, int intervalMs) override;
    void ShowStatusIcon(int panel, bool shown) override;

private:
    TActionTable& actions_;
    TMainWindowLogic* logic_ = nullptr;
    TConnectStores* stores_ = nullptr;
    Widgets widgets_;
    QMenu* favorites_ = nullptr;
    QMenu* history_ = nullptr;
    QTimer* keepAlive_;
    bool storedSiteItems_ = false;
};

} // namespace tarnwick
