#pragma once
// "DB/History.db": the last operations made on stored sites and favourites.
// This class creates and upgrades the file's schema; the operations of the store join it here.
#include "store/TDatabaseMng.h"

namespace tarnwick {

class THistoryMng : public TDatabaseMng {
public:
    explicit THistoryMng(const std::string& path) : TDatabaseMng(path) { THistoryMng::CreateTables(); }
    void CreateTables() override;

    // The history of a site or favourite, when the owner is deleted.
    bool DeleteSiteHistory(int32_t siteId, uint8_t siteType);
};

} // namespace tarnwick
