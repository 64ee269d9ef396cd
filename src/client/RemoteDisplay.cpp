/*
 * Turns remote entry records into the orderings and texts the remote views show: a sort
 * comparison, number, time and date texts, row marks, static texts after names and the root, and
 * multi-line hints. Each function works only on its arguments. NodeHint builds on
 * ComputeSubNodeInfo, FormatRemoteDate, WeekdayName and FormatAge. DayMark and WeekdayName share
 * DayNumber, so both split dates at the same whole-day boundary. TDateTime is handled as a count
 * of days whose fraction is the time of day.
 */
#include "client/RemoteDisplay.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "client/TRemoteNode.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {

// Only ASCII letters fold, and the result is -1, 0 or 1 in the manner of strcmp.
int CompareNoCase(const std::string& a, const std::string& b) {
    const std::string la = ToLowerAscii(a), lb = ToLowerAscii(b);
    return la < lb ? -1 : (la > lb ? 1 : 0);
}

int64_t DayNumber(TDateTime value) {
    // Floor rather than truncation puts a negative date with a time part on the earlier day: -0.25
    // gives -1, not 0.
    return static_cast<int64_t>(std::floor(value));
}

} // namespace

bool RemoteLess(const TFileAttr& a, const TFileAttr& b, const TSortSpec& spec) {
    const bool aDir = a.Kind == kFileKindDirectory, bDir = b.Kind == kFileKindDirectory;
    // Folder against non-folder is decided before any column. When ascending or DirTopAlways, a is
    // less exactly when it is the folder. When descending without DirTopAlways, a is less when b
    // is the folder, so files come first.
    if (aDir != bDir) {
        const bool foldersFirst = spec.Ascending || spec.DirTopAlways;
        return foldersFirst ? aDir : bDir;
    }
    int c = 0;
    switch (spec.Column) {
    case kColSize:
        // The larger size gets -1, so an ascending sort puts it first: sizes 10 and 5 give c = -1
        // and a goes first.
        c = a.Size == b.Size ? 0 : (a.Size > b.Size ? -1 : 1);
        break;
    case kColDate:
        c = a.Date == b.Date ? 0 : (a.Date > b.Date ? -1 : 1);
        break;
    case kColAttr:
        c = CompareNoCase(a.AttributeText, b.AttributeText);
        break;
    // For kColName and kColRowMark, c stays 0 and the name alone decides.
    default:
        break;
    }
    // A tie in size, date or attributes falls back to the name, which keeps the order strict
    // between distinct names.
    if (c == 0)
        c = CompareNoCase(a.Name, b.Name);
    // Descending flips the test to c > 0. Equal entries give false both ways, as a strict weak
    // ordering needs.
    return spec.Ascending ? c < 0 : c > 0;
}

std::string FormatTimeSpan(int64_t seconds) {
    // A negative span shows as zero. 3725 seconds gives "01:02:05", because precision 2 pads each
    // field to two digits.
    if (seconds < 0)
        seconds = 0;
    return Format("%.2lld:%.2lld:%.2lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
}

std::string FormatThousands(int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    int count = 0;
    // Digits are taken from the right, and a comma goes in before the 4th, 7th and later ones:
    // 1234567 gives "1,234,567".
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count && count % 3 == 0)
            out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return value < 0 ? "-" + out : out;
}

std::string DayMark(TDateTime date, TDateTime now) {
    // A zero date stands for unknown and gets no mark.
    if (date == 0)
        return std::string();
    // This is the whole-day difference between now and the date. A future date gives a negative
    // value and falls to the default.
    switch (DayNumber(now) - DayNumber(date)) {
    case 0:
        return "new ";
    case 1:
        return "昨日 ";
    case 2:
        return "前日 ";
    default:
        return std::string();
    }
}

std::string WeekdayName(TDateTime date) {
    static const char* const kNames[] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
    // Day 0 (1899-12-30) was a Saturday.
    const int64_t day = ((DayNumber(date) + 6) % 7 + 7) % 7;
    return kNames[day];
}

std::string FormatRemoteDate(TDateTime date, int formatIndex) {
    static const char* const kFormats[] = {"yyyy-mm-dd hh:nn",       "mm-dd-yyyy hh:nn",
                                           "yyyy\\mm\\dd hh:nn",     "mm\\dd\\yyyy hh:nn",
                                           "yyyy年mm月dd日hh时nn分", "yy年m月d日h时n分"};
    // An unknown date shows as a single space rather than an empty text.
    if (date == 0)
        return " ";
    // An index outside the table falls back to the first pattern.
    if (formatIndex < 0 || formatIndex >= static_cast<int>(std::size(kFormats)))
        formatIndex = 0;
    return FormatDateTime(kFormats[formatIndex], date);
}

