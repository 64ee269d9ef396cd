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
};

} // namespace tarnwick
