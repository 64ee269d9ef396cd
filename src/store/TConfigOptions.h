/*
 * Holds every program-wide option as a plain member with its default initialiser, grouped by the
 * Config.ini section named in the comments. The connection settings are inherited from
 * TConnectionOptions. That is why [Connect], [Transfer], [Charset], [SSL] and [Advance] have no
 * members here, and why IsShowAllServerFile of [Normal] lives there. TConfigManage derives from
 * this struct and reaches each member through the member pointers of ConfigKeys(). The [Option],
 * [Visible] and [LocalView] members are the view state, loaded and saved apart from the rest.
 */
#pragma once
// Every program-wide option with its default, named after its key in "Config/Config.ini"
// (sections in the comments). The defaults are those of a fresh installation; a few depend on the
// program folder or on today and are filled in by TConfigManage.
#include "store/PasswordCipher.h"
#include "store/TConnectionOptions.h"

#include <cstdint>
#include <string>

namespace tarnwick {

// Default of AnonymousUseEmail in [Normal]; being inline constexpr, every file that includes this
// header shares the one definition.
inline constexpr const char* DefaultAnonymousEmail = "tarnwick@example.com";

// Deriving from TConnectionOptions lets the int32_t and bool alternatives of TConfigMember also
// name the inherited connection fields, since a pointer to a base member converts implicitly to a
// pointer to a member of this struct.
struct TConfigOptions : TConnectionOptions {

    // [SortData]
    int32_t NewTreeSortColumn = 0;
    int32_t NewTreeSortDirection = 0;
    int32_t DirListSortColumn = 0;
    int32_t DirListSortDirection = 0;
    int32_t ListSortColumn = 0;
    int32_t ListSortDirection = 0;

    // [FileConfirmedDlgOption]
    int32_t DlgOptionIndex = 0;
    int32_t Countdown = 30;

    // [RemoteEditorFormat]
    bool IsAutocrlf = true;
    std::string FontFormatName = "Fixedsys";
    int32_t FontFormatColor = 0;
    int32_t FontFormatSize = 12;
    bool FontFormatIsBold = false;
    bool FontFormatIsItalic = false;
    bool FontFormatIsUnderline = false;
    bool FontFormatIsStrikeOut = false;

    // [AddressVerifyOption]
    int32_t MaxTaskCount = 10;
    int32_t VerifyConnectTimeout = 3;
    // NewProxyId counts this id in its maximum, so a newly created proxy never takes the id the
    // address verification points at.
    int32_t VerifyProxyID = 0;
    int32_t VerifyPasswordType = 0;

    // [ZX]
    int32_t LastLoginSiteID = 0;
    int32_t RemoteViewFilenameColumnWidth = 160;
    int32_t RemoteFileListFilenameColumnWidth = 160;
    int32_t RemoteViewStyle = 0;
    bool IsRememberLastLoginNetworkFavoritesUserAndPass = false;
    std::string NetFavoriteUser = "";
    std::string NetFavoritePassword = "";

    // [Normal]
    bool IsCloseWindowToTrayIco = true;
    bool IsExitTipUser = false;
    bool IsAbortFileTipUser = true;
    bool IsOnlyShowNormalFile = true;
    bool IsUploadHiddenFile = false;
    bool IsUploadSystemFile = false;
    std::string AnonymousUseEmail = DefaultAnonymousEmail;
    bool IsMonitorClip = true;
    bool IsShowServerArea = true;
    int32_t EditFileMaxValue = 1024;

    // [Connect]: connection settings (TConnectionOptions)

    // [Transfer]: connection settings (TConnectionOptions)

    // [Charset]: connection settings (TConnectionOptions)

    // [SSL]: connection settings (TConnectionOptions)

    // [Face]
    bool IsExitAutoSaveLayerout = true;
    bool IsShowLocalHideFile = false;
    int32_t LocalViewFontColor = 0;
    bool IsShowLocalTableLine = false;
    bool IsShowTreeDash = true;
    int32_t RemoteViewFontColor = 0;
    bool IsShowBackgroundImage = false;
    std::string BackgroundImageFile = "";
    bool IsShowTableLine = false;
    bool IsExpandCollapseShowAnimate = false;
    bool IsAutoSpringFileListColumnSize = false;
    int32_t ServerDateTimeFormat = 0;
    bool IsDirSortTopAlways = false;
    bool IsSortFocusVisualArea = true;
    bool IsSuperLinkMode = false;
    bool IsShowDayOfWeek = true;
    bool IsSortLastingOnset = true;

