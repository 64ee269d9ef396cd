#pragma once
// Applied options reaching the live session: only the parts of the connection settings whose
// sections changed are put onto it, so that what the current connection was given besides the
// program-wide options (a URL's security mode, the proxy of a typed address) stays.
#include "session/SessionSetup.h"

#include <set>
#include <string>

namespace tarnwick {

class TQFtpClient;
class TConfigManage;

// sections: the Config.ini sections that changed; proxies: the proxy list changed. When the
// session is connected to a saved site (which has options of its own) only the speed limits
// change. Returns the program-wide keep-alive setting.
TKeepAliveSetting ApplyChangedConnectionOptions(TQFtpClient& session, const TConfigManage& config,
                                                const std::set<std::string>& sections, bool proxies,
                                                bool connectedToSite);

} // namespace tarnwick
