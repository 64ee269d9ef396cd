/*
 * Turns a connect target and stored connection options into a session's settings. SetupSession
 * first writes the address and login through ApplyTargetLogin. It then writes either a site's own
 * options, with zero defaults filled in, or the program-wide configuration with the target's
 * proxy, through ApplyConnectionOptions. That function copies the current settings, clamps each
 * value into range and writes them back in one SetSettings call, while the speed limits and data
 * connection mode go through their own setters. The keep-alive part is returned for the caller to
 * run, and the two Find functions turn lookup failures and store exceptions into a one-line error.
 */
#include "session/SessionSetup.h"

#include "engine/TQFtpClient.h"
#include "store/TStores.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Negative counts and timeouts become 0, for example -5 gives 0.
int NonNegative(int32_t v) {
    return std::max<int32_t>(v, 0);
}

// Out-of-range values are pulled into 1-65535, so 0 gives 1 and 70000 gives 65535.
uint16_t PortValue(int32_t v) {
    return static_cast<uint16_t>(std::clamp<int32_t>(v, 1, 65535));
}

// Clamping before the cast keeps the value from wrapping in uint8_t, so 7 with highest 3 gives 3.
uint8_t SmallValue(int32_t v, int32_t highest) {
    return static_cast<uint8_t>(std::clamp<int32_t>(v, 0, highest));
}

// Active-mode ports: the configured range, or 5000-65533 when no range is set.
void ApplyPortRange(TQFtpSettings& s, bool limited, int32_t low, int32_t high) {
    if (!limited) {
        s.PortRangeLow = 5000;
        s.PortRangeHigh = 65533;
        return;
    }
    // Swapped bounds are put in order, so low 9000 and high 8000 give the range 8000-9000.
    const uint16_t a = PortValue(low), b = PortValue(high);
    s.PortRangeLow = std::min(a, b);
    s.PortRangeHigh = std::max(a, b);
}

void ApplyProxy(TQFtpSettings& s, const TConfigManage& config, int32_t proxyId) {
    s.ProxyProfile = proxyId;
    // Only ids above 0 or below -1 are looked up, so -1 and 0 mean no proxy without a lookup.
    const TSetupProxyItem* proxy = proxyId > 0 || proxyId < -1 ? config.FindProxy(proxyId) : nullptr;
    // A missing proxy or a type outside 1-3 clears every proxy field, so nothing from the previous
    // settings is left behind.
    if (!proxy || proxy->Type == 0 || proxy->Type > 3) {
        s.ProxyType = 0;
        s.ProxyHost.clear();
        s.ProxyPort = 0;
        s.ProxyUser.clear();
        s.ProxyPassword.clear();
        return;
    }
    s.ProxyType = proxy->Type;
    s.ProxyHost = proxy->Host;
    s.ProxyPort = static_cast<uint16_t>(std::clamp<int32_t>(proxy->Port, 0, 65535));
    s.ProxyUser = proxy->User;
    s.ProxyPassword = proxy->Password;
}

// Radio groups: the later button that is set wins, as the options dialogs store them.
uint8_t PickLater(std::initializer_list<bool> buttons, uint8_t fallback) {
    // With {true, true} the result is 1, and with nothing set the fallback stays.
    uint8_t value = fallback, i = 0;
    for (bool b : buttons) {
        if (b)
            value = i;
        ++i;
    }
    return value;
}

// The security mode: the first switch that is set.
uint8_t PickFirst(std::initializer_list<bool> buttons) {
    // With {false, true, true, false} the result is 1, and with nothing set it is 0.
    uint8_t i = 0;
    for (bool b : buttons) {
        if (b)
            return i;
        ++i;
    }
    return 0;
}

bool FindSiteByName(TSiteDatabaseMng& sites, const std::string& name, int32_t& id) {
    // The search results are narrowed to sites whose ServerName matches exactly, and the first
    // such site wins.
    for (const auto& r : sites.SearchSites(TSiteDatabaseMng::SearchByName, name, 0, 0, false))
        if (r.SiteType == TSiteType::Site && r.ServerName == name) {
            id = r.SiteID;
            return true;
        }
    return false;
}

} // namespace

