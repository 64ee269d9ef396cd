#pragma once
// What the remote views show: sort order, column texts, row marks, static texts and hints.
// Pure functions over the entry records, so that the item models stay thin.
#include <cstdint>
#include <string>

#include "common/DateTime.h"
#include "common/TFileAttr.h"

namespace tarnwick {

struct TRemoteNode;

// Sort columns of the remote views.
enum : int { kColName = 0, kColSize = 1, kColDate = 2, kColAttr = 3, kColRowMark = 4 };

struct TSortSpec {
    int Column = kColName;
    bool Ascending = true;
    bool DirTopAlways = false; // IsDirSortTopAlways
};

// Strict ordering of two entries. Ad rows never reach it (the tree keeps them in front).
// Size and date compare the other way round: an ascending sort puts the largest and newest first.
bool RemoteLess(const TFileAttr& a, const TFileAttr& b, const TSortSpec& spec);

// "%.2d:%.2d:%.2d" of seconds (hours may exceed 99).
std::string FormatTimeSpan(int64_t seconds);
// "###,###": digits grouped by commas ("0" stays "0").
std::string FormatThousands(int64_t value);

// "new ", "昨日 ", "前日 " for dates of today, yesterday, the day before; else "".
std::string DayMark(TDateTime date, TDateTime now);
// "周日" to "周六".
std::string WeekdayName(TDateTime date);
// Column 2: the date in format index (ServerDateTimeFormat), " " when unknown.
std::string FormatRemoteDate(TDateTime date, int formatIndex);
// The age of a date: days "天", hours "小时", minutes "分", then seconds "秒" or "毫秒".
std::string FormatAge(TDateTime date, TDateTime now);

// Column 4: the text of row rowNumber (1-based); every row is numbered when space is 0 or 1.
std::string RowMarkText(int rowNumber, bool focused, int rowMarkSpace);
// Width of the row-mark column for lastRow rows: max(38, 7 × digits + 10).
int RowMarkWidth(int lastRow);

// Static text of the root: "[name,host,system]" or "[name,host]" while the system is unknown.
std::string RootStaticText(const std::string& displayName, const std::string& host,
                           const std::string& systemType);
// Static text after a name: day mark (when showDayMark) and the bracketed status text
// (for files only while a transfer flag is set).
std::string NameStaticText(const TFileAttr& attr, TDateTime now, bool showDayMark);

// Counts over the direct children of a folder.
struct TSubNodeInfo {
    int Folders = 0;
    int Files = 0;
    int64_t FileBytes = 0;
    std::string FolderNames; // joined with ", ", cut to 36 characters plus "..."
};
TSubNodeInfo ComputeSubNodeInfo(const TRemoteNode& folder);

// The hint of a row (IsMouseTipMoreInfo); lines separated by "\r\n".
std::string NodeHint(const TRemoteNode& node, const std::string& parentPath, TDateTime now);

} // namespace tarnwick
