#pragma once
// "DB/Case.db": transfer cases (saved batch uploads, downloads and deletions).
// This class creates and upgrades the file's schema; the operations of the store join it here.
#include "common/Modes.h"
#include "store/TDatabaseMng.h"

namespace tarnwick {

class TCaseManageDatabase : public TDatabaseMng {
public:
    explicit TCaseManageDatabase(const std::string& path) : TDatabaseMng(path) {
        TCaseManageDatabase::CreateTables();
    }
    void CreateTables() override;

    // The transfer cases of a site or favourite, when the owner is deleted.
    bool DeleteSiteCases(int32_t siteId, TSiteType siteType);
};

} // namespace tarnwick
