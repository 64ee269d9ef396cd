#pragma once
// "DB/SnapShot.db": saved copies of remote trees (snapshots) of sites and favourites.
// The blob holds the packed entries as written by the snapshot codec (src/snapshots); this store
// keeps it and its describing columns, nothing more.
#include "common/Modes.h"
#include <string>
#include <vector>

#include "store/TDatabaseMng.h"
#include "store/TDbQuery.h"

namespace tarnwick {

// One row of the snapshot lists.
struct TSnapShotInfo {
    int32_t ID = -1;
    std::string SnapShotName;
    TDateTime LastModifyDate = 0;
    bool IsCompress = false;
    std::string Memo;
    int32_t Size = 0;
    TSiteType Type = TSiteType::Site; // of the owner: Site or Favorite
    int32_t AssociateID = -1;
};
using TSnapShotInfos = std::vector<TSnapShotInfo>;

// A whole stored snapshot.
struct TSnapShotRecord {
    std::string Name;
    int32_t AssociateID = -1;
    TSiteType Type = TSiteType::Site;
    bool IsCompress = false;
    TDateTime LastModifyDate = 0;
    TBytes Data;
};

class TSnapShotDatabaseMng : public TDatabaseMng {
public:
    explicit TSnapShotDatabaseMng(const std::string& path) : TDatabaseMng(path) {
        TSnapShotDatabaseMng::CreateTables();
    }
    void CreateTables() override;

    // Adds a snapshot; returns its id.
    int32_t AddSnapshot(const std::string& name, int32_t associateId, const TBytes& data,
                        const std::string& memo, TDateTime time, bool compressed, TSiteType type);
    bool ReplaceSnapshot(int32_t id, const std::string& name, const TBytes& data, const std::string& memo,
                         TDateTime time, bool compressed, TSiteType type, int32_t associateId);
    bool UpdateSnapshotInfo(int32_t id, const std::string& name, const std::string& memo, TDateTime time,
                            bool compressed, TSiteType type, int32_t associateId);
    bool UpdateSnapshotData(int32_t id, bool compressed, const TBytes& data);
    bool DeleteSnapshot(int32_t id);
    // Every snapshot of a site (Type 0) or favourite (Type 3), when the owner is deleted.
    bool DeleteSiteSnapshots(int32_t associateId, TSiteType type);
    // The highest id, -1 when the store is empty.
    int32_t LastSnapshotID();
    // The snapshots of one owner, newest first; with associateId below 0 all of them, by owner
    // and then oldest first.
    TSnapShotInfos ListSnapshots(int32_t associateId, TSiteType type);
    // Name and memo (both empty when there is no such snapshot).
    bool GetSnapshotTitle(int32_t id, std::string& name, std::string& memo);
    bool GetSnapshotData(int32_t id, bool& compressed, TBytes& data);
    bool GetSnapshot(int32_t id, TSnapShotRecord& record);
    // One row's describing columns (false when missing).
    bool GetSnapshotInfo(int32_t id, TSnapShotInfo& info);
};

} // namespace tarnwick
