/*
 * Stores site favourites in the one table SiteFavorite on top of the TDatabaseMng base. The
 * constructor creates or upgrades the schema, and each operation holds the manager's re-entrant
 * lock for its whole run while using TDbQuery with bound parameters. Passwords are written through
 * EncryptPassword and read through DecryptPassword with the member Key, so each stored Pwd depends
 * on the key in force when it was written, and ChangeCipherKey rewrites them all. The list methods
 * return id-text pairs in reversed row order, and BuildLoginUrl turns a row into an ftp URL for
 * the line listing.
 */
#include "store/TFavoriteDatabaseMng.h"

#include "common/StringUtils.h"

#include <algorithm>

namespace tarnwick {

TFavoriteDatabaseMng::TFavoriteDatabaseMng(const std::string& path) : TDatabaseMng(path) {
    CreateTables();
}

void TFavoriteDatabaseMng::CreateTables() {
    std::lock_guard lock(Mutex());
    EnsureVersionTable("FavoriteVersion",
                       "CREATE TABLE FavoriteVersion(VersionNo integer,VersionNoString text)");
    // A new table already has TrafficStatistics and PasswordType, so the next two EnsureColumn
    // calls only act on older files. SecurityMode is absent from this statement, so new files also
    // receive it through the alter below.
    if (!TableExists("SiteFavorite"))
        ExecSQL("Create TABLE SiteFavorite(ID integer UNIQUE PRIMARY KEY,ServerName text,ServerAddr text,"
                "UserName text,Pwd text,LocalPath text,RemotePath text,ServerViewType integer,ServerViewID "
                "integer,"
                "ProxyServerID integer,Port integer,CreateDatetime datetime,TrafficStatistics blob,"
                "PasswordType Integer)");
    EnsureColumn("SiteFavorite", "TrafficStatistics",
                 "alter table SiteFavorite add column TrafficStatistics blob");
    EnsureColumn("SiteFavorite", "PasswordType", "alter table SiteFavorite add column PasswordType Integer");
    // Files of older releases gain it; their favourites read NULL, that is, follow the options.
    EnsureColumn("SiteFavorite", "SecurityMode", "alter table SiteFavorite add column SecurityMode integer");
    if (!IndexExists("SiteFavorite", "index_ServerAddr"))
        ExecSQL("create index index_ServerAddr on SiteFavorite(ServerAddr)");
}

namespace {
// ServerName, ServerAddr, UserName, Pwd (enciphered), LocalPath, RemotePath, ServerViewType,
// ServerViewID, ProxyServerID and Port: parameters 0-9 of both the insert and the update.
void BindFavoriteColumns(TDbQuery& q, const FavoriteInfo& f, const std::string& key) {
    q.BindText(0, f.ServerName)
        .BindText(1, f.ServerAddr)
        .BindText(2, f.UserName)
        .BindText(3, EncryptPassword(f.Password, key))
        .BindText(4, f.LocalPath)
        .BindText(5, f.RemotePath)
        .BindInt(6, ToStored(f.ServerViewType))
        .BindInt(7, f.ServerViewID)
        .BindInt(8, f.ProxyServerID)
        .BindInt(9, f.Port);
}
} // namespace

int32_t TFavoriteDatabaseMng::AddLocalFavorite(const FavoriteInfo& f) {
    std::lock_guard lock(Mutex());
    // ID is left out, so the engine assigns the next rowid to this integer primary key.
    // TrafficStatistics and SecurityMode stay NULL for a new row.
    TDbQuery q(Handle(), "insert into SiteFavorite(ServerName,ServerAddr,UserName,Pwd,LocalPath,RemotePath,"
                         "ServerViewType,ServerViewID,ProxyServerID,Port,CreateDatetime,PasswordType) "
                         "values(:0,:1,:2,:3,:4,:5,:6,:7,:8,:9,:10,:11)");
    BindFavoriteColumns(q, f, Key);
    q.BindDateTime(10, f.CreateDatetime).BindInt(11, ToStored(f.PasswordType));
    q.Exec();
    // The lock is still held, so no other insert through this manager can change the last rowid
    // between Exec and this read. The recursive mutex lets LastInsertRowId lock again.
    return static_cast<int32_t>(LastInsertRowId());
}

bool TFavoriteDatabaseMng::UpdateLocalFavorite(const FavoriteInfo& f) {
    std::lock_guard lock(Mutex());
    // CreateDatetime, TrafficStatistics and SecurityMode are not touched. Parameters 10 and 11
    // mean PasswordType and ID here, unlike the insert. An unknown ID updates no row and still
    // returns true.
    TDbQuery q(Handle(),
               "update SiteFavorite set ServerName=:0,ServerAddr=:1,UserName=:2,Pwd=:3,LocalPath=:4,"
               "RemotePath=:5,ServerViewType=:6,ServerViewID=:7,ProxyServerID=:8,Port=:9,"
               "PasswordType=:10 where ID=:11");
    BindFavoriteColumns(q, f, Key);
    q.BindInt(10, ToStored(f.PasswordType)).BindInt(11, f.ID);
    q.Exec();
    return true;
}

bool TFavoriteDatabaseMng::DeleteLocalFavorite(int32_t id) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "delete from SiteFavorite where(ID = :0)");
    q.BindInt(0, id);
    q.Exec();
    return true;
}

