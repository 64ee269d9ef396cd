/*
 * Connects the connection logic's TConnectionSurface calls to the window's widgets: the address
 * bar, the local pane, the status bar, the favourites and history menus, and a keep-alive timer.
 * Bind must run before any other call because all members except the action table and timer come
 * from it. RegisterActions adds the site, mode and speed commands to the action table. Several of
 * these bind directly to fields of the logic's options, so toggling them changes the options right
 * away. storedSiteItems_ decides whether the snapshot and server-bookmark items are enabled;
 * SetStoredSiteItemsEnabled and SetSiteMenus change it and then refresh the action table.
 */
#include "mainwindow/ui/TConnectionAdapter.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWidgetAction>
#include <atomic>
#include <tuple>

#include "client/FtpUrl.h"
#include "client/TConnectStores.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/TAddressBar.h"
#include "mainwindow/ui/TLocalPane.h"
#include "mainwindow/ui/TTransferStatusBar.h"
#include "mainwindow/ui/TfmLoginWizard.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

TConnectionAdapter::TConnectionAdapter(TActionTable& actions, QObject* parent)
    : QObject(parent), actions_(actions), keepAlive_(new QTimer(this)) {}

void TConnectionAdapter::Bind(TMainWindowLogic& logic, TConnectStores& stores, const Widgets& widgets) {
    logic_ = &logic;
    stores_ = &stores;
    widgets_ = widgets;
    // Each timeout calls the logic's KeepAliveTick; the logic decides what to send.
    connect(keepAlive_, &QTimer::timeout, this, [this] { logic_->KeepAliveTick(); });
}

void TConnectionAdapter::SetMenus(QMenu* favorites, QMenu* history) {
    favorites_ = favorites;
    history_ = history;
}

void TConnectionAdapter::RegisterActions(TActionTable& actions, TDialogOpener& dialogs,
                                         std::function<void()> quit) {
    // Uses the address bar's style for the standard icons, so Bind must have been called first.
    QStyle* style = widgets_.AddressBar->style();
    const auto add = [&actions](const char* id, const QString& text, const QString& help,
                                std::function<void()> run, const QIcon& icon = QIcon()) {
        return actions.Add({QString::fromLatin1(id), text, help, std::move(run), icon});
    };
    add("site.wizard", QStringLiteral("登录站点向导..."), QStringLiteral("一步一步设置并登录一个FTP站点"),
        [this, &dialogs] {
            dialogs.Open<TfmLoginWizard>([this](QWidget* parent) {
                auto* wizard = new TfmLoginWizard(*stores_, logic_->Options().AnonymousUseEmail, parent);
                connect(wizard, &QDialog::accepted, this, [this, wizard] {
                    // A negative NewFavoriteId means the wizard saved no favourite, so nothing is
                    // refreshed or connected. Otherwise the host list and favourites menu are
                    // rebuilt before the new favourite is connected.
                    if (wizard->NewFavoriteId() < 0)
                        return;
                    RefillHostList();
                    RefillFavoritesMenu();
                    logic_->Flow().ConnectFavourite(wizard->NewFavoriteId());
                });
                return wizard;
            });
        });
    add("site.newSession", QStringLiteral("新会话"), QStringLiteral("启动一个新的Tarnwick程序"),
        [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); });
    add(
        "site.disconnect", QStringLiteral("断开连接"), QStringLiteral("断开与服务器的连接"),
        [this] { logic_->Flow().Disconnect(); }, style->standardIcon(QStyle::SP_DialogCloseButton));
    // These two items have no run function. Their enabled state is read from storedSiteItems_ each
    // time the action table updates.
    for (auto [id, text, help] : {std::tuple{"site.snapshot", "快照", "打开或保存本站点的快照"},
                                  std::tuple{"site.serverBookmarks", "服务器书签", "本站点的书签"}}) {
        TActionSpec spec{QString::fromLatin1(id), QString::fromUtf8(text), QString::fromUtf8(help)};
        spec.Enabled = [this] { return storedSiteItems_; };
        actions.Add(spec);
    }
    add("site.exit", QStringLiteral("退出"), QStringLiteral("退出Tarnwick"), std::move(quit));
    add(
        "session.stop", QStringLiteral("停止"), QStringLiteral("停止全部操作(队列中的命令将清空)"),
        [this] { logic_->Session().ClearQueue(); }, style->standardIcon(QStyle::SP_BrowserStop));

    // Site mode: these change the global options, used by the next favourite or temporary
    // connection. Each pair is two items of which one is checked.
    TWindowOptions& o = logic_->Options();
    // Both actions write two separate option flags so the flags always stay opposite. Their
    // checked states are computed only from optA, so exactly one of the pair is shown checked. The
    // lambdas keep references to the options object.
    const auto pair = [&actions](const char* idA, const char* idB, const QString& a, const QString& b,
                                 bool& optA, bool& optB, const QString& helpA, const QString& helpB) {
        TActionSpec x{QString::fromLatin1(idA), a, helpA, [&optA, &optB] {
                          optA = true;
                          optB = false;
                      }};
        x.Checked = [&optA] { return optA; };
        TActionSpec y{QString::fromLatin1(idB), b, helpB, [&optA, &optB] {
                          optA = false;
                          optB = true;
                      }};
        y.Checked = [&optA] { return !optA; };
        actions.Add(x);
        actions.Add(y);
    };
    pair("mode.pasv", "mode.port", QStringLiteral("被动模式(推荐)"), QStringLiteral("主动模式"), o.IsPasvMode,
         o.IsPortMode, QStringLiteral("使用被动模式(推荐)"), QStringLiteral("使用主动模式"));
    pair("mode.binary", "mode.ascii", QStringLiteral("Binary 模式"), QStringLiteral("ASCII 模式"),
         o.IsBinaryMode, o.IsAsciiMode, QStringLiteral("使用Binary 模式"), QStringLiteral("使用ASCII 模式"));
    pair("mode.modeZOn", "mode.modeZOff", QStringLiteral("启用"), QStringLiteral("禁用"), o.IsEnableModeZ,
         o.IsDisableModeZ, QStringLiteral("启用MODE Z压缩传输"), QStringLiteral("禁用MODE Z压缩传输"));

    // Speed limits: "无限制" and a box with the limit in KB/s.
    const auto speed = [this, &actions](const char* unlimitedId, const char* boxId, bool& limitOn,
                                        int32_t& value, std::function<void(int64_t)> setLimit) {
        // The spin box starts from the stored value and accepts 0 to 999999999, shown in KB/s.
        auto* spin = new QSpinBox;
        spin->setRange(0, 999999999);
        spin->setSuffix(QStringLiteral(" KB/s"));
        spin->setValue(value);
        auto* holder = new QWidgetAction(this);
        holder->setDefaultWidget(spin); // the action owns the box
        actions.Adopt(QString::fromLatin1(boxId), holder, QString(), QString());
        TActionSpec unlimited{QString::fromLatin1(unlimitedId), QStringLiteral("无限制"),
                              QStringLiteral("不限制传输速度"), [spin, &limitOn, &value, setLimit] {
                                  limitOn = !limitOn;
                                  value = spin->value();
                                  setLimit(limitOn ? spin->value() : 0);
                              }};
        unlimited.Checked = [&limitOn] { return !limitOn; };
        actions.Add(unlimited);
        // Changing the box always stores the new value, but applies it to the session only while
        // the limit is on.
        connect(spin, &QSpinBox::valueChanged, this, [&limitOn, &value, setLimit](int v) {
            value = v;
            if (limitOn)
                setLimit(v);
        });
    };
    // The setters keep a reference to the logic's session, which they call on every change.
    TQFtpClient& session = logic_->Session();
    speed("mode.uploadUnlimited", "mode.uploadSpeed", o.IsUploadSpeed, o.UploadSpeed,
          [&session](int64_t limit) { session.SetUploadSpeedLimit(limit); });
    speed("mode.downloadUnlimited", "mode.downloadSpeed", o.IsDownloadSpeed, o.DownloadSpeed,
          [&session](int64_t limit) { session.SetDownloadSpeedLimit(limit); });
}

