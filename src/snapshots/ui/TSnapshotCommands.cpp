/*
 * Window-owned QObject that registers the snapshot actions, builds the site's snapshot submenu
 * each time it opens, and opens the save dialog, the manager and a snapshot in the remote view.
 * Every method reads the current site, view and session through context_ at the moment it runs.
 * The save dialog works on entries captured when it opens, and its saved signal adopts the new id
 * only when the window still shows the same owner in the same connection generation. OpenInWindow
 * refuses while a recursive walk runs or the session is busy.
 */
#include "snapshots/ui/TSnapshotCommands.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "client/RemoteDisplay.h"
#include "client/TRecursiveWalk.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/remote/SnapshotInView.h"
#include "snapshots/ui/TfmSaveSnapShot.h"
#include "snapshots/ui/TfmSnapShotManage.h"
#include "store/TStores.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

TSnapshotCommands::TSnapshotCommands(const Context& context, QWidget* window)
    : QObject(window), context_(context), window_(window) {
    setObjectName(QStringLiteral("snapshotCommands"));
}

// True only for a Site or Favorite with an id of 0 or more; it gates both save actions and the
// snapshot list in the menu.
bool TSnapshotCommands::StoredSiteConnected() const {
    const TMainWindowState& state = context_.Logic.State();
    return (state.CurrentSiteType == TSiteType::Site || state.CurrentSiteType == TSiteType::Favorite) &&
           state.CurrentSiteID >= 0;
}

void TSnapshotCommands::RegisterActions(TActionTable& actions) {
    TActionSpec save{QStringLiteral("snapshot.save"), QStringLiteral("保存快照"),
                     QStringLiteral("把当前目录树保存为快照(覆盖已打开的快照)"),
                     [this] { OpenSaveDialog(TSnapshotSaveMode::Save); }};
    // Evaluated when the action's state is asked for, so it follows connects and disconnects.
    save.Enabled = [this] { return StoredSiteConnected(); };
    actions.Add(save);
    TActionSpec saveAs{QStringLiteral("snapshot.saveAs"), QStringLiteral("另存为快照"),
                       QStringLiteral("把当前目录树保存为一个新的快照"),
                       [this] { OpenSaveDialog(TSnapshotSaveMode::SaveAsNew); }};
    saveAs.Enabled = save.Enabled;
    actions.Add(saveAs);
    actions.Add({QStringLiteral("snapshot.manage"), QStringLiteral("快照管理器"),
                 QStringLiteral("管理所有站点的快照"), [this] { OpenManager(); }});

    // The site's snapshots, read when the menu opens so that it is never stale.
    if (QAction* site = actions.Get(QStringLiteral("site.snapshot"))) {
        // The menu is parented to the window, which owns and deletes it.
        auto* menu = new QMenu(window_);
        menu->setToolTipsVisible(true);
        site->setMenu(menu);
        // actions is captured by reference, so the table passed here has to outlive this menu.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, &actions] {
            // Cleared and refilled on every showing so items from an earlier showing do not pile
            // up.
            menu->clear();
            actions.Fill(menu, {"snapshot.save", "snapshot.saveAs", "snapshot.manage"});
            FillSnapshotMenu(menu);
        });
    }
    // The logic's request to save (the disconnect question) opens the same dialog as
    // "snapshot.save".
    context_.Logic.Flow().SaveSnapshotAsked = [this] { OpenSaveDialog(TSnapshotSaveMode::Save); };
}

void TSnapshotCommands::FillSnapshotMenu(QMenu* menu) {
    if (!StoredSiteConnected())
        return;
    const TMainWindowState& state = context_.Logic.State();
    const TSnapShotInfos infos =
        context_.Stores.Snapshots->ListSnapshots(state.CurrentSiteID, state.CurrentSiteType);
    // The separator appears only when there is at least one snapshot to list below the commands.
    if (!infos.empty())
        menu->addSeparator();
    for (const TSnapShotInfo& info : infos) {
        const std::string caption = info.SnapShotName + "(" + FormatSize(info.Size) + ") " +
                                    FormatDateTime("yyyy-mm-dd hh:nn", info.LastModifyDate);
        QAction* item = menu->addAction(QString::fromStdString(caption));
        if (!info.Memo.empty())
            item->setToolTip(QString::fromStdString(info.Memo));
        // The id is copied into the handler so each item opens its own snapshot whatever the list
        // holds later.
        const int32_t id = info.ID;
        connect(item, &QAction::triggered, this, [this, id] { OpenInWindow(id); });
    }
}

