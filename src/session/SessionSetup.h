#pragma once
// Connect targets and stored options as session settings: the one place where a session gets
// its address, login and connection options, for the window, tarnwick-cli, tasks and the tools.
#include "session/TConnectTarget.h"

#include <cstdint>
#include <string>

namespace tarnwick {

class TQFtpClient;
class TConfigManage;
class TStores;
struct TConnectionOptions;

// The keep-alive part of the options, which the session's owner runs (a timer sending the
// command while the session is idle).
struct TKeepAliveSetting {
    bool Enabled = false;
    int Command = 0; // 0 "NOOP", 1 "PWD"
    int IntervalSeconds = 30;
};

// Connection options (program-wide or a site's) as session settings; the proxy is the one of the
// configuration's list with that id (none for -1, 0 or a deleted one).
TKeepAliveSetting ApplyConnectionOptions(TQFtpClient& session, const TConnectionOptions& options,
                                         const TConfigManage& config, int32_t proxyId);

// Only the address and login of the target (host, port, user, password, one-time-password mode).
void ApplyTargetLogin(TQFtpClient& session, const TConnectTarget& target);

// Address, login and options of the target onto the session: a site's own options (a stored 0
// for the graceful-close delay and count, the command retries or the data timeout meaning its
// usual value), otherwise the program-wide options with the target's proxy. The target is
// expected to have passed ValidateTarget.
TKeepAliveSetting SetupSession(TQFtpClient& session, const TConnectTarget& target,
                               const TConfigManage& config);

// Stored targets by name or id, for callers that have no records at hand (tarnwick-cli, tasks).
// A site by name (the first site whose ServerName equals it) when id is -1, else by id. False
// with a one-line error when there is no such site or favourite, or it is a group.
bool FindSiteTarget(TStores& stores, const std::string& name, int32_t id, TConnectTarget& target,
                    std::string& error);
bool FindFavoriteTarget(TStores& stores, int32_t id, TConnectTarget& target, std::string& error);

} // namespace tarnwick
