#pragma once
// What the local pane shows and allows, without any toolkit: the view types, the column titles
// and texts, the path box's history, the checks of a typed folder, the context menu's rules, the
// free-space label and the list of favourite folders.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Modes.h"

namespace tarnwick {

// ViewType of the options: how the local list shows its entries.
enum class TLocalViewType : int { LargeIcons = 0, SmallIcons = 1, List = 2, Report = 3 };
// A stored number out of range gives the report view (the default).
TLocalViewType LocalViewTypeFromInt(int value);

enum : int { kLocalColName = 0, kLocalColSize = 1, kLocalColType = 2, kLocalColDate = 3, kLocalColCount = 4 };
// "名称", "大小", "类型", "修改日期"; "" for any other column.
const char* LocalColumnTitle(int column);
// Files: the size format of the window; folders show nothing.
std::string LocalSizeText(int64_t size, bool isFolder);
// The date in the window's date format (ServerDateTimeFormat), as the remote views show it.
std::string LocalDateText(TDateTime date, int formatIndex);

// The path box's list: the newest first, no duplicates, at most Limit entries.
class TPathHistory {
public:
    static constexpr size_t Limit = 20;
    void Add(const std::string& path);
    const std::vector<std::string>& Items() const { return items_; }

private:
    std::vector<std::string> items_;
};

// A folder typed into the path box or the goto dialog, trimmed and without a trailing "/".
// Returns "" when it may be opened, else the message for the balloon: fewer than 3 characters or
// no absolute path gives "请输入路径。" ("/" itself is a valid folder).
std::string CheckTypedFolder(const std::string& typed, std::string& folder);

// "上级目录": the parent of folder and the name of the folder just left (to be selected); false
// at the root.
bool ParentFolder(const std::string& folder, std::string& parent, std::string& leftName);

// The state of the local context menu when it opens.
struct TLocalMenuInput {
    TSiteType CurrentSiteType = TSiteType::None;
    bool FolderEmpty = false;
    bool HasSelection = false;
    bool Connected = false;
    bool ClipboardHasRemoteEntries = false;
};
struct TLocalMenuState {
    bool Upload = true;         // "上传"
    bool UploadAdvanced = true; // "上传(高级)"
    bool History = true;        // "历史操作" enabled
    bool HistoryVisible = true; // "历史操作" shown
    bool BookmarkUpload = true; // "上传到 服务器书签"
    bool Delete = true;
    bool Rename = true;
    bool Copy = true;
    bool Paste = true;
    bool ShellMenu = true; // "资源管理器菜单..."
    bool SelectAll = true;
    bool Refresh = true;
    bool Arrange = true; // "排列图标"
    bool Properties = true;
};
TLocalMenuState LocalMenuState(const TLocalMenuInput& in);

// The free-space label: "%s 总空间: %s,剩余空间: %s" (volume name, sizes in the size format);
// "" when the volume is unknown (total <= 0).
std::string FreeSpaceText(const std::string& volume, int64_t total, int64_t available);

// The favourite folders of the program's file dialogs and of the local pane ("Config/history.dat",
// one folder per line). The file is outside input: lines that are empty, not absolute, too long
// or hold control characters are dropped, and at most Limit folders are kept.
class TFavoriteFolders {
public:
    static constexpr size_t Limit = 200;
    static constexpr size_t MaxLength = 4096;
    void Parse(const std::string& text);
    std::string Text() const; // one folder per line, "\r\n" between them
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;
    bool Contains(const std::string& folder) const;
    bool Add(const std::string& folder); // false when refused or already there
    bool Remove(const std::string& folder);
    void Clear() { items_.clear(); }
    const std::vector<std::string>& Items() const { return items_; }
    // "个人收藏夹" or "个人收藏夹(n个)".
    std::string Caption() const;

private:
    std::vector<std::string> items_;
};

} // namespace tarnwick

namespace tarnwick {
// The type column: "文件夹" for folders, "TXT 文件" by the extension, else "文件".
std::string LocalTypeText(const std::string& name, bool isFolder);
// A name for a new folder in a folder holding names: "新建文件夹", then "新建文件夹 (2)"...
std::string NewFolderName(const std::vector<std::string>& existing);
} // namespace tarnwick
