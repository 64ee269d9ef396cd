/*
 * Wraps one SQLite prepared statement. The constructor compiles the SQL, and the Bind calls fill
 * the ":N" placeholders by looking up each index by name. Step and Exec run the statement and
 * raise TStoreError on engine errors. The column readers find a column by name in the current row.
 * A missing column, a NULL or an unreadable date falls back to an empty or default value instead
 * of raising, and date-times travel as text through FormatStoredDateTime and ParseStoredDateTime.
 */
#include "store/TDbQuery.h"

#include "store/TStoreError.h"

#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>
#include <strings.h>

namespace tarnwick {

TDbQuery::TDbQuery(sqlite3* db, const std::string& sql) : Db(db), Sql(sql) {
    // Only the first statement of the text is compiled, because the tail pointer is discarded. The
    // byte count is passed so the engine need not look for the terminator.
    const int rc = sqlite3_prepare_v2(Db, sql.c_str(), static_cast<int>(sql.size()), &Stmt, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(Db);
        sqlite3_finalize(Stmt);
        Stmt = nullptr;
        throw TStoreError(message, rc);
    }
}

TDbQuery::~TDbQuery() {
    sqlite3_finalize(Stmt);
}

void TDbQuery::Fail(int rc) const {
    throw TStoreError(sqlite3_errmsg(Db), rc);
}

int TDbQuery::ParamIndex(int param) const {
    // Parameter 3, for example, looks up ":3". An index of 0 means the name is absent, which
    // raises std::logic_error rather than TStoreError.
    const std::string name = ":" + std::to_string(param);
    const int index = sqlite3_bind_parameter_index(Stmt, name.c_str());
    if (index == 0) // a programming error: the SQL text has no such placeholder
        throw std::logic_error("no parameter " + name + " in: " + Sql);
    return index;
}

TDbQuery& TDbQuery::BindInt(int param, int64_t value) {
    if (const int rc = sqlite3_bind_int64(Stmt, ParamIndex(param), value); rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

TDbQuery& TDbQuery::BindText(int param, const std::string& value) {
    // Empty text goes through BindNull, which keeps the rule that an empty text is stored as NULL.
    // SQLITE_TRANSIENT makes the engine copy the bytes, so value need not outlive the call.
    if (value.empty())
        return BindNull(param);
    const int rc = sqlite3_bind_text(Stmt, ParamIndex(param), value.data(), static_cast<int>(value.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

TDbQuery& TDbQuery::BindDateTime(int param, TDateTime value) {
    const std::string text = FormatStoredDateTime(value);
    const int rc = sqlite3_bind_text(Stmt, ParamIndex(param), text.data(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

TDbQuery& TDbQuery::BindBlob(int param, const TBytes& value) {
    // A zero-length blob is still a blob (sqlite3_bind_blob with a null pointer would give NULL).
    static const uint8_t empty = 0;
    const int rc = sqlite3_bind_blob(Stmt, ParamIndex(param), value.empty() ? &empty : value.data(),
                                     static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

TDbQuery& TDbQuery::BindNull(int param) {
    if (const int rc = sqlite3_bind_null(Stmt, ParamIndex(param)); rc != SQLITE_OK)
        Fail(rc);
    return *this;
}

bool TDbQuery::Step() {
    const int rc = sqlite3_step(Stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    Fail(rc);
}

void TDbQuery::Exec() {
    while (Step()) {
    }
}

void TDbQuery::Reset() {
    // sqlite3_reset rewinds the statement but keeps its bindings. clear_bindings then sets every
    // parameter to NULL, so a value not bound again is not carried over from the previous run.
    sqlite3_reset(Stmt);
    sqlite3_clear_bindings(Stmt);
}

int TDbQuery::ColumnIndex(const char* column) const {
    // This is a case-insensitive linear scan on every read, so when a "select *" yields duplicate
    // names, the first matching column wins.
    const int n = sqlite3_column_count(Stmt);
    for (int i = 0; i < n; ++i) {
        const char* name = sqlite3_column_name(Stmt, i);
        if (name && strcasecmp(name, column) == 0)
            return i;
    }
    return -1;
}

bool TDbQuery::HasColumn(const char* column) const {
    return ColumnIndex(column) >= 0;
}

bool TDbQuery::IsNull(const char* column) const {
    const int i = ColumnIndex(column);
    return i < 0 || sqlite3_column_type(Stmt, i) == SQLITE_NULL;
}

int64_t TDbQuery::Int(const char* column, int64_t fallback) const {
    const int i = ColumnIndex(column);
    if (i < 0 || sqlite3_column_type(Stmt, i) == SQLITE_NULL)
        return fallback;
    return sqlite3_column_int64(Stmt, i);
}

double TDbQuery::Real(const char* column, double fallback) const {
    const int i = ColumnIndex(column);
    if (i < 0 || sqlite3_column_type(Stmt, i) == SQLITE_NULL)
        return fallback;
    return sqlite3_column_double(Stmt, i);
}

std::string TDbQuery::Text(const char* column) const {
    const int i = ColumnIndex(column);
    if (i < 0 || sqlite3_column_type(Stmt, i) == SQLITE_NULL)
        return {};
    // column_text is called before column_bytes, so the byte count is that of the text form even
    // when the stored value is an integer or a blob.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(Stmt, i));
    const int n = sqlite3_column_bytes(Stmt, i);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

TDateTime TDbQuery::DateTime(const char* column) const {
    const int i = ColumnIndex(column);
    if (i < 0)
        return 0;
    switch (sqlite3_column_type(Stmt, i)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_FLOAT:
    case SQLITE_INTEGER:
        return sqlite3_column_double(Stmt, i); // a day number written by other software
    default: {
        TDateTime value = 0;
        return ParseStoredDateTime(Text(column), value) ? value : 0;
    }
    }
}

TBytes TDbQuery::Blob(const char* column) const {
    const int i = ColumnIndex(column);
    if (i < 0 || sqlite3_column_type(Stmt, i) == SQLITE_NULL)
        return {};
    const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(Stmt, i));
    const int n = sqlite3_column_bytes(Stmt, i);
    return p ? TBytes(p, p + n) : TBytes();
}

std::string TDbQuery::FormatStoredDateTime(TDateTime value) {
    return FormatDateTimeMs(value);
}

bool TDbQuery::ParseStoredDateTime(const std::string& text, TDateTime& value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    char msText[8] = {0};
    // "%7[0-9]" reads up to seven fraction digits into msText, which has room for them and the
    // terminator. n counts the fields filled, so a date alone gives 3 and a full stamp gives 7.
    const int n =
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%7[0-9]", &y, &mo, &d, &h, &mi, &s, msText);
    if (n < 3)
        return false;
    // resize pads with zeros or truncates to three digits: for example, "5" becomes "500" (500 ms)
    // and "123456" becomes "123".
    if (n == 7) {
        // "zzz" is milliseconds; other software may write fewer or more digits
        std::string digits(msText);
        digits.resize(3, '0');
        ms = std::stoi(digits.substr(0, 3));
    }
    // Four fields means a date and an hour without minutes, which is rejected. Five or six fields
    // leave the missing parts at 0, so "yyyy-mm-dd hh:nn" yields seconds and milliseconds of 0.
    if (n == 4)
        return false;
    return TryEncodeDateTime(y, mo, d, h, mi, s, ms, value);
}

} // namespace tarnwick
