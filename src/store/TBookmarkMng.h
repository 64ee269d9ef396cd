#pragma once
// "DB/Bookmark.db": local and server bookmarks (named folders).
// This class creates and upgrades the file's schema; the operations of the store join it here.
#include "store/TDatabaseMng.h"

namespace tarnwick {

class TBookmarkMng : public TDatabaseMng {
public:
    explicit TBookmarkMng(const std::string& path) : TDatabaseMng(path) { TBookmarkMng::CreateTables(); }
    void CreateTables() override;

    // The bookmarks of one owner (server bookmarks: type 1), when the owner is deleted.
    bool DeleteSiteBookmarks(uint8_t bookmarkType, int32_t associateId, uint8_t siteType);
};

} // namespace tarnwick
