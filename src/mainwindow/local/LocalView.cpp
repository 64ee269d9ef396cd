/*
 * Toolkit-free rules behind the local pane: stored view numbers and column indexes become texts, a
 * most-recent-first path history is kept, and typed absolute folders are checked and their parents
 * found. It also computes the context menu's flags, the free-space label and a bounded list of
 * favourite folders kept in a text file. Folder checks compare paths after WithoutTrailingSlash,
 * so "/a/" and "/a" count as the same folder. TFavoriteFolders gains entries only through Add, so
 * lines read by Load and Parse pass the same checks as a folder added by hand.
 */
#include "mainwindow/local/LocalView.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "client/RemoteDisplay.h"
#include "common/FileWrite.h"
#include "common/StringUtils.h"

namespace tarnwick {

TLocalViewType LocalViewTypeFromInt(int value) {
    // Values 0 to 3 map straight onto the enum; for example 7 or -1 give Report.
    return value >= 0 && value <= 3 ? static_cast<TLocalViewType>(value) : TLocalViewType::Report;
}

const char* LocalColumnTitle(int column) {
    switch (column) {
    case kLocalColName:
        return "名称";
    case kLocalColSize:
        return "大小";
    case kLocalColType:
        return "类型";
    case kLocalColDate:
        return "修改日期";
    default:
        return "";
    }
}

std::string LocalSizeText(int64_t size, bool isFolder) {
    return isFolder ? std::string() : FormatSize(size);
}

std::string LocalDateText(TDateTime date, int formatIndex) {
    return FormatRemoteDate(date, formatIndex);
}

void TPathHistory::Add(const std::string& path) {
    if (path.empty())
        return;
    // An earlier copy is removed before the front insert, so a repeated path moves to the top: [b,
    // a] plus a gives [a, b]. The resize then drops the oldest entries beyond Limit.
    items_.erase(std::remove(items_.begin(), items_.end(), path), items_.end());
    items_.insert(items_.begin(), path);
    if (items_.size() > Limit)
        items_.resize(Limit);
}

namespace {

// Trailing "/" removed except for the root itself.
std::string WithoutTrailingSlash(std::string path) {
    // The size check keeps "/" itself: "//" becomes "/" and "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string CheckTypedFolder(const std::string& typed, std::string& folder) {
    const std::string t = Trim(typed);
    // Only an absolute path names one folder: a relative one would depend on the program's own
    // working folder.
    if (t.empty() || t[0] != '/' || ContainsControlChars(t))
        return "请输入路径。";
    // folder is written only on success; after an error it keeps the caller's value.
    folder = WithoutTrailingSlash(t);
    return "";
}

bool ParentFolder(const std::string& folder, std::string& parent, std::string& leftName) {
    const std::string f = WithoutTrailingSlash(folder);
    // The root has no parent, and an empty or relative path has none that can be found.
    if (f.empty() || f == "/" || f[0] != '/')
        return false;
    // f starts with "/", so rfind always finds a slash. "/home/user/" gives slash 5, parent
    // "/home" and leftName "user"; "/tmp" gives slash 0 and parent "/".
    const size_t slash = f.rfind('/');
    parent = slash == 0 ? "/" : f.substr(0, slash);
    leftName = f.substr(slash + 1);
    return true;
}

// Every item starts enabled and each condition below only switches items off. Paste is the
// exception: it is assigned from the connection and the clipboard.
TLocalMenuState LocalMenuState(const TLocalMenuInput& in) {
    TLocalMenuState s;
    // Outside a site or favourite session the history item is hidden and bookmark upload is
    // disabled.
    if (in.CurrentSiteType != TSiteType::Site && in.CurrentSiteType != TSiteType::Favorite) {
        s.HistoryVisible = false;
        s.BookmarkUpload = false;
    }
    if (in.FolderEmpty) {
        s.Upload = s.UploadAdvanced = s.BookmarkUpload = false;
        s.Delete = s.Rename = s.Copy = s.ShellMenu = s.SelectAll = s.Refresh = s.Arrange = s.Properties =
            false;
    }
    if (!in.HasSelection) {
        s.Upload = s.UploadAdvanced = s.BookmarkUpload = false;
        s.Copy = s.Delete = s.Rename = false;
        // Properties of nothing: the shell's command would show the folder; ours needs an item.
        s.Properties = false;
    }
    // Assigned outright, so Paste ignores FolderEmpty and HasSelection: pasting into an empty
    // folder stays possible.
    s.Paste = in.Connected && in.ClipboardHasRemoteEntries;
    if (!in.Connected) {
        s.History = s.Upload = s.UploadAdvanced = s.Paste = false;
        s.BookmarkUpload = false;
    }
    return s;
}

std::string FreeSpaceText(const std::string& volume, int64_t total, int64_t available) {
    if (total <= 0)
        return "";
    // A negative available count is shown as zero.
    return Format("%s 总空间: %s,剩余空间: %s", volume.c_str(), FormatSize(total).c_str(),
                  FormatSize(std::max<int64_t>(available, 0)).c_str());
}

void TFavoriteFolders::Parse(const std::string& text) {
    items_.clear();
    std::istringstream in(text);
    std::string line;
    // Reading stops once Limit folders are accepted. Lines rejected by Add, duplicates included,
    // do not count toward it. The "\r" is stripped so the "\r\n" lines that Text writes read back
    // unchanged.
    while (items_.size() < Limit && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        Add(line);
    }
}

std::string TFavoriteFolders::Text() const {
    std::string out;
    for (const std::string& f : items_)
        out += f + "\r\n";
    return out;
}

bool TFavoriteFolders::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        items_.clear();
        return false;
    }
    std::string text;
    // At most Limit lines of MaxLength characters plus "\r\n" are read: 200 × 4098 = 819600 bytes.
    // gcount then trims the buffer to what was actually read.
    text.resize(Limit * (MaxLength + 2));
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    Parse(text);
    return true;
}

