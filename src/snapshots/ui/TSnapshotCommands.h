#pragma once
// The window's snapshot commands: "snapshot.save", "snapshot.saveAs" and "snapshot.manage", the
// menu of the site's snapshots under "site.snapshot", the save dialog after a disconnect the user
// did not ask for, and opening a snapshot in the remote view (also with no connection).
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

#include "snapshots/TSnapshotOps.h"

class QMenu;
class QWidget;

namespace tarnwick {

class TActionTable;
class TDialogOpener;
class TMainWindowLogic;
class TRemoteSurface;
class TStores;
class UiPrompts;

class TSnapshotCommands final : public QObject {
    Q_OBJECT
public:
    struct Context {
        TMainWindowLogic& Logic;
        TStores& Stores;
        TDialogOpener& Dialogs;
        TRemoteSurface& Remote;
        UiPrompts& Prompts;
    };
    TSnapshotCommands(const Context& context, QWidget* window);

    // Registers the actions, gives "site.snapshot" its menu and takes the disconnect question.
    void RegisterActions(TActionTable& actions);

    // The save dialog over a copy of the tree view as it is now.
    void OpenSaveDialog(TSnapshotSaveMode mode);
    void OpenManager();
    // Shows snapshot id in the remote view; false (with a notice) when it may not or cannot.
    bool OpenInWindow(int32_t id);
    void FillSnapshotMenu(QMenu* menu);

    // Set by the task list: the checked files of a snapshot become download tasks of the owner.
    std::function<void(const std::vector<TSnapshotDownload>&, int32_t owner, TSiteType type)>
        AddDownloadTasks;

private:
    bool StoredSiteConnected() const;

    Context context_;
    QWidget* window_;
};

} // namespace tarnwick
