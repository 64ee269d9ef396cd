#include "store/TStores.h"

#include "common/AppFolders.h"
#include "store/SiteTreeTransfer.h"
#include "store/TStoreError.h"

#include <filesystem>
#include <mutex>

namespace tarnwick {

namespace fs = std::filesystem;

TStores::TStores(const std::string& programFolder)
    : ProgramDir(programFolder.empty() ? ProgramFolder() : programFolder) {
    const std::string db = ProgramDir + "/DB";
    const std::string config = ProgramDir + "/Config";
    // Both hold passwords (enciphered with keys kept beside them): the user's alone.
    MakePrivateFolder(db);
    MakePrivateFolder(config);

    Config = std::make_unique<TConfigManage>(config, ProgramDir);
    // The window's arrangement and view state first, then the options (the order the window
    // applies them in).
    Config->LoadLayout();
    Config->LoadViewState();
    Config->LoadOptions();

    Sites = std::make_unique<TSiteDatabaseMng>(db + "/Site.db");
    Snapshots = std::make_unique<TSnapShotDatabaseMng>(db + "/SnapShot.db");
    Bookmarks = std::make_unique<TBookmarkMng>(db + "/Bookmark.db");
    ConfigDb = std::make_unique<TConfigDatabaseMng>(db + "/Config.db");
    Cases = std::make_unique<TCaseManageDatabase>(db + "/Case.db");
    History = std::make_unique<THistoryMng>(db + "/History.db");
    Tasks = std::make_unique<TTaskManageDatabase>(db + "/Task.db");
    Favorites = std::make_unique<TFavoriteDatabaseMng>(db + "/Favorite.db");

    Sites->SetCipherKey(Config->SiteKey);
    Favorites->SetCipherKey(Config->FavoriteKey);
}

TStores::~TStores() {
    Favorites.reset();
    Tasks.reset();
    History.reset();
    Cases.reset();
    ConfigDb.reset();
    Bookmarks.reset();
    Snapshots.reset();
    Sites.reset();
    Config.reset();
}

std::vector<int32_t> TStores::ReferencedProxyIds() {
    std::vector<int32_t> ids = Sites->ProxyIdsInUse();
    for (int32_t id : Favorites->ProxyIdsInUse())
        ids.push_back(id);
    for (int32_t id : Tasks->ProxyIdsInUse())
        ids.push_back(id);
    return ids;
}

namespace {
// The rows of other files that belong to these sites (or favourites): bookmarks, snapshots,
// transfer cases and history. Each file's part runs in a transaction of its own that stays open
// until the owner's own file has done its part too, so a failure anywhere before the end rolls
// every file back.
class TDependentsDeletion {
public:
    TDependentsDeletion(TStores& stores, const std::vector<int32_t>& ids, TSiteType siteType) {
        if (ids.empty())
            return;
        Open.push_back(std::make_unique<TDbTransaction>(*stores.Bookmarks));
        for (int32_t id : ids)
            stores.Bookmarks->DeleteSiteBookmarks(1, id, siteType);
        Open.push_back(std::make_unique<TDbTransaction>(*stores.Snapshots));
        for (int32_t id : ids)
            stores.Snapshots->DeleteSiteSnapshots(id, siteType);
        Open.push_back(std::make_unique<TDbTransaction>(*stores.Cases));
        for (int32_t id : ids)
            stores.Cases->DeleteSiteCases(id, siteType);
        Open.push_back(std::make_unique<TDbTransaction>(*stores.History));
        for (int32_t id : ids)
            stores.History->DeleteSiteHistory(id, siteType);
    }
    // Committed before the owner's file: should a commit itself fail, what remains is a site
    // with fewer dependents, never rows of a deleted site.
    void Commit() {
        for (auto& tx : Open)
            tx->Commit();
    }

private:
    std::vector<std::unique_ptr<TDbTransaction>> Open;
};

void CollectIds(const TSiteTreeNode& node, std::vector<int32_t>& sites, std::vector<int32_t>& groups) {
    (node.SiteType == TSiteType::Group ? groups : sites).push_back(node.SiteID);
    for (const auto& child : node.Children)
        CollectIds(*child, sites, groups);
}
} // namespace

void TStores::DeleteSiteWithDependents(int32_t id, TSiteType siteType) {
    TDependentsDeletion dependents(*this, {id}, siteType);
    TDatabaseMng& owner = siteType == TSiteType::Favorite ? static_cast<TDatabaseMng&>(*Favorites)
                                                          : static_cast<TDatabaseMng&>(*Sites);
    TDbTransaction tx(owner);
    if (siteType == TSiteType::Favorite)
        Favorites->DeleteLocalFavorite(id);
    else
        Sites->DeleteSite(id);
    dependents.Commit();
    tx.Commit();
}

bool TStores::DeleteSiteNode(TSiteTree& tree, TSiteTreeNode* node) {
    if (!node || node == tree.Root() || !node->Parent)
        return false;
    std::vector<int32_t> sites, groups;
    CollectIds(*node, sites, groups);
    // On failure the node goes back to where it was, so the tree keeps matching the files.
    TSiteTreeNode* parent = node->Parent;
    const size_t index = node->IndexInParent();
    std::unique_ptr<TSiteTreeNode> owned = node->Detach();
    try {
        TDependentsDeletion dependents(*this, sites, TSiteType::Site);
        TDbTransaction tx(*Sites);
        for (int32_t id : groups)
            Sites->DeleteSite(id);
        for (int32_t id : sites)
            Sites->DeleteSite(id);
        RewriteRelations(*Sites, tree);
        dependents.Commit();
        tx.Commit();
    } catch (...) {
        owned->Parent = parent;
        parent->Children.insert(parent->Children.begin() + static_cast<long>(index), std::move(owned));
        throw;
    }
    return true;
}

// A key change re-enciphers the stored passwords first and then records the key in Config.ini.
// When the record cannot be written the passwords go back to the old key, so the files never
// disagree about it, and the failure is raised.
void TStores::ChangeSiteKey(const std::string& key) {
    const std::string old = Config->SiteKey;
    Sites->ChangeCipherKey(key);
    Tasks->ChangeCipherKey(old, key);
    Config->SiteKey = key;
    if (Config->SaveOptions())
        return;
    Config->SiteKey = old;
    Sites->ChangeCipherKey(old);
    Tasks->ChangeCipherKey(key, old);
    throw TStoreError("cannot write " + Config->ConfigIniPath() + "; the site key was not changed");
}

void TStores::ChangeFavoriteKey(const std::string& key) {
    const std::string old = Config->FavoriteKey;
    Favorites->ChangeCipherKey(key);
    Config->FavoriteKey = key;
    if (Config->SaveOptions())
        return;
    Config->FavoriteKey = old;
    Favorites->ChangeCipherKey(old);
    throw TStoreError("cannot write " + Config->ConfigIniPath() + "; the favourite key was not changed");
}

void TStores::ChangeProxyKey(const std::string& key) {
    const std::string old = Config->ProxyKey;
    Config->ProxyKey = key; // the list is clear in memory: writing it again re-enciphers it
    if (Config->SaveProxyList() && Config->SaveOptions())
        return;
    Config->ProxyKey = old;
    Config->SaveProxyList();
    throw TStoreError("cannot write the configuration; the proxy key was not changed");
}

void TStores::ChangeNetFavoriteKey(const std::string& key) {
    const std::string old = Config->NetFavoriteKey;
    Config->NetFavoriteKey = key;
    if (Config->SaveOptions())
        return;
    Config->NetFavoriteKey = old;
    throw TStoreError("cannot write " + Config->ConfigIniPath() + "; the key was not changed");
}

namespace {
std::mutex GlobalMutex;
std::unique_ptr<TStores> Global;
} // namespace

TStores& OpenAllStores() {
    std::lock_guard lock(GlobalMutex);
    if (!Global)
        Global = std::make_unique<TStores>();
    return *Global;
}

TStores* CurrentStores() {
    std::lock_guard lock(GlobalMutex);
    return Global.get();
}

void CloseAllStores() {
    std::lock_guard lock(GlobalMutex);
    Global.reset();
}

} // namespace tarnwick
