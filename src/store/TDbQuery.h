#pragma once
// One prepared statement of a store operation. Values are always bound, never spliced into the
// SQL text, so a name holding ":1" or a quote is stored as it stands. The SQL texts keep their
// positional parameters ":0", ":1", ... (SQLite reads them as named parameters), and columns are
// read by name. Stored forms: an empty text is NULL, a date-time is the text
// "yyyy-mm-dd hh:nn:ss.zzz", integers are integers, blobs are blobs.
//
// A query belongs to one manager and is used while that manager's lock is held.
#include "common/DateTime.h"

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace tarnwick {

using TBytes = std::vector<uint8_t>;

class TDbQuery {
public:
    TDbQuery(sqlite3* db, const std::string& sql); // raises TStoreError when the engine rejects it
    ~TDbQuery();
    TDbQuery(const TDbQuery&) = delete;
    TDbQuery& operator=(const TDbQuery&) = delete;

    // param is the number N of the placeholder ":N".
    TDbQuery& BindInt(int param, int64_t value);
    TDbQuery& BindText(int param, const std::string& value); // empty text: NULL
    TDbQuery& BindDateTime(int param, TDateTime value);      // "yyyy-mm-dd hh:nn:ss.zzz"
    TDbQuery& BindBlob(int param, const TBytes& value);      // bound as a blob (an empty one too)
    TDbQuery& BindNull(int param);

    bool Step();  // true while a row is available; raises on an engine error
    void Exec();  // runs the statement to its end
    void Reset(); // ready to run again with new bindings

    bool HasColumn(const char* column) const;
    bool IsNull(const char* column) const;                       // a missing column counts as NULL
    int64_t Int(const char* column, int64_t fallback = 0) const; // NULL or missing: fallback
    double Real(const char* column, double fallback = 0) const;
    std::string Text(const char* column) const;   // NULL or missing: ""
    TDateTime DateTime(const char* column) const; // NULL, missing or unreadable: 0
    TBytes Blob(const char* column) const;        // NULL or missing: empty

    // The stored date-time text form, and its reading (also without milliseconds or time).
    static std::string FormatStoredDateTime(TDateTime value);
    static bool ParseStoredDateTime(const std::string& text, TDateTime& value);

private:
    int ParamIndex(int param) const;
    int ColumnIndex(const char* column) const; // -1 when missing
    [[noreturn]] void Fail(int rc) const;

    sqlite3* Db;
    sqlite3_stmt* Stmt = nullptr;
    std::string Sql;
};

} // namespace tarnwick
