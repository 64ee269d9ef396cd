#pragma once
// "快照管理器": the snapshots of every site and favourite, a preview of the selected one, and what
// can be done with them (rename, delete, compress, export, find, download as tasks, open in the
// remote view).
#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "client/TRemoteTree.h"
#include "snapshots/TSnapshotOps.h"
#include "store/TSnapShotDatabaseMng.h"

class QLabel;
class QLineEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwick {

class TQBalloonHint;
class TStores;
class UiPrompts;

struct TSnapshotManageHooks {
    std::function<int32_t()> OpenSnapshotId; // the snapshot the main window shows, -1 none
    std::function<void(int32_t id)> OpenInWindow;
    // The files of the preview's selection, checked, to become download tasks of owner (id, type);
    // empty when there is no task list to take them.
    std::function<void(const std::vector<TSnapshotDownload>&, int32_t owner, TSiteType type)>
        AddDownloadTasks;
};

class TfmSnapShotManage final : public QDialog {
    Q_OBJECT
public:
    TfmSnapShotManage(TStores& stores, UiPrompts& prompts, TSnapshotManageHooks hooks, int32_t ownerId,
                      TSiteType ownerType, QWidget* parent = nullptr);

    QTreeWidget* Owners() const { return owners_; }
    QTreeWidget* List() const { return list_; }
    QTreeWidget* Preview() const { return preview_; }
    QLineEdit* KeyEdit() const { return key_; }
    const TRemoteTree& PreviewTree() const { return tree_; }

    void SelectOwner(int32_t id, TSiteType type);
    void ShowAll();
    void ApplyFilter();
    void DeleteSelected();
    void RenameSelected();
    void CompressSelected();
    void OpenSelected();
    // The export of the preview's focused node (the first node when none) as text.
    std::string ExportText(bool onlyFolders) const;

private:
    void FillOwners();
    void FillList(const std::vector<TSnapShotInfo>& infos);
    void ShowPreview(int32_t id);
    void FillPreview();
    void Find();
    void ExportTo(bool toFile, bool onlyFolders);
    void AddTasks();
    int32_t SelectedId() const;
    QTreeWidgetItem* SelectedRow() const;
    void UpdateCount();

    TStores& stores_;
    UiPrompts& prompts_;
    TSnapshotManageHooks hooks_;
    QTreeWidget* owners_;
    QTreeWidget* list_;
    QTreeWidget* preview_;
    QLabel* count_;
    QLabel* findResult_;
    QLineEdit* key_;
    QTimer* filterTimer_;
    TQBalloonHint* balloon_;
    TRemoteTree tree_;
    bool selectingOwner_ = false;
};

} // namespace tarnwick