void TConnectionAdapter::ClearAddressBoxes() {
    widgets_.AddressBar->ClearBoxes();
}

void TConnectionAdapter::RefillHostList() {
    widgets_.AddressBar->RefillHosts();
}

void TConnectionAdapter::RefillFavoritesMenu() {
    QMenu* menu = favorites_;
    menu->clear();
    menu->setToolTipsVisible(true);
    // The fixed items first, when the favourites' commands are registered.
    if (actions_.Get(QStringLiteral("fav.local"))) {
        actions_.Fill(menu, {"fav.local", "fav.compact"});
        menu->addSeparator();
    }
    for (const auto& [id, name] : stores_->FavoriteNames()) {
        QAction* a = menu->addAction(QString::fromStdString(name));
        a->setStatusTip(QStringLiteral("连接到收藏夹中的这个站点"));
        // The caption is the favourite's name; the hint tells favourites on one host apart.
        if (const auto favorite = stores_->GetFavorite(id))
            a->setToolTip(QString::fromStdString(
                AddressText(favorite->UserName, favorite->ServerAddr, favorite->Port)));
        // Each item captures its own favourite id, so a click connects that favourite even after
        // the menu has been rebuilt.
        const int32_t favoriteId = id;
        connect(a, &QAction::triggered, this,
                [this, favoriteId] { logic_->Flow().ConnectFavourite(favoriteId); });
    }
    // The disabled placeholder appears only when there are no fixed items and no favourites.
    if (menu->isEmpty())
        menu->addAction(QStringLiteral("(空)"))->setEnabled(false);
}

void TConnectionAdapter::SetStoredSiteItemsEnabled(bool enabled) {
    storedSiteItems_ = enabled;
    // Update makes the action table re-read the Enabled rules, which here read storedSiteItems_.
    actions_.Update();
}

void TConnectionAdapter::SetHistoryMenuText(const std::string& text) {
    history_->clear();
    // The history menu holds at most one disabled item showing the text; empty text leaves the
    // menu empty.
    if (!text.empty())
        history_->addAction(QString::fromStdString(text))->setEnabled(false);
}

void TConnectionAdapter::SetSiteMenus(bool loggedIn) {
    // The snapshot and server-bookmark items of the site follow the login; their content
    // comes from the snapshot and bookmark managers.
    if (!loggedIn) {
        storedSiteItems_ = false;
        actions_.Update();
    }
}

void TConnectionAdapter::LocalGoTo(const std::string& folder) {
    widgets_.Local->GoTo(QString::fromStdString(folder));
}

void TConnectionAdapter::SetKeepAliveTimer(bool on, int intervalMs) {
    // A positive interval starts the timer, or restarts it with the new interval if it is already
    // running. Any other case stops it.
    if (on && intervalMs > 0)
        keepAlive_->start(intervalMs);
    else
        keepAlive_->stop();
}

void TConnectionAdapter::ShowStatusIcon(int panel, bool shown) {
    widgets_.StatusBar->ShowIcon(panel, shown);
}

} // namespace tarnwick
