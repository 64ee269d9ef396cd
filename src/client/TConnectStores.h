#pragma once
// What connecting needs from the stores: local favourites, stored sites, their traffic
// records, and the options that become session settings. The program backs it with the
// databases and the configuration; tests may use fakes.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/DateTime.h"
#include "common/Modes.h"
#include "session/SessionSetup.h"
#include "store/TTrafficStatistics.h"

namespace tarnwick {

class TQFtpClient;

struct TFavoriteRecord {
    int32_t ID = -1;
    std::string ServerName;
    std::string ServerAddr;
    std::string UserName;
    std::string Password;
    std::string LocalPath;
    std::string RemotePath;
    TServerViewType ServerViewType = TServerViewType::RemotePath;
    int32_t ServerViewID = -1;
    int32_t ProxyServerID = 0;
    int32_t Port = 21;
    TDateTime Created = 0;
    TPasswordType PasswordType = TPasswordType::Plain;
    TTrafficStatistics Traffic;
    std::optional<TSecurityMode> SecurityMode; // the remembered TLS choice; none: as the options say
};

// The keep-alive settings of a stored site (its Connection section).
using TSiteKeepAlive = TKeepAliveSetting;

struct TSiteRecord {
    int32_t ID = -1;
    std::string ServerName;
    std::string ServerAddr;
    std::string UserName;
    std::string Password;
    std::string LocalPath;
    std::string RemotePath;
    TServerViewType ServerViewType = TServerViewType::RemotePath;
    int32_t Port = 21;
    TPasswordType PasswordType = TPasswordType::Plain;
    TTrafficStatistics Traffic;
    TSiteOptions Options; // the site's own connection options
};

class TConnectStores {
public:
    virtual ~TConnectStores() = default;

    virtual std::optional<TFavoriteRecord> GetFavorite(int32_t id) = 0;
    // The first favourite with this address, port and user: its id and password.
    virtual std::optional<std::pair<int32_t, std::string>>
    FindFavorite(const std::string& address, int32_t port, const std::string& user) = 0;
    virtual void SetFavoritePassword(int32_t id, const std::string& password) = 0;
    // Remembers the TLS choice a favourite connected with (-1: as the options say).
    virtual void SetFavoriteSecurityMode(int32_t id, std::optional<TSecurityMode> mode) = 0;
    virtual int32_t AddFavorite(const TFavoriteRecord& favorite) = 0; // the new id, -1 on failure
    virtual void SaveFavoriteTraffic(int32_t id, const TTrafficStatistics& traffic) = 0;
    virtual std::vector<std::pair<int32_t, std::string>> FavoriteHosts() = 0; // (id, address), by address
    virtual std::vector<std::pair<int32_t, std::string>> FavoriteNames() = 0; // (id, name), newest first
    virtual bool FavoriteExists(const std::string& address, int32_t port, const std::string& user,
                                const std::string& password) = 0;
    virtual std::vector<std::pair<int32_t, std::string>> ProxyNames() = 0; // the configuration's proxies

    virtual std::optional<TSiteRecord> GetSite(int32_t id) = 0;
    virtual void SaveSiteTraffic(int32_t id, const TTrafficStatistics& traffic) = 0;
    virtual void SetLastLoginSiteID(int32_t id) = 0;

    // The target's address, login and options (a site's own, else the global ones with the
    // target's proxy) as session settings.
    virtual TKeepAliveSetting SetupSession(TQFtpClient& session, const TConnectTarget& target) = 0;
};

} // namespace tarnwick
