#pragma once
// "DB/Site.db": the saved sites and groups (SiteData) and the tree that arranges them
// (SiteRelation, a pre-order listing). Passwords are enciphered with the site key.
#include "common/Modes.h"
#include "store/TSiteFileMng.h"
#include "store/TSiteTree.h"

#include <vector>

namespace tarnwick {

class TSiteDatabaseMng final : public TSiteFileMng {
public:
    explicit TSiteDatabaseMng(const std::string& path);

    void CreateTables() override;

    // Inserts a row (the SiteID of info is ignored) and returns the new id. The password is
    // enciphered when not empty; empty Options are stored as NULL.
    int32_t AddSite(const SiteInfo& info);
    // Writes every field but BuildSiteDateTime and the traffic record.
    bool UpdateSite(const SiteInfo& info);
    bool RenameSite(int32_t siteId, const std::string& name);
    bool DeleteSite(int32_t siteId);
    // SiteType, ServerName and BuildSiteDateTime; false when there is no such row.
    bool GetSiteSummary(int32_t siteId, TSiteType& siteType, std::string& serverName, TDateTime& built);
    // Login data for work beside the main session (tasks, tools); false when there is no such row.
    bool GetLoginInfo(int32_t siteId, TSiteLoginInfo& out);
    int32_t MaxSiteID(); // 0 when the table is empty
    bool SiteExists(const std::string& serverAddr, int32_t port, const std::string& userName);
    bool SaveTrafficStatistics(int32_t siteId, const TTrafficStatistics& traffic);

    enum TSearchField { SearchByName = 0, SearchByAddress = 1, SearchByUser = 2 };
    // Substring search (the text is matched literally, "%" and "_" included; ASCII letters ignore
    // case). With useDates the creation time lies between the starts of the two days.
    std::vector<TSiteSearchResult> SearchSites(TSearchField field, const std::string& text, TDateTime dateTo,
                                               TDateTime dateFrom, bool useDates);

    bool ClearRelations();
    bool RenameRelation(int32_t rIndex, const std::string& name);
    int32_t MaxRelationIndex(); // 0 when empty
    // The tree from the relation rows: the root "Tarnwick 本地站点" (-1, 2), then every row in
    // stored order, each at its level (a level out of reach is clamped to the nearest possible).
    void LoadSiteTree(TSiteTree& tree);

    // Adds a site with the default options as the last child of the root, unless a site with the
    // same address, port and user exists. message gets the text to show either way.
    bool AddSiteFromAddress(const std::string& serverName, const std::string& serverAddr, int32_t port,
                            const std::string& password, const std::string& userName,
                            std::string* message = nullptr);

    // The proxy ids the stored sites' options name.
    std::vector<int32_t> ProxyIdsInUse();

    // Re-enciphers every stored password after the site key changed (one transaction).
    void ChangeCipherKey(const std::string& newKey);
};

// The LIKE pattern of a substring search: "%" + text + "%" with "\", "%" and "_" escaped by "\".
std::string LikeContainsPattern(const std::string& text);

} // namespace tarnwick
