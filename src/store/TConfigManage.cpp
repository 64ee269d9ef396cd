/*
 * Moves the program's settings between a TConfigOptions-based object and Config.ini by walking one
 * key table, each entry naming a section, a key, whether it is view state, and the member it
 * fills. Options and view state load and save as separate halves chosen by that flag. The cipher
 * key texts are read before either half because stored secrets are deciphered with them. Layout
 * values go to a second ini file, and the proxy list to its own encoded file read with ProxyKey.
 * The constructor only sets folders, file modes and defaults; nothing is read until a Load method
 * is called.
 */
#include "store/TConfigManage.h"

#include "common/AppFolders.h"
#include "common/Charset.h"
#include "common/FileWrite.h"
#include "common/StringUtils.h"
#include "store/IniFile.h"
#include "store/TDatabaseMng.h"
#include "store/TStoreError.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unistd.h>
#include <variant>
#include <vector>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

using KeyDef = TConfigKey;

// Every key of Config.ini, in file order; an entry without a key stands for the connection
// settings of its section (TConnectionOptions' field table). [HighLight] comes after [Option] on reading, so
// its IsEnableHighLight wins over [Option] EnableHighLight (the same setting written twice).
const KeyDef Keys[] = {
    {"SortData", "NewTreeSortColumn", false, &TConfigOptions::NewTreeSortColumn},
    {"SortData", "NewTreeSortDirection", false, &TConfigOptions::NewTreeSortDirection},
    {"SortData", "DirListSortColumn", false, &TConfigOptions::DirListSortColumn},
    {"SortData", "DirListSortDirection", false, &TConfigOptions::DirListSortDirection},
    {"SortData", "ListSortColumn", false, &TConfigOptions::ListSortColumn},
    {"SortData", "ListSortDirection", false, &TConfigOptions::ListSortDirection},
    {"FileConfirmedDlgOption", "DlgOptionIndex", false, &TConfigOptions::DlgOptionIndex},
    {"FileConfirmedDlgOption", "Countdown", false, &TConfigOptions::Countdown},
    {"RemoteEditorFormat", "IsAutocrlf", false, &TConfigOptions::IsAutocrlf},
    {"RemoteEditorFormat", "FontFormat.Name", false, &TConfigOptions::FontFormatName},
    {"RemoteEditorFormat", "FontFormat.Color", false, &TConfigOptions::FontFormatColor},
    {"RemoteEditorFormat", "FontFormat.Size", false, &TConfigOptions::FontFormatSize},
    {"RemoteEditorFormat", "FontFormat.IsBold", false, &TConfigOptions::FontFormatIsBold},
    {"RemoteEditorFormat", "FontFormat.IsItalic", false, &TConfigOptions::FontFormatIsItalic},
    {"RemoteEditorFormat", "FontFormat.IsUnderline", false, &TConfigOptions::FontFormatIsUnderline},
    {"RemoteEditorFormat", "FontFormat.IsStrikeOut", false, &TConfigOptions::FontFormatIsStrikeOut},
    {"AddressVerifyOption", "MaxTaskCount", false, &TConfigOptions::MaxTaskCount},
    {"AddressVerifyOption", "ConnectTimeout", false, &TConfigOptions::VerifyConnectTimeout},
    {"AddressVerifyOption", "ProxyID", false, &TConfigOptions::VerifyProxyID},
    {"AddressVerifyOption", "PasswordType", false, &TConfigOptions::VerifyPasswordType},
    {"ZX", "LastLoginSiteID", false, &TConfigOptions::LastLoginSiteID},
    {"ZX", "RemoteViewFilenameColumnWidth", false, &TConfigOptions::RemoteViewFilenameColumnWidth},
    {"ZX", "RemoteFileListFilenameColumnWidth", false, &TConfigOptions::RemoteFileListFilenameColumnWidth},
    {"ZX", "RemoteViewStyle", false, &TConfigOptions::RemoteViewStyle},
    {"ZX", "IsRememberLastLoginNetworkFavoritesUserAndPass", false,
     &TConfigOptions::IsRememberLastLoginNetworkFavoritesUserAndPass},
    {"ZX", "NetFavoriteUser", false, &TConfigOptions::NetFavoriteUser},
    {"ZX", "NetFavoritePassword", false, &TConfigOptions::NetFavoritePassword},
    {"Normal", "IsCloseWindowToTrayIco", false, &TConfigOptions::IsCloseWindowToTrayIco},
    {"Normal", "IsExitTipUser", false, &TConfigOptions::IsExitTipUser},
    {"Normal", "IsAbortFileTipUser", false, &TConfigOptions::IsAbortFileTipUser},
    {"Normal", nullptr, false, {}},
    {"Normal", "IsOnlyShowNormalFile", false, &TConfigOptions::IsOnlyShowNormalFile},
    {"Normal", "IsUploadHiddenFile", false, &TConfigOptions::IsUploadHiddenFile},
    {"Normal", "IsUploadSystemFile", false, &TConfigOptions::IsUploadSystemFile},
    {"Normal", "AnonymousUseEmail", false, &TConfigOptions::AnonymousUseEmail},
    {"Normal", "IsMonitorClip", false, &TConfigOptions::IsMonitorClip},
    {"Normal", "IsShowServerArea", false, &TConfigOptions::IsShowServerArea},
    {"Normal", "EditFileMaxValue", false, &TConfigOptions::EditFileMaxValue},
    {"Connect", nullptr, false, {}},
    {"Transfer", nullptr, false, {}},
    {"Charset", nullptr, false, {}},
    {"SSL", nullptr, false, {}},
    {"Face", "IsExitAutoSaveLayerout", false, &TConfigOptions::IsExitAutoSaveLayerout},
    {"Face", "IsShowLocalHideFile", false, &TConfigOptions::IsShowLocalHideFile},
    {"Face", "LocalViewFontColor", false, &TConfigOptions::LocalViewFontColor},
    {"Face", "IsShowLocalTableLine", false, &TConfigOptions::IsShowLocalTableLine},
    {"Face", "IsShowTreeDash", false, &TConfigOptions::IsShowTreeDash},
    {"Face", "RemoteViewFontColor", false, &TConfigOptions::RemoteViewFontColor},
    {"Face", "IsShowBackgroundImage", false, &TConfigOptions::IsShowBackgroundImage},
    {"Face", "BackgroundImageFile", false, &TConfigOptions::BackgroundImageFile},
    {"Face", "IsShowTableLine", false, &TConfigOptions::IsShowTableLine},
    {"Face", "IsExpandCollapseShowAnimate", false, &TConfigOptions::IsExpandCollapseShowAnimate},
    {"Face", "IsAutoSpringFileListColumnSize", false, &TConfigOptions::IsAutoSpringFileListColumnSize},
    {"Face", "ServerDateTimeFormat", false, &TConfigOptions::ServerDateTimeFormat},
    {"Face", "IsDirSortTopAlways", false, &TConfigOptions::IsDirSortTopAlways},
    {"Face", "IsSortFocusVisualArea", false, &TConfigOptions::IsSortFocusVisualArea},
    {"Face", "IsSuperLinkMode", false, &TConfigOptions::IsSuperLinkMode},
    {"Face", "IsShowDayOfWeek", false, &TConfigOptions::IsShowDayOfWeek},
    {"Face", "IsSortLastingOnset", false, &TConfigOptions::IsSortLastingOnset},
    {"Show", "ToolbarStyle", false, &TConfigOptions::ToolbarStyle},
    {"Show", "RowMarkSpace", false, &TConfigOptions::RowMarkSpace},
    {"Show", "IsAutoExpandWhenList", false, &TConfigOptions::IsAutoExpandWhenList},
    {"Show", "IsMouseTipMoreInfo", false, &TConfigOptions::IsMouseTipMoreInfo},
    {"Show", "IsSmoothMethodComputeSpeed", false, &TConfigOptions::IsSmoothMethodComputeSpeed},
    {"Show", "IsAutoGotoNodeWhenUpload", false, &TConfigOptions::IsAutoGotoNodeWhenUpload},
    {"Show", "IsAutoGotoNodeWhenDownload", false, &TConfigOptions::IsAutoGotoNodeWhenDownload},
    {"Show", "ResponseMsgMaxLines", false, &TConfigOptions::ResponseMsgMaxLines},
    {"Show", "IsTransferFileAnimate", false, &TConfigOptions::IsTransferFileAnimate},
    {"Show", "AnimateEffect", false, &TConfigOptions::AnimateEffect},
    {"Show", "IsMouseTipOnDirList", false, &TConfigOptions::IsMouseTipOnDirList},
    {"Show", "IsShowCommandTimeout", false, &TConfigOptions::IsShowCommandTimeout},
    {"Show", "IsTitleShowSpeed", false, &TConfigOptions::IsTitleShowSpeed},
    {"Advance", nullptr, false, {}},
    {"ConfirmDialog", "IsUploadConfirm", false, &TConfigOptions::IsUploadConfirm},
    {"ConfirmDialog", "IsDeleteServerFileConfirm", false, &TConfigOptions::IsDeleteServerFileConfirm},
    {"ConfirmDialog", "IsMoveServerFileConfirm", false, &TConfigOptions::IsMoveServerFileConfirm},
    {"ConfirmDialog", "IsShowSnapshotDialogBeforeDisConn", false,
     &TConfigOptions::IsShowSnapshotDialogBeforeDisConn},
    {"ConfirmDialog", "IsDownloadConfirm", false, &TConfigOptions::IsDownloadConfirm},
    {"ConfirmDialog", "IsConnectServerFailureTip", false, &TConfigOptions::IsConnectServerFailureTip},
    {"ConfirmDialog", "IsLoginSuccessTip", false, &TConfigOptions::IsLoginSuccessTip},
    {"ConfirmDialog", "IsLoginFailureTip", false, &TConfigOptions::IsLoginFailureTip},
    {"ConfirmDialog", "IsServerDisconnectTip", false, &TConfigOptions::IsServerDisconnectTip},
    {"ConfirmDialog", "IsServerMakeDirFailureTip", false, &TConfigOptions::IsServerMakeDirFailureTip},
    {"ConfirmDialog", "IsServerMakeDirSuccessTip", false, &TConfigOptions::IsServerMakeDirSuccessTip},
    {"ConfirmDialog", "IsFileDownloadFailureTip", false, &TConfigOptions::IsFileDownloadFailureTip},
    {"ConfirmDialog", "IsFileDownloadSuccessTip", false, &TConfigOptions::IsFileDownloadSuccessTip},
    {"ConfirmDialog", "IsFileUploadFailureTip", false, &TConfigOptions::IsFileUploadFailureTip},
    {"ConfirmDialog", "IsFileUploadSuccessTip", false, &TConfigOptions::IsFileUploadSuccessTip},
    {"ConfirmDialog", "IsServerLoginPasswordChangeFailureTip", false,
     &TConfigOptions::IsServerLoginPasswordChangeFailureTip},
    {"ConfirmDialog", "IsServerLoginPasswordChangeSuccessTip", false,
     &TConfigOptions::IsServerLoginPasswordChangeSuccessTip},
    {"MouseAction", "IsDoubleServerFileStartDown", false, &TConfigOptions::IsDoubleServerFileStartDown},
    {"MouseAction", "IsDoubleServerDirRefresh", false, &TConfigOptions::IsDoubleServerDirRefresh},
    {"Task", "DownloadCompletedSound", false, &TConfigOptions::DownloadCompletedSound},
    {"Task", "UploadCompletedSound", false, &TConfigOptions::UploadCompletedSound},
    {"Task", "IsAddTaskAutoSwitchTaskManage", false, &TConfigOptions::IsAddTaskAutoSwitchTaskManage},
    {"SleekMenuData", "IsEnableSleekMenu", false, &TConfigOptions::IsEnableSleekMenu},
    {"SleekMenuData", "SleekMenuitem0", false, &TConfigOptions::SleekMenuitem0},
    {"SleekMenuData", "SleekMenuitem1", false, &TConfigOptions::SleekMenuitem1},
    {"SleekMenuData", "SleekMenuitem2", false, &TConfigOptions::SleekMenuitem2},
    {"SleekMenuData", "SleekMenuitem3", false, &TConfigOptions::SleekMenuitem3},
    {"SleekMenuData", "SleekMenuitem4", false, &TConfigOptions::SleekMenuitem4},
    {"SleekMenuData", "SleekMenuitem5", false, &TConfigOptions::SleekMenuitem5},
    {"SleekMenuData", "SleekMenuitem6", false, &TConfigOptions::SleekMenuitem6},
    {"SleekMenuData", "SleekMenuitem7", false, &TConfigOptions::SleekMenuitem7},
    {"SleekMenuData", "SleekMenuitem8", false, &TConfigOptions::SleekMenuitem8},
    {"SleekMenuData", "SleekMenuitem9", false, &TConfigOptions::SleekMenuitem9},
    {"SleekMenuData", "SleekMenuitem10", false, &TConfigOptions::SleekMenuitem10},
    {"SleekMenuData", "SleekMenuitem11", false, &TConfigOptions::SleekMenuitem11},
    {"SleekMenuData", "SleekMenuitem12", false, &TConfigOptions::SleekMenuitem12},
    {"SleekMenuData", "SleekMenuitem13", false, &TConfigOptions::SleekMenuitem13},
    {"SleekMenuData", "SleekMenuitem14", false, &TConfigOptions::SleekMenuitem14},
    {"SleekMenuData", "SleekMenuitem15", false, &TConfigOptions::SleekMenuitem15},
    {"SleekMenuData", "ShowSleekMenuWhenStay", false, &TConfigOptions::ShowSleekMenuWhenStay},
    {"HighLight", "IsEnableHighLight", false, &TConfigOptions::IsEnableHighLight},
    {"HighLight", "FindKey", false, &TConfigOptions::FindKey},
    {"HighLight", "FileSelectType", false, &TConfigOptions::FileSelectType},
    {"HighLight", "IsDate", false, &TConfigOptions::IsDate},
    {"HighLight", "BeginDateTime", false, &TConfigOptions::BeginDateTime},
    {"HighLight", "EndDateTime", false, &TConfigOptions::EndDateTime},
    {"HighLight", "IsSize", false, &TConfigOptions::IsSize},
    {"HighLight", "MinSize", false, &TConfigOptions::MinSize},
    {"HighLight", "MaxSize", false, &TConfigOptions::MaxSize},
    {"HighLight", "IsWholeWord", false, &TConfigOptions::IsWholeWord},
    {"HighLight", "HighLightColor", false, &TConfigOptions::HighLightColor},
    {"HighLight", "HighLightOption", false, &TConfigOptions::HighLightOption},
    {"Cipher", "SiteKey", false, &TConfigOptions::SiteKey},
    {"Cipher", "FavoriteKey", false, &TConfigOptions::FavoriteKey},
    {"Cipher", "ProxyKey", false, &TConfigOptions::ProxyKey},
    {"Cipher", "NetFavoriteKey", false, &TConfigOptions::NetFavoriteKey},
    {"Option", "RemoteDirTreeWidth", true, &TConfigOptions::RemoteDirTreeWidth},
    {"Option", "RemoteDirTreeColumns0Width", true, &TConfigOptions::RemoteDirTreeColumns0Width},
    {"Option", "pnLocalWidth", true, &TConfigOptions::pnLocalWidth},
    {"Option", "EnableHighLight", true, &TConfigOptions::IsEnableHighLight},
    {"Option", "Theme", true, &TConfigOptions::Theme},
    {"Visible", "RemoteDirTree", true, &TConfigOptions::VisibleRemoteDirTree},
    {"Visible", "FTPTrafficBar", true, &TConfigOptions::VisibleFTPTrafficBar},
    {"Visible", "FTPSelectedInfoBar", true, &TConfigOptions::VisibleFTPSelectedInfoBar},
    {"Visible", "FTPCurrentRemotePathBar", true, &TConfigOptions::VisibleFTPCurrentRemotePathBar},
    {"Visible", "Queue", true, &TConfigOptions::VisibleQueue},
    {"Visible", "MessageWindow", true, &TConfigOptions::VisibleMessageWindow},
    {"Visible", "MainToolbar", true, &TConfigOptions::VisibleMainToolbar},
    {"Visible", "ServerAddressBar", true, &TConfigOptions::VisibleServerAddressBar},
    {"Visible", "Statusbar", true, &TConfigOptions::VisibleStatusbar},
    {"Visible", "SearchResult", true, &TConfigOptions::VisibleSearchResult},
    {"Visible", "RowMark", true, &TConfigOptions::VisibleRowMark},
    {"Visible", "HeaderSize", true, &TConfigOptions::VisibleHeaderSize},
    {"Visible", "HeaderLastModifyDate", true, &TConfigOptions::VisibleHeaderLastModifyDate},
    {"Visible", "HeaderAttribute", true, &TConfigOptions::VisibleHeaderAttribute},
    {"LocalView", "ViewType", true, &TConfigOptions::LocalViewType},
};

