#pragma once
// The menus of bookmarks and history as plain lists of items, which the window turns into menus:
// the bookmark items of the two "书签" buttons and of the "下载到 本地书签" / "上传到 服务器书签"
// sub-menus, and the "历史操作" menu with one heading above each day's entries.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Modes.h"

namespace tarnwick {

class TBookmarkMng;
class THistoryMng;

struct TMenuItem {
    enum class Kind { Item, Separator, Heading };
    Kind Type = Kind::Item;
    std::string Caption;
    std::string Hint;
    int64_t Tag = 0; // bookmark or history id; a heading's day count
    int Image = -1;  // index into the window's image list
    bool Enabled = true;
};

// Images of the window's image list that these menus use.
enum : int {
    kImageBookmark = 22,
    kImageBookmarkTarget = 54,
    kImageUpload = 2,
    kImageDownload = 6,
    kImageDelete = 5,
    kImageEdit = 61,
};

// The bookmark items that follow a menu's fixed items: nothing when there is no bookmark, else a
// separator and one item per bookmark (newest first), caption the name, hint the path, tag the id.
// bookmarkType 0: the local bookmarks; 1: the server bookmarks of the owner (siteId, siteType).
std::vector<TMenuItem> ListBookmarkMenu(TBookmarkMng& bookmarks, uint8_t bookmarkType, int32_t siteId,
                                        TSiteType siteType, int image);

// Where a local bookmark leads: its path when that folder exists, "" when it does not.
std::string LocalBookmarkFolder(const std::string& path);

// The "历史操作" menu of one owner: the 20 most recently used entries, each below the heading of
// its day ("今天(...)", "昨天(...)", "%d天前(...)") where the day changes; older rows are deleted
// from the store. "没有历史操作" when there is none. now: the current local time.
std::vector<TMenuItem> BuildHistoryMenu(THistoryMng& history, int32_t siteId, TSiteType siteType,
                                        TDateTime now);

// After an entry ran again: its item moves to the second place, just under the first heading
// (the headings stay as they are until the menu is built again).
void MoveHistoryItemToTop(std::vector<TMenuItem>& menu, int32_t id);

// The number of entries of one owner that survive building the menu.
inline constexpr int kHistoryMenuSize = 20;

} // namespace tarnwick
