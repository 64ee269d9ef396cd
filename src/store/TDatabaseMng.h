#pragma once
// Base of every store: one SQLite file, one re-entrant lock that serialises every operation on it
// (a whole result walk included), explicit transactions, the schema helpers and compaction.
//
// Subclasses call CreateTables() at the end of their own constructor (a virtual call from the
// base constructor would not reach them). Every data operation of a subclass holds the lock for
// its whole duration: std::lock_guard over Mutex(), then a TDbQuery on Handle().
#include "store/TDbQuery.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarnwick {

// The version row every version table holds: the version "6.1.2.3", one byte per part.
constexpr int32_t DatabaseVersionNo = 100729347;
inline constexpr const char* DatabaseVersionString = "6.1.2.3";

class TDatabaseMng {
public:
    enum class OpenMode {
        ReadWrite, // the program's own files: created when missing
        // a file from somewhere else (an import): a private temporary copy opened read-only, with
        // the engine's defensive mode on and untrusted schema functions off
        ReadOnlyUntrusted,
    };

    explicit TDatabaseMng(const std::string& path, OpenMode mode = OpenMode::ReadWrite);
    virtual ~TDatabaseMng();
    TDatabaseMng(const TDatabaseMng&) = delete;
    TDatabaseMng& operator=(const TDatabaseMng&) = delete;

    virtual void CreateTables() = 0;
    bool TableExists(const std::string& name);
    bool FieldExists(const std::string& table, const std::string& column);
    bool IndexExists(const std::string& table, const std::string& index);
    bool ExecSQL(const std::string& sql); // true; failures raise TStoreError

    void Lock() { Mutex_.lock(); }
    void Unlock() { Mutex_.unlock(); }
    std::recursive_mutex& Mutex() { return Mutex_; }

    // Explicit transactions. They may nest: an inner one is a savepoint, so a failing inner step
    // rolls back only itself. The lock is held from StartTransaction to Commit/Rollback.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return Depth > 0; }

    // Compaction of the whole file (a plain VACUUM: the names of the tables and indexes are not
    // needed). Returns true; not allowed inside a transaction.
    bool Compress();

    int64_t LastInsertRowId();
    const std::string& Path() const { return FilePath; }
    bool ReadOnly() const { return Mode == OpenMode::ReadOnlyUntrusted; }

protected:
    sqlite3* Handle() { return Db; }
    // Creates a version table with its one row when the table is missing; true when it created it.
    bool EnsureVersionTable(const std::string& table, const std::string& createSql);
    // Adds a column when a file of an older release lacks it.
    void EnsureColumn(const std::string& table, const std::string& column, const std::string& alterSql);

private:
    std::recursive_mutex Mutex_;
    sqlite3* Db = nullptr;
    std::string FilePath;
    std::string TempCopy; // the private copy of a read-only import, removed on destruction
    OpenMode Mode;
    int Depth = 0;
};

// Holds a transaction of a manager for one scope: rolled back unless Commit() was called.
class TDbTransaction {
public:
    explicit TDbTransaction(TDatabaseMng& db) : Db(db) { Db.StartTransaction(); }
    ~TDbTransaction() {
        if (!Done) {
            try {
                Db.Rollback();
            } catch (...) {
            }
        }
    }
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;
    void Commit() {
        Db.Commit();
        Done = true;
    }

private:
    TDatabaseMng& Db;
    bool Done = false;
};

} // namespace tarnwick
