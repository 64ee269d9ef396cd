#include "store/TBookmarkMng.h"

namespace tarnwick {

void TBookmarkMng::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("Bookmark"))
        ExecSQL("Create table Bookmark(ID integer UNIQUE PRIMARY KEY,BookmarkName text,Path text,"
                "CreateDatetime datetime,BookMarkType integer,AssociateID integer,SiteType integer)");
}

} // namespace tarnwick
