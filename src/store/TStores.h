#pragma once
// The program's stores, opened once at start in the fixed order (sites, snapshots, bookmarks,
// configuration database, cases, history, tasks, favourites) and closed in reverse order at exit,
// with the configuration object. The program and tarnwick-cli call OpenAllStores() once.
#include "common/Modes.h"
#include "store/TBookmarkMng.h"
#include "store/TCaseManageDatabase.h"
#include "store/TConfigDatabaseMng.h"
#include "store/TConfigManage.h"
#include "store/TFavoriteDatabaseMng.h"
#include "store/THistoryMng.h"
#include "store/TSiteDatabaseMng.h"
#include "store/TSnapShotDatabaseMng.h"
#include "store/TTaskManageDatabase.h"

#include <memory>
#include <string>
#include <vector>

namespace tarnwick {

class TStores {
public:
    // programFolder empty: the program folder (AppFolders). The folders DB/ and Config/ are made
    // when missing; the configuration is loaded (options and proxy list) so that the key texts
    // of the cipher are known before any password is read.
    explicit TStores(const std::string& programFolder = "");
    ~TStores();
    TStores(const TStores&) = delete;
    TStores& operator=(const TStores&) = delete;

    // Declared in opening order; destroyed in reverse.
    std::unique_ptr<TConfigManage> Config;
    std::unique_ptr<TSiteDatabaseMng> Sites;
    std::unique_ptr<TSnapShotDatabaseMng> Snapshots;
    std::unique_ptr<TBookmarkMng> Bookmarks;
    std::unique_ptr<TConfigDatabaseMng> ConfigDb;
    std::unique_ptr<TCaseManageDatabase> Cases;
    std::unique_ptr<THistoryMng> History;
    std::unique_ptr<TTaskManageDatabase> Tasks;
    std::unique_ptr<TFavoriteDatabaseMng> Favorites;

    const std::string& Folder() const { return ProgramDir; }

    // Proxy ids that stored sites, favourites and tasks refer to (for new proxy ids).
    std::vector<int32_t> ReferencedProxyIds();
    int32_t NewProxyId() { return Config->NewProxyId(ReferencedProxyIds()); }

    // Deletes a site (Site) or favourite (Favorite) with its server bookmarks, snapshots, transfer
    // cases and history. Every file's part stays in an open transaction until all parts are done,
    // so a failure on the way leaves every file as it was; the commits go dependents first, the
    // owner's row last, so even a failing commit never leaves rows of a deleted site.
    void DeleteSiteWithDependents(int32_t id, TSiteType siteType);
    // Deletes a node of the site tree: a site as above, a group with everything below it (rows,
    // relations and every site's dependents, all or nothing as above); the node leaves the tree.
    // The root is never deleted. False when nothing was deleted.
    bool DeleteSiteNode(TSiteTree& tree, TSiteTreeNode* node);

    // Changing a key text of the cipher re-enciphers what is stored with it, then keeps the new
    // text in the configuration (Config.ini is written). When that cannot be written, everything
    // goes back to the old key and TStoreError is raised.
    void ChangeSiteKey(const std::string& key);
    void ChangeFavoriteKey(const std::string& key);
    void ChangeProxyKey(const std::string& key);
    void ChangeNetFavoriteKey(const std::string& key);

private:
    std::string ProgramDir;
};

// The process-wide stores: created by the first call (on the program folder), kept to the end.
TStores& OpenAllStores();
// The stores when open, else nullptr.
TStores* CurrentStores();
// Closes them (at program end; also lets tests start over with another folder).
void CloseAllStores();

} // namespace tarnwick
