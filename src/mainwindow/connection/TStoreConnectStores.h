/*
 * Declares the TConnectStores implementation that connecting uses over the program's TStores. It
 * keeps only a reference to that object, which must outlive it, and every override forwards to it.
 */
#pragma once
// Connecting backed by the program's stores: local favourites in Favorite.db, sites in Site.db,
// options from the configuration object.
#include "client/TConnectStores.h"

namespace tarnwick {

class TStores;

class TStoreConnectStores final : public TConnectStores {
public:
    // Explicit, so a TStores is never converted into this adapter implicitly.
    explicit TStoreConnectStores(TStores& stores) : stores_(stores) {}

    std::optional<TFavoriteRecord> GetFavorite(int32_t id) override;
    std::optional<std::pair<int32_t, std::string>> FindFavorite(const std::string& address, int32_t port,
                                                                const std::string& user) override;
    void SetFavoritePassword(int32_t id, const std::string& password) override;
    void SetFavoriteSecurityMode(int32_t id, std::optional<TSecurityMode> mode) override;
    int32_t AddFavorite(const TFavoriteRecord& favorite) override;
    void SaveFavoriteTraffic(int32_t id, const TTrafficStatistics& traffic) override;
    std::vector<std::pair<int32_t, std::string>> FavoriteHosts() override;
    std::vector<std::pair<int32_t, std::string>> FavoriteNames() override;
    bool FavoriteExists(const std::string& address, int32_t port, const std::string& user,
                        const std::string& password) override;
    std::vector<std::pair<int32_t, std::string>> ProxyNames() override;
    std::optional<TSiteRecord> GetSite(int32_t id) override;
    void SaveSiteTraffic(int32_t id, const TTrafficStatistics& traffic) override;
    void SetLastLoginSiteID(int32_t id) override;
    TKeepAliveSetting SetupSession(TQFtpClient& session, const TConnectTarget& target) override;

private:
    // Not owned. The favourites, the sites and the configuration are all reached through it on
    // each call.
    TStores& stores_;
};

} // namespace tarnwick
