/*
 * Fills a TQFtpClient from a stored site, found by name or id, or from a local favourite, after
 * checking that address, port and user name are present. Both paths open the process-wide stores,
 * copy host, port, login and one-time-password mode, then apply options. Only on success do they
 * record the record's remote folder for LastSetupRemotePath. Any std::exception raised on the way
 * becomes a false result with its text in error.
 */
#include "store/StoreSessionSetup.h"

#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "store/ApplyOptions.h"
#include "store/TStores.h"

namespace tarnwick {

namespace {

// Kept per thread, so LastSetupRemotePath reports the setup this thread ran last; a failed setup
// leaves the earlier value in place.
thread_local std::string RemotePathOfLastSetup;

// The search result is filtered again: only a site-type row whose ServerName equals name exactly
// counts, and the first in the search's order wins; id is untouched when none does.
bool FindSiteByName(TSiteDatabaseMng& sites, const std::string& name, int32_t& id) {
    for (const auto& r : sites.SearchSites(TSiteDatabaseMng::SearchByName, name, 0, 0, false))
        if (r.SiteType == SiteTypeSite && r.ServerName == name) {
            id = r.SiteID;
            return true;
        }
    return false;
}

} // namespace

const std::string& LastSetupRemotePath() {
    return RemotePathOfLastSetup;
}

bool SetupSessionFromSite(TQFtpClient& session, const std::string& nameOrEmpty, int siteIdOrMinus1,
                          std::string& error) {
    try {
        TStores& stores = OpenAllStores();
        int32_t id = siteIdOrMinus1;
        if (id == -1 && !FindSiteByName(*stores.Sites, nameOrEmpty, id)) {
            error = "no site named \"" + nameOrEmpty + "\"";
            return false;
        }
        SiteInfo site;
        if (!stores.Sites->GetSite(id, site, true, false)) {
            error = "no site with id " + std::to_string(id);
            return false;
        }
        if (site.SiteType != SiteTypeSite) {
            error = "\"" + site.ServerName + "\" is a group, not a site";
            return false;
        }
        if (Trim(site.ServerAddr).empty()) {
            error = "服务器地址为空,还没有保存到站点数据库中，请先保存。";
            return false;
        }
        // Checked before the narrowing below, which would otherwise turn a stored 70000 into port
        // 4464.
        if (site.Port <= 0 || site.Port > 65535) {
            error = "端口为空,还没有保存到站点数据库中，请先保存。";
            return false;
        }
        if (site.UserName.empty()) {
            error = "登录用户名为空,可能还没有保存到站点数据库中，请先保存。";
            return false;
        }
        session.Host = Trim(site.ServerAddr);
        session.Port = static_cast<uint16_t>(site.Port);
        session.UserName = site.UserName;
        session.Password = site.Password;
        // Modes 0 to 2 pass through; a larger stored value, such as 5, falls back to 0.
        session.OtpMode = site.PasswordType <= 2 ? site.PasswordType : 0;
        TSiteOptions options = TSiteOptions::Decode(site.Options);
        ApplySiteOptions(session, options, *stores.Config);
        RemotePathOfLastSetup = site.RemotePath;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

bool SetupSessionFromFavorite(TQFtpClient& session, int favoriteId, std::string& error) {
    try {
        TStores& stores = OpenAllStores();
        FavoriteInfo fav;
        if (!stores.Favorites->GetLocalFavorite(favoriteId, fav, false)) {
            error = "no favourite with id " + std::to_string(favoriteId);
            return false;
        }
        if (Trim(fav.ServerAddr).empty()) {
            error = "服务器地址为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。";
            return false;
        }
        if (fav.Port <= 0 || fav.Port > 65535) {
            error = "端口为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。";
            return false;
        }
        if (fav.UserName.empty()) {
            error = "登录用户名为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。";
            return false;
        }
        session.Host = Trim(fav.ServerAddr);
        session.Port = static_cast<uint16_t>(fav.Port);
        session.UserName = fav.UserName;
        session.Password = fav.Password;
        session.OtpMode = fav.PasswordType <= 2 ? fav.PasswordType : 0;
        // A favourite gets the global options, with its ProxyServerID passed along, instead of
        // decoded site options.
        ApplyGlobalOptions(session, *stores.Config, fav.ProxyServerID);
        RemotePathOfLastSetup = fav.RemotePath;
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace tarnwick
