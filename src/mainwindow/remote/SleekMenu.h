#pragma once
// The hover action bar of the remote views: which of its sixteen actions a row shows.
#include <array>
#include <vector>

#include "common/TFileAttr.h"
#include "mainwindow/TWindowOptions.h"

namespace tarnwick {

enum TSleekAction : int {
    kSleekRefresh = 0,
    kSleekDownload,
    kSleekDelete,
    kSleekEdit,
    kSleekOpen,
    kSleekRename,
    kSleekMove,
    kSleekNewFile,
    kSleekNewFolder,
    kSleekCopy,
    kSleekPaste,
    kSleekAttributes,
    kSleekCopyUrl,
    kSleekExport,
    kSleekSettings,
    kSleekClose,
    kSleekActionCount
};

// "刷新" ... "关闭滑动菜单", by index.
const char* SleekActionText(int action);
// The per-action switches of the options (SleekMenuitem0-15).
std::array<bool, kSleekActionCount> SleekSwitches(const TWindowOptions& options);
// The actions a row shows, in index order: folders all but edit and open (refresh not in the file
// list), files all but refresh and export, ad rows none; switched-off actions never.
std::vector<int> SleekActionsFor(const TFileAttr& row, bool inFileList,
                                 const std::array<bool, kSleekActionCount>& switches);

} // namespace tarnwick
