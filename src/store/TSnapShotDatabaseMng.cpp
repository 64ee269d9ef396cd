#include "store/TSnapShotDatabaseMng.h"

namespace tarnwick {

void TSnapShotDatabaseMng::CreateTables() {
    std::lock_guard lock(Mutex());
    EnsureVersionTable("SnapShotVersion",
                       "CREATE TABLE SnapShotVersion(VersionNo integer,VersionNoString text)");
    if (!TableExists("SnapShot"))
        ExecSQL("create table SnapShot(ID integer UNIQUE PRIMARY KEY,SnapShotName text,AssociateID integer,"
                "Type integer,IsCompress boolean,LastModifyDate datetime,Memo text,Size integer,SnapShotData "
                "blob)");
}

bool TSnapShotDatabaseMng::DeleteSiteSnapshots(int32_t associateId, uint8_t type) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from SnapShot where(AssociateID=:0)and(Type=:1)");
    q.BindInt(0, associateId).BindInt(1, type);
    q.Exec();
    return true;
}

} // namespace tarnwick
