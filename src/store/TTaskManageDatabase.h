#pragma once
// "DB/Task.db": background tasks, one compressed task record per row.
// This class creates and upgrades the file's schema; the operations of the store join it here.
#include "store/TDatabaseMng.h"

#include <vector>

namespace tarnwick {

class TTaskManageDatabase : public TDatabaseMng {
public:
    explicit TTaskManageDatabase(const std::string& path) : TDatabaseMng(path) {
        TTaskManageDatabase::CreateTables();
    }
    void CreateTables() override;

    // The proxy ids the stored task records name (records that do not inflate are skipped).
    std::vector<int32_t> ProxyIdsInUse();
};

} // namespace tarnwick