bool TFavoriteFolders::Save(const std::string& path) const {
    return WriteFileAtomic(path, Text());
}

bool TFavoriteFolders::Contains(const std::string& folder) const {
    return std::find(items_.begin(), items_.end(), WithoutTrailingSlash(folder)) != items_.end();
}

bool TFavoriteFolders::Add(const std::string& folder) {
    const std::string f = WithoutTrailingSlash(folder);
    // A folder is refused when it is empty, relative, longer than MaxLength, holds control
    // characters, is already present or the list is full.
    if (f.empty() || f[0] != '/' || f.size() > MaxLength || ContainsControlChars(f) || Contains(f) ||
        items_.size() >= Limit)
        return false;
    items_.push_back(f);
    return true;
}

bool TFavoriteFolders::Remove(const std::string& folder) {
    // The argument is normalised first, so removing "/a/" finds "/a".
    const auto it = std::find(items_.begin(), items_.end(), WithoutTrailingSlash(folder));
    if (it == items_.end())
        return false;
    items_.erase(it);
    return true;
}

std::string TFavoriteFolders::Caption() const {
    return items_.empty() ? "个人收藏夹" : Format("个人收藏夹(%zu个)", items_.size());
}

} // namespace tarnwick

namespace tarnwick {

std::string LocalTypeText(const std::string& name, bool isFolder) {
    if (isFolder)
        return "文件夹";
    const size_t dot = name.rfind('.');
    // The extension follows the last dot. A leading dot (".bashrc") or a trailing one ("a.") gives
    // "文件"; "a.tar.gz" gives "GZ 文件".
    if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size())
        return "文件";
    return ToUpperAscii(name.substr(dot + 1)) + " 文件";
}

std::string NewFolderName(const std::vector<std::string>& existing) {
    const auto taken = [&](const std::string& n) {
        return std::find(existing.begin(), existing.end(), n) != existing.end();
    };
    std::string name = "新建文件夹";
    // Numbers from 2 upward are tried until a name is free. The counter stops at 99999, so the
    // loop always ends.
    for (int i = 2; taken(name) && i < 100000; ++i)
        name = Format("新建文件夹 (%d)", i);
    return name;
}

} // namespace tarnwick
