#include "store/TCaseManageDatabase.h"

namespace tarnwick {

void TCaseManageDatabase::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("TransferCase"))
        ExecSQL("Create TABLE TransferCase(ID integer UNIQUE PRIMARY KEY,CaseName text,SiteID integer,"
                "SiteType integer,CaseType integer,Local memo,Remote memo,Note memo,IsResume integer,"
                "ModifyDateTime datetime)");
}

} // namespace tarnwick
