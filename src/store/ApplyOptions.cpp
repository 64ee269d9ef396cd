/*
 * Copies either the global configuration or one site's options onto a TQFtpClient, clamping each
 * value to a usable range, and returns the keep-alive setting for the caller to use. Both entry
 * points set the same client fields through the same helpers. The site version first fills zero
 * fields of o with defaults, so it changes its argument, and it takes the proxy from the site,
 * while the global version uses the proxy id the caller passes.
 */
#include "store/ApplyOptions.h"

#include "engine/TQFtpClient.h"

#include <algorithm>

namespace tarnwick {

namespace {

// Negative counts and timeouts become 0, e.g. -5 gives 0.
int NonNegative(int32_t v) {
    return std::max<int32_t>(v, 0);
}

uint16_t PortValue(int32_t v) {
    // 0 becomes 1 and 70000 becomes 65535.
    return static_cast<uint16_t>(std::clamp<int32_t>(v, 1, 65535));
}

// Active-mode ports: the configured range, or 5000-65533 when no range is set.
void ApplyPortRange(TQFtpClient& s, bool limited, int32_t low, int32_t high) {
    if (!limited) {
        s.PortRangeLow = 5000;
        s.PortRangeHigh = 65533;
        return;
    }
    // A reversed range is swapped: low 6000 and high 5000 give 5000 to 6000.
    const uint16_t a = PortValue(low), b = PortValue(high);
    s.PortRangeLow = std::min(a, b);
    s.PortRangeHigh = std::max(a, b);
}

void ApplyProxy(TQFtpClient& s, const TConfigManage& config, int32_t proxyId) {
    // The profile id is kept even when the proxy fields are cleared.
    s.ProxyProfile = proxyId;
    // Ids 0 and -1 are never looked up and clear the proxy, as do a missing profile or a type
    // outside 1 to 3.
    const TSetupProxyItem* proxy = proxyId > 0 || proxyId < -1 ? config.FindProxy(proxyId) : nullptr;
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

// Radio groups: the later button that is set wins, as the options dialog stores them.
uint8_t PickLater(std::initializer_list<bool> buttons, uint8_t fallback) {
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
    uint8_t i = 0;
    for (bool b : buttons) {
        if (b)
            return i;
        ++i;
    }
    return 0;
}

} // namespace

TKeepAliveSetting ApplyGlobalOptions(TQFtpClient& s, const TConfigManage& c, int32_t proxyId) {
    s.SetConnectTimeout(NonNegative(c.ControlConnectTimeout));
    // Scaled by 1000: a setting of 3 becomes 3000.
    s.ReconnectDelay = static_cast<int64_t>(NonNegative(c.ControlConnectRepeatTime)) * 1000;
    s.ReconnectCount = NonNegative(c.ControlConnectRepeatCount);
    s.CommandTimeout = NonNegative(c.CommandTimeout);
    s.SetDataConnectTimeout(NonNegative(c.DataConnectConnectTimeout));
    s.DataRetryCount = NonNegative(c.DataConnectRepeatCount);
    s.AcceptTimeout = NonNegative(c.AcceptWaitTimeout);
    s.ClosedReconnectDelay = NonNegative(c.WaitTimeAfterGracefullyClosed);
    s.WelcomeFailLimit = NonNegative(c.RepeatCountGracefullyClosed);
    ApplyPortRange(s, c.IsLimitDataPortRange, c.DataPortMinValue, c.DataPortMaxValue);
    s.RandomPortInRange = c.IsPortModeRandomPort;
    s.RetryLimit = NonNegative(c.CommandFailRepeatCount);
    s.DataReadTimeout = NonNegative(c.DataConnectRecvSendTimeOut);
    // A disabled limit is stored as 0.
    s.UploadSpeedLimit = c.IsUploadSpeed ? NonNegative(c.UploadSpeed) : 0;
    s.DownloadSpeedLimit = c.IsDownloadSpeed ? NonNegative(c.DownloadSpeed) : 0;
    // With neither button set, the client keeps its current transfer type, and below its data
    // connection mode.
    s.TransferType = PickLater({c.IsBinaryMode, c.IsAsciiMode}, s.TransferType);
    s.DataConnectionMode = PickLater({c.IsPasvMode, c.IsPortMode}, s.DataConnectionMode);
    s.ShareTransferFiles = c.IsFileShareAccess;
    s.ResumeOnRetry = c.IsUseSmartTransfer;
    s.UsePeerAddressForPassive = c.IsUseControlChannelIPConnectWhenPasv;
    s.Utf8Mode = PickLater({c.IsUseLocalCharset, c.IsUseAutoCheckUTF8, c.IsUseUTF8}, 0);
    s.SecurityMode = PickFirst({c.IsNoSSL, c.IsAuthSSL, c.IsAbsoluteSSL, c.IsAuthTLS});
    s.SetSslMethod(static_cast<uint8_t>(std::clamp<int32_t>(c.SSLVersion, 0, 3)));
    s.UseModeZ = c.IsEnableModeZ;
    s.AllowPlainFallback = c.IsAllowPlainFallback;
    s.ListByChangeDir = c.IsShowAllServerFile;
    s.AutoReconnect = c.IsAutoReConnectIfQueueHaveCommand;
    s.UploadNameCase = static_cast<uint8_t>(std::clamp<int32_t>(c.UploadRenameRules, 0, 3));
    s.DownloadNameCase = static_cast<uint8_t>(std::clamp<int32_t>(c.DownloadRenameRules, 0, 3));
    s.SendFeat = c.SendFEATCommand;
    s.SendClnt = c.SendCLNTCommand;
    ApplyProxy(s, c, proxyId);
    // Keep-alive command index 1 only when configured as 1, else 0; the interval is clamped to 10
    // to 180, so 5 gives 10 and 300 gives 180.
    return TKeepAliveSetting{c.IsFreeSendKeepConnectCommand, c.FreeKeepConnectCommand == 1 ? 1 : 0,
                             std::clamp<int32_t>(c.SendCommandIntervalTime, 10, 180)};
}

TKeepAliveSetting ApplySiteOptions(TQFtpClient& s, TSiteOptions& o, const TConfigManage& config) {
    // Must come first, since every field read below may have been a zero filled in here.
    o.ApplyZeroDefaults();
    s.SetConnectTimeout(NonNegative(o.ControlConnectTimeout));
    s.ReconnectCount = NonNegative(o.ControlConnectRepeatCount);
    s.ReconnectDelay = static_cast<int64_t>(NonNegative(o.ControlConnectRepeatTime)) * 1000;
    s.SetDataConnectTimeout(NonNegative(o.DataConnectConnectTimeout));
    s.DataRetryCount = NonNegative(o.DataConnectRepeatCount);
    s.AcceptTimeout = NonNegative(o.AcceptWaitTimeout);
    s.CommandTimeout = NonNegative(o.CommandTimeout);
    s.ClosedReconnectDelay = NonNegative(o.WaitTimeAfterGracefullyClosed);
    s.WelcomeFailLimit = NonNegative(o.RepeatCountGracefullyClosed);
    ApplyPortRange(s, o.IsLimitDataPortRange, o.DataPortMinValue, o.DataPortMaxValue);
    s.RandomPortInRange = o.IsPortModeRandomPort;
    s.RetryLimit = NonNegative(o.CommandFailRepeatCount);
    s.DataReadTimeout = NonNegative(o.DataConnectRecvSendTimeOut);

    s.UploadSpeedLimit = o.IsUploadSpeed ? NonNegative(o.UploadSpeed) : 0;
    s.DownloadSpeedLimit = o.IsDownloadSpeed ? NonNegative(o.DownloadSpeed) : 0;
    s.TransferType = PickLater({o.IsBinaryMode, o.IsAsciiMode}, s.TransferType);
    s.DataConnectionMode = PickLater({o.IsPasvMode, o.IsPortMode}, s.DataConnectionMode);
    s.ShareTransferFiles = o.IsFileShareAccess;
    s.ResumeOnRetry = o.IsUseSmartTransfer;
    s.UsePeerAddressForPassive = o.IsUseControlChannelIPConnectWhenPasv;

    s.Utf8Mode = PickLater({o.IsUseLocalCharset, o.IsUseAutoCheckUTF8, o.IsUseUTF8}, 0);

    s.SecurityMode = PickFirst({o.IsNoSSL, o.IsAuthSSL, o.IsAbsoluteSSL, o.IsAuthTLS});
    // Capped at 3 like the global version.
    s.SetSslMethod(std::min<uint8_t>(o.SSLVersion, 3));
    s.UseModeZ = o.IsEnableModeZ;
    s.AllowPlainFallback = o.IsAllowPlainFallback;

    s.AutoReconnect = o.IsAutoReConnectIfQueueHaveCommand;
    s.UploadNameCase = std::min<uint8_t>(o.UploadRenameRules, 3);
    s.DownloadNameCase = std::min<uint8_t>(o.DownloadRenameRules, 3);
    s.ListByChangeDir = o.IsShowAllServerFile;
    s.SendFeat = o.SendFEATCommand;
    s.SendClnt = o.SendCLNTCommand;

    // The proxy comes from the site's own ProxyServerID, looked up in the global configuration.
    ApplyProxy(s, config, o.ProxyServerID);
    return TKeepAliveSetting{o.IsFreeSendKeepConnectCommand, o.FreeKeepConnectCommand == 1 ? 1 : 0,
                             std::clamp<int32_t>(o.SendCommandIntervalTime, 10, 180)};
}

} // namespace tarnwick
