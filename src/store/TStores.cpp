#include "store/TStores.h"

#include "common/AppFolders.h"
#include "store/SiteTreeTransfer.h"

#include <filesystem>
#include <mutex>

namespace tarnwick {

namespace fs = std::filesystem;

TStores::TStores(const std::string& programFolder)
    : ProgramDir(programFolder.empty() ? ProgramFolder() : programFolder) {
    const std::string db = ProgramDir + "/DB";
    const std::string config = ProgramDir + "/Config";
    std::error_code ec;
    fs::create_directories(db, ec);
    fs::create_directories(config, ec);

    Config = std::make_unique<TConfigManage>(config, ProgramDir);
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

void TStores::DeleteSiteWithDependents(int32_t id, uint8_t siteType) {
    if (siteType == SiteTypeFavorite)
        Favorites->DeleteLocalFavorite(id);
    else
        Sites->DeleteSite(id);
    Bookmarks->DeleteSiteBookmarks(1, id, siteType);
    Snapshots->DeleteSiteSnapshots(id, siteType);
    Cases->DeleteSiteCases(id, siteType);
    History->DeleteSiteHistory(id, siteType);
}

namespace {
void DeleteBelow(TStores& stores, const TSiteTreeNode& node) {
    if (node.SiteType == SiteTypeGroup) {
        stores.Sites->DeleteSite(node.SiteID);
        for (const auto& child : node.Children)
            DeleteBelow(stores, *child);
    } else {
        stores.DeleteSiteWithDependents(node.SiteID, SiteTypeSite);
    }
}
} // namespace

bool TStores::DeleteSiteNode(TSiteTree& tree, TSiteTreeNode* node) {
    if (!node || node == tree.Root() || !node->Parent)
        return false;
    // The rows and the relations change in one transaction; on failure the node goes back to
    // where it was, so the tree keeps matching the file.
    TSiteTreeNode* parent = node->Parent;
    const size_t index = node->IndexInParent();
    std::unique_ptr<TSiteTreeNode> owned = node->Detach();
    try {
        TDbTransaction tx(*Sites);
        DeleteBelow(*this, *owned);
        RewriteRelations(*Sites, tree);
        tx.Commit();
    } catch (...) {
        owned->Parent = parent;
        parent->Children.insert(parent->Children.begin() + static_cast<long>(index), std::move(owned));
        throw;
    }
    return true;
}

void TStores::ChangeSiteKey(const std::string& key) {
    Sites->ChangeCipherKey(key);
    Config->SiteKey = key;
    Config->SaveOptions();
}

void TStores::ChangeFavoriteKey(const std::string& key) {
    Favorites->ChangeCipherKey(key);
    Config->FavoriteKey = key;
    Config->SaveOptions();
}

void TStores::ChangeProxyKey(const std::string& key) {
    Config->ProxyKey = key; // the list is clear in memory: writing it again re-enciphers it
    Config->SaveProxyList();
    Config->SaveOptions();
}

void TStores::ChangeNetFavoriteKey(const std::string& key) {
    Config->NetFavoriteKey = key;
    Config->SaveOptions();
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