// The key table with the connection settings put in their places.
const std::vector<KeyDef>& AllKeys() {
    // Built once, on first use, and shared by every later call; C++ runs this initializer only
    // once even when threads race to it.
    static const std::vector<KeyDef> all = [] {
        std::vector<KeyDef> keys;
        for (const KeyDef& k : Keys) {
            // Keyed entries pass through unchanged, keeping the table's file order around the
            // expanded sections.
            if (k.Key) {
                keys.push_back(k);
                continue;
            }
            for (const TConnectionField& f : ConnectionFields()) {
                // Matching is by section text: the {"Connect", nullptr} entry becomes every
                // connection field whose IniSection is "Connect", in ConnectionFields order, at
                // that entry's position. A field whose section has no such entry never reaches the
                // table.
                if (std::string_view(f.IniSection) != k.Section)
                    continue;
                // Bool fields bind to their Flag member; every other kind is taken as an int32_t
                // Number member. Expanded entries always count as options, never view state.
                if (f.Type == TConnectionField::Kind::Bool)
                    keys.push_back({f.IniSection, f.Key, false, static_cast<bool TConfigOptions::*>(f.Flag)});
                else
                    keys.push_back(
                        {f.IniSection, f.Key, false, static_cast<int32_t TConfigOptions::*>(f.Number)});
            }
        }
        return keys;
    }();
    return all;
}

} // namespace

