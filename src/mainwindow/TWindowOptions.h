#pragma once
// The configuration options the main window reads while it runs, copied out of the
// configuration object (Config.ini keys of the same names) so that the window logic can be
// driven and tested without the stores. Defaults are those of a fresh Config.ini.
#include <cstdint>
#include <string>

namespace tarnwick {

struct TWindowOptions {
    // Remote view
    int RemoteViewStyle = 0; // 0 tree view alone, 1 folder tree beside the file list
    bool IsSortLastingOnset = true;
    bool IsAutoExpandWhenList = true;
    bool IsDirSortTopAlways = false;
    bool IsSortFocusVisualArea = true;
    int NewTreeSortColumn = 0, NewTreeSortDirection = 0;
    int DirListSortColumn = 0, DirListSortDirection = 0;
    int ListSortColumn = 0, ListSortDirection = 0;
    int ServerDateTimeFormat = 0;
    bool IsShowDayOfWeek = true;
    int RowMarkSpace = 10;
    bool IsMouseTipMoreInfo = true;
    bool IsMouseTipOnDirList = true;
    bool IsDoubleServerFileStartDown = true;
    bool IsDoubleServerDirRefresh = true;
    // Message pane, status bar, transfer display
    int ResponseMsgMaxLines = 0;
    bool IsTransferFileAnimate = true;
    int AnimateEffect = 0;
    bool IsSmoothMethodComputeSpeed = false;
    bool IsTitleShowSpeed = true;
    bool IsShowCommandTimeout = false;
    int CommandTimeout = 45;
    // Window and notices
    bool IsCloseWindowToTrayIco = true;
    bool IsExitTipUser = false;
    bool IsConnectServerFailureTip = true;
    bool IsLoginSuccessTip = true;
    bool IsLoginFailureTip = true;
    bool IsServerDisconnectTip = true;
    bool IsShowSnapshotDialogBeforeDisConn = true;
    bool IsShowServerArea = true;
    bool IsExitAutoSaveLayerout = true;
    // Connecting
    std::string AnonymousUseEmail = "tarnwick@example.com";
    bool IsFreeSendKeepConnectCommand = false;
    int FreeKeepConnectCommand = 0; // 0 "NOOP", 1 "PWD"
    int SendCommandIntervalTime = 60;
};

} // namespace tarnwick
