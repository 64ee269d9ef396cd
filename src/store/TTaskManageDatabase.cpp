#include "store/TTaskManageDatabase.h"

#include "store/PackedBytes.h"

#include <zlib.h>

namespace tarnwick {

void TTaskManageDatabase::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("Task"))
        ExecSQL("create table Task(ID integer UNIQUE PRIMARY KEY,TaskData blob)");
}

std::vector<int32_t> TTaskManageDatabase::ProxyIdsInUse() {
    // A task record is 5,539 bytes, stored as a zlib stream; its proxy id is the int32 at 624.
    constexpr size_t RecordSize = 5539, ProxyIdAt = 624;
    std::lock_guard lock(Mutex());
    std::vector<int32_t> ids;
    TDbQuery q(Handle(), "select TaskData from Task");
    while (q.Step()) {
        const TBytes packedRecord = q.Blob("TaskData");
        TBytes record(RecordSize, 0);
        uLongf size = RecordSize;
        if (uncompress(record.data(), &size, packedRecord.data(), packedRecord.size()) == Z_OK &&
            size == RecordSize)
            ids.push_back(packed::GetInt32(record, ProxyIdAt));
    }
    return ids;
}

} // namespace tarnwick
