#pragma once
// Snapshots as the window and the CLI use them: saving a captured remote tree to the store,
// loading one into a tree, the text export of a subtree, and the files a snapshot's nodes stand
// for when they are to be downloaded.
#include <cstdint>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "common/Modes.h"
#include "snapshots/SnapshotCodec.h"

namespace tarnwick {

class TRemoteTree;
class TSnapShotDatabaseMng;
struct TRemoteNode;

enum class TSnapshotSaveMode { Save = 0, SaveAsNew = 1 };

struct TSnapshotSaveRequest {
    TSnapshotSaveMode Mode = TSnapshotSaveMode::Save;
    std::string Name;
    std::string Memo;
    bool OnlyFolders = false;
    bool Compress = true;
    TDateTime Time = 0;
    int32_t AssociateID = -1;
    TSiteType Type = TSiteType::Site; // of the owner: Site or Favorite
};

// Saves entries (CaptureTree of the remote tree). openId is the snapshot the window shows: mode
// Save overwrites it when it is set and belongs to the same owner, otherwise (and in mode
// SaveAsNew) a new snapshot is added and openId becomes its id. False when there is nothing to
// save (error empty) or the data cannot be stored (error says why).
bool SaveSnapshot(TSnapShotDatabaseMng& store, const TSnapshotEntries& entries,
                  const TSnapshotSaveRequest& request, int32_t& openId, std::string& error);

// Reads snapshot id into tree. False, with tree unchanged, when there is no such snapshot, its data
// is empty (error empty) or it does not decode (error says why).
bool LoadSnapshot(TSnapShotDatabaseMng& store, int32_t id, TRemoteTree& tree, std::string& error);

// Why the window may not open a snapshot now; empty when it may. walkName: the running recursive
// walk's operation name ("" when none).
std::string SnapshotOpenRefusal(const std::string& walkName, bool sessionIdle);

// The lines of the subtree of node (node included), pre-order; files are skipped with
// onlyFolders. Every line ends with "\n".
std::string ExportTreeText(const TRemoteTree& tree, const TRemoteNode* node, bool onlyFolders);

// A file to download from a snapshot's nodes.
struct TSnapshotDownload {
    std::string RemotePath;
    std::string LocalPath;
    int64_t Size = 0;
};
struct TSnapshotRefusal {
    std::string RemotePath;
    std::string Reason;
};
// The selected file nodes (folders are skipped) with the local path each is downloaded to: the
// remote folders repeated below localFolder, one local component per remote name. A node whose
// stored name is not the server's, or whose local path would leave localFolder, is refused with
// the reason.
void SnapshotDownloads(const TRemoteTree& tree, const std::vector<const TRemoteNode*>& selected,
                       const std::string& localFolder, std::vector<TSnapshotDownload>& downloads,
                       std::vector<TSnapshotRefusal>& refused);

} // namespace tarnwick
