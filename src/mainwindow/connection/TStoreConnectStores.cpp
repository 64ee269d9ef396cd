/*
 * Adapts the favourite store, the site store and the configuration to the TConnectStores
 * interface. Each call forwards to stores_.Favorites, stores_.Sites or stores_.Config, and copies
 * between the stores' info records and the connect records field by field. Lookups return
 * std::nullopt when the store call fails. The list calls copy the id and text pairs into new
 * vectors.
 */
#include "mainwindow/connection/TStoreConnectStores.h"

#include "session/SessionSetup.h"
#include "store/TStores.h"

namespace tarnwick {

// Reads the favourite with the extra flag set to true, then copies every field the connect record
// uses, including the security mode and the traffic.
std::optional<TFavoriteRecord> TStoreConnectStores::GetFavorite(int32_t id) {
    FavoriteInfo info;
    if (!stores_.Favorites->GetLocalFavorite(id, info, true))
        return std::nullopt;
    TFavoriteRecord r;
    r.ID = info.ID;
    r.ServerName = info.ServerName;
    r.ServerAddr = info.ServerAddr;
    r.UserName = info.UserName;
    r.Password = info.Password;
    r.LocalPath = info.LocalPath;
    r.RemotePath = info.RemotePath;
    r.ServerViewType = info.ServerViewType;
    r.ServerViewID = info.ServerViewID;
    r.ProxyServerID = info.ProxyServerID;
    r.Port = info.Port;
    r.Created = info.CreateDatetime;
    r.PasswordType = info.PasswordType;
    r.Traffic = info.Traffic;
    r.SecurityMode = info.SecurityMode;
    return r;
}

// On success the store fills in the id and the saved password for this address, port and user. On
// failure nothing is returned, so the -1 is never seen by the caller.
std::optional<std::pair<int32_t, std::string>>
TStoreConnectStores::FindFavorite(const std::string& address, int32_t port, const std::string& user) {
    int32_t id = -1;
    std::string password;
    if (!stores_.Favorites->FindLocalFavorite(address, port, user, id, password))
        return std::nullopt;
    return std::make_pair(id, password);
}

void TStoreConnectStores::SetFavoritePassword(int32_t id, const std::string& password) {
    stores_.Favorites->SetLocalFavoritePassword(id, password);
}

void TStoreConnectStores::SetFavoriteSecurityMode(int32_t id, std::optional<TSecurityMode> mode) {
    stores_.Favorites->SetLocalFavoriteSecurityMode(id, mode);
}

// The info record carries no security mode here, so a set mode is written by a second call, using
// the id the store returns. An unset mode leaves the new favourite's mode to the store. The
// record's ID and Traffic are not copied.
int32_t TStoreConnectStores::AddFavorite(const TFavoriteRecord& r) {
    FavoriteInfo info;
    info.ServerName = r.ServerName;
    info.ServerAddr = r.ServerAddr;
    info.UserName = r.UserName;
    info.Password = r.Password;
    info.LocalPath = r.LocalPath;
    info.RemotePath = r.RemotePath;
    info.ServerViewType = r.ServerViewType;
    info.ServerViewID = r.ServerViewID;
    info.ProxyServerID = r.ProxyServerID;
    info.Port = r.Port;
    info.CreateDatetime = r.Created;
    info.PasswordType = r.PasswordType;
    const int32_t id = stores_.Favorites->AddLocalFavorite(info);
    if (r.SecurityMode)
        stores_.Favorites->SetLocalFavoriteSecurityMode(id, r.SecurityMode);
    return id;
}

void TStoreConnectStores::SaveFavoriteTraffic(int32_t id, const TTrafficStatistics& traffic) {
    stores_.Favorites->SaveLocalFavoriteTraffic(id, traffic);
}

std::vector<std::pair<int32_t, std::string>> TStoreConnectStores::FavoriteHosts() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& item : stores_.Favorites->ListLocalFavoriteHosts())
        out.emplace_back(item.first, item.second);
    return out;
}

// A record that reads successfully but is of any site type other than Site is treated like a
// missing one.
std::optional<TSiteRecord> TStoreConnectStores::GetSite(int32_t id) {
    SiteInfo info;
    if (!stores_.Sites->GetSite(id, info, true, true) || info.SiteType != TSiteType::Site)
        return std::nullopt;
    TSiteRecord r;
    r.ID = info.SiteID;
    r.ServerName = info.ServerName;
    r.ServerAddr = info.ServerAddr;
    r.UserName = info.UserName;
    r.Password = info.Password;
    r.LocalPath = info.LocalPath;
    r.RemotePath = info.RemotePath;
    r.ServerViewType = info.ServerViewType;
    r.Port = info.Port;
    r.PasswordType = info.PasswordType;
    r.Traffic = info.Traffic;
    r.Options = TSiteOptions::Decode(info.Options);
    return r;
}

void TStoreConnectStores::SaveSiteTraffic(int32_t id, const TTrafficStatistics& traffic) {
    stores_.Sites->SaveTrafficStatistics(id, traffic);
}

// Only the configuration object in memory changes; nothing here writes it out.
void TStoreConnectStores::SetLastLoginSiteID(int32_t id) {
    stores_.Config->LastLoginSiteID = id;
}

// Applies the configuration to the session for this target through the free SetupSession, and
// hands back the keep-alive setting it returns.
TKeepAliveSetting TStoreConnectStores::SetupSession(TQFtpClient& session, const TConnectTarget& target) {
    return tarnwick::SetupSession(session, target, *stores_.Config);
}

} // namespace tarnwick

namespace tarnwick {

std::vector<std::pair<int32_t, std::string>> TStoreConnectStores::FavoriteNames() {
    std::vector<std::pair<int32_t, std::string>> out;
    for (const auto& item : stores_.Favorites->ListLocalFavoriteNames())
        out.emplace_back(item.first, item.second);
    return out;
}

bool TStoreConnectStores::FavoriteExists(const std::string& address, int32_t port, const std::string& user,
                                         const std::string& password) {
    return stores_.Favorites->LocalFavoriteExists(address, port, user, password);
}

std::vector<std::pair<int32_t, std::string>> TStoreConnectStores::ProxyNames() {
    std::vector<std::pair<int32_t, std::string>> out;
    // Proxy names come from the configuration's proxy list, in that list's order.
    for (const TSetupProxyItem& item : stores_.Config->ProxyList)
        out.emplace_back(item.ID, item.Name);
    return out;
}

} // namespace tarnwick
