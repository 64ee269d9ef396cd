#include "mainwindow/connection/TConnectionFlow.h"

#include "session/TLocalCommands.h"

#include <cctype>
#include <filesystem>

#include "client/FtpUrl.h"
#include "common/DateTime.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "engine/TQSocket.h"
#include "tools/iplocation/LookupIpLocation.h"

namespace tarnwick {

namespace {

const char kCaption[] = "提示";

bool ContainsNoCase(std::string_view text, std::string_view word) {
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (EqualsNoCase(text.substr(i, word.size()), word))
            return true;
    return false;
}

std::string NowText() {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
}

} // namespace

TConnectionFlow::TConnectionFlow(TQFtpClient& session, TMainWindowState& state, TRemoteView& view,
                                 const TWindowSurfaces& surfaces, UiPrompts& prompts, TConnectStores& stores,
                                 TWindowOptions& options)
    : session_(session), state_(state), view_(view), surfaces_(surfaces), prompts_(prompts), stores_(stores),
      options_(options) {}

void TConnectionFlow::ResetSession() {
    state_.UserDisconnect = true;
    session_.Reset();
    state_.UserDisconnect = false;
}

// --- connect operations ----------------------------------------------------------------------

bool TConnectionFlow::QuickConnect(const TAddressBarInput& input) {
    std::string host = Trim(input.Host);
    if (host.empty()) {
        prompts_.ControlBalloon(TUiControl::HostBox, "请输入服务器地址。", kIconInfo, true, kCaption);
        return false;
    }
    std::string portText = Trim(input.Port);
    std::string user = Trim(input.User);
    std::string password = Trim(input.Password);
    TConnectExtras extras;
    // A whole address in the host box ("ftp://user:pw@host:port/path", also without the scheme)
    // is taken apart, so that no login part is ever taken for a host name.
    const bool hasScheme = FtpSchemeLength(host) > 0;
    if (hasScheme || host.find_first_of("@:/\\") != std::string::npos) {
        if (!hasScheme && host.find("://") != std::string::npos) {
            prompts_.ControlBalloon(TUiControl::HostBox, "只支持 ftp://、ftps:// 和 ftpes:// 地址。",
                                    kIconInfo, true, kCaption);
            return false;
        }
        TFtpUrl url;
        if (!ParseFtpUrl(hasScheme ? host : "ftp://" + host, url)) {
            prompts_.ControlBalloon(TUiControl::HostBox, "端口必须是 0 到 65535 之间的数字。", kIconInfo,
                                    true, kCaption);
            return false;
        }
        host = Trim(url.Host);
        if (url.HasPort)
            portText = std::to_string(url.Port);
        else if (url.SecurityMode == TSecurityMode::Implicit)
            portText = "990";
        if (url.HasLogin) {
            user = Trim(url.User);
            password = url.Password;
        }
        if (!url.Path.empty())
            extras.RemotePath = url.Path;
        if (url.SecurityMode != TSecurityMode::None)
            extras.SecurityMode = url.SecurityMode;
        if (host.empty()) {
            prompts_.ControlBalloon(TUiControl::HostBox, "请输入服务器地址。", kIconInfo, true, kCaption);
            return false;
        }
    }
    if (host.find_first_of("|\"'<>@/\\: ") != std::string::npos) {
        prompts_.ControlBalloon(TUiControl::HostBox, "不能出现非法字符，如 | \" ' < > / \\", kIconInfo, true,
                                kCaption);
        return false;
    }
    if (portText.empty())
        portText = "21";
    if (user.empty())
        user = "anonymous";
    if (password.empty())
        password = options_.AnonymousUseEmail;
    bool digits = portText.size() <= 5;
    for (char c : portText)
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (!digits || std::stol(portText) > 65535) {
        prompts_.ControlBalloon(TUiControl::PortBox, "端口必须是 0 到 65535 之间的数字。", kIconInfo, true,
                                kCaption);
        return false;
    }
    int32_t port = static_cast<int32_t>(std::stol(portText));
    if (port == 0)
        port = 21;
    const std::string address = host;

    int32_t id = -1;
    if (auto found = stores_.FindFavorite(address, port, user)) {
        id = found->first;
        // Compared exactly: a password that differs only in letter case is a different password.
        if (found->second != password)
            stores_.SetFavoritePassword(id, password);
        // A typed ftps:// or ftpes:// address is the TLS choice from now on; a typed ftp://
        // address goes back to what the options say.
        if (extras.SecurityMode)
            stores_.SetFavoriteSecurityMode(id, *extras.SecurityMode);
        else if (hasScheme)
            stores_.SetFavoriteSecurityMode(id, std::nullopt);
    } else {
        TFavoriteRecord favorite;
        favorite.ServerName = address;
        favorite.ServerAddr = address;
        favorite.PasswordType = TPasswordType::Plain;
        favorite.Port = port;
        favorite.ProxyServerID = 0;
        favorite.ServerViewID = 0;
        favorite.ServerViewType = TServerViewType::RemotePath;
        favorite.Password = password;
        favorite.UserName = user;
        favorite.RemotePath = extras.RemotePath.value_or("");
        favorite.Created = Now();
        if (extras.SecurityMode)
            favorite.SecurityMode = *extras.SecurityMode;
        id = stores_.AddFavorite(favorite);
        surfaces_.Connection.RefillHostList();
        surfaces_.Connection.RefillFavoritesMenu();
        if (id < 0)
            return false;
    }
    surfaces_.Connection.ClearAddressBoxes();
    return ConnectFavourite(id, extras);
}

namespace {

TConnectTarget TargetOf(const TFavoriteRecord& f) {
    TConnectTarget t = TargetFromRecord(TTargetKind::Favorite, f.ID, f);
    t.ProxyId = f.ProxyServerID;
    return t;
}

TConnectTarget TargetOf(const TSiteRecord& s) {
    TConnectTarget t = TargetFromRecord(TTargetKind::Site, s.ID, s);
    t.SiteOptions = s.Options;
    return t;
}

} // namespace

void TConnectionFlow::BeginConnect(const TConnectTarget& target, const TTrafficStatistics& traffic) {
    ResetSession();
    lastRefusal_.clear();
    ++generation_;
    state_.SessionTraffic = TTrafficStatistics::StartSession(Now(), traffic);
    state_.SiteDisplayName = target.Kind == TTargetKind::Address ? target.Host : target.Name;
    std::error_code ec;
    if (!target.LocalPath.empty() && std::filesystem::is_directory(target.LocalPath, ec))
        surfaces_.Connection.LocalGoTo(target.LocalPath);
    state_.InitialRemoteDir = target.RemotePath;
}

bool TConnectionFlow::ConnectFavourite(int32_t id, const TConnectExtras& extras) {
    const auto favorite = stores_.GetFavorite(id);
    if (!favorite)
        return false;
    TConnectTarget target = TargetOf(*favorite);
    if (extras.RemotePath)
        target.RemotePath = *extras.RemotePath;
    if (const std::string problem = ValidateTarget(target); !problem.empty()) {
        prompts_.InfoBox(problem, kCaption);
        return false;
    }
    BeginConnect(target, favorite->Traffic);
    stores_.SetupSession(session_, target);
    TQFtpSettings settings = session_.Settings();
    if (extras.SecurityMode)
        settings.SecurityMode = *extras.SecurityMode;
    else if (favorite->SecurityMode && IsKnown(*favorite->SecurityMode))
        settings.SecurityMode = *favorite->SecurityMode;
    else if (target.Port == 990 && settings.SecurityMode == TSecurityMode::None)
        settings.SecurityMode = TSecurityMode::Implicit; // the port of FTP over TLS never speaks in clear
    session_.SetSettings(std::move(settings));
    state_.SiteKeepAlive = false;
    StartKeepAlive();
    session_.Connect(false);
    if (favorite->ServerViewType == TServerViewType::RemotePath) {
        view_.OpenSnapshotID = -1;
        session_.List(state_.InitialRemoteDir, 0);
        session_.AddLocalCommand(LocalCommandText(TLocalCommand::ExpandCurrentDir), 0);
    }
    state_.CurrentSiteType = TSiteType::Favorite;
    state_.CurrentSiteID = id;
    surfaces_.Connection.SetStoredSiteItemsEnabled(true);
    return true;
}

bool TConnectionFlow::ConnectSite(int32_t id) {
    const auto site = stores_.GetSite(id);
    if (!site)
        return false;
    const TConnectTarget target = TargetOf(*site);
    if (const std::string problem = ValidateTarget(target); !problem.empty()) {
        prompts_.InfoBox(problem, kCaption);
        return false;
    }
    BeginConnect(target, site->Traffic);
    const TKeepAliveSetting keepAlive = stores_.SetupSession(session_, target);
    state_.SiteKeepAlive = keepAlive.Enabled;
    state_.SiteKeepAliveCommand = keepAlive.Command;
    keepAliveIntervalMs_ = keepAlive.IntervalSeconds * 1000;
    surfaces_.Connection.SetKeepAliveTimer(keepAlive.Enabled, keepAliveIntervalMs_);
    session_.Connect(false);
    if (site->ServerViewType == TServerViewType::RemotePath) {
        view_.OpenSnapshotID = -1;
        session_.List(state_.InitialRemoteDir, 0);
        session_.AddLocalCommand(LocalCommandText(TLocalCommand::ExpandCurrentDir), 0);
    }
    state_.CurrentSiteType = TSiteType::Site;
    state_.CurrentSiteID = id;
    stores_.SetLastLoginSiteID(id);
    surfaces_.Connection.SetStoredSiteItemsEnabled(true);
    return true;
}

bool TConnectionFlow::ConnectTemporary(const TTemporaryConnect& temporary) {
    if (session_.IsConnected() && EqualsNoCase(session_.Settings().Host, temporary.Host) &&
        session_.Settings().Port == temporary.Port &&
        EqualsNoCase(session_.Settings().UserName, temporary.User)) {
        if (temporary.WarnIfSame)
            prompts_.InfoBox("此站点已登录。", kCaption);
        return false;
    }
    TConnectTarget target;
    target.Kind = TTargetKind::Address;
    target.Host = temporary.Host;
    target.Port = temporary.Port;
    target.User = temporary.User;
    target.Password = temporary.Password;
    target.OtpMode = temporary.OtpMode;
    target.RemotePath = temporary.RemotePath;
    target.ProxyId = temporary.ProxyId;
    BeginConnect(target, TTrafficStatistics());
    stores_.SetupSession(session_, target);
    if (temporary.SecurityMode) {
        TQFtpSettings settings = session_.Settings();
        settings.SecurityMode = *temporary.SecurityMode;
        session_.SetSettings(std::move(settings));
    }
    if (temporary.SettingsHook)
        temporary.SettingsHook(session_);
    state_.SiteKeepAlive = false;
    StartKeepAlive();
    session_.Connect(false);
    session_.List(temporary.RemotePath, 0);
    session_.AddLocalCommand(LocalCommandText(TLocalCommand::ExpandCurrentDir), 0);
    state_.CurrentSiteType = temporary.SiteType;
    state_.CurrentSiteID = -1;
    surfaces_.Connection.SetStoredSiteItemsEnabled(false);
    return true;
}

void TConnectionFlow::NoteLogLine(const std::string& line) {
    // Server replies come as "< 530 text".
    if (line.size() > 5 && line[0] == '<' && line[1] == ' ' && line[2] == '5' &&
        std::isdigit(static_cast<unsigned char>(line[3])) &&
        std::isdigit(static_cast<unsigned char>(line[4])))
        lastRefusal_ = line.substr(2);
}

bool LoginRefusalOffersTls(TSecurityMode securityMode, const std::vector<std::string>& features,
                           const std::string& refusal) {
    if (securityMode != TSecurityMode::None)
        return false;
    for (const std::string& feature : features)
        if (StartsWithNoCase(Trim(feature), "AUTH") && ContainsNoCase(feature, "TLS"))
            return true;
    // Only a refused login (530) counts, and only when it names encryption.
    if (!StartsWithNoCase(refusal, "530"))
        return false;
    for (const char* word : {"encrypt", "TLS", "SSL", "AUTH"})
        if (ContainsNoCase(refusal, word))
            return true;
    return false;
}

void TConnectionFlow::Disconnect() {
    ResetSession();
}

void TConnectionFlow::StartKeepAlive() {
    keepAliveIntervalMs_ = options_.SendCommandIntervalTime * 1000;
    surfaces_.Connection.SetKeepAliveTimer(options_.IsFreeSendKeepConnectCommand, keepAliveIntervalMs_);
}

void TConnectionFlow::KeepAliveTick() {
    const bool on = state_.CurrentSiteType == TSiteType::Site ? state_.SiteKeepAlive
                                                              : options_.IsFreeSendKeepConnectCommand;
    const int command = state_.CurrentSiteType == TSiteType::Site ? state_.SiteKeepAliveCommand
                                                                  : options_.FreeKeepConnectCommand;
    if (on && session_.IsConnected() && session_.IsIdle())
        session_.AddCommand(command == 1 ? "PWD" : "NOOP", 0);
}

// --- labels ----------------------------------------------------------------------------------

std::string TConnectionFlow::TrafficText() const {
    return "(命令流量:" + FormatSize(static_cast<int64_t>(session_.State().CommandBytes)) +
           ", 响应流量:" + FormatSize(static_cast<int64_t>(session_.State().ReplyBytes)) +
           ", 文件上传:" + FormatSize(static_cast<int64_t>(session_.State().UploadBytes)) +
           ", 文件下载:" + FormatSize(static_cast<int64_t>(session_.State().DownloadBytes)) + ")";
}

std::string TConnectionFlow::SelectionText(int folders, int files, int64_t bytes) const {
    const std::string counts = Format("(%d 个对象被选择,%d 个目录,%d 个文件,总大小:%s)", folders + files,
                                      folders, files, FormatSize(bytes).c_str());
    if (options_.IsShowServerArea && !state_.ServerLocation.empty())
        return state_.ServerLocation + " " + counts;
    return counts;
}

// --- events ----------------------------------------------------------------------------------

void TConnectionFlow::OnConnect(bool success) {
    if (success) {
        view_.FirstListingPending = true;
        view_.FirstListedPath.clear();
        surfaces_.Log.AppendLog("< Connection is successed.", TLogColour::Blue, false);
        state_.ServerLocation =
            options_.IsShowServerArea ? LookupIpLocation(session_.ServerAddress()) : std::string();
        surfaces_.Labels.SetSelectionLabel(SelectionText(0, 0, 0));
        surfaces_.Labels.SetTrafficLabel(TrafficText());
    } else {
        surfaces_.Log.AppendLog("< Connection is failure.", TLogColour::Blue, false);
        if (options_.IsConnectServerFailureTip)
            prompts_.TrayBalloon("连接失败",
                                 "连接服务器[" + session_.Settings().Host + "]失败\r\n" + NowText(), 3000,
                                 kIconError);
    }
    surfaces_.Log.AppendLog("", TLogColour::Black, false);
}

void TConnectionFlow::OnTlsHandshakeDone(bool& accept) {
    surfaces_.Log.AppendLog(Format("< the use of encrypted conversations password(%s %dbit)",
                                   session_.CipherName().c_str(), session_.CipherBits()),
                            TLogColour::Blue, false);
    surfaces_.Log.AppendLog("", TLogColour::Black, false);
    TCertificateView cert;
    cert.Host = session_.Settings().Host;
    cert.Port = session_.Settings().Port;
    cert.SubjectCN = session_.PeerSubjectCN();
    cert.IssuerCN = session_.PeerIssuerCN();
    auto& s = cert.Subject;
    session_.CertificateFields(true, s.L, s.OU, s.O, s.Email, s.CN, s.C, s.ST);
    auto& i = cert.Issuer;
    session_.CertificateFields(false, i.L, i.OU, i.O, i.Email, i.CN, i.C, i.ST);
    cert.SelfSigned = EqualsNoCase(session_.PeerSubject(), session_.PeerIssuer());
    const TQTlsVerifyResult verify = session_.TlsVerifyResult();
    cert.Valid = verify.Valid();
    cert.Reason = verify.Reason;
    if (!verify.HasCertificate)
        cert.Reason = "服务器没有出示证书";
    ++state_.ModalDepth;
    accept = prompts_.CertificateDialog(cert);
    --state_.ModalDepth;
    surfaces_.Connection.ShowStatusIcon(2, accept);
}

void TConnectionFlow::OnLogin(bool success) {
    if (!success) {
        offerTls_ =
            LoginRefusalOffersTls(session_.Settings().SecurityMode, session_.FeatureLines(), lastRefusal_);
        const uint64_t generation = generation_;
        surfaces_.Messages.Post([this, generation] {
            if (generation == generation_)
                HandleLoginFailed();
        });
        if (options_.IsLoginFailureTip)
            prompts_.TrayBalloon("登录失败",
                                 "登录服务器[" + session_.Settings().Host + "]失败\r\n" + NowText(), 3000,
                                 kIconError);
        return;
    }
    view_.ResetForLogin();
    surfaces_.Remote.SetAdRowsMode(false);
    surfaces_.Connection.SetSiteMenus(true);
    if (state_.CurrentSiteID <= 0 ||
        (state_.CurrentSiteType != TSiteType::Site && state_.CurrentSiteType != TSiteType::Favorite))
        surfaces_.Connection.SetHistoryMenuText("临时站点没有历史记录");
    else
        surfaces_.Connection.SetHistoryMenuText("");
    if (options_.IsLoginSuccessTip)
        prompts_.TrayBalloon("登录成功", "登录服务器[" + session_.Settings().Host + "]成功\r\n" + NowText(),
                             3000, kIconInfo);
}

void TConnectionFlow::HandleLoginFailed() {
    const int32_t siteId = state_.CurrentSiteID;
    const TSiteType siteType = state_.CurrentSiteType;
    TReloginData data;
    data.User = session_.Settings().UserName;
    data.OtpMode = session_.Settings().OtpMode;
    data.OfferTls = offerTls_;
    if (prompts_.ReloginDialog(data)) {
        ResetSession();
        ++generation_;
        TQFtpSettings settings = session_.Settings();
        if (data.OfferTls && data.UseTls) {
            settings.SecurityMode = TSecurityMode::AuthTls;
            if (siteType == TSiteType::Favorite && siteId > 0)
                stores_.SetFavoriteSecurityMode(siteId,
                                                TSecurityMode::AuthTls); // the favourite keeps the choice
        }
        settings.UserName = data.User;
        settings.Password = data.Password;
        settings.OtpMode = data.OtpMode;
        session_.SetSettings(std::move(settings));
        session_.Connect(false);
        session_.List(state_.InitialRemoteDir, 0);
        session_.AddLocalCommand(LocalCommandText(TLocalCommand::ExpandCurrentDir), 0);
        state_.CurrentSiteID = siteId;
        state_.CurrentSiteType = siteType;
    } else {
        session_.ClearQueue();
        ResetSession();
        ResetToDisconnected();
    }
}

void TConnectionFlow::ResetToDisconnected() {
    view_.ResetDisconnected();
    state_.CurrentSiteType = TSiteType::None;
    state_.CurrentSiteID = -1;
    state_.ServerLocation.clear();
    surfaces_.Labels.SetPathLabel("");
    surfaces_.Labels.SetTrafficLabel("");
    surfaces_.Labels.SetSelectionLabel("");
    surfaces_.Remote.SetAdRowsMode(true);
    surfaces_.Connection.SetSiteMenus(false);
}

void TConnectionFlow::OnDisconnect() {
    surfaces_.Transfer.ClearTransferResultsIfHidden();
    surfaces_.Connection.SetKeepAliveTimer(false, keepAliveIntervalMs_);
    surfaces_.Labels.HidePathHint();

    state_.SessionTraffic.EndSession(static_cast<int64_t>(session_.State().CommandBytes),
                                     static_cast<int64_t>(session_.State().ReplyBytes),
                                     static_cast<int64_t>(session_.State().UploadBytes),
                                     static_cast<int64_t>(session_.State().DownloadBytes));
    if (state_.CurrentSiteID >= 0) {
        if (state_.CurrentSiteType == TSiteType::Favorite)
            stores_.SaveFavoriteTraffic(state_.CurrentSiteID, state_.SessionTraffic);
        else if (state_.CurrentSiteType == TSiteType::Site)
            stores_.SaveSiteTraffic(state_.CurrentSiteID, state_.SessionTraffic);
    }
    surfaces_.Connection.SetHistoryMenuText("未登录站点");
    if (state_.Closing)
        return;

    if (state_.UserDisconnect) {
        ResetToDisconnected();
    } else {
        const uint64_t generation = generation_;
        surfaces_.Messages.Post([this, generation] { HandleServerDisconnect(generation); });
        if (options_.IsServerDisconnectTip)
            prompts_.TrayBalloon("连接已断开",
                                 "已断开服务器[" + session_.Settings().Host + "]\r\n" + NowText(), 3000,
                                 kIconInfo);
    }
    surfaces_.Remote.RowMarkWidthChanged(38);
    view_.TransferNode = nullptr;
    view_.TransferListNode = nullptr;
    surfaces_.Log.AppendLog("< Connection is disConnected at " + NowText() + ".", TLogColour::Blue, false);
    surfaces_.Log.AppendLog("", TLogColour::Black, false);
    surfaces_.Connection.ShowStatusIcon(1, false);
    surfaces_.Connection.ShowStatusIcon(2, false);
    surfaces_.Connection.SetSiteMenus(false);
}

void TConnectionFlow::HandleServerDisconnect(uint64_t generation) {
    if (generation != generation_)
        return; // a newer connection was started meanwhile: it owns the views now
    TRemoteNode* root = view_.TreeView().Root();
    if (options_.IsShowSnapshotDialogBeforeDisConn && root && !root->Children.empty() &&
        (state_.CurrentSiteType == TSiteType::Site || state_.CurrentSiteType == TSiteType::Favorite)) {
        if (prompts_.AskYesNo(
                "与服务器已断开,你是否需要保存快照?(推荐)\r\n快照是树结构的一个映射,保存后可以在下次登录此"
                "站点后直接打开快照,以便快速访问服务器文件系统\r\n\r\n关闭此提示可以通过[工具->选项->确认对"
                "话框->与服务器断开前弹出快照保存对话框]取消复选框.",
                "保存快照") &&
            SaveSnapshotAsked)
            SaveSnapshotAsked();
    }
    if (generation != generation_ || session_.IsConnected())
        return;
    ResetToDisconnected();
}

} // namespace tarnwick
