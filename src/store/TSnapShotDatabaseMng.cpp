/*
 * Stores named snapshot blobs in a SnapShot table, each tied to an owner by AssociateID and Type.
 * Writes always set Size from the blob's length, so the listing columns need not load the data.
 * Reads either fetch the listing columns through ReadInfo, or the blob itself, or both. Every
 * method holds Mutex() for its query.
 */
#include "store/TSnapShotDatabaseMng.h"

#include <limits>

namespace tarnwick {

namespace {

// The Size column is an int32 in the lists; a larger blob is never written (the codec caps it).
int64_t SizeOf(const TBytes& data) {
    return static_cast<int64_t>(data.size());
}

// Builds one listing entry from a query that selected the eight listing columns. ID and
// AssociateID pass -1 as the fallback to Int.
TSnapShotInfo ReadInfo(const TDbQuery& q) {
    TSnapShotInfo info;
    info.ID = static_cast<int32_t>(q.Int("ID", -1));
    info.SnapShotName = q.Text("SnapShotName");
    info.AssociateID = static_cast<int32_t>(q.Int("AssociateID", -1));
    // Narrowed through uint8_t, so a stored 300 reads as 44.
    info.Type = static_cast<TSiteType>(static_cast<uint8_t>(q.Int("Type")));
    info.IsCompress = q.Int("IsCompress") != 0;
    info.LastModifyDate = q.DateTime("LastModifyDate");
    info.Memo = q.Text("Memo");
    const int64_t size = q.Int("Size");
    // A size outside 0..INT32_MAX is shown as 0; for example 3,000,000,000 becomes 0.
    info.Size = size < 0 || size > std::numeric_limits<int32_t>::max() ? 0 : static_cast<int32_t>(size);
    return info;
}

} // namespace

void TSnapShotDatabaseMng::CreateTables() {
    std::lock_guard lock(Mutex());
    EnsureVersionTable("SnapShotVersion",
                       "CREATE TABLE SnapShotVersion(VersionNo integer,VersionNoString text)");
    // ID is declared an integer primary key. AddSnapshot leaves it out and returns
    // LastInsertRowId() as the new id.
    if (!TableExists("SnapShot"))
        ExecSQL("create table SnapShot(ID integer UNIQUE PRIMARY KEY,SnapShotName text,AssociateID integer,"
                "Type integer,IsCompress boolean,LastModifyDate datetime,Memo text,Size integer,SnapShotData "
                "blob)");
}

int32_t TSnapShotDatabaseMng::AddSnapshot(const std::string& name, int32_t associateId, const TBytes& data,
                                          const std::string& memo, TDateTime time, bool compressed,
                                          TSiteType type) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "insert into SnapShot(SnapShotName,AssociateID,Type,IsCompress,LastModifyDate,Memo,"
                         "Size,SnapShotData) values(:0,:1,:2,:3,:4,:5,:6,:7)");
    q.BindText(0, name).BindInt(1, associateId).BindInt(2, ToStored(type)).BindInt(3, compressed ? 1 : 0);
    // Size is written from the blob itself, so it always matches the stored data.
    q.BindDateTime(4, time).BindText(5, memo).BindInt(6, SizeOf(data)).BindBlob(7, data);
    q.Exec();
    return static_cast<int32_t>(LastInsertRowId());
}

// Replaces every column of the row with ID id. It returns true whether or not such a row exists.
bool TSnapShotDatabaseMng::ReplaceSnapshot(int32_t id, const std::string& name, const TBytes& data,
                                           const std::string& memo, TDateTime time, bool compressed,
                                           TSiteType type, int32_t associateId) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SnapShot set SnapShotName=:0,AssociateID=:1,Type=:2,IsCompress=:3,"
                         "LastModifyDate=:4,Memo=:5,Size=:6,SnapShotData=:7 where ID=:8");
    q.BindText(0, name).BindInt(1, associateId).BindInt(2, ToStored(type)).BindInt(3, compressed ? 1 : 0);
    q.BindDateTime(4, time).BindText(5, memo).BindInt(6, SizeOf(data)).BindBlob(7, data).BindInt(8, id);
    q.Exec();
    return true;
}

// Rewrites only the descriptive columns, so the blob and Size stay as they were.
bool TSnapShotDatabaseMng::UpdateSnapshotInfo(int32_t id, const std::string& name, const std::string& memo,
                                              TDateTime time, bool compressed, TSiteType type,
                                              int32_t associateId) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SnapShot set SnapShotName=:0,AssociateID=:1,Type=:2,IsCompress=:3,"
                         "LastModifyDate=:4,Memo=:5 where ID=:6");
    q.BindText(0, name).BindInt(1, associateId).BindInt(2, ToStored(type)).BindInt(3, compressed ? 1 : 0);
    q.BindDateTime(4, time).BindText(5, memo).BindInt(6, id);
    q.Exec();
    return true;
}