// Hands out the same expanded table that loading and saving walk.
const std::vector<TConfigKey>& ConfigKeys() {
    return AllKeys();
}

namespace {

// False when the file cannot be opened, or when the stream reports a read error; reaching the end
// of the file is not an error.
bool ReadFile(const std::string& path, TBytes& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A view over the bytes, not a copy: it is only valid while data lives. At the proxy-file save the
// encoded buffer is a temporary that lasts until the full expression, the write included, ends.
std::string_view AsText(const TBytes& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

} // namespace

// An empty folder argument falls back to ConfigFolder() or ProgramFolder().
TConfigManage::TConfigManage(const std::string& configFolder, const std::string& programFolder)
    : ConfigDir(configFolder.empty() ? ConfigFolder() : configFolder),
      ProgramDir(programFolder.empty() ? ProgramFolder() : programFolder) {
    // Config.ini holds the key texts and ProxyConfig.pcf the proxies' logins: the folder and
    // both files are the user's alone (files are written 0600; older ones are tightened here).
    MakePrivateFolder(ConfigDir);
    MakePrivateFile(ConfigIniPath());
    MakePrivateFile(ProxyFilePath());
    // ProgramDir is already set by the member initializers here, which ResetDefaults needs for the
    // sound paths.
    ResetDefaults();
}

void TConfigManage::ResetDefaults() {
    // Assigns only the TConfigOptions base part: members declared in TConfigManage, such as
    // ConfigDir and ProgramDir, keep their values.
    static_cast<TConfigOptions&>(*this) = TConfigOptions();
    // Sound defaults point into the wav folder below the program folder.
    DownloadCompletedSound = ProgramDir + "/wav/download.wav";
    UploadCompletedSound = ProgramDir + "/wav/upload.wav";
    // The highlight date range starts as today's date for both ends.
    BeginDateTime = DateOf(Now());
    EndDateTime = BeginDateTime;
}

void TConfigManage::LoadSections(bool viewState) {
    IniFile ini;
    // The result of Load is not checked. Every read below except the password's passes the
    // member's current value as fallback, so a key Load did not provide leaves that value as it
    // was.
    ini.Load(ConfigIniPath());
    // The key texts first: NetFavoritePassword is deciphered with one of them.
    SiteKey = ini.ReadString("Cipher", "SiteKey", SiteKey);
    FavoriteKey = ini.ReadString("Cipher", "FavoriteKey", FavoriteKey);
    ProxyKey = ini.ReadString("Cipher", "ProxyKey", ProxyKey);
    NetFavoriteKey = ini.ReadString("Cipher", "NetFavoriteKey", NetFavoriteKey);
    for (const KeyDef& k : AllKeys()) {
        // Only the half the caller asked for is read; the [Cipher] keys fall in the options half
        // and are read again there with the same values.
        if (k.ViewState != viewState)
            continue;
        // std::visit picks the member pointer's type, and the if constexpr chain compiles only the
        // branch for that type.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                T& value = this->*member;
                // Read as 64 bits and clamped, so an out-of-range entry pins at a limit:
                // 3000000000 becomes 2147483647 instead of wrapping.
                if constexpr (std::is_same_v<T, int32_t>)
                    value = static_cast<int32_t>(
                        std::clamp<int64_t>(ini.ReadInt(k.Section, k.Key, value), INT32_MIN, INT32_MAX));
                else if constexpr (std::is_same_v<T, int64_t>)
                    value = ini.ReadInt(k.Section, k.Key, value);
                else if constexpr (std::is_same_v<T, bool>)
                    value = ini.ReadBool(k.Section, k.Key, value);
                else if constexpr (std::is_same_v<T, double>)
                    value = ini.ReadFloat(k.Section, k.Key, value);
                else if (member == &TConfigOptions::NetFavoritePassword) {
                    // Among text members only the password is told apart at run time, by comparing
                    // member pointers; it is deciphered with NetFavoriteKey, loaded above.
                    try {
                        value = DecryptPassword(ini.ReadString(k.Section, k.Key, ""), NetFavoriteKey);
                    } catch (const TStoreError&) {
                        value.clear(); // a damaged value is forgotten, not fatal
                    }
                } else
                    value = ini.ReadString(k.Section, k.Key, value);
            },
            k.Member);
    }
    // Values the program relies on staying in range.
    AnonymousUseEmail = CutUtf8(AnonymousUseEmail, 30);
    BackgroundImageFile = CutUtf8(BackgroundImageFile, 255);
}

