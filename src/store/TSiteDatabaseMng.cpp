#include "store/TSiteDatabaseMng.h"

#include "store/PackedBytes.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"

#include <algorithm>

namespace tarnwick {

TSiteDatabaseMng::TSiteDatabaseMng(const std::string& path) : TSiteFileMng(path) {
    CreateTables();
}

void TSiteDatabaseMng::CreateTables() {
    std::lock_guard lock(Mutex());
    CreateCommonTables();
    if (!TableExists("SiteData"))
        ExecSQL("Create table SiteData(SiteID integer UNIQUE PRIMARY KEY,SiteType integer,ServerName text,"
                "ServerAddr text,UserName text,Pwd text,LocalPath text,ServerViewType integer,ServerViewID "
                "integer,"
                "RemotePath text,Option blob,Port integer,BuildSiteDateTime datetime,TrafficStatistics blob,"
                "PasswordType Integer)");
    EnsureColumn("SiteData", "TrafficStatistics", "alter table SiteData add column TrafficStatistics blob");
    EnsureColumn("SiteData", "PasswordType", "alter table SiteData add column PasswordType Integer");
}

int32_t TSiteDatabaseMng::AddSite(const SiteInfo& s) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(),
               "insert into SiteData(SiteType,ServerName,ServerAddr,UserName,PWD,LocalPath,ServerViewType,"
               "ServerViewID,RemotePath,Option,Port,BuildSiteDateTime,PasswordType) "
               "values(:0,:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11,:12)");
    BindSiteColumns(q, 0, s);
    q.BindInt(10, s.Port).BindDateTime(11, s.BuildSiteDateTime).BindInt(12, ToStored(s.PasswordType));
    q.Exec();
    return static_cast<int32_t>(LastInsertRowId());
}

bool TSiteDatabaseMng::UpdateSite(const SiteInfo& s) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteData set SiteType=:0,ServerName=:1,ServerAddr=:2,UserName=:3,PWD=:4,"
                         "LocalPath=:5,ServerViewType=:6,ServerViewID=:7,RemotePath=:8,Option=:9,Port=:10,"
                         "PasswordType=:11 where SiteID=:12");
    BindSiteColumns(q, 0, s);
    q.BindInt(10, s.Port).BindInt(11, ToStored(s.PasswordType)).BindInt(12, s.SiteID);
    q.Exec();
    return true;
}

bool TSiteDatabaseMng::RenameSite(int32_t siteId, const std::string& name) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteData set ServerName=:0 where SiteID=:1");
    q.BindText(0, name).BindInt(1, siteId);
    q.Exec();
    return true;
}

bool TSiteDatabaseMng::DeleteSite(int32_t siteId) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from SiteData where SiteID=:0");
    q.BindInt(0, siteId);
    q.Exec();
    return true;
}

bool TSiteDatabaseMng::GetSiteSummary(int32_t siteId, TSiteType& siteType, std::string& serverName,
                                      TDateTime& built) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select SiteType,ServerName,BuildSiteDateTime from SiteData where SiteID=:0");
    q.BindInt(0, siteId);
    if (!q.Step())
        return false;
    siteType = static_cast<TSiteType>(static_cast<uint8_t>(q.Int("SiteType")));
    serverName = q.Text("ServerName");
    built = q.DateTime("BuildSiteDateTime");
    return true;
}

bool TSiteDatabaseMng::GetLoginInfo(int32_t siteId, TSiteLoginInfo& out) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(),
               "select ServerAddr,UserName,PWD,Port,Option,PasswordType from SiteData where SiteID=:0");
    q.BindInt(0, siteId);
    if (!q.Step())
        return false;
    TSiteLoginInfo info;
    info.ServerAddr = q.Text("ServerAddr");
    info.UserName = q.Text("UserName");
    info.Password = DecryptPassword(q.Text("Pwd"), CipherKey());
    info.Port = static_cast<int32_t>(q.Int("Port"));
    const TBytes option = q.Blob("Option");
    // The first int32 of the general section; a blob too short for it means no proxy.
    info.ProxyServerID = option.size() >= 4 ? packed::GetInt32(option, 0) : -1;
    info.PasswordType = static_cast<TPasswordType>(static_cast<uint8_t>(q.Int("PasswordType")));
    out = std::move(info);
    return true;
}

int32_t TSiteDatabaseMng::MaxSiteID() {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select Max(SiteID) as MaxID from SiteData");
    return q.Step() ? static_cast<int32_t>(q.Int("MaxID", 0)) : 0;
}

bool TSiteDatabaseMng::SiteExists(const std::string& serverAddr, int32_t port, const std::string& userName) {
    std::lock_guard lock(Mutex());
    TDbQuery q(
        Handle(),
        "select ServerAddr,Port,UserName from SiteData where(ServerAddr=:0 and Port=:1 and UserName=:2)");
    q.BindText(0, serverAddr).BindInt(1, port).BindText(2, userName);
    return q.Step();
}

bool TSiteDatabaseMng::SaveTrafficStatistics(int32_t siteId, const TTrafficStatistics& traffic) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteData set TrafficStatistics=:0 where SiteID=:1");
    q.BindBlob(0, traffic.Encode()).BindInt(1, siteId);
    q.Exec();
    return true;
}

std::string LikeContainsPattern(const std::string& text) {
    std::string p = "%";
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_')
            p.push_back('\\');
        p.push_back(c);
    }
    p.push_back('%');
    return p;
}

