#pragma once
// A session set up from a stored site or local favourite the way the main window's connection
// flow does it: host, port, login and one-time-password mode from the store, then the site's own
// options, or the global options with the favourite's proxy. Uses the process-wide stores
// (OpenAllStores()). The initial remote folder is left to the caller (RemotePath of the record).
#include <string>

namespace tarnwick {

class TQFtpClient;

// A site by name (the first site whose ServerName equals it) when siteIdOrMinus1 is -1, else by id.
// False with a one-line error when there is no such site, it is a group, or its address, port or
// user is missing.
bool SetupSessionFromSite(TQFtpClient& session, const std::string& nameOrEmpty, int siteIdOrMinus1,
                          std::string& error);
bool SetupSessionFromFavorite(TQFtpClient& session, int favoriteId, std::string& error);

// The remote folder the connection should open first ("" for the login folder), as the last
// successful setup found it.
const std::string& LastSetupRemotePath();

} // namespace tarnwick
