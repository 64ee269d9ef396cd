#include "store/TDatabaseMng.h"

#include "common/AppFolders.h"
#include "common/StringUtils.h"
#include "store/TStoreError.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sqlite3.h>
#include <unistd.h>

namespace tarnwick {

namespace fs = std::filesystem;

namespace {

// Several program instances may share the files; a short wait beats an error in a dialog.
constexpr int BusyTimeoutMs = 5000;

// A private copy of an outside file, so that opening it cannot change the original (hot journals,
// WAL files) and a file swapped underneath cannot affect the read.
std::string MakePrivateCopy(const std::string& source) {
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    std::string templ = (dir / "tarnwick-import-XXXXXX").string();
    const int fd = mkstemp(templ.data());
    if (fd < 0)
        throw TStoreError("cannot create a temporary copy of " + source);
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        close(fd);
        unlink(templ.c_str());
        throw TStoreError("cannot open " + source);
    }
    char buffer[65536];
    bool ok = true;
    while (ok && in) {
        in.read(buffer, sizeof buffer);
        const std::streamsize n = in.gcount();
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = write(fd, buffer + done, static_cast<size_t>(n - done));
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
    }
    if (in.bad())
        ok = false;
    close(fd);
    if (!ok) {
        unlink(templ.c_str());
        throw TStoreError("cannot copy " + source);
    }
    return templ;
}

} // namespace

TDatabaseMng::TDatabaseMng(const std::string& path, OpenMode mode) : FilePath(path), Mode(mode) {
    int flags = SQLITE_OPEN_FULLMUTEX;
    std::string openPath = path;
    if (mode == OpenMode::ReadOnlyUntrusted) {
        if (!fs::is_regular_file(path))
            throw TStoreError("not a file: " + path);
        TempCopy = MakePrivateCopy(path);
        openPath = TempCopy;
        flags |= SQLITE_OPEN_READONLY;
    } else {
        std::error_code ec;
        const fs::path parent = fs::path(path).parent_path();
        if (!parent.empty())
            fs::create_directories(parent, ec);
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // Several files hold passwords: a new file is created 0600 before the engine opens it
        // (its journals take the file's mode), and a looser existing mode is tightened.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
        MakePrivateFile(path);
    }
    const int rc = sqlite3_open_v2(openPath.c_str(), &Db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = Db ? sqlite3_errmsg(Db) : "out of memory";
        sqlite3_close(Db);
        Db = nullptr;
        if (!TempCopy.empty())
            unlink(TempCopy.c_str());
        throw TStoreError(message, rc);
    }
    sqlite3_busy_timeout(Db, BusyTimeoutMs);
    sqlite3_extended_result_codes(Db, 1);
    if (mode == OpenMode::ReadOnlyUntrusted) {
        sqlite3_db_config(Db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(Db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(Db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
        try {
            ExecSQL("PRAGMA trusted_schema=OFF");
        } catch (...) {
            sqlite3_close(Db);
            Db = nullptr;
            unlink(TempCopy.c_str());
            throw;
        }
    }
}

TDatabaseMng::~TDatabaseMng() {
    sqlite3_close_v2(Db);
    if (!TempCopy.empty())
        unlink(TempCopy.c_str());
}

bool TDatabaseMng::ExecSQL(const std::string& sql) {
    std::lock_guard lock(Mutex_);
    TDbQuery q(Db, sql);
    q.Exec();
    return true;
}

bool TDatabaseMng::TableExists(const std::string& name) {
    std::lock_guard lock(Mutex_);
    TDbQuery q(Db, "select name from sqlite_master where type='table'");
    while (q.Step())
        if (EqualsNoCase(q.Text("name"), name))
            return true;
    return false;
}

bool TDatabaseMng::FieldExists(const std::string& table, const std::string& column) {
    std::lock_guard lock(Mutex_);
    // The name goes through the engine's own quoting function, never spliced by hand.
    TDbQuery q(Db, "select name from pragma_table_info(:0)");
    q.BindText(0, table);
    while (q.Step())
        if (EqualsNoCase(q.Text("name"), column))
            return true;
    return false;
}

bool TDatabaseMng::IndexExists(const std::string& table, const std::string& index) {
    std::lock_guard lock(Mutex_);
    TDbQuery q(Db, "select name from pragma_index_list(:0)");
    q.BindText(0, table);
    while (q.Step())
        if (EqualsNoCase(q.Text("name"), index))
            return true;
    return false;
}

void TDatabaseMng::StartTransaction() {
    Mutex_.lock();
    try {
        ExecSQL(Depth == 0 ? "begin transaction" : "savepoint tw_" + std::to_string(Depth));
    } catch (...) {
        Mutex_.unlock();
        throw;
    }
    ++Depth;
}

void TDatabaseMng::Commit() {
    if (Depth <= 0)
        throw TStoreError("commit without a transaction");
    const int level = Depth - 1;
    ExecSQL(level == 0 ? "commit transaction" : "release savepoint tw_" + std::to_string(level));
    --Depth;
    Mutex_.unlock();
}

void TDatabaseMng::Rollback() {
    if (Depth <= 0)
        throw TStoreError("rollback without a transaction");
    const int level = Depth - 1;
    --Depth;
    // The lock is released whatever the engine says: the transaction is over for the caller.
    struct Release {
        std::recursive_mutex& M;
        ~Release() { M.unlock(); }
    } release{Mutex_};
    if (level == 0) {
        // The engine may already have rolled back by itself (some errors do that).
        if (!sqlite3_get_autocommit(Db))
            ExecSQL("rollback transaction");
    } else {
        const std::string name = "tw_" + std::to_string(level);
        ExecSQL("rollback to savepoint " + name);
        ExecSQL("release savepoint " + name);
    }
}

bool TDatabaseMng::Compress() {
    std::lock_guard lock(Mutex_);
    if (Depth > 0)
        throw TStoreError("cannot compact inside a transaction");
    ExecSQL("VACUUM");
    return true;
}

int64_t TDatabaseMng::LastInsertRowId() {
    std::lock_guard lock(Mutex_);
    return sqlite3_last_insert_rowid(Db);
}

bool TDatabaseMng::EnsureVersionTable(const std::string& table, const std::string& createSql) {
    std::lock_guard lock(Mutex_);
    if (TableExists(table))
        return false;
    ExecSQL(createSql);
    // The row's text form of the original program; the table name is one of our constants.
    ExecSQL("insert into " + table + " values(" + std::to_string(DatabaseVersionNo) + ",'" +
            DatabaseVersionString + "')");
    return true;
}

void TDatabaseMng::EnsureColumn(const std::string& table, const std::string& column,
                                const std::string& alterSql) {
    std::lock_guard lock(Mutex_);
    if (!FieldExists(table, column))
        ExecSQL(alterSql);
}

} // namespace tarnwick
