/*
 * Pushes edited connection options onto a live TQFtpClient, changing only the groups whose
 * Config.ini sections are in sections, plus the proxy fields when proxies is set. It always
 * returns the keep-alive setting for the caller to apply. While connected to a site only the speed
 * limits change. Otherwise the whole configuration goes through ApplyConnectionOptions, and the
 * groups that were not edited are copied back from a snapshot taken before.
 */
#include "options/OptionsSession.h"

#include "engine/TQFtpClient.h"
#include "store/TConfigManage.h"

#include <algorithm>

namespace tarnwick {

namespace {

bool Has(const std::set<std::string>& sections, const char* name) {
    return sections.count(name) > 0;
}

} // namespace

TKeepAliveSetting ApplyChangedConnectionOptions(TQFtpClient& s, const TConfigManage& config,
                                                const std::set<std::string>& sections, bool proxies,
                                                bool connectedToSite) {
    // A limit that is switched off, or a negative value, becomes 0: on with -5 gives 0, off with
    // 200 gives 0, on with 200 gives 200.
    const auto limit = [](bool on, int32_t value) { return on ? std::max<int64_t>(value, 0) : 0; };
    // The interval is forced into 10..180, so 5 becomes 10 and 500 becomes 180; any command choice
    // other than 1 becomes 0.
    const TKeepAliveSetting keepAlive{config.IsFreeSendKeepConnectCommand,
                                      config.FreeKeepConnectCommand == 1 ? 1 : 0,
                                      std::clamp<int32_t>(config.SendCommandIntervalTime, 10, 180)};
    if (connectedToSite) {
        if (Has(sections, "Transfer")) {
            s.SetUploadSpeedLimit(limit(config.IsUploadSpeed, config.UploadSpeed));
            s.SetDownloadSpeedLimit(limit(config.IsDownloadSpeed, config.DownloadSpeed));
        }
        return keepAlive;
    }
    // Everything onto the session, then the parts that did not change put back as they were.
    const TQFtpSettings before = s.Settings();
    const TDataConnectionMode mode = s.DataConnectionMode();
    const int64_t up = s.UploadSpeedLimit(), down = s.DownloadSpeedLimit();
    // Passing before.ProxyProfile keeps the session's proxy profile through the full apply.
    ApplyConnectionOptions(s, config, config, before.ProxyProfile);
    TQFtpSettings now = s.Settings();
    if (!Has(sections, "Connect")) {
        now.ConnectTimeout = before.ConnectTimeout;
        now.ReconnectCount = before.ReconnectCount;
        now.ReconnectDelay = before.ReconnectDelay;
        now.DataConnectTimeout = before.DataConnectTimeout;
        now.DataRetryCount = before.DataRetryCount;
        now.AcceptTimeout = before.AcceptTimeout;
        now.CommandTimeout = before.CommandTimeout;
        now.ClosedReconnectDelay = before.ClosedReconnectDelay;
        now.WelcomeFailLimit = before.WelcomeFailLimit;
        now.PortRangeLow = before.PortRangeLow;
        now.PortRangeHigh = before.PortRangeHigh;
        now.RandomPortInRange = before.RandomPortInRange;
        now.RetryLimit = before.RetryLimit;
        now.DataReadTimeout = before.DataReadTimeout;
    }
    if (!Has(sections, "Transfer")) {
        s.SetUploadSpeedLimit(up);
        s.SetDownloadSpeedLimit(down);
        s.SetDataConnectionMode(mode);
        now.TransferType = before.TransferType;
        now.ShareTransferFiles = before.ShareTransferFiles;
        now.ResumeOnRetry = before.ResumeOnRetry;
        now.UsePeerAddressForPassive = before.UsePeerAddressForPassive;
    }
    if (!Has(sections, "Charset"))
        now.Utf8Mode = before.Utf8Mode;
    if (!Has(sections, "SSL")) {
        now.SecurityMode = before.SecurityMode;
        now.SslMethod = before.SslMethod;
        now.UseModeZ = before.UseModeZ;
        now.AllowPlainFallback = before.AllowPlainFallback;
    }
    if (!Has(sections, "Advance")) {
        now.AutoReconnect = before.AutoReconnect;
        now.UploadNameCase = before.UploadNameCase;
        now.DownloadNameCase = before.DownloadNameCase;
        now.SendFeat = before.SendFeat;
        now.SendClnt = before.SendClnt;
    }
    if (!Has(sections, "Normal"))
        now.ListByChangeDir = before.ListByChangeDir;
    // The proxy fields follow the proxies flag, not a section name.
    if (!proxies) {
        now.ProxyType = before.ProxyType;
        now.ProxyHost = before.ProxyHost;
        now.ProxyPort = before.ProxyPort;
        now.ProxyUser = before.ProxyUser;
        now.ProxyPassword = before.ProxyPassword;
    }
    // A single SetSettings with the merged result leaves every group that was not edited as it was
    // before the apply.
    s.SetSettings(std::move(now));
    return keepAlive;
}

} // namespace tarnwick