bool TFavoriteDatabaseMng::GetLocalFavorite(int32_t id, FavoriteInfo& out, bool withTraffic) {
    std::lock_guard lock(Mutex());
    // out is assigned only after a row is found, so on false it keeps what the caller passed in.
    TDbQuery q(Handle(), "select * from SiteFavorite where(ID=:0)");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    FavoriteInfo f;
    f.ID = static_cast<int32_t>(q.Int("ID"));
    f.ServerName = q.Text("ServerName");
    f.ServerAddr = q.Text("ServerAddr");
    f.UserName = q.Text("UserName");
    f.Password = DecryptPassword(q.Text("Pwd"), Key);
    f.LocalPath = q.Text("LocalPath");
    f.RemotePath = q.Text("RemotePath");
    f.ServerViewType = static_cast<TServerViewType>(static_cast<int32_t>(q.Int("ServerViewType")));
    // A NULL proxy or view id reads as -1, while a NULL port or view type reads as 0.
    f.ServerViewID = static_cast<int32_t>(q.Int("ServerViewID", -1));
    f.ProxyServerID = static_cast<int32_t>(q.Int("ProxyServerID", -1));
    f.Port = static_cast<int32_t>(q.Int("Port"));
    f.CreateDatetime = q.DateTime("CreateDatetime");
    if (withTraffic)
        f.Traffic = TTrafficStatistics::Decode(q.Blob("TrafficStatistics"));
    f.PasswordType = static_cast<TPasswordType>(static_cast<uint8_t>(q.Int("PasswordType")));
    // A NULL SecurityMode, as in rows from older files, reaches SecurityModeFromStored as -1.
    f.SecurityMode = SecurityModeFromStored(q.Int("SecurityMode", -1));
    out = std::move(f);
    return true;
}

bool TFavoriteDatabaseMng::GetLocalFavoriteLogin(int32_t id, TFavoriteLoginInfo& out) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select ServerAddr,UserName,Pwd,Port,ProxyServerID,PasswordType from SiteFavorite "
                         "where(ID=:0)");
    q.BindInt(0, id);
    if (!q.Step())
        return false;
    TFavoriteLoginInfo info;
    info.ServerAddr = q.Text("ServerAddr");
    info.UserName = q.Text("UserName");
    info.Password = DecryptPassword(q.Text("Pwd"), Key);
    info.Port = static_cast<int32_t>(q.Int("Port"));
    info.ProxyServerID = static_cast<int32_t>(q.Int("ProxyServerID", -1));
    info.PasswordType = static_cast<TPasswordType>(static_cast<uint8_t>(q.Int("PasswordType")));
    out = std::move(info);
    return true;
}

bool TFavoriteDatabaseMng::FindLocalFavorite(const std::string& serverAddr, int32_t port,
                                             const std::string& userName, int32_t& id,
                                             std::string& password) {
    std::lock_guard lock(Mutex());
    // When several rows share address, port and user, the first row the engine returns is used.
    TDbQuery q(Handle(), "select ID,Pwd from SiteFavorite where(ServerAddr=:0)and(Port=:1)and(UserName=:2)");
    q.BindText(0, serverAddr).BindInt(1, port).BindText(2, userName);
    if (!q.Step())
        return false;
    id = static_cast<int32_t>(q.Int("ID"));
    password = DecryptPassword(q.Text("Pwd"), Key);
    return true;
}