    // [Show]
    int32_t ToolbarStyle = 0;
    int32_t RowMarkSpace = 10;
    bool IsAutoExpandWhenList = true;
    bool IsMouseTipMoreInfo = true;
    bool IsSmoothMethodComputeSpeed = false;
    bool IsAutoGotoNodeWhenUpload = true;
    bool IsAutoGotoNodeWhenDownload = true;
    int32_t ResponseMsgMaxLines = 0;
    bool IsTransferFileAnimate = true;
    int32_t AnimateEffect = 0;
    bool IsMouseTipOnDirList = true;
    bool IsShowCommandTimeout = false;
    bool IsTitleShowSpeed = true;

    // [Advance]: connection settings (TConnectionOptions)

    // [ConfirmDialog]
    bool IsUploadConfirm = true;
    bool IsDeleteServerFileConfirm = true;
    bool IsMoveServerFileConfirm = true;
    bool IsShowSnapshotDialogBeforeDisConn = true;
    bool IsDownloadConfirm = true;
    bool IsConnectServerFailureTip = true;
    bool IsLoginSuccessTip = true;
    bool IsLoginFailureTip = true;
    bool IsServerDisconnectTip = true;
    bool IsServerMakeDirFailureTip = true;
    bool IsServerMakeDirSuccessTip = false;
    bool IsFileDownloadFailureTip = true;
    bool IsFileDownloadSuccessTip = false;
    bool IsFileUploadFailureTip = true;
    bool IsFileUploadSuccessTip = false;
    bool IsServerLoginPasswordChangeFailureTip = true;
    bool IsServerLoginPasswordChangeSuccessTip = true;

    // [MouseAction]
    bool IsDoubleServerFileStartDown = false;
    bool IsDoubleServerDirRefresh = true;

    // [Task]
    std::string DownloadCompletedSound = "";
    std::string UploadCompletedSound = "";
    bool IsAddTaskAutoSwitchTaskManage = true;

    // [SleekMenuData]
    bool IsEnableSleekMenu = true;
    // SleekMenuitem0 to SleekMenuitem15 are sixteen separate keys, one flag each, all on by
    // default.
    bool SleekMenuitem0 = true;
    bool SleekMenuitem1 = true;
    bool SleekMenuitem2 = true;
    bool SleekMenuitem3 = true;
    bool SleekMenuitem4 = true;
    bool SleekMenuitem5 = true;
    bool SleekMenuitem6 = true;
    bool SleekMenuitem7 = true;
    bool SleekMenuitem8 = true;
    bool SleekMenuitem9 = true;
    bool SleekMenuitem10 = true;
    bool SleekMenuitem11 = true;
    bool SleekMenuitem12 = true;
    bool SleekMenuitem13 = true;
    bool SleekMenuitem14 = true;
    bool SleekMenuitem15 = true;
    int32_t ShowSleekMenuWhenStay = 600;

    // [HighLight]
    bool IsEnableHighLight = false;
    std::string FindKey = "";
    int32_t FileSelectType = 0;
    bool IsDate = false;
    // The date range is held as doubles, the only double members of the struct and what the double
    // alternative of TConfigMember serves.
    double BeginDateTime = 0;
    double EndDateTime = 0;
    bool IsSize = false;
    // MinSize and MaxSize are the only int64_t members and are what the int64_t alternative of
    // TConfigMember serves.
    int64_t MinSize = 0;
    int64_t MaxSize = 0;
    bool IsWholeWord = false;
    int32_t HighLightColor = 65535;
    int32_t HighLightOption = 1;

    // [Cipher]
    std::string SiteKey = DefaultSiteKey;
    std::string FavoriteKey = DefaultFavoriteKey;
    std::string ProxyKey = DefaultProxyKey;
    std::string NetFavoriteKey = DefaultNetFavoriteKey;

    // [Option]
    int32_t RemoteDirTreeWidth = -1;
    int32_t RemoteDirTreeColumns0Width = -1;
    int32_t pnLocalWidth = 295;
    std::string Theme = "Dream";

    // [Visible]
    bool VisibleRemoteDirTree = true;
    // Only VisibleFTPTrafficBar and VisibleSearchResult start hidden; every other [Visible] flag
    // starts on.
    bool VisibleFTPTrafficBar = false;
    bool VisibleFTPSelectedInfoBar = true;
    bool VisibleFTPCurrentRemotePathBar = true;
    bool VisibleQueue = true;
    bool VisibleMessageWindow = true;
    bool VisibleMainToolbar = true;
    bool VisibleServerAddressBar = true;
    bool VisibleStatusbar = true;
    bool VisibleSearchResult = false;
    bool VisibleRowMark = true;
    bool VisibleHeaderSize = true;
    bool VisibleHeaderLastModifyDate = true;
    bool VisibleHeaderAttribute = true;

    // [LocalView]
    int32_t LocalViewType = 3;
};

} // namespace tarnwick