// Rebuilds Config.ini by loading it, overwriting this half's keys and saving the whole file. The
// options half also writes the [Cipher] keys, so a saved password and the key it was enciphered
// with stay together.
bool TConfigManage::SaveSections(bool viewState) {
    IniFile ini;
    ini.Load(ConfigIniPath()); // keeps what other parts of the program wrote
    // IsEnableHighLight is written by both halves: as [HighLight] IsEnableHighLight with the
    // options and as [Option] EnableHighLight with the view state.
    for (const KeyDef& k : AllKeys()) {
        if (k.ViewState != viewState && !(viewState == false && std::string(k.Section) == "Cipher"))
            continue;
        // Text members are written as they are, except NetFavoritePassword, which is enciphered
        // with the current NetFavoriteKey. Changing that key before saving re-enciphers the
        // password with the new key.
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                const T& value = this->*member;
                // Both integer widths go through WriteInt; reading splits them again by the
                // member's type.
                if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>)
                    ini.WriteInt(k.Section, k.Key, value);
                else if constexpr (std::is_same_v<T, bool>)
                    ini.WriteBool(k.Section, k.Key, value);
                else if constexpr (std::is_same_v<T, double>)
                    ini.WriteFloat(k.Section, k.Key, value);
                else if (member == &TConfigOptions::NetFavoritePassword)
                    ini.WriteString(k.Section, k.Key, EncryptPassword(value, NetFavoriteKey));
                else
                    ini.WriteString(k.Section, k.Key, value);
            },
            k.Member);
    }
    // The method's result is whether this save succeeded; the in-memory values are kept either
    // way.
    return ini.Save(ConfigIniPath());
}