std::vector<TSiteSearchResult> TSiteDatabaseMng::SearchSites(TSearchField field, const std::string& text,
                                                             TDateTime dateTo, TDateTime dateFrom,
                                                             bool useDates) {
    static const char* const conditions[] = {"(ServerName like :0 escape '\\')",
                                             "(ServerAddr like :0 escape '\\')",
                                             "(UserName like :0 escape '\\')"};
    const int f = std::clamp(static_cast<int>(field), 0, 2);
    std::string sql = std::string("Select * from SiteData where") + conditions[f];
    if (useDates)
        sql += "and(BuildSiteDateTime between :1 and :2)";

    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), sql);
    q.BindText(0, LikeContainsPattern(text));
    if (useDates)
        q.BindDateTime(1, DateOf(dateFrom)).BindDateTime(2, DateOf(dateTo));
    std::vector<TSiteSearchResult> results;
    while (q.Step()) {
        TSiteSearchResult r;
        r.SiteID = static_cast<int32_t>(q.Int("SiteID"));
        r.SiteType = static_cast<TSiteType>(static_cast<uint8_t>(q.Int("SiteType")));
        r.ServerName = q.Text("ServerName");
        r.ServerAddr = q.Text("ServerAddr");
        r.UserName = q.Text("UserName");
        r.Port = static_cast<int32_t>(q.Int("Port"));
        r.BuildSiteDateTime = q.DateTime("BuildSiteDateTime");
        r.Note = packed::GetShortString(q.Blob("Option"), 4, TSiteOptions::NoteMaxBytes);
        results.push_back(std::move(r));
    }
    return results;
}

bool TSiteDatabaseMng::ClearRelations() {
    return ExecSQL("delete from SiteRelation");
}

bool TSiteDatabaseMng::RenameRelation(int32_t rIndex, const std::string& name) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteRelation set SiteName=:0 where rIndex=:1");
    q.BindText(0, name).BindInt(1, rIndex);
    q.Exec();
    return true;
}

int32_t TSiteDatabaseMng::MaxRelationIndex() {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select Max(rIndex) as MaxID from SiteRelation");
    return q.Step() ? static_cast<int32_t>(q.Int("MaxID", 0)) : 0;
}

void TSiteDatabaseMng::LoadSiteTree(TSiteTree& tree) {
    TSiteTreeNode* root = tree.ResetRoot();
    const auto rows = ReadRelations();
    TSiteTreeNode* current = root;
    int currentDepth = 0;
    for (const auto& row : rows) {
        // A level from the file that would climb above the root or skip levels is clamped to
        // what the tree can hold: at least a child of the root, at most a child of the current.
        const int target = std::clamp(row.rLevel, 1, currentDepth + 1);
        TSiteTreeNode* parent = current;
        int parentDepth = currentDepth;
        while (parentDepth > target - 1) {
            parent = parent->Parent;
            --parentDepth;
        }
        const TSiteType type = row.SiteType == TSiteType::Group ? TSiteType::Group : TSiteType::Site;
        current = parent->AddChild(row.SiteName, row.SiteID, type);
        currentDepth = target;
    }
}

bool TSiteDatabaseMng::AddSiteFromAddress(const std::string& serverName, const std::string& serverAddr,
                                          int32_t port, const std::string& password,
                                          const std::string& userName, std::string* message) {
    std::lock_guard lock(Mutex());
    if (SiteExists(serverAddr, port, userName)) {
        if (message)
            *message = "站点[" + serverAddr + "]已经存在。";
        return false;
    }
    SiteInfo s;
    s.SiteType = TSiteType::Site;
    s.ServerName = serverName;
    s.ServerAddr = serverAddr;
    s.UserName = userName;
    s.Password = password;
    s.ServerViewType = TServerViewType::RemotePath;
    s.ServerViewID = 0;
    s.Options = TSiteOptions::Defaults().Encode();
    s.Port = port;
    s.BuildSiteDateTime = Now();
    s.PasswordType = TPasswordType::Plain;
    TDbTransaction tx(*this);
    const int32_t id = AddSite(s);
    AddRelation(MaxRelationIndex() + 1, 1, serverName, TSiteType::Site, id);
    tx.Commit();
    if (message)
        *message = "站点[" + serverAddr + "]已成功导入到站点管理器中。";
    return true;
}

std::vector<int32_t> TSiteDatabaseMng::ProxyIdsInUse() {
    std::lock_guard lock(Mutex());
    std::vector<int32_t> ids;
    TDbQuery q(Handle(), "select Option from SiteData where SiteType=:0");
    q.BindInt(0, ToStored(TSiteType::Site));
    while (q.Step()) {
        const TBytes option = q.Blob("Option");
        if (option.size() >= 4)
            ids.push_back(packed::GetInt32(option, 0));
    }
    return ids;
}

void TSiteDatabaseMng::ChangeCipherKey(const std::string& newKey) {
    std::lock_guard lock(Mutex());
    if (newKey == CipherKey())
        return;
    std::vector<std::pair<int32_t, std::string>> rows;
    {
        TDbQuery q(Handle(), "select SiteID,Pwd from SiteData");
        while (q.Step())
            if (!q.IsNull("Pwd"))
                rows.emplace_back(static_cast<int32_t>(q.Int("SiteID")),
                                  DecryptPassword(q.Text("Pwd"), CipherKey()));
    }
    TDbTransaction tx(*this);
    for (const auto& [id, clear] : rows) {
        TDbQuery q(Handle(), "update SiteData set Pwd=:0 where SiteID=:1");
        q.BindText(0, EncryptPassword(clear, newKey)).BindInt(1, id);
        q.Exec();
    }
    tx.Commit();
    SetCipherKey(newKey);
}

} // namespace tarnwick