bool TFavoriteDatabaseMng::LocalFavoriteExists(const std::string& serverAddr, int32_t port,
                                               const std::string& userName, const std::string& password) {
    std::lock_guard lock(Mutex());
    // The cipher is deterministic, so equal passwords give equal stored texts. Another port is
    // another server.
    TDbQuery q(Handle(),
               "select ID from SiteFavorite where(UserName=:0)and(Pwd=:1)and(ServerAddr=:2)and(Port=:3)");
    // The password is enciphered with the current Key, so rows written under another key do not
    // match.
    q.BindText(0, userName)
        .BindText(1, EncryptPassword(password, Key))
        .BindText(2, serverAddr)
        .BindInt(3, port);
    return q.Step();
}

bool TFavoriteDatabaseMng::AddLocalFavoriteFromAddress(const std::string& serverAddr, int32_t port,
                                                       const std::string& userName,
                                                       const std::string& password) {
    std::lock_guard lock(Mutex());
    {
        // This query sits in its own block so it is finalized before AddLocalFavorite prepares the
        // insert. The lock stays held across both, so no other caller of this manager can add the
        // same favourite in between.
        TDbQuery q(Handle(), "select * from SiteFavorite where(ServerAddr=:0)and(Port=:1)and(UserName=:2)");
        q.BindText(0, serverAddr).BindInt(1, port).BindText(2, userName);
        if (q.Step())
            return false;
    }
    // The address doubles as the display name. Password is passed as given, and AddLocalFavorite
    // enciphers it with Key before storing it.
    FavoriteInfo f;
    f.ServerName = serverAddr;
    f.ServerAddr = serverAddr;
    f.UserName = userName;
    f.Password = password;
    f.PasswordType = TPasswordType::Plain;
    f.ProxyServerID = 0;
    f.ServerViewID = 0;
    f.ServerViewType = TServerViewType::RemotePath;
    f.Port = port;
    f.CreateDatetime = Now();
    AddLocalFavorite(f);
    return true;
}

bool TFavoriteDatabaseMng::SetLocalFavoritePassword(int32_t id, const std::string& password) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteFavorite set Pwd=:0 where(ID=:1)");
    q.BindText(0, EncryptPassword(password, Key)).BindInt(1, id);
    q.Exec();
    return true;
}

bool TFavoriteDatabaseMng::SetLocalFavoriteSecurityMode(int32_t id, std::optional<TSecurityMode> mode) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteFavorite set SecurityMode=:0 where(ID=:1)");
    // A missing mode, or one that IsKnown rejects, is stored as NULL, so the favourite follows the
    // options again.
    if (mode && IsKnown(*mode))
        q.BindInt(0, ToStored(*mode));
    else
        q.BindNull(0);
    q.BindInt(1, id);
    q.Exec();
    return true;
}

bool TFavoriteDatabaseMng::SaveLocalFavoriteTraffic(int32_t id, const TTrafficStatistics& traffic) {
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "update SiteFavorite set TrafficStatistics=:0 where(ID=:1)");
    // The encoded bytes are bound as a blob even when empty, so the column becomes a zero-length
    // blob rather than NULL.
    q.BindBlob(0, traffic.Encode()).BindInt(1, id);
    q.Exec();
    return true;
}

TIdTextList TFavoriteDatabaseMng::ListLocalFavoriteNames() {
    std::lock_guard lock(Mutex());
    TIdTextList list;
    // There is no "order by", so the list is the engine's scan order, reversed.
    TDbQuery q(Handle(), "select ID,ServerName from SiteFavorite");
    while (q.Step())
        list.emplace_back(static_cast<int32_t>(q.Int("ID")), q.Text("ServerName"));
    std::reverse(list.begin(), list.end()); // each row goes to the front
    return list;
}

TIdTextList TFavoriteDatabaseMng::ListLocalFavoriteHosts() {
    std::lock_guard lock(Mutex());
    TIdTextList list;
    // Sorting descending and then reversing gives ascending address order: for example, rows
    // "b","a" become "a","b".
    TDbQuery q(Handle(), "select ID,ServerAddr from SiteFavorite order by ServerAddr desc");
    while (q.Step())
        list.emplace_back(static_cast<int32_t>(q.Int("ID")), q.Text("ServerAddr"));
    std::reverse(list.begin(), list.end());
    return list;
}