// Proxies come after the sections so that ProxyKey, read from [Cipher] by LoadSections, is the one
// used to decode the proxy file.
void TConfigManage::LoadOptions() {
    LoadSections(false);
    LoadProxyList();
}

// Writes only Config.ini; the proxy list is saved separately by SaveProxyList.
bool TConfigManage::SaveOptions() {
    return SaveSections(false);
}
// The view-state half is the [Option], [Visible] and [LocalView] rows of the table, the only ones
// flagged true.
void TConfigManage::LoadViewState() {
    LoadSections(true);
}
bool TConfigManage::SaveViewState() {
    return SaveSections(true);
}

void TConfigManage::LoadLayout() {
    IniFile ini;
    // Cleared first, so a layout file that fails to load leaves no stale values.
    Layout.Values.clear();
    if (!ini.Load(LayerConfigIniPath()))
        return;
    // Every key of the [Option] section becomes a string entry; other sections of that file are
    // ignored.
    for (const auto& key : ini.Keys("Option"))
        Layout.Values[key] = ini.ReadString("Option", key, "");
}

bool TConfigManage::SaveLayout() {
    // With auto-save off nothing is written and the call still reports success.
    if (!IsExitAutoSaveLayerout)
        return true;
    IniFile ini;
    // Loaded first so that keys outside [Option], and [Option] keys absent from the map, survive
    // the save.
    ini.Load(LayerConfigIniPath());
    for (const auto& [key, value] : Layout.Values)
        ini.WriteString("Option", key, value);
    return ini.Save(LayerConfigIniPath());
}