bool TSnapShotDatabaseMng::UpdateSnapshotData(int32_t id, bool compressed, const TBytes& data) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SnapShot set IsCompress=:0,Size=:1,SnapShotData=:2 where ID=:3");
    // Size changes together with the blob, so listings stay correct; the name and memo are
    // untouched.
    q.BindInt(0, compressed ? 1 : 0).BindInt(1, SizeOf(data)).BindBlob(2, data).BindInt(3, id);
    q.Exec();
    return true;
}

bool TSnapShotDatabaseMng::DeleteSnapshot(int32_t id) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from SnapShot where ID=:0");
    q.BindInt(0, id);
    q.Exec();
    return true;
}

// Both AssociateID and Type must match. A site and a group that share a number keep each other's
// snapshots.
bool TSnapShotDatabaseMng::DeleteSiteSnapshots(int32_t associateId, TSiteType type) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from SnapShot where(AssociateID=:0)and(Type=:1)");
    q.BindInt(0, associateId).BindInt(1, ToStored(type));
    q.Exec();
    return true;
}

int32_t TSnapShotDatabaseMng::LastSnapshotID() {
    std::lock_guard lock(Mutex());
    TDbQuery count(Handle(), "select count(ID) as cnt from SnapShot");
    // An empty table gives -1 before Max(ID) is asked.
    if (!count.Step() || count.Int("cnt") <= 0)
        return -1;
    TDbQuery q(Handle(), "select Max(ID) as maxid from SnapShot");
    return q.Step() ? static_cast<int32_t>(q.Int("maxid", -1)) : -1;
}

// The listing columns only, never the blob.
TSnapShotInfos TSnapShotDatabaseMng::ListSnapshots(int32_t associateId, TSiteType type) {
    std::lock_guard lock(Mutex());
    TSnapShotInfos infos;
    // A negative associateId lists every snapshot, ignoring type, ordered by owner and then oldest
    // first.
    if (associateId < 0) {
        TDbQuery q(Handle(),
                   "select ID,SnapShotName,AssociateID,Type,IsCompress,LastModifyDate,Memo,Size from "
                   "SnapShot order by AssociateID,Type,LastModifyDate asc");
        while (q.Step())
            infos.push_back(ReadInfo(q));
        return infos;
    }
    TDbQuery q(Handle(), "select ID,SnapShotName,AssociateID,Type,IsCompress,LastModifyDate,Memo,Size from "
                         "SnapShot where(AssociateID=:0)and(Type=:1) order by LastModifyDate desc");
    q.BindInt(0, associateId).BindInt(1, ToStored(type));
    while (q.Step())
        infos.push_back(ReadInfo(q));
    return infos;
}

bool TSnapShotDatabaseMng::GetSnapshotTitle(int32_t id, std::string& name, std::string& memo) {
    std::lock_guard lock(Mutex());
    // Cleared first, so a missing row leaves both strings empty.
    name.clear();
    memo.clear();
    TDbQuery q(Handle(), "select SnapShotName,Memo from SnapShot where ID=:0");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    name = q.Text("SnapShotName");
    memo = q.Text("Memo");
    return true;
}

bool TSnapShotDatabaseMng::GetSnapshotData(int32_t id, bool& compressed, TBytes& data) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select IsCompress,SnapShotData from SnapShot where ID=:0");
    q.BindInt(0, id);
    // A missing row leaves compressed and data as they were.
    if (!q.Step())
        return false;
    compressed = q.Int("IsCompress") != 0;
    data = q.Blob("SnapShotData");
    return true;
}

bool TSnapShotDatabaseMng::GetSnapshot(int32_t id, TSnapShotRecord& record) {
    std::lock_guard lock(Mutex());
    // Memo and Size are not selected, so those fields of record are not set here.
    TDbQuery q(Handle(), "select SnapShotName,AssociateID,Type,IsCompress,LastModifyDate,SnapShotData from "
                         "SnapShot where(ID=:0)");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    record.Name = q.Text("SnapShotName");
    record.AssociateID = static_cast<int32_t>(q.Int("AssociateID", -1));
    record.Type = static_cast<TSiteType>(static_cast<uint8_t>(q.Int("Type")));
    record.IsCompress = q.Int("IsCompress") != 0;
    record.LastModifyDate = q.DateTime("LastModifyDate");
    record.Data = q.Blob("SnapShotData");
    return true;
}

bool TSnapShotDatabaseMng::GetSnapshotInfo(int32_t id, TSnapShotInfo& info) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select ID,SnapShotName,AssociateID,Type,IsCompress,LastModifyDate,Memo,Size from "
                         "SnapShot where ID=:0");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    // Uses the same columns and conversions as the listings.
    info = ReadInfo(q);
    return true;
}

} // namespace tarnwick
