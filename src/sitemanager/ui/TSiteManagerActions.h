#pragma once
// The window's commands of the site manager and the local favourites: "site.siteManager"
// ("本地站点管理器..."), "site.compactSites" ("压缩站点数据库"), "fav.local" ("本地收藏夹...") and
// "fav.compact" ("压缩本地收藏夹"). The dialogs open through the window's dialog opener and connect
// through its connection flow.
#include <functional>

namespace tarnwick {

class TActionTable;
class TDialogOpener;
class TMainWindowLogic;
class TStores;
struct TSiteDialogHooks;

struct TSiteManagerWindow {
    TStores& Stores;
    TMainWindowLogic& Logic;
    std::function<void()> FavoritesChanged; // the favourites menu and the host list are filled again
    std::function<void()> EditProxies;      // the options dialog on its proxy page (may be empty)
};

// The hooks both dialogs get from the window.
TSiteDialogHooks WindowHooks(const TSiteManagerWindow& window);

void RegisterSiteManagerActions(TActionTable& actions, TDialogOpener& dialogs,
                                const TSiteManagerWindow& window);

} // namespace tarnwick
