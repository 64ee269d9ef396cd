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

} // namespace tarnwick
