/*
 * Builds plain menu item lists from the bookmark and history stores. Bookmark lists come straight
 * from TBookmarkMng behind a leading separator. The history menu takes rows from THistoryMng and
 * groups them under one heading per day counted back from now. Each row becomes an item with an
 * image and a hint naming its files, folders and target, and rows past kHistoryMenuSize are
 * deleted from the store. MoveHistoryItemToTop then reorders a built menu in place.
 */
#include "bookmarks/TBookmarkMenus.h"

#include <cmath>
#include <filesystem>

#include "common/StringUtils.h"
#include "store/TBookmarkMng.h"
#include "store/THistoryMng.h"

namespace tarnwick {

namespace {

const char* const kWeekdays[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};

int DayNumber(TDateTime t) {
    return static_cast<int>(std::floor(t));
}

std::string DayHeading(int days, TDateTime day) {
    // Day 0 (1899-12-30) was a Saturday.
    const int weekday = ((DayNumber(day) % 7) + 7 + 6) % 7;
    const std::string date = FormatDateTime("yyyy-mm-dd", day);
    const char* dashes = "--------------------";
    if (days == 0)
        return Format("今天(%s, %s)%s", kWeekdays[weekday], date.c_str(), dashes);
    if (days == 1)
        return Format("昨天(%s, %s)%s", kWeekdays[weekday], date.c_str(), dashes);
    return Format("%d天前(%s, %s)%s", days, kWeekdays[weekday], date.c_str(), dashes);
}

std::string HistoryHint(const THistoryRecord& r) {
    static const char* const words[] = {"上传", "下载", "", "", "编辑", "删除"};
    const int type = r.OperatorType;
    // Types outside 0 to 5, and types 2 and 3, get no word.
    std::string hint = type >= 0 && type <= 5 ? words[type] : "";
    if (r.HasFileList)
        hint += "\r\n文件: (" + std::to_string(r.FileList.size()) + " 个)\r\n" + HistoryListText(r.FileList);
    // Edits stop after the file list: no folders and no target are shown.
    if (type == kHistoryEdit)
        return hint;
    if (r.HasDirList)
        hint += "\r\n目录: (" + std::to_string(r.DirList.size()) + " 个)\r\n" + HistoryListText(r.DirList);
    if (type == kHistoryUpload || type == kHistoryDownload)
        hint += "到: \r\n" + r.DestDir;
    return hint;
}

int HistoryImage(int type) {
    switch (type) {
    case kHistoryUpload:
        return kImageUpload;
    case kHistoryDownload:
        return kImageDownload;
    case kHistoryEdit:
        return kImageEdit;
    default:
        return kImageDelete;
    }
}

} // namespace

std::vector<TMenuItem> ListBookmarkMenu(TBookmarkMng& bookmarks, uint8_t bookmarkType, int32_t siteId,
                                        TSiteType siteType, int image) {
    std::vector<TMenuItem> items;
    // Local bookmarks ignore the owner and are always looked up as Site with id 0.
    const auto rows = bookmarks.ListBookmarkMenu(bookmarkType == kBookmarkLocal ? TSiteType::Site : siteType,
                                                 bookmarkType == kBookmarkLocal ? 0 : siteId, bookmarkType);
    if (rows.empty())
        return items;
    TMenuItem separator;
    separator.Type = TMenuItem::Kind::Separator;
    items.push_back(separator);
    for (const auto& r : rows)
        items.push_back({TMenuItem::Kind::Item, r.Name, r.Path, r.ID, image, true});
    return items;
}

std::string LocalBookmarkFolder(const std::string& path) {
    // Every local path is checked: on this system a leading "/" marks every absolute path, not a
    // network share that could be slow to reach.
    std::error_code ec;
    // The error_code form makes an unreadable or missing path return "" instead of throwing.
    if (path.empty() || !std::filesystem::is_directory(path, ec))
        return {};
    return path;
}

std::vector<TMenuItem> BuildHistoryMenu(THistoryMng& history, int32_t siteId, TSiteType siteType,
                                        TDateTime now) {
    std::vector<TMenuItem> menu;
    const std::vector<THistoryRecord> rows = history.ListHistory(siteId, siteType);
    const int today = DayNumber(now);
    int lastDays = -1;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(kHistoryMenuSize); ++i) {
        const THistoryRecord& r = rows[i];
        const int days = today - DayNumber(r.ModifyDatetime);
        // One heading above each day's group.
        if (menu.empty() || days != lastDays)
            menu.push_back(
                {TMenuItem::Kind::Heading, DayHeading(days, DateOf(r.ModifyDatetime)), {}, days, -1, false});
        lastDays = days;
        menu.push_back(
            {TMenuItem::Kind::Item, r.Note, HistoryHint(r), r.ID, HistoryImage(r.OperatorType), true});
    }
    // Rows past the limit are deleted from the store: with 23 rows, rows 20 to 22 go.
    for (size_t i = kHistoryMenuSize; i < rows.size(); ++i)
        history.DeleteHistory(rows[i].ID);
    if (rows.empty())
        menu.push_back({TMenuItem::Kind::Item, "没有历史操作", {}, 0, -1, false});
    return menu;
}

void MoveHistoryItemToTop(std::vector<TMenuItem>& menu, int32_t id) {
    for (size_t i = 0; i < menu.size(); ++i) {
        if (menu[i].Type != TMenuItem::Kind::Item || menu[i].Tag != id)
            continue;
        TMenuItem item = menu[i];
        menu.erase(menu.begin() + static_cast<std::ptrdiff_t>(i));
        // Index 1 is just after the menu's first entry: [H0, A, H1, B] with B moved becomes [H0,
        // B, A, H1]; an id not found leaves the menu as it is.
        menu.insert(menu.begin() + (menu.empty() ? 0 : 1), item);
        return;
    }
}

} // namespace tarnwick
