#pragma once
// "DB/Bookmark.db": local and server bookmarks (named folders).
// Type 0 is a local bookmark (a folder of the local disk); type 1 a server bookmark, owned by a
// stored site (TSiteType::Site) or a local favourite (TSiteType::Favorite) through AssociateID.
#include "common/DateTime.h"
#include "common/Modes.h"
#include "store/TDatabaseMng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

enum : uint8_t { kBookmarkLocal = 0, kBookmarkServer = 1 };

// One row of the bookmark table.
struct BookmarkRow {
    int32_t ID = 0;
    std::string BookmarkName;
    std::string Path;
    TDateTime CreateDatetime = 0;
    uint8_t BookMarkType = kBookmarkLocal;
    int32_t AssociateID = 0;
    TSiteType SiteType = TSiteType::Site;
};

// One item of a bookmark menu.
struct TBookmarkMenuRow {
    int32_t ID = 0;
    std::string Name;
    std::string Path;
};

class TBookmarkMng : public TDatabaseMng {
public:
    explicit TBookmarkMng(const std::string& path) : TDatabaseMng(path) { TBookmarkMng::CreateTables(); }
    void CreateTables() override;

    // The new bookmark's id.
    int32_t AddBookmark(const std::string& name, const std::string& path, TSiteType siteType,
                        int32_t associateId, uint8_t bookmarkType, TDateTime created);
    bool UpdateBookmark(int32_t id, const std::string& name, const std::string& path);
    bool DeleteBookmark(int32_t id);
    // The bookmarks of one owner (server bookmarks: type 1), when the owner is deleted.
    bool DeleteSiteBookmarks(uint8_t bookmarkType, int32_t associateId, TSiteType siteType);
    // Local bookmarks (type 0), or the server bookmarks of one owner: newest first.
    std::vector<TBookmarkMenuRow> ListBookmarkMenu(TSiteType siteType, int32_t associateId,
                                                   uint8_t bookmarkType);
    // The rows of the bookmark manager's list. Type 0: every local bookmark; type 1 with an owner
    // id of 0 or more: that owner's; type 1 with a negative id: every bookmark of both types,
    // grouped by SiteType and owner. Newest first within a group.
    std::vector<BookmarkRow> ListBookmarks(uint8_t bookmarkType, TSiteType siteType, int32_t associateId);
    bool GetBookmark(int32_t id, BookmarkRow& row);
};

} // namespace tarnwick
