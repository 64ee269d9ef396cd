/*
 * Keeps the Bookmark table of a database file. Each method takes the database mutex for its whole
 * statement and binds its parameters by position; queries turn each result row into a plain
 * struct. Site types are written through ToStored and read back by narrowing the stored integer.
 * Update and delete calls report true once the statement has run, whether or not a row matched.
 */
#include "store/TBookmarkMng.h"

namespace tarnwick {

namespace {
// Reads columns by name, so it works with the table's select * queries whatever the column order;
// SiteType is cut to 8 bits before it becomes a TSiteType.
BookmarkRow ReadRow(const TDbQuery& q) {
    BookmarkRow r;
    r.ID = static_cast<int32_t>(q.Int("ID"));
    r.BookmarkName = q.Text("BookmarkName");
    r.Path = q.Text("Path");
    r.CreateDatetime = q.DateTime("CreateDatetime");
    r.BookMarkType = static_cast<uint8_t>(q.Int("BookMarkType"));
    r.AssociateID = static_cast<int32_t>(q.Int("AssociateID"));
    r.SiteType = static_cast<TSiteType>(static_cast<uint8_t>(q.Int("SiteType")));
    return r;
}
} // namespace

void TBookmarkMng::CreateTables() {
    std::lock_guard lock(Mutex());
    // Created only when missing: an existing table, with its rows and columns, is kept as found.
    if (!TableExists("Bookmark"))
        ExecSQL("Create table Bookmark(ID integer UNIQUE PRIMARY KEY,BookmarkName text,Path text,"
                "CreateDatetime datetime,BookMarkType integer,AssociateID integer,SiteType integer)");
}

int32_t TBookmarkMng::AddBookmark(const std::string& name, const std::string& path, TSiteType siteType,
                                  int32_t associateId, uint8_t bookmarkType, TDateTime created) {
    std::lock_guard lock(Mutex());
    // ID is left out, so the database assigns it; LastInsertRowId is read while the mutex is still
    // held, so no other insert through this manager can come between.
    TDbQuery q(Handle(),
               "insert into Bookmark(BookmarkName,Path,CreateDatetime,BookMarkType,AssociateID,SiteType) "
               "values(:0,:1,:2,:3,:4,:5)");
    q.BindText(0, name).BindText(1, path).BindDateTime(2, created).BindInt(3, bookmarkType);
    q.BindInt(4, associateId).BindInt(5, ToStored(siteType));
    q.Exec();
    return static_cast<int32_t>(LastInsertRowId());
}

bool TBookmarkMng::UpdateBookmark(int32_t id, const std::string& name, const std::string& path) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update Bookmark set BookmarkName=:0,Path=:1 where(ID=:2)");
    q.BindText(0, name).BindText(1, path).BindInt(2, id);
    q.Exec();
    return true;
}

bool TBookmarkMng::DeleteBookmark(int32_t id) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from Bookmark where(ID = :0)");
    q.BindInt(0, id);
    q.Exec();
    return true;
}

// All three columns must match, so a site and a favourite that share an id number keep each
// other's bookmarks.
bool TBookmarkMng::DeleteSiteBookmarks(uint8_t bookmarkType, int32_t associateId, TSiteType siteType) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from Bookmark where(BookMarkType=:0)and(AssociateID=:1)and(SiteType=:2)");
    q.BindInt(0, bookmarkType).BindInt(1, associateId).BindInt(2, ToStored(siteType));
    q.Exec();
    return true;
}

std::vector<TBookmarkMenuRow> TBookmarkMng::ListBookmarkMenu(TSiteType siteType, int32_t associateId,
                                                             uint8_t bookmarkType) {
    std::lock_guard lock(Mutex());
    const bool local = bookmarkType == kBookmarkLocal;
    // Local bookmarks have no owner, so their query filters on type alone and binds only the first
    // parameter.
    TDbQuery q(Handle(), local ? "select ID,BookmarkName,Path from Bookmark where(BookMarkType = :0)"
                               : "select ID,BookmarkName,Path from Bookmark where(BookMarkType = :0)and("
                                 "AssociateID=:1)and(SiteType=:2)");
    q.BindInt(0, bookmarkType);
    if (!local)
        q.BindInt(1, associateId).BindInt(2, ToStored(siteType));
    std::vector<TBookmarkMenuRow> rows;
    while (q.Step())
        rows.push_back({static_cast<int32_t>(q.Int("ID")), q.Text("BookmarkName"), q.Text("Path")});
    // Each row goes in front of the ones before it: the menu shows the newest bookmark first.
    return {rows.rbegin(), rows.rend()};
}

std::vector<BookmarkRow> TBookmarkMng::ListBookmarks(uint8_t bookmarkType, TSiteType siteType,
                                                     int32_t associateId) {
    std::lock_guard lock(Mutex());
    // The bind calls below follow the same three cases, so each query gets exactly the parameters
    // it names; the last query names none and binds nothing.
    const char* sql =
        bookmarkType == kBookmarkLocal ? "select * from Bookmark where(BookMarkType = :0)order by ID desc"
        : associateId >= 0 ? "select * from Bookmark where((BookMarkType = :0)and(AssociateID=:1)and("
                             "SiteType=:2))order by ID desc"
                           : "select * from Bookmark order by SiteType,AssociateID asc,ID desc";
    TDbQuery q(Handle(), sql);
    if (bookmarkType == kBookmarkLocal)
        q.BindInt(0, bookmarkType);
    else if (associateId >= 0)
        q.BindInt(0, bookmarkType).BindInt(1, associateId).BindInt(2, ToStored(siteType));
    std::vector<BookmarkRow> rows;
    while (q.Step())
        rows.push_back(ReadRow(q));
    return rows;
}

bool TBookmarkMng::GetBookmark(int32_t id, BookmarkRow& row) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from Bookmark where(ID = :0)");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    row = ReadRow(q);
    return true;
}

} // namespace tarnwick
