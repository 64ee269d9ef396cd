/*
 * Holds the fixed table of view switches and looks entries up in it. Each entry ties a TViewPart
 * to its identifier, caption and stored key, to the pointer to its visible flag in TConfigOptions
 * and to a column index. A column index of -1 means the part is not a column of the remote view.
 * Lookups scan the table in declared order.
 */
#include "mainwindow/layout/ViewSwitches.h"

#include <cassert>

#include "client/RemoteDisplay.h"

namespace tarnwick {

namespace {

using O = TConfigOptions;

// The name column is always there: it has no item.
constexpr TViewSwitch kSwitches[] = {
    {TViewPart::Queue, "view.queue", "执行队列", "Queue", &O::VisibleQueue, -1},
    {TViewPart::MessageWindow, "view.messages", "消息窗口", "MessageWindow", &O::VisibleMessageWindow, -1},
    {TViewPart::SearchResult, "view.searchResult", "搜索结果栏", "SearchResult", &O::VisibleSearchResult, -1},
    {TViewPart::MainToolbar, "view.mainToolbar", "工具栏", "MainToolbar", &O::VisibleMainToolbar, -1},
    {TViewPart::StatusBar, "view.statusBar", "状态栏", "Statusbar", &O::VisibleStatusbar, -1},
    {TViewPart::AddressBar, "view.addressBar", "地址栏", "ServerAddressBar", &O::VisibleServerAddressBar, -1},
    {TViewPart::RowMark, "view.rowMark", "远程视图行标", "RowMark", &O::VisibleRowMark, kColRowMark},
    {TViewPart::HeaderSize, "view.headerSize", "大小", "HeaderSize", &O::VisibleHeaderSize, kColSize},
    {TViewPart::HeaderLastModifyDate, "view.headerDate", "修改日期", "HeaderLastModifyDate",
     &O::VisibleHeaderLastModifyDate, kColDate},
    {TViewPart::HeaderAttribute, "view.headerAttribute", "属性", "HeaderAttribute",
     &O::VisibleHeaderAttribute, kColAttr},
    {TViewPart::TrafficLabel, "view.trafficLabel", "服务器及时流量栏", "FTPTrafficBar",
     &O::VisibleFTPTrafficBar, -1},
    {TViewPart::SelectionLabel, "view.selectionLabel", "服务器文件信息栏", "FTPSelectedInfoBar",
     &O::VisibleFTPSelectedInfoBar, -1},
    {TViewPart::PathLabel, "view.pathLabel", "服务器远程路径栏", "FTPCurrentRemotePathBar",
     &O::VisibleFTPCurrentRemotePathBar, -1},
    {TViewPart::FolderTree, "view.folderTree", "文件夹", "RemoteDirTree", &O::VisibleRemoteDirTree, -1},
};

} // namespace

// The span covers the whole table in its declared order.
std::span<const TViewSwitch> ViewSwitches() {
    return kSwitches;
}

const TViewSwitch& ViewSwitch(TViewPart part) {
    for (const TViewSwitch& s : kSwitches)
        if (s.Part == part)
            return s;
    // Every part listed in the table is found. An unlisted part trips the assert; with asserts
    // disabled, the first entry (the queue) is returned.
    assert(false);
    return kSwitches[0];
}

// True only for entries given a column index instead of -1.
bool IsColumnSwitch(const TViewSwitch& s) {
    return s.Column >= 0;
}

} // namespace tarnwick
