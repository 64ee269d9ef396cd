#pragma once
// "保存快照": names and stores a copy of the remote tree taken when the dialog opened, so that a
// disconnect that empties the views meanwhile loses nothing.
#include <QDialog>
#include <cstdint>
#include <string>

#include "snapshots/TSnapshotOps.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

namespace tarnwick {

class TQBalloonHint;
class TSnapShotDatabaseMng;

struct TSnapshotSaveContext {
    TSnapshotSaveMode Mode = TSnapshotSaveMode::Save;
    std::string ServerText; // shown read-only under "服务器"
    int32_t OpenId = -1;    // the snapshot the window shows
    int32_t AssociateID = -1;
    TSiteType Type = TSiteType::Site;
    TSnapshotEntries Entries;
};

class TfmSaveSnapShot final : public QDialog {
    Q_OBJECT
public:
    TfmSaveSnapShot(TSnapShotDatabaseMng& store, TSnapshotSaveContext context, QWidget* parent = nullptr);

    QLineEdit* NameEdit() const { return name_; }
    QCheckBox* OnlyFoldersBox() const { return onlyFolders_; }
    // "保存": false (the dialog stays) when the name is empty or the data cannot be stored.
    bool Save();

signals:
    // A snapshot was stored under id (new or overwritten).
    void saved(int id);

private:
    TSnapShotDatabaseMng& store_;
    TSnapshotSaveContext context_;
    QLineEdit* name_;
    QPlainTextEdit* memo_;
    QCheckBox* compress_;
    QCheckBox* onlyFolders_;
    TQBalloonHint* balloon_;
};

} // namespace tarnwick
