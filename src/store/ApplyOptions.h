#pragma once
// The stored options as session settings: the global options (with the chosen proxy) for
// connections that do not come from a saved site, a site's own options for a saved site.
#include "store/TConfigManage.h"
#include "store/TSiteOptions.h"

#include <cstdint>

namespace tarnwick {

class TQFtpClient;

// The keep-alive part of the options, which the session's owner runs (a timer sending the
// command while the session is idle).
struct TKeepAliveSetting {
    bool Enabled = false;
    int Command = 0; // 0 "NOOP", 1 "PWD"
    int IntervalSeconds = 30;
};

// The proxy with that id from the configuration's list gives the proxy settings; no such proxy
// (-1, 0 or a deleted one) means no proxy.
TKeepAliveSetting ApplyGlobalOptions(TQFtpClient& session, const TConfigManage& config, int32_t proxyId);

// A site's options; a stored 0 for the graceful-close delay and count, the command retries or the
// data timeout becomes its usual value, in options too. The proxy is the one the options name.
TKeepAliveSetting ApplySiteOptions(TQFtpClient& session, TSiteOptions& options, const TConfigManage& config);

} // namespace tarnwick
