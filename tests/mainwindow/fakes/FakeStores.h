#pragma once
// Favourites and sites in memory for the connection flow; options applied as plain settings.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/TConnectStores.h"
#include "engine/TQFtpClient.h"

namespace tarnwick::test {

struct FakeStores : TConnectStores {
    std::map<int32_t, TFavoriteRecord> Favorites;
    std::map<int32_t, TSiteRecord> Sites;
    std::map<int32_t, TTrafficStatistics> SavedFavoriteTraffic, SavedSiteTraffic;
    TSiteKeepAlive SiteKeepAlive;
    int32_t LastLoginSiteID = 0;
    int GlobalApplied = 0, SiteApplied = 0;
    // Connection settings the tests want (short timeouts, no retries).
    std::function<void(TQFtpSettings&)> Settings = [](TQFtpSettings& s) {
        s.ReconnectCount = 0;
        s.ConnectTimeout = 5;
        s.CommandTimeout = 20;
        s.AutoReconnect = false;
    };

    std::optional<TFavoriteRecord> GetFavorite(int32_t id) override {
        auto it = Favorites.find(id);
        if (it == Favorites.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::pair<int32_t, std::string>> FindFavorite(const std::string& address, int32_t port,
                                                                const std::string& user) override {
        for (const auto& [id, f] : Favorites)
            if (f.ServerAddr == address && f.Port == port && f.UserName == user)
                return std::make_pair(id, f.Password);
        return std::nullopt;
    }
    void SetFavoritePassword(int32_t id, const std::string& password) override {
        Favorites[id].Password = password;
    }
    void SetFavoriteSecurityMode(int32_t id, std::optional<TSecurityMode> mode) override {
        Favorites[id].SecurityMode = mode;
    }
    int32_t AddFavorite(const TFavoriteRecord& favorite) override {
        const int32_t id = Favorites.empty() ? 1 : Favorites.rbegin()->first + 1;
        Favorites[id] = favorite;
        Favorites[id].ID = id;
        return id;
    }
    void SaveFavoriteTraffic(int32_t id, const TTrafficStatistics& t) override {
        SavedFavoriteTraffic[id] = t;
    }
    std::vector<std::pair<int32_t, std::string>> FavoriteHosts() override {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto& [id, f] : Favorites)
            out.emplace_back(id, f.ServerAddr);
        return out;
    }
    std::vector<std::pair<int32_t, std::string>> FavoriteNames() override {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto& [id, f] : Favorites)
            out.emplace_back(id, f.ServerName);
        return out;
    }
    bool FavoriteExists(const std::string& a, int32_t port, const std::string& u,
                        const std::string& p) override {
        for (const auto& [id, f] : Favorites)
            if (f.ServerAddr == a && f.Port == port && f.UserName == u && f.Password == p)
                return true;
        return false;
    }
    std::vector<std::pair<int32_t, std::string>> ProxyNames() override { return {}; }
    std::optional<TSiteRecord> GetSite(int32_t id) override {
        auto it = Sites.find(id);
        if (it == Sites.end())
            return std::nullopt;
        return it->second;
    }
    void SaveSiteTraffic(int32_t id, const TTrafficStatistics& t) override { SavedSiteTraffic[id] = t; }
    void SetLastLoginSiteID(int32_t id) override { LastLoginSiteID = id; }
    TKeepAliveSetting SetupSession(TQFtpClient& session, const TConnectTarget& target) override {
        ApplyTargetLogin(session, target);
        TQFtpSettings settings = session.Settings();
        settings.SecurityMode = TSecurityMode::None; // the program-wide options: plain FTP
        ++(target.SiteOptions ? SiteApplied : GlobalApplied);
        Settings(settings);
        session.SetSettings(std::move(settings));
        return target.SiteOptions ? SiteKeepAlive : TKeepAliveSetting();
    }
};

} // namespace tarnwick::test
