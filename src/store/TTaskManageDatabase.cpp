/*
 * Keeps task records as zlib-compressed blobs, one per row. LoadRecords inflates each row through
 * Inflate, which accepts only a blob yielding exactly RecordSize bytes, and SaveTask deflates a
 * record into a new row. ReplaceTasks and ChangeCipherKey each run in one transaction, so a
 * failure leaves the stored rows as they were. ProxyIdsInUse and ChangeCipherKey read only fixed
 * offsets of the inflated record.
 */
#include "store/TTaskManageDatabase.h"

#include "store/PackedBytes.h"
#include "store/PasswordCipher.h"
#include "store/TStoreError.h"

#include <zlib.h>

namespace tarnwick {

namespace {
// The offsets of the task record's proxy id, password and password mark fields, the same as in the
// task packing code.
constexpr size_t ProxyIdAt = 624, PasswordAt = 368, PasswordMarkAt = 886;
} // namespace

void TTaskManageDatabase::CreateTables() {
    std::lock_guard lock(Mutex());
    if (!TableExists("Task"))
        ExecSQL("create table Task(ID integer UNIQUE PRIMARY KEY,TaskData blob)");
}

bool TTaskManageDatabase::Inflate(const TBytes& packedRecord, TBytes& record) {
    // The output buffer is the cap: a stream that would inflate to more fails with Z_BUF_ERROR.
    record.assign(RecordSize, 0);
    uLongf size = RecordSize;
    // On a false return the record already holds RecordSize zero bytes. Empty blobs and blobs
    // above 65,536 bytes are refused before zlib runs.
    if (packedRecord.empty() || packedRecord.size() > 65536)
        return false;
    // A stream that ends short of RecordSize still gives Z_OK, so the size test rejects it too.
    return uncompress(record.data(), &size, packedRecord.data(), packedRecord.size()) == Z_OK &&
           size == RecordSize;
}

TBytes TTaskManageDatabase::Deflate(const TBytes& record) {
    // compressBound is zlib's worst case for this input, so compress2 always has room. The buffer
    // is trimmed to the real length afterwards.
    uLongf size = compressBound(record.size());
    TBytes out(size);
    if (compress2(out.data(), &size, record.data(), record.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw TStoreError("cannot compress a task record");
    out.resize(size);
    return out;
}

std::vector<TTaskManageDatabase::Row> TTaskManageDatabase::LoadRecords(size_t* skipped) {
    std::lock_guard lock(Mutex());
    std::vector<Row> rows;
    size_t bad = 0;
    TDbQuery q(Handle(), "select ID,TaskData from Task");
    while (q.Step()) {
        Row r;
        r.Id = q.Int("ID");
        if (Inflate(q.Blob("TaskData"), r.Record))
            rows.push_back(std::move(r));
        else
            ++bad;
    }
    if (skipped)
        *skipped = bad;
    return rows;
}

void TTaskManageDatabase::SaveTask(const TBytes& record) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "insert into Task(TaskData) values(:0)");
    q.BindBlob(0, Deflate(record)).Exec();
}

void TTaskManageDatabase::ClearTasks() {
    std::lock_guard lock(Mutex());
    ExecSQL("delete from Task");
}

void TTaskManageDatabase::ReplaceTasks(const std::vector<TBytes>& records) {
    std::lock_guard lock(Mutex());
    TDbTransaction t(*this);
    ClearTasks();
    for (const auto& r : records)
        SaveTask(r);
    t.Commit();
}

std::vector<int32_t> TTaskManageDatabase::ProxyIdsInUse() {
    std::vector<int32_t> ids;
    for (const auto& r : LoadRecords())
        ids.push_back(packed::GetInt32(r.Record, ProxyIdAt));
    return ids;
}

void TTaskManageDatabase::ChangeCipherKey(const std::string& oldKey, const std::string& newKey) {
    std::lock_guard lock(Mutex());
    TDbTransaction t(*this);
    for (auto& r : LoadRecords()) {
        if (packed::GetByte(r.Record, PasswordMarkAt) != 1)
            continue;
        const std::string clear = DecryptPassword(packed::GetShortBytes(r.Record, PasswordAt, 255), oldKey);
        const std::string cipher = EncryptPassword(clear, newKey);
        // A new cipher text longer than its 255-byte field leaves that row unchanged.
        if (cipher.size() > 255)
            continue;
        packed::PutShortBytes(r.Record, PasswordAt, 255, cipher);
        TDbQuery q(Handle(), "update Task set TaskData=:0 where ID=:1");
        q.BindBlob(0, Deflate(r.Record)).BindInt(1, r.Id).Exec();
    }
    t.Commit();
}

} // namespace tarnwick
