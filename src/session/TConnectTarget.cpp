/*
 * Checks connect targets and builds them from stored site and favourite records. CheckTarget
 * reports the first missing piece in the order address, port, user; TargetProblemText words the
 * problem for favourites or for everything else, and ValidateTarget chains the two. Sites carry
 * their decoded options, while favourites carry only their proxy id.
 */
#include "session/TConnectTarget.h"

#include "common/StringUtils.h"
#include "store/SiteInfo.h"
#include "store/TFavoriteDatabaseMng.h"

namespace tarnwick {

TTargetProblem CheckTarget(const TConnectTarget& t) {
    if (Trim(t.Host).empty())
        return TTargetProblem::NoAddress;
    // Both port 0 and port 70000 give NoPort.
    if (t.Port < 1 || t.Port > 65535)
        return TTargetProblem::NoPort;
    if (Trim(t.User).empty())
        return TTargetProblem::NoUser;
    return TTargetProblem::None;
}

std::string TargetProblemText(TTargetKind kind, TTargetProblem problem) {
    // Tasks and typed addresses get the site wording.
    const bool favorite = kind == TTargetKind::Favorite;
    switch (problem) {
    case TTargetProblem::None:
        return {};
    case TTargetProblem::NoAddress:
        return favorite ? "服务器地址为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。"
                        : "服务器地址为空,还没有保存到站点数据库中，请先保存。";
    case TTargetProblem::NoPort:
        return favorite ? "端口为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。"
                        : "端口为空,还没有保存到站点数据库中，请先保存。";
    case TTargetProblem::NoUser:
        return favorite ? "登录用户名为空,还没有保存到收藏夹数据库中，请先在收藏夹中设置并保存。"
                        : "登录用户名为空,可能还没有保存到站点数据库中，请先保存。";
    }
    // This is reached only for a value outside the enum's named cases.
    return {};
}

std::string ValidateTarget(const TConnectTarget& target) {
    return TargetProblemText(target.Kind, CheckTarget(target));
}

std::string TrimmedHost(const std::string& address) {
    return Trim(address);
}

TConnectTarget TargetFromSite(const SiteInfo& site) {
    TConnectTarget t = TargetFromRecord(TTargetKind::Site, site.SiteID, site);
    // Having these options makes SetupSession use them in place of the program-wide ones.
    t.SiteOptions = TSiteOptions::Decode(site.Options);
    return t;
}

TConnectTarget TargetFromFavorite(const FavoriteInfo& favorite) {
    TConnectTarget t = TargetFromRecord(TTargetKind::Favorite, favorite.ID, favorite);
    // A favourite keeps the program-wide options but brings its own proxy.
    t.ProxyId = favorite.ProxyServerID;
    return t;
}

} // namespace tarnwick