namespace {
// Escapes '%', '@', ':', '/', '\', '|' and control bytes, which would otherwise break the
// user:password@host form or the '|' separator of the line listing. For example, '@' (0x40)
// becomes "%40" from digits[4] and digits[0]. Bytes from 0x80 up pass through unchanged.
std::string PercentEncodeLoginPart(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c == '%' || c == '@' || c == ':' || c == '/' || c == '\\' || c == '|' || c < 0x20 || c == 0x7f) {
            out.push_back('%');
            out.push_back(digits[c >> 4]);
            out.push_back(digits[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}
} // namespace

std::string BuildLoginUrl(const std::string& host, const std::string& user, const std::string& password,
                          int port) {
    // Port 21 is left out of the URL; any other port is appended, so 2121 gives ":2121".
    const std::string portPart = port == 21 ? std::string() : ":" + std::to_string(port);
    if (!user.empty() && !EqualsNoCase(user, "anonymous"))
        return "ftp://" + PercentEncodeLoginPart(user) + ":" + PercentEncodeLoginPart(password) + "@" + host +
               portPart;
    return "ftp://" + host + portPart;
}

TIdTextList TFavoriteDatabaseMng::ListLocalFavoriteLines(bool encipheredPasswords) {
    std::lock_guard lock(Mutex());
    TIdTextList list;
    TDbQuery q(Handle(), "select ID,ServerName,ServerAddr,UserName,Pwd,Port from SiteFavorite");
    while (q.Step()) {
        const std::string stored = q.Text("Pwd");
        // With encipheredPasswords set, the stored cipher text goes into the URL as it is, so no
        // clear password appears in the line. Each entry's text is the server name, a '|', then
        // the URL.
        const std::string password = encipheredPasswords ? stored : DecryptPassword(stored, Key);
        list.emplace_back(static_cast<int32_t>(q.Int("ID")),
                          q.Text("ServerName") + "|" +
                              BuildLoginUrl(q.Text("ServerAddr"), q.Text("UserName"), password,
                                            static_cast<int>(q.Int("Port"))));
    }
    std::reverse(list.begin(), list.end());
    return list;
}

int32_t TFavoriteDatabaseMng::MaxLocalFavoriteID() {
    std::lock_guard lock(Mutex());
    {
        // An empty table gives -1. The count query is scoped so it is finalized before the max
        // query is prepared.
        TDbQuery q(Handle(), "select Count(ID) as Count from SiteFavorite");
        if (!q.Step() || q.Int("Count") == 0)
            return -1;
    }
    TDbQuery q(Handle(), "select Max(ID) as maxid from SiteFavorite");
    return q.Step() ? static_cast<int32_t>(q.Int("maxid", -1)) : -1;
}

void TFavoriteDatabaseMng::LoadFavoriteTree(TSiteTree& tree) {
    // The tree is reset and labelled before the lock is taken, so only the query runs under the
    // manager's lock.
    TSiteTreeNode* root = tree.ResetRoot();
    root->Text = FavoriteTreeRootText;
    std::lock_guard lock(Mutex());
    TDbQuery q(Handle(), "select ID,ServerName from SiteFavorite");
    while (q.Step())
        root->AddChild(q.Text("ServerName"), static_cast<int32_t>(q.Int("ID")), TSiteType::Favorite, true);
}

std::vector<int32_t> TFavoriteDatabaseMng::ProxyIdsInUse() {
    std::lock_guard lock(Mutex());
    std::vector<int32_t> ids;
    TDbQuery q(Handle(), "select ProxyServerID from SiteFavorite");
    // There is one entry per row, with duplicates kept, and a NULL ProxyServerID gives -1.
    while (q.Step())
        ids.push_back(static_cast<int32_t>(q.Int("ProxyServerID", -1)));
    return ids;
}

void TFavoriteDatabaseMng::ChangeCipherKey(const std::string& newKey) {
    std::lock_guard lock(Mutex());
    if (newKey == Key)
        return;
    std::vector<std::pair<int32_t, std::string>> rows;
    {
        // All rows are read and deciphered with the old Key first, and leaving the block finalizes
        // the select before any update runs. Rows whose Pwd is NULL are skipped and stay NULL.
        TDbQuery q(Handle(), "select ID,Pwd from SiteFavorite");
        while (q.Step())
            if (!q.IsNull("Pwd"))
                rows.emplace_back(static_cast<int32_t>(q.Int("ID")), DecryptPassword(q.Text("Pwd"), Key));
    }
    // The updates run in one transaction. If any of them throws, the TDbTransaction destructor
    // rolls back and Key keeps its old value, so the stored texts and Key still agree. Key changes
    // only after the commit succeeds.
    TDbTransaction tx(*this);
    for (const auto& [id, clear] : rows) {
        TDbQuery q(Handle(), "update SiteFavorite set Pwd=:0 where(ID=:1)");
        q.BindText(0, EncryptPassword(clear, newKey)).BindInt(1, id);
        q.Exec();
    }
    tx.Commit();
    Key = newKey;
}

} // namespace tarnwick