// The result is true when the list is usable, including the empty list of a missing file.
bool TConfigManage::LoadProxyList() {
    // Both are cleared first, so a failed load leaves an empty list and a message for the caller
    // to show.
    ProxyList.clear();
    ProxyListMessage.clear();
    TBytes data;
    // A missing proxy file is not an error: the list stays empty and the call succeeds.
    if (!fs::exists(ProxyFilePath()))
        return true;
    if (!ReadFile(ProxyFilePath(), data)) {
        ProxyListMessage = "代理服务器文件已损坏。";
        return false;
    }
    // Decodes straight into ProxyList with ProxyKey; each status maps to a result and, on failure,
    // a message.
    switch (DecodeProxyFile(data, ProxyKey, ProxyList)) {
    case TProxyFileStatus::Ok:
        return true;
    case TProxyFileStatus::OtherVersion:
        // The message names the version this program expects, DatabaseVersionNo, as eight hex
        // digits.
        ProxyListMessage = Format("代理服务器文件格式不兼容。当前软件使用的文件版本应该为: 0x%08X",
                                  static_cast<unsigned>(DatabaseVersionNo));
        return false;
    // A damaged file leaves the switch and takes the message below, as would any status not
    // listed.
    case TProxyFileStatus::Damaged:
        break;
    }
    ProxyListMessage = "代理服务器文件已损坏。";
    return false;
}

