/*
 * Creates the TransferCase table when the file lacks it and deletes an owner's cases, each under
 * the database mutex.
 */
#include "store/TCaseManageDatabase.h"

namespace tarnwick {

void TCaseManageDatabase::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("TransferCase"))
        ExecSQL("Create TABLE TransferCase(ID integer UNIQUE PRIMARY KEY,CaseName text,SiteID integer,"
                "SiteType integer,CaseType integer,Local memo,Remote memo,Note memo,IsResume integer,"
                "ModifyDateTime datetime)");
}

bool TCaseManageDatabase::DeleteSiteCases(int32_t siteId, TSiteType siteType) {
    std::lock_guard lock(Mutex());
    // Both columns must match, so a favourite sharing a site's id number keeps its cases.
    TDbQuery q(Handle(), "delete from TransferCase where(SiteID=:0)and(SiteType=:1)");
    q.BindInt(0, siteId).BindInt(1, ToStored(siteType));
    q.Exec();
    return true;
}

} // namespace tarnwick
