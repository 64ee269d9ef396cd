#include "session/TConnectTarget.h"

#include "common/StringUtils.h"
#include "store/SiteInfo.h"
#include "store/TFavoriteDatabaseMng.h"

namespace tarnwick {

namespace {

uint8_t OtpModeOf(uint8_t stored) {
    return stored <= 2 ? stored : 0;
}

} // namespace

TTargetProblem CheckTarget(const TConnectTarget& t) {
    if (Trim(t.Host).empty())
        return TTargetProblem::NoAddress;
    if (t.Port < 1 || t.Port > 65535)
        return TTargetProblem::NoPort;
    if (Trim(t.User).empty())
        return TTargetProblem::NoUser;
    return TTargetProblem::None;
}

std::string TargetProblemText(TTargetKind kind, TTargetProblem problem) {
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
    return {};
}

std::string ValidateTarget(const TConnectTarget& target) {
    return TargetProblemText(target.Kind, CheckTarget(target));
}

TConnectTarget TargetFromSite(const SiteInfo& site) {
    TConnectTarget t;
    t.Kind = TTargetKind::Site;
    t.Id = site.SiteID;
    t.Name = site.ServerName;
    t.Host = Trim(site.ServerAddr);
    t.Port = site.Port;
    t.User = site.UserName;
    t.Password = site.Password;
    t.OtpMode = OtpModeOf(site.PasswordType);
    t.LocalPath = site.LocalPath;
    t.RemotePath = site.RemotePath;
    t.SiteOptions = TSiteOptions::Decode(site.Options);
    t.ProxyId = t.SiteOptions->ProxyServerID;
    return t;
}

TConnectTarget TargetFromFavorite(const FavoriteInfo& favorite) {
    TConnectTarget t;
    t.Kind = TTargetKind::Favorite;
    t.Id = favorite.ID;
    t.Name = favorite.ServerName;
    t.Host = Trim(favorite.ServerAddr);
    t.Port = favorite.Port;
    t.User = favorite.UserName;
    t.Password = favorite.Password;
    t.OtpMode = OtpModeOf(favorite.PasswordType);
    t.LocalPath = favorite.LocalPath;
    t.RemotePath = favorite.RemotePath;
    t.ProxyId = favorite.ProxyServerID;
    return t;
}

} // namespace tarnwick