std::string FormatAge(TDateTime date, TDateTime now) {
    // The day difference becomes milliseconds, clamped at 0, so a future date reads as zero.
    const double totalMs = std::max(0.0, (now - date) * 86400000.0);
    int64_t ms = static_cast<int64_t>(std::llround(totalMs));
    const int64_t days = ms / 86400000;
    ms %= 86400000;
    const int64_t hours = ms / 3600000;
    ms %= 3600000;
    const int64_t minutes = ms / 60000;
    ms %= 60000;
    const int64_t seconds = ms / 1000;
    ms %= 1000;
    std::string out;
    // Zero units are left out. The last part is seconds when nonzero, otherwise the leftover
    // milliseconds, so exactly one hour gives "1小时0毫秒".
    if (days)
        out += std::to_string(days) + "天";
    if (hours)
        out += std::to_string(hours) + "小时";
    if (minutes)
        out += std::to_string(minutes) + "分";
    if (seconds)
        out += std::to_string(seconds) + "秒";
    else
        out += std::to_string(ms) + "毫秒";
    return out;
}

std::string RowMarkText(int rowNumber, bool focused, int rowMarkSpace) {
    // Row 1, the focused row and every rowMarkSpace-th row show their number, and the rest show
    // ".": with space 5, rows 1, 5 and 10 are numbered.
    if (rowNumber == 1 || focused || rowMarkSpace <= 1 || rowNumber % rowMarkSpace == 0)
        return std::to_string(rowNumber);
    return ".";
}

int RowMarkWidth(int lastRow) {
    // A negative count is taken as 0 (one digit). The width stays 38 up to 4 digits (7×4+10 = 38)
    // and grows from 5 digits on (45).
    const int digits = static_cast<int>(std::to_string(std::max(lastRow, 0)).size());
    return std::max(38, 7 * digits + 10);
}

std::string RootStaticText(const std::string& displayName, const std::string& host,
                           const std::string& systemType) {
    if (systemType.empty())
        return "[" + displayName + "," + host + "]";
    return "[" + displayName + "," + host + "," + systemType + "]";
}

std::string NameStaticText(const TFileAttr& attr, TDateTime now, bool showDayMark) {
    std::string out;
    // Ad rows never get a day mark.
    if (showDayMark && attr.Kind != kFileKindAd)
        out = DayMark(attr.Date, now);
    if (!attr.StatusText.empty()) {
        const bool transferring = attr.Flags & (kFileFlagDownloading | kFileFlagUploading);
        // Status text shows for every non-file kind. For files it shows only while a download or
        // upload flag is set.
        if (attr.Kind != kFileKindFile || transferring)
            out += "[" + attr.StatusText + "]";
    }
    return out;
}

TSubNodeInfo ComputeSubNodeInfo(const TRemoteNode& folder) {
    TSubNodeInfo info;
    std::string names;
    // Only direct children count. Kinds other than file and directory go into neither count.
    for (const auto& child : folder.Children) {
        if (child->Attr.Kind == kFileKindDirectory) {
            ++info.Folders;
            if (!names.empty())
                names += ", ";
            names += child->Attr.Name;
        } else if (child->Attr.Kind == kFileKindFile) {
            ++info.Files;
            info.FileBytes += child->Attr.Size;
        }
    }
    // Counted in characters, not bytes, so that Chinese names are not cut inside a character.
    size_t chars = 0, cut = names.size();
    for (size_t i = 0; i < names.size(); ++i) {
        // Bytes of the form 10xxxxxx are UTF-8 continuation bytes, so only lead bytes are counted.
        // The cut falls at the lead byte of the 37th character, which keeps 36 characters; exactly
        // 36 characters get no "...".
        if ((static_cast<unsigned char>(names[i]) & 0xC0) != 0x80) {
            if (chars == 36) {
                cut = i;
                break;
            }
            ++chars;
        }
    }
    info.FolderNames = cut < names.size() ? names.substr(0, cut) + "..." : names;
    return info;
}

std::string NodeHint(const TRemoteNode& node, const std::string& parentPath, TDateTime now) {
    const TFileAttr& a = node.Attr;
    // Level is zero-based and is shown plus one.
    std::string out = "名称: " + a.Name + "\r\n路径: " + parentPath + "\r\n级别: 第 " +
                      std::to_string(a.Level + 1) + " 级\r\n";
    if (a.Kind == kFileKindDirectory) {
        // For a folder, the size is the sum of its direct files only, not a recursive total.
        const TSubNodeInfo info = ComputeSubNodeInfo(node);
        out += "大小: " + FormatSize(info.FileBytes) + "(" + FormatThousands(info.FileBytes) + " Byte)\r\n";
        out +=
            Format("统计: 总共%d, %d个子目录, %d个文件", info.Folders + info.Files, info.Folders, info.Files);
        out += "\r\n子目录: " + info.FolderNames;
        return out;
    }
    out += "大小: " + FormatSize(a.Size) + "(" + FormatThousands(a.Size) + " Byte)\r\n";
    out += "属性: " + a.AttributeText + "\r\n";
    // The hint uses pattern 0 whatever format the view is set to.
    out += "修改日期: " + FormatRemoteDate(a.Date, 0) + "\r\n";
    out += "星期: " + WeekdayName(a.Date) + "\r\n";
    out += "距目前: " + FormatAge(a.Date, now);
    return out;
}

} // namespace tarnwick