void TSnapshotCommands::OpenSaveDialog(TSnapshotSaveMode mode) {
    TMainWindowLogic& logic = context_.Logic;
    TRemoteNode* root = logic.View().TreeView().Root();
    // With no root or no top-level nodes nothing is captured and no dialog opens.
    if (!root || root->Children.empty()) {
        context_.Prompts.InfoBox("目录树是空的，没有可保存的快照。", "提示");
        return;
    }
    TSnapshotSaveContext save;
    save.Mode = mode;
    save.ServerText = logic.Session().Settings().Host;
    save.OpenId = logic.View().OpenSnapshotID;
    save.AssociateID = logic.State().CurrentSiteID;
    save.Type = logic.State().CurrentSiteType;
    // The tree is captured now, so changes to the view while the dialog is open are not saved.
    save.Entries = CaptureTree(logic.View().TreeView());
    // After a disconnect the window may be showing another site by the time the dialog is
    // answered: the saved id is only taken over while the same owner is still shown.
    const int32_t owner = save.AssociateID;
    const TSiteType type = save.Type;
    const uint64_t generation = logic.Flow().Generation();
    // save is a local captured by reference and moved into the dialog, so the factory has to run
    // before this method returns.
    context_.Dialogs.Open<TfmSaveSnapShot>([this, &save, owner, type, generation](QWidget* parent) {
        auto* dialog = new TfmSaveSnapShot(*context_.Stores.Snapshots, std::move(save), parent);
        // Owner, type and generation are copies taken at open time, compared with the state when
        // the signal arrives.
        connect(dialog, &TfmSaveSnapShot::saved, this, [this, owner, type, generation](int id) {
            TMainWindowLogic& l = context_.Logic;
            if (l.Flow().Generation() == generation && l.State().CurrentSiteID == owner &&
                l.State().CurrentSiteType == type && l.Session().IsConnected())
                l.View().OpenSnapshotID = id;
        });
        return dialog;
    });
}

void TSnapshotCommands::OpenManager() {
    const TMainWindowState& state = context_.Logic.State();
    // The manager is opened for the owner shown at this moment.
    const int32_t owner = state.CurrentSiteID;
    const TSiteType type = state.CurrentSiteType;
    context_.Dialogs.Open<TfmSnapShotManage>([this, owner, type](QWidget* parent) {
        TSnapshotManageHooks hooks;
        hooks.OpenSnapshotId = [this] { return context_.Logic.View().OpenSnapshotID; };
        hooks.OpenInWindow = [this](int32_t id) { OpenInWindow(id); };
        // The hook is set only when a task list has provided AddDownloadTasks; the inner check
        // covers it being cleared while the manager is open.
        if (AddDownloadTasks)
            hooks.AddDownloadTasks = [this](const std::vector<TSnapshotDownload>& d, int32_t o, TSiteType t) {
                if (AddDownloadTasks)
                    AddDownloadTasks(d, o, t);
            };
        return new TfmSnapShotManage(context_.Stores, context_.Prompts, std::move(hooks), owner, type,
                                     parent);
    });
}

bool TSnapshotCommands::OpenInWindow(int32_t id) {
    TMainWindowLogic& logic = context_.Logic;
    std::string walk;
    // A walk name is taken only when there is a transfer controller and its walk is running.
    if (TTransferController* transfers = logic.Transfers(); transfers && transfers->Walk().Running())
        walk = WalkOperationName(transfers->Walk().Operation());
    if (const std::string refusal = SnapshotOpenRefusal(walk, logic.Session().IsIdle()); !refusal.empty()) {
        context_.Prompts.InfoBox(refusal, "提示");
        return false;
    }
    std::string error;
    if (!OpenSnapshotInView(*context_.Stores.Snapshots, id, logic.View(), context_.Remote, error)) {
        // An empty error (for example a missing snapshot) fails without a notice.
        if (!error.empty())
            context_.Prompts.InfoBox(error, "提示");
        return false;
    }
    return true;
}

} // namespace tarnwick
