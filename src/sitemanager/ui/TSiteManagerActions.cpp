#include "sitemanager/ui/TSiteManagerActions.h"

#include <QStyle>
#include <QWidget>

#include "mainwindow/TMainWindowLogic.h"
#include "sitemanager/ui/TSiteDialogHooks.h"
#include "sitemanager/ui/TfmFavorite.h"
#include "sitemanager/ui/TfmSiteManage.h"
#include "store/TStores.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

TSiteDialogHooks WindowHooks(const TSiteManagerWindow& w) {
    TSiteDialogHooks h;
    TMainWindowLogic* logic = &w.Logic;
    TStores* stores = &w.Stores;
    h.Connect = [logic](int32_t id, TSiteType type) {
        return type == TSiteType::Favorite ? logic->Flow().ConnectFavourite(id)
                                           : logic->Flow().ConnectSite(id);
    };
    h.Connected = [logic] {
        return std::make_pair(logic->State().CurrentSiteID, logic->State().CurrentSiteType);
    };
    h.Proxies = [stores] {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const TSetupProxyItem& item : stores->Config->ProxyList)
            out.emplace_back(item.ID, item.Name);
        return out;
    };
    h.EditProxies = w.EditProxies;
    h.AnonymousPassword = logic->Options().AnonymousUseEmail;
    h.LastSiteId = stores->Config->LastLoginSiteID;
    return h;
}

void RegisterSiteManagerActions(TActionTable& actions, TDialogOpener& dialogs,
                                const TSiteManagerWindow& window) {
    TSiteManagerWindow w = window;
    TDialogOpener* opener = &dialogs;
    actions.Add({QStringLiteral("site.siteManager"), QStringLiteral("本地站点管理器..."),
                 QStringLiteral("管理本地站点"), [w, opener] {
                     opener->Open<TfmSiteManage>([&](QWidget* parent) {
                         return new TfmSiteManage(w.Stores, WindowHooks(w), parent);
                     });
                 }});
    actions.Add({QStringLiteral("fav.local"), QStringLiteral("本地收藏夹..."),
                 QStringLiteral("管理本地收藏夹"), [w, opener] {
                     opener->Open<TfmFavorite>([&](QWidget* parent) {
                         auto* dialog = new TfmFavorite(w.Stores, WindowHooks(w), parent);
                         // Whatever was added, saved or deleted shows in the menus once it closes.
                         QObject::connect(dialog, &QDialog::finished, dialog,
                                          [dialog, changed = w.FavoritesChanged] {
                                              if (dialog->Changed() && changed)
                                                  changed();
                                          });
                         return dialog;
                     });
                 }});
    const auto compact = [](TDatabaseMng& db, const QString& question, const QString& done) {
        TSiteDialogHooks ask;
        if (ask.Question(nullptr, QStringLiteral("询问"), question, QMessageBox::Yes | QMessageBox::No) !=
            QMessageBox::Yes)
            return;
        try {
            if (db.Compress())
                ask.Notice(nullptr, QStringLiteral("提示"), done);
        } catch (const std::exception& e) {
            ask.Notice(nullptr, QStringLiteral("错误"), QString::fromStdString(e.what()), true);
        }
    };
    actions.Add({QStringLiteral("site.compactSites"), QStringLiteral("压缩站点数据库"),
                 QStringLiteral("压缩站点数据库"), [w, compact] {
                     compact(
                         *w.Stores.Sites,
                         QStringLiteral("压缩站点数据库可以回收被删除站点的空间并重建索引,你确定要压缩吗?"),
                         QStringLiteral("站点数据库压缩成功。"));
                 }});
    actions.Add({QStringLiteral("fav.compact"), QStringLiteral("压缩本地收藏夹"),
                 QStringLiteral("压缩本地收藏夹"), [w, compact] {
                     compact(
                         *w.Stores.Favorites,
                         QStringLiteral("压缩本地收藏夹可以回收被删除收藏夹的空间并重建索引,你确定要压缩吗?"),
                         QStringLiteral("本地收藏夹压缩成功。"));
                 }});
}

} // namespace tarnwick
