#include "store/TBookmarkMng.h"

namespace tarnwick {

void TBookmarkMng::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("Bookmark"))
        ExecSQL("Create table Bookmark(ID integer UNIQUE PRIMARY KEY,BookmarkName text,Path text,"
                "CreateDatetime datetime,BookMarkType integer,AssociateID integer,SiteType integer)");
}

bool TBookmarkMng::DeleteSiteBookmarks(uint8_t bookmarkType, int32_t associateId, uint8_t siteType) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from Bookmark where(BookMarkType=:0)and(AssociateID=:1)and(SiteType=:2)");
    q.BindInt(0, bookmarkType).BindInt(1, associateId).BindInt(2, siteType);
    q.Exec();
    return true;
}

} // namespace tarnwick