bool TConfigManage::SaveProxyList() {
    try {
        // EncodeProxyFile may raise TStoreError, which becomes a false result like a failed write.
        return WriteFileAtomic(ProxyFilePath(), AsText(EncodeProxyFile(ProxyList, ProxyKey)));
    } catch (const TStoreError&) {
        return false;
    }
}

// Returns the first proxy with this id. The pointer refers into ProxyList, so it should not be
// held across a reload or an import.
const TSetupProxyItem* TConfigManage::FindProxy(int32_t id) const {
    for (const auto& p : ProxyList)
        if (p.ID == id)
            return &p;
    return nullptr;
}

int32_t TConfigManage::NewProxyId(const std::vector<int32_t>& referencedIds) const {
    // The result is the largest id in use plus one, counting VerifyProxyID (not below 0), the list
    // and the ids the caller says are referenced. Example: VerifyProxyID -1, proxies 2 and 5 and
    // referenced 7 give 8; with nothing at all it gives 1.
    int32_t top = std::max(0, VerifyProxyID);
    for (const auto& p : ProxyList)
        top = std::max(top, p.ID);
    for (int32_t id : referencedIds)
        top = std::max(top, id);
    return top + 1;
}

// Encodes the list passed in, not ProxyList, using this object's ProxyKey; an encoding error gives
// false before any file is touched.
bool TConfigManage::ExportProxyFile(const std::string& path, const TSetupProxy& list) const {
    TBytes data;
    try {
        data = EncodeProxyFile(list, ProxyKey);
    } catch (const TStoreError&) {
        return false;
    }
    // The file holds proxy credentials: only the owner may read it.
    return WriteFileAtomic(path, AsText(data), 0600);
}

// referencedIds are ids used elsewhere that new ids must skip past.
bool TConfigManage::ImportProxyFile(const std::string& path, const std::vector<int32_t>& referencedIds,
                                    std::string& message) {
    TBytes data;
    TSetupProxy imported;
    // Decoded into a separate list, so an unreadable file or any status other than Ok, other
    // version included, leaves ProxyList untouched and yields the one error message.
    if (!ReadFile(path, data) || DecodeProxyFile(data, ProxyKey, imported) != TProxyFileStatus::Ok) {
        message = "代理服务器导入时发生错误。";
        return false;
    }
    for (auto& p : imported) {
        // Each import gets a fresh id, and because it joins ProxyList before the next call the ids
        // climb: continuing the example above, 8, 9, 10. The file's own ids are dropped so they
        // cannot clash with proxies already present.
        p.ID = NewProxyId(referencedIds);
        ProxyList.push_back(std::move(p));
    }
    // Only the in-memory list grows; the proxy file is written when SaveProxyList is called.
    message = "代理服务器导入完毕。";
    return true;
}

} // namespace tarnwick