TKeepAliveSetting ApplyConnectionOptions(TQFtpClient& session, const TConnectionOptions& o,
                                         const TConfigManage& config, int32_t proxyId) {
    // Starting from the current settings keeps the fields these options don't cover, such as the
    // host and login.
    TQFtpSettings s = session.Settings();
    s.ConnectTimeout = NonNegative(o.ControlConnectTimeout);
    s.ReconnectCount = NonNegative(o.ControlConnectRepeatCount);
    // The cast to int64_t comes before the multiplication, so large values can't overflow int; for
    // example 30 gives 30000.
    s.ReconnectDelay = static_cast<int64_t>(NonNegative(o.ControlConnectRepeatTime)) * 1000;
    s.DataConnectTimeout = NonNegative(o.DataConnectConnectTimeout);
    s.DataRetryCount = NonNegative(o.DataConnectRepeatCount);
    s.AcceptTimeout = NonNegative(o.AcceptWaitTimeout);
    s.CommandTimeout = NonNegative(o.CommandTimeout);
    s.ClosedReconnectDelay = NonNegative(o.WaitTimeAfterGracefullyClosed);
    s.WelcomeFailLimit = NonNegative(o.RepeatCountGracefullyClosed);
    ApplyPortRange(s, o.IsLimitDataPortRange, o.DataPortMinValue, o.DataPortMaxValue);
    s.RandomPortInRange = o.IsPortModeRandomPort;
    s.RetryLimit = NonNegative(o.CommandFailRepeatCount);
    s.DataReadTimeout = NonNegative(o.DataConnectRecvSendTimeOut);

    // A limit whose switch is off is passed as 0.
    session.SetUploadSpeedLimit(o.IsUploadSpeed ? NonNegative(o.UploadSpeed) : 0);
    session.SetDownloadSpeedLimit(o.IsDownloadSpeed ? NonNegative(o.DownloadSpeed) : 0);
    // When neither button is set, the current transfer type is kept.
    s.TransferType =
        static_cast<TTransferType>(PickLater({o.IsBinaryMode, o.IsAsciiMode}, ToStored(s.TransferType)));
    session.SetDataConnectionMode(static_cast<TDataConnectionMode>(
        PickLater({o.IsPasvMode, o.IsPortMode}, ToStored(session.DataConnectionMode()))));
    s.ShareTransferFiles = o.IsFileShareAccess;
    s.ResumeOnRetry = o.IsUseSmartTransfer;
    s.UsePeerAddressForPassive = o.IsUseControlChannelIPConnectWhenPasv;

    // When no switch is set, the mode is 0.
    s.Utf8Mode =
        static_cast<TUtf8Mode>(PickLater({o.IsUseLocalCharset, o.IsUseAutoCheckUTF8, o.IsUseUTF8}, 0));

    // Unlike the other groups, the first set switch wins here.
    s.SecurityMode =
        static_cast<TSecurityMode>(PickFirst({o.IsNoSSL, o.IsAuthSSL, o.IsAbsoluteSSL, o.IsAuthTLS}));
    s.SslMethod = SmallValue(o.SSLVersion, 3);
    s.UseModeZ = o.IsEnableModeZ;
    s.AllowPlainFallback = o.IsAllowPlainFallback;

    s.AutoReconnect = o.IsAutoReConnectIfQueueHaveCommand;
    s.UploadNameCase = SmallValue(o.UploadRenameRules, 3);
    s.DownloadNameCase = SmallValue(o.DownloadRenameRules, 3);
    s.ListByChangeDir = o.IsShowAllServerFile;
    s.SendFeat = o.SendFEATCommand;
    s.SendClnt = o.SendCLNTCommand;

    ApplyProxy(s, config, proxyId);
    session.SetSettings(std::move(s));
    // Keep-alive command 1 stays 1 and any other value becomes 0; the interval is clamped to
    // 10-180, so 5 gives 10.
    return TKeepAliveSetting{o.IsFreeSendKeepConnectCommand, o.FreeKeepConnectCommand == 1 ? 1 : 0,
                             std::clamp<int32_t>(o.SendCommandIntervalTime, 10, 180)};
}

void ApplyTargetLogin(TQFtpClient& session, const TConnectTarget& t) {
    TQFtpSettings s = session.Settings();
    s.Host = t.Host;
    s.Port = static_cast<uint16_t>(std::clamp<int32_t>(t.Port, 0, 65535));
    s.UserName = t.User;
    s.Password = t.Password;
    // Unknown one-time-password modes become plain.
    s.OtpMode = IsKnown(t.OtpMode) ? t.OtpMode : TOtpMode::Plain;
    session.SetSettings(std::move(s));
}

TKeepAliveSetting SetupSession(TQFtpClient& s, const TConnectTarget& t, const TConfigManage& config) {
    ApplyTargetLogin(s, t);
    if (t.SiteOptions) {
        // Working on a copy means ApplyZeroDefaults leaves the target's stored options untouched.
        TSiteOptions options = *t.SiteOptions;
        options.ApplyZeroDefaults();
        return ApplyConnectionOptions(s, options, config, options.ProxyServerID);
    }
    // The configuration itself serves as the program-wide options.
    return ApplyConnectionOptions(s, config, config, t.ProxyId);
}

bool FindSiteTarget(TStores& stores, const std::string& name, int32_t id, TConnectTarget& target,
                    std::string& error) {
    try {
        // An id of -1 means a lookup by name, and the site found overwrites id.
        if (id == -1 && !FindSiteByName(*stores.Sites, name, id)) {
            error = "no site named \"" + name + "\"";
            return false;
        }
        SiteInfo site;
        if (!stores.Sites->GetSite(id, site, true, false)) {
            error = "no site with id " + std::to_string(id);
            return false;
        }
        if (site.SiteType != TSiteType::Site) {
            error = "\"" + site.ServerName + "\" is a group, not a site";
            return false;
        }
        target = TargetFromSite(site);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool FindFavoriteTarget(TStores& stores, int32_t id, TConnectTarget& target, std::string& error) {
    try {
        FavoriteInfo favorite;
        if (!stores.Favorites->GetLocalFavorite(id, favorite, false)) {
            error = "no favourite with id " + std::to_string(id);
            return false;
        }
        target = TargetFromFavorite(favorite);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace tarnwick
