#include "store/THistoryMng.h"

namespace tarnwick {

void THistoryMng::CreateTables() {
    std::lock_guard lock(Mutex());
    // The two indexes are made only together with the table.
    if (!TableExists("History")) {
        ExecSQL("Create table History(ID integer UNIQUE PRIMARY KEY,SiteID integer,SiteType integer,"
                "OperatorType integer,ModifyDatetime datetime,FileList memo, DirList memo,DestDir memo,Note "
                "memo)");
        ExecSQL("create index SiteID_SiteType_OperatorType on History(SiteID,SiteType,OperatorType)");
        ExecSQL("create index index_ModifyDatetime on History(ModifyDatetime)");
    }
}

bool THistoryMng::DeleteSiteHistory(int32_t siteId, uint8_t siteType) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from History where(SiteID=:0)and(SiteType=:1)");
    q.BindInt(0, siteId).BindInt(1, siteType);
    q.Exec();
    return true;
}

} // namespace tarnwick
