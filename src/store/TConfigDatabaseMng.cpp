/*
 * Stores filter cases and window layouts as rows of two tables, with each method holding the
 * database mutex for its statement. Every record blob passes through FixedSize on the way in and
 * on the way out. Stored and returned records therefore have the fixed size, whatever length a
 * caller or an older row supplies.
 */
#include "store/TConfigDatabaseMng.h"

#include <algorithm>

namespace tarnwick {

namespace {
// Pads with zero bytes or cuts to size: a 100-byte filter record gains 24 zeros to reach 124, and
// a 200-byte one keeps its first 124.
TBytes FixedSize(TBytes blob, size_t size) {
    blob.resize(size, 0);
    return blob;
}
} // namespace

TConfigDatabaseMng::TConfigDatabaseMng(const std::string& path) : TDatabaseMng(path) {
    CreateTables();
}

void TConfigDatabaseMng::CreateTables() {
    std::lock_guard lock(Mutex());
    // Each table is created only when missing, so existing rows survive a restart.
    if (!TableExists("FilterUploadConfig"))
        ExecSQL("create table FilterUploadConfig(ID integer UNIQUE PRIMARY KEY,CaseName text,Option blob,"
                "IncludeText text,ExcludeText text)");
    if (!TableExists("MainLayerOut"))
        ExecSQL("create table MainLayerOut(LayerOutName text PRIMARY KEY,Option blob)");
}

// ID is left out of the insert, so the database assigns it, and LastInsertRowId, read under the
// same lock, returns it.
int32_t TConfigDatabaseMng::AddFilterCase(const std::string& name, const TBytes& option,
                                          const std::string& includeText, const std::string& excludeText) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(),
               "insert into FilterUploadConfig(CaseName,Option,IncludeText,ExcludeText) values(:0,:1,:2,:3)");
    q.BindText(0, name).BindBlob(1, FixedSize(option, FilterRecordSize)).BindText(2, includeText);
    q.BindText(3, excludeText);
    q.Exec();
    return static_cast<int32_t>(LastInsertRowId());
}

bool TConfigDatabaseMng::UpdateFilterCase(int32_t id, const std::string& name, const TBytes& option,
                                          const std::string& includeText, const std::string& excludeText) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update FilterUploadConfig set CaseName=:0,Option=:1,IncludeText=:2,ExcludeText=:3 "
                         "where(ID=:4)");
    q.BindText(0, name).BindBlob(1, FixedSize(option, FilterRecordSize)).BindText(2, includeText);
    q.BindText(3, excludeText).BindInt(4, id);
    q.Exec();
    return true;
}

bool TConfigDatabaseMng::RenameFilterCase(int32_t id, const std::string& name) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update FilterUploadConfig set CaseName=:0 where(ID=:1)");
    q.BindText(0, name).BindInt(1, id);
    q.Exec();
    return true;
}

// False when no row has this id; out is then left as it was.
bool TConfigDatabaseMng::GetFilterCase(int32_t id, TFilterCase& out) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from FilterUploadConfig where(ID=:0)");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    out.ID = static_cast<int32_t>(q.Int("ID"));
    out.CaseName = q.Text("CaseName");
    out.Option = FixedSize(q.Blob("Option"), FilterRecordSize);
    out.IncludeText = q.Text("IncludeText");
    out.ExcludeText = q.Text("ExcludeText");
    return true;
}

std::vector<std::pair<int32_t, std::string>> TConfigDatabaseMng::ListFilterCases() {
    std::lock_guard lock(Mutex());
    std::vector<std::pair<int32_t, std::string>> list;
    // No order by: the list comes in the order the database returns.
    TDbQuery q(Handle(), "select ID,CaseName from FilterUploadConfig");
    while (q.Step())
        list.emplace_back(static_cast<int32_t>(q.Int("ID")), q.Text("CaseName"));
    return list;
}

int32_t TConfigDatabaseMng::MaxFilterCaseID() {
    std::lock_guard lock(Mutex());
    // An aggregate over an empty table still yields one row with a null MaxID, which the -1 handed
    // to Int covers; the -1 after Step covers a query that yields no row.
    TDbQuery q(Handle(), "select Max(ID)as MaxID from FilterUploadConfig");
    return q.Step() ? static_cast<int32_t>(q.Int("MaxID", -1)) : -1;
}

bool TConfigDatabaseMng::DeleteFilterCase(int32_t id) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from FilterUploadConfig where ID=:0");
    q.BindInt(0, id);
    q.Exec();
    return true;
}

bool TConfigDatabaseMng::SaveLayout(const std::string& name, const TBytes& record) {
    std::lock_guard lock(Mutex());
    // LayerOutName is the primary key, so saving under an existing name replaces that row instead
    // of adding a second one; the values follow the column order, name then record.
    TDbQuery q(Handle(), "replace into MainLayerOut values(:0,:1)");
    q.BindText(0, name).BindBlob(1, FixedSize(record, LayoutRecordSize));
    q.Exec();
    return true;
}

bool TConfigDatabaseMng::GetLayout(const std::string& name, TBytes& record, size_t* storedSize) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from MainLayerOut where(LayerOutName=:0)");
    q.BindText(0, name);
    if (!q.Step())
        return false;
    const TBytes blob = q.Blob("Option");
    if (storedSize)
        *storedSize = blob.size();
    record = FixedSize(blob, LayoutRecordSize);
    return true;
}

std::vector<std::string> TConfigDatabaseMng::ListLayouts() {
    std::lock_guard lock(Mutex());
    std::vector<std::string> names;
    TDbQuery q(Handle(), "select LayerOutName from MainLayerOut");
    while (q.Step())
        names.push_back(q.Text("LayerOutName"));
    return names;
}

// Deleting a missing name is not reported; the result is true once the statement ran.
bool TConfigDatabaseMng::DeleteLayout(const std::string& name) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from MainLayerOut where(LayerOutName=:0)");
    q.BindText(0, name);
    q.Exec();
    return true;
}

} // namespace tarnwick
