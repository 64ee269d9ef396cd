/*
 * Decides which actions of the remote views' hover bar appear for a row. SleekSwitches gathers the
 * sixteen option switches into an array indexed by TSleekAction. SleekActionsFor then filters that
 * array by the row's kind and keeps index order.
 */
#include "mainwindow/remote/SleekMenu.h"

namespace tarnwick {

const char* SleekActionText(int action) {
    static const char* const kTexts[kSleekActionCount] = {
        "刷新",     "下载", "删除", "编辑", "打开",    "重命名", "移动", "新建文件",
        "新建目录", "复制", "粘贴", "属性", "复制URL", "导出",   "设置", "关闭滑动菜单"};
    // An index outside the table gives an empty text instead of reading past the end.
    return action >= 0 && action < kSleekActionCount ? kTexts[action] : "";
}

std::array<bool, kSleekActionCount> SleekSwitches(const TWindowOptions& o) {
    return {o.SleekMenuitem0,  o.SleekMenuitem1,  o.SleekMenuitem2,  o.SleekMenuitem3,
            o.SleekMenuitem4,  o.SleekMenuitem5,  o.SleekMenuitem6,  o.SleekMenuitem7,
            o.SleekMenuitem8,  o.SleekMenuitem9,  o.SleekMenuitem10, o.SleekMenuitem11,
            o.SleekMenuitem12, o.SleekMenuitem13, o.SleekMenuitem14, o.SleekMenuitem15};
}

std::vector<int> SleekActionsFor(const TFileAttr& row, bool inFileList,
                                 const std::array<bool, kSleekActionCount>& switches) {
    std::vector<int> actions;
    // Only files and folders get actions; ad rows and every other kind get an empty list.
    if (row.Kind != kFileKindFile && row.Kind != kFileKindDirectory)
        return actions;
    const bool folder = row.Kind == kFileKindDirectory;
    for (int a = 0; a < kSleekActionCount; ++a) {
        if (!switches[a])
            continue;
        // Folders drop edit and open, and drop refresh too when they are shown in the file list.
        if (folder && (a == kSleekEdit || a == kSleekOpen || (a == kSleekRefresh && inFileList)))
            continue;
        // Files never show refresh or export.
        if (!folder && (a == kSleekRefresh || a == kSleekExport))
            continue;
        actions.push_back(a);
    }
    return actions;
}

} // namespace tarnwick
