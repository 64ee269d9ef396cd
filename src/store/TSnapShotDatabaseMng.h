#pragma once
// "DB/SnapShot.db": saved copies of remote trees (snapshots) of sites and favourites.
// This class creates and upgrades the file's schema; the operations of the store join it here.
#include "store/TDatabaseMng.h"

namespace tarnwick {

class TSnapShotDatabaseMng : public TDatabaseMng {
public:
    explicit TSnapShotDatabaseMng(const std::string& path) : TDatabaseMng(path) {
        TSnapShotDatabaseMng::CreateTables();
    }
    void CreateTables() override;

    // Every snapshot of a site (Type 0) or favourite (Type 3), when the owner is deleted.
    bool DeleteSiteSnapshots(int32_t associateId, uint8_t type);
};

} // namespace tarnwick
