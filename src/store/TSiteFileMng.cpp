/*
 * Shared storage for the site database and an exported site file. It creates the version and
 * relation tables, writes and reads relation rows, reads the version number, and moves SiteData
 * rows in and out. Passwords are enciphered on the way in and deciphered on the way out with the
 * current Key. Public methods hold Mutex() for their whole query. ReadSiteRow and BindSiteColumns
 * take no lock, and here they are reached from GetSite and from AddSiteKeepId, which already hold
 * it.
 */
#include "store/TSiteFileMng.h"

#include "store/TStoreError.h"

namespace tarnwick {

void TSiteFileMng::CreateCommonTables() {
    std::lock_guard lock(Mutex());
    // Per the header, this also gives the new SiteVersion table its row.
    EnsureVersionTable("SiteVersion", "Create table SiteVersion(VersionNo integer,VersionNoString text)");
    // The table is created only when it is missing, so reopening an existing file keeps its
    // relation rows.
    if (!TableExists("SiteRelation"))
        ExecSQL("Create table SiteRelation(rIndex integer,rLevel integer,SiteID integer,SiteType integer,"
                "SiteName text)");
}

bool TSiteFileMng::AddRelation(int32_t rIndex, int32_t rLevel, const std::string& siteName,
                               TSiteType siteType, int32_t siteId) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(),
               "insert into SiteRelation(rIndex,rLevel,SiteID,SiteType,SiteName) values(:0,:1,:2,:3,:4)");
    // Bound in column order, not argument order: siteId goes to :2 because SiteID is the third
    // column listed.
    q.BindInt(0, rIndex)
        .BindInt(1, rLevel)
        .BindInt(2, siteId)
        .BindInt(3, ToStored(siteType))
        .BindText(4, siteName);
    q.Exec();
    return true;
}

std::vector<TSiteRelationData> TSiteFileMng::ReadRelations(size_t maxRows) {
    std::lock_guard lock(Mutex());
    std::vector<TSiteRelationData> rows;
    TDbQuery q(Handle(), "select * from SiteRelation");
    // The limit is checked before a row is read, so exactly maxRows rows are accepted. With
    // maxRows 2, stepping onto a third row throws.
    while (q.Step()) {
        if (rows.size() >= maxRows)
            throw TStoreError("too many relation rows");
        TSiteRelationData r;
        r.rIndex = static_cast<int32_t>(q.Int("rIndex"));
        r.rLevel = static_cast<int32_t>(q.Int("rLevel"));
        r.SiteID = static_cast<int32_t>(q.Int("SiteID"));
        const int64_t type = q.Int("SiteType");
        // Stored values outside 0..255 become 255, so 300 and -1 both read as 255; values inside
        // the range are cast unchanged.
        r.SiteType = static_cast<TSiteType>(type >= 0 && type <= 255 ? type : 255);
        r.SiteName = q.Text("SiteName");
        rows.push_back(std::move(r));
    }
    return rows;
}

int32_t TSiteFileMng::GetVersionNo() {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from SiteVersion");
    // Only the first row is read; no row gives 0.
    return q.Step() ? static_cast<int32_t>(q.Int("VersionNo")) : 0;
}

// Occupies parameters first through first+9; the caller binds the rest. With first = 1, as in
// AddSiteKeepId, this fills :1..:10 and leaves :11..:13.
void TSiteFileMng::BindSiteColumns(TDbQuery& q, int first, const SiteInfo& s) const {
    q.BindInt(first, ToStored(s.SiteType))
        .BindText(first + 1, s.ServerName)
        .BindText(first + 2, s.ServerAddr)
        .BindText(first + 3, s.UserName)
        .BindText(first + 4, EncryptPassword(s.Password, Key))
        .BindText(first + 5, s.LocalPath)
        .BindInt(first + 6, ToStored(s.ServerViewType))
        .BindInt(first + 7, s.ServerViewID)
        .BindText(first + 8, s.RemotePath);
    if (s.Options.empty())
        q.BindNull(first + 9);
    else
        q.BindBlob(first + 9, s.Options);
}

SiteInfo TSiteFileMng::ReadSiteRow(const TDbQuery& q, bool withOptions, bool withTraffic) const {
    SiteInfo s;
    s.SiteID = static_cast<int32_t>(q.Int("SiteID"));
    // Narrowed through uint8_t, so a stored 300 reads as 44.
    s.SiteType = static_cast<TSiteType>(static_cast<uint8_t>(q.Int("SiteType")));
    s.ServerName = q.Text("ServerName");
    s.ServerAddr = q.Text("ServerAddr");
    s.UserName = q.Text("UserName");
    // Deciphered with the key set now, so it must be the key the row was written with.
    s.Password = DecryptPassword(q.Text("Pwd"), Key);
    s.LocalPath = q.Text("LocalPath");
    s.ServerViewType = static_cast<TServerViewType>(static_cast<int32_t>(q.Int("ServerViewType")));
    s.ServerViewID = static_cast<int32_t>(q.Int("ServerViewID"));
    s.RemotePath = q.Text("RemotePath");
    // Without withOptions, Options stays empty.
    if (withOptions)
        s.Options = q.Blob("Option");
    s.Port = static_cast<int32_t>(q.Int("Port"));
    s.BuildSiteDateTime = q.DateTime("BuildSiteDateTime");
    if (withTraffic)
        s.Traffic = TTrafficStatistics::Decode(q.Blob("TrafficStatistics"));
    s.PasswordType = static_cast<TPasswordType>(static_cast<uint8_t>(q.Int("PasswordType")));
    return s;
}

bool TSiteFileMng::GetSite(int32_t siteId, SiteInfo& out, bool withOptions, bool withTraffic) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select * from SiteData where SiteID=:0");
    q.BindInt(0, siteId);
    if (!q.Step())
        return false;
    out = ReadSiteRow(q, withOptions, withTraffic);
    return true;
}

} // namespace tarnwick
