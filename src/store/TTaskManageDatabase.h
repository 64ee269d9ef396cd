#pragma once
// "DB/Task.db": background tasks, one compressed task record per row.
// The store knows the record only as 5,539 bytes (its fields are read by the tasks layer), apart
// from the proxy id and the enciphered password, which the program-wide key and proxy changes need.
#include "store/TDatabaseMng.h"

#include <vector>

namespace tarnwick {

class TTaskManageDatabase : public TDatabaseMng {
public:
    static constexpr size_t RecordSize = 5539;

    explicit TTaskManageDatabase(const std::string& path) : TDatabaseMng(path) {
        TTaskManageDatabase::CreateTables();
    }
    void CreateTables() override;

    struct Row {
        int64_t Id = 0;
        TBytes Record; // exactly RecordSize bytes
    };
    // Every row in row order whose blob inflates to exactly one record; the others are skipped
    // (counted in skipped when given). The inflate never writes more than one record.
    std::vector<Row> LoadRecords(size_t* skipped = nullptr);
    // Compresses one record (zlib stream, default level) into a new row.
    void SaveTask(const TBytes& record);
    void ClearTasks();
    // The whole list in place of the stored one, in one transaction: a failure keeps the old list.
    void ReplaceTasks(const std::vector<TBytes>& records);

    // The proxy ids the stored task records name (records that do not inflate are skipped).
    std::vector<int32_t> ProxyIdsInUse();
    // Enciphers the stored task passwords again with a new key text (one transaction).
    void ChangeCipherKey(const std::string& oldKey, const std::string& newKey);

    // One record's blob: nothing unless it inflates to exactly RecordSize bytes.
    static bool Inflate(const TBytes& packed, TBytes& record);
    static TBytes Deflate(const TBytes& record);
};

} // namespace tarnwick
