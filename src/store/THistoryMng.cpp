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

} // namespace tarnwick
