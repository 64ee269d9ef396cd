/*
 * Opens or creates an exported site file and writes sites into it with their original ids. The
 * constructor creates the tables only when the file is writable. CreateTables adds SiteData on top
 * of the shared tables and upgrades files that lack PasswordType. Rows are bound through the
 * shared BindSiteColumns, which fills parameters :1..:10.
 */
#include "store/TSiteImportExportMng.h"

namespace tarnwick {

TSiteImportExportMng::TSiteImportExportMng(const std::string& path, OpenMode mode)
    : TSiteFileMng(path, mode) {
    // A read-only file is left exactly as found: no tables and no columns are added.
    if (!ReadOnly())
        CreateTables();
}

void TSiteImportExportMng::CreateTables() {
    std::lock_guard lock(Mutex());
    CreateCommonTables();
    if (!TableExists("SiteData"))
        ExecSQL("Create table SiteData(SiteID integer,SiteType integer,ServerName text,ServerAddr text,"
                "UserName text,Pwd text,LocalPath text,ServerViewType integer,ServerViewID integer,"
                "RemotePath text,Option blob,Port integer,BuildSiteDateTime datetime,PasswordType Integer)");
    // Upgrades an older file whose SiteData was created without PasswordType.
    EnsureColumn("SiteData", "PasswordType", "alter table SiteData add column PasswordType Integer");
}

// Takes no lock and only tests that the three tables exist, not their columns.
bool TSiteImportExportMng::HasSiteTables() {
    return TableExists("SiteVersion") && TableExists("SiteRelation") && TableExists("SiteData");
}

bool TSiteImportExportMng::AddSiteKeepId(const SiteInfo& s) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "insert into SiteData(SiteID,SiteType,ServerName,ServerAddr,UserName,PWD,LocalPath,"
                         "ServerViewType,ServerViewID,RemotePath,Option,Port,BuildSiteDateTime,PasswordType) "
                         "values(:0,:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11,:12,:13)");
    q.BindInt(0, s.SiteID);
    BindSiteColumns(q, 1, s);
    // Port, creation time and password type follow the ten shared columns at :11..:13.
    q.BindInt(11, s.Port).BindDateTime(12, s.BuildSiteDateTime).BindInt(13, ToStored(s.PasswordType));
    q.Exec();
    return true;
}

} // namespace tarnwick
