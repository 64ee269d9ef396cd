// The database layer: files made at start, upgrades of older files, stored forms, transactions.
#include "StoreTestHome.h"

#include "store/TSiteOptions.h"
#include "store/TStoreError.h"

#include <filesystem>
#include <sys/stat.h>

namespace tarnwick::test {
namespace {

struct FileSchema {
    const char* File;
    const char* VersionTable; // nullptr: none
    std::vector<std::string> Tables;
    std::vector<std::string> Indexes;
};

TEST_F(StoreTest, FreshProgramFolderGetsEveryFileWithItsTablesAndVersionRows) {
    OpenAllStores();
    const std::vector<FileSchema> files = {
        {"Site.db", "SiteVersion", {"SiteVersion", "SiteRelation", "SiteData"}, {}},
        {"SnapShot.db", "SnapShotVersion", {"SnapShotVersion", "SnapShot"}, {}},
        {"Bookmark.db", nullptr, {"Bookmark"}, {}},
        {"Config.db", nullptr, {"FilterUploadConfig", "MainLayerOut"}, {}},
        {"Case.db", nullptr, {"TransferCase"}, {}},
        {"History.db", nullptr, {"History"}, {"SiteID_SiteType_OperatorType", "index_ModifyDatetime"}},
        {"Task.db", nullptr, {"Task"}, {}},
        {"Favorite.db", "FavoriteVersion", {"FavoriteVersion", "SiteFavorite"}, {"index_ServerAddr"}},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.File);
        const std::string path = DbPath(f.File);
        ASSERT_TRUE(std::filesystem::exists(path));
        for (const auto& t : f.Tables)
            EXPECT_EQ(RawQuery(path, "select name from sqlite_master where type='table' and name='" + t + "'")
                          .size(),
                      1u)
                << t;
        for (const auto& i : f.Indexes)
            EXPECT_EQ(RawQuery(path, "select name from sqlite_master where type='index' and name='" + i + "'")
                          .size(),
                      1u)
                << i;
        if (f.VersionTable) {
            const auto rows =
                RawQuery(path, std::string("select VersionNo,VersionNoString from ") + f.VersionTable);
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0][0], "int:100729347");
            EXPECT_EQ(rows[0][1], "6.1.2.3");
        }
    }
    // All fifteen columns of SiteData, in the specified order.
    const auto columns = RawQuery(DbPath("Site.db"), "select name from pragma_table_info('SiteData')");
    std::vector<std::string> names;
    for (const auto& c : columns)
        names.push_back(c[0]);
    EXPECT_EQ(names,
              (std::vector<std::string>{"SiteID", "SiteType", "ServerName", "ServerAddr", "UserName", "Pwd",
                                        "LocalPath", "ServerViewType", "ServerViewID", "RemotePath", "Option",
                                        "Port", "BuildSiteDateTime", "TrafficStatistics", "PasswordType"}));
    EXPECT_TRUE(std::filesystem::is_directory(Home + "/Config"));

    // Opening again adds nothing: still one version row.
    CloseAllStores();
    OpenAllStores();
    EXPECT_EQ(RawQuery(DbPath("Site.db"), "select * from SiteVersion").size(), 1u);
}

TEST_F(StoreTest, NamesOfTablesColumnsAndIndexesCompareWithoutCase) {
    TStores& s = OpenAllStores();
    EXPECT_TRUE(s.Sites->TableExists("sitedata"));
    EXPECT_TRUE(s.Sites->FieldExists("SITEDATA", "trafficstatistics"));
    EXPECT_FALSE(s.Sites->FieldExists("SiteData", "NoSuchColumn"));
    EXPECT_TRUE(s.Favorites->IndexExists("SiteFavorite", "INDEX_SERVERADDR"));
    EXPECT_FALSE(s.Sites->TableExists("Nothing"));
}

TEST_F(StoreTest, FilesOfAnOlderReleaseGainTheAddedColumnsAndKeepTheirRows) {
    std::filesystem::create_directories(Home + "/DB");
    RawExec(
        DbPath("Site.db"),
        "Create table SiteVersion(VersionNo integer,VersionNoString text);"
        "insert into SiteVersion values(100729347,'6.1.2.3');"
        "Create table SiteRelation(rIndex integer,rLevel integer,SiteID integer,SiteType integer,SiteName "
        "text);"
        "Create table SiteData(SiteID integer UNIQUE PRIMARY KEY,SiteType integer,ServerName text,"
        "ServerAddr text,UserName text,Pwd text,LocalPath text,ServerViewType integer,ServerViewID integer,"
        "RemotePath text,Option blob,Port integer,BuildSiteDateTime datetime);"
        "insert into SiteData(SiteID,SiteType,ServerName,ServerAddr,UserName,Port,BuildSiteDateTime) "
        "values(7,0,'old','old.example','bob',2121,'2008-03-15 21:07:35.120');");
    RawExec(DbPath("Favorite.db"),
            "CREATE TABLE FavoriteVersion(VersionNo integer,VersionNoString text);"
            "insert into FavoriteVersion values(100729347,'6.1.2.3');"
            "Create TABLE SiteFavorite(ID integer UNIQUE PRIMARY KEY,ServerName text,ServerAddr "
            "text,UserName text,"
            "Pwd text,LocalPath text,RemotePath text,ServerViewType integer,ServerViewID integer,"
            "ProxyServerID integer,Port integer,CreateDatetime datetime);"
            "insert into SiteFavorite(ID,ServerName,ServerAddr,UserName,Port) "
            "values(3,'f','fav.example','ann',21);");

    TStores& s = OpenAllStores();
    EXPECT_TRUE(s.Sites->FieldExists("SiteData", "TrafficStatistics"));
    EXPECT_TRUE(s.Sites->FieldExists("SiteData", "PasswordType"));
    EXPECT_TRUE(s.Favorites->FieldExists("SiteFavorite", "TrafficStatistics"));
    EXPECT_TRUE(s.Favorites->FieldExists("SiteFavorite", "PasswordType"));
    EXPECT_TRUE(s.Favorites->IndexExists("SiteFavorite", "index_ServerAddr"));
    EXPECT_TRUE(s.Favorites->FieldExists("SiteFavorite", "SecurityMode"));
    EXPECT_EQ(RawQuery(DbPath("Site.db"), "select * from SiteVersion").size(), 1u);

    SiteInfo site;
    ASSERT_TRUE(s.Sites->GetSite(7, site, true, true));
    EXPECT_EQ(site.ServerAddr, "old.example");
    EXPECT_EQ(site.Port, 2121);
    EXPECT_EQ(site.PasswordType, TPasswordType::Plain);
    EXPECT_EQ(site.Traffic.LoginCount, 0);
    EXPECT_EQ(site.Traffic.LastLoginTime, 0);
    EXPECT_TRUE(site.Password.empty());
    EXPECT_EQ(FormatDateTimeMs(site.BuildSiteDateTime), "2008-03-15 21:07:35.120");

    FavoriteInfo fav;
    ASSERT_TRUE(s.Favorites->GetLocalFavorite(3, fav, true));
    EXPECT_EQ(fav.PasswordType, TPasswordType::Plain);
    EXPECT_EQ(fav.Traffic.TotalDownloadBytes, 0);
    // An old favourite follows the options; a remembered TLS choice reads back, a damaged one is
    // taken as none remembered.
    EXPECT_EQ(fav.SecurityMode, std::nullopt);
    using Mode = std::optional<TSecurityMode>;
    for (const auto& [stored, read] : {std::pair<Mode, Mode>{TSecurityMode::AuthTls, TSecurityMode::AuthTls},
                                       std::pair<Mode, Mode>{TSecurityMode::None, TSecurityMode::None},
                                       std::pair<Mode, Mode>{std::nullopt, std::nullopt},
                                       std::pair<Mode, Mode>{static_cast<TSecurityMode>(9), std::nullopt}}) {
        s.Favorites->SetLocalFavoriteSecurityMode(3, stored);
        ASSERT_TRUE(s.Favorites->GetLocalFavorite(3, fav));
        EXPECT_EQ(fav.SecurityMode, read) << (stored ? int(ToStored(*stored)) : -1);
    }
    RawExec(DbPath("Favorite.db"), "update SiteFavorite set SecurityMode=77 where ID=3");
    ASSERT_TRUE(s.Favorites->GetLocalFavorite(3, fav));
    EXPECT_EQ(fav.SecurityMode, std::nullopt);
}

TEST_F(StoreTest, StoredFormsEmptyTextIsNullDateIsTextIntegersAreIntegers) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.ServerName = "n";
    site.ServerAddr = "h";
    site.UserName = "u";
    site.Password = "";  // empty: NULL
    site.LocalPath = ""; // empty: NULL
    site.Port = 2121;
    site.BuildSiteDateTime = EncodeDateTime(2008, 3, 15, 21, 7, 35, 120);
    const int32_t id = s.Sites->AddSite(site);
    const auto rows =
        RawQuery(DbPath("Site.db"), "select Pwd,LocalPath,BuildSiteDateTime,typeof(Port),Port,Option "
                                    "from SiteData where SiteID=" +
                                        std::to_string(id));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], "<null>");
    EXPECT_EQ(rows[0][1], "<null>");
    EXPECT_EQ(rows[0][2], "2008-03-15 21:07:35.120");
    EXPECT_EQ(rows[0][3], "integer");
    EXPECT_EQ(rows[0][4], "int:2121");
    EXPECT_EQ(rows[0][5], "<null>"); // no options given

    SiteInfo back;
    ASSERT_TRUE(s.Sites->GetSite(id, back));
    EXPECT_EQ(back.Password, "");
    EXPECT_EQ(back.LocalPath, "");
}

TEST_F(StoreTest, ValuesWithPlaceholdersAndQuotesAreStoredIntact) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.ServerName = "name :1 :10 '); drop table SiteData; --";
    site.ServerAddr = "host\":0'";
    site.UserName = "user':12";
    site.Password = "p:1'\"";
    site.RemotePath = "/a 'b' \"c\" :9";
    site.Options = TSiteOptions::Defaults().Encode();
    site.BuildSiteDateTime = Now();
    const int32_t id = s.Sites->AddSite(site);
    SiteInfo back;
    ASSERT_TRUE(s.Sites->GetSite(id, back));
    EXPECT_EQ(back.ServerName, site.ServerName);
    EXPECT_EQ(back.ServerAddr, site.ServerAddr);
    EXPECT_EQ(back.UserName, site.UserName);
    EXPECT_EQ(back.Password, site.Password);
    EXPECT_EQ(back.RemotePath, site.RemotePath);
    EXPECT_TRUE(s.Sites->TableExists("SiteData"));
    EXPECT_TRUE(s.Sites->SiteExists(site.ServerAddr, 21, site.UserName));
}

TEST_F(StoreTest, MissingRowsAreReportedNotFilledWithStaleData) {
    TStores& s = OpenAllStores();
    SiteInfo site;
    site.ServerName = "keep";
    EXPECT_FALSE(s.Sites->GetSite(42, site));
    EXPECT_EQ(site.ServerName, "keep");
    FavoriteInfo fav;
    EXPECT_FALSE(s.Favorites->GetLocalFavorite(42, fav));
    EXPECT_EQ(s.Sites->MaxSiteID(), 0);
    EXPECT_EQ(s.Sites->MaxRelationIndex(), 0);
    EXPECT_EQ(s.Favorites->MaxLocalFavoriteID(), -1);
    EXPECT_EQ(s.ConfigDb->MaxFilterCaseID(), -1);
}

TEST_F(StoreTest, TransactionsRollBackAndNestAsSavepoints) {
    TStores& s = OpenAllStores();
    s.Sites->AddRelation(1, 1, "before", TSiteType::Site, 1);
    {
        TDbTransaction outer(*s.Sites);
        s.Sites->AddRelation(2, 1, "outer", TSiteType::Site, 2);
        {
            TDbTransaction inner(*s.Sites);
            s.Sites->AddRelation(3, 1, "inner", TSiteType::Site, 3);
        } // rolled back alone
        outer.Commit();
    }
    {
        TDbTransaction dropped(*s.Sites);
        s.Sites->ClearRelations();
    } // rolled back
    const auto rows = s.Sites->ReadRelations();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].SiteName, "before");
    EXPECT_EQ(rows[1].SiteName, "outer");
    EXPECT_FALSE(s.Sites->InTransaction());
    EXPECT_THROW(s.Sites->ExecSQL("select * from NoSuchTable"), TStoreError);
    EXPECT_TRUE(s.Sites->Compress());
}

TEST_F(StoreTest, ConfigDatabaseRecordsKeepTheirSizes) {
    TStores& s = OpenAllStores();
    const int32_t id = s.ConfigDb->AddFilterCase("case 'a'", TBytes(200, 7), "*.txt", "");
    EXPECT_EQ(s.ConfigDb->MaxFilterCaseID(), id);
    TFilterCase c;
    ASSERT_TRUE(s.ConfigDb->GetFilterCase(id, c));
    EXPECT_EQ(c.CaseName, "case 'a'");
    EXPECT_EQ(c.Option.size(), TConfigDatabaseMng::FilterRecordSize);
    EXPECT_EQ(c.IncludeText, "*.txt");
    // A blob of another size written by someone else still reads as one record.
    RawExec(DbPath("Config.db"),
            "update FilterUploadConfig set Option=x'0102' where ID=" + std::to_string(id));
    ASSERT_TRUE(s.ConfigDb->GetFilterCase(id, c));
    ASSERT_EQ(c.Option.size(), TConfigDatabaseMng::FilterRecordSize);
    EXPECT_EQ(c.Option[1], 2);
    EXPECT_EQ(c.Option[2], 0);

    EXPECT_TRUE(s.ConfigDb->SaveLayout("L1", TBytes(10, 1)));
    EXPECT_TRUE(s.ConfigDb->SaveLayout("L1", TBytes(643, 2))); // replaces
    TBytes layout;
    ASSERT_TRUE(s.ConfigDb->GetLayout("L1", layout));
    EXPECT_EQ(layout, TBytes(643, 2));
    EXPECT_EQ(s.ConfigDb->ListLayouts(), std::vector<std::string>{"L1"});
    EXPECT_FALSE(s.ConfigDb->GetLayout("L2", layout));
}

} // namespace
} // namespace tarnwick::test

namespace tarnwick::test {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST_F(StoreTest, FoldersAndFilesWithSecretsAreTheUsersAlone) {
    const mode_t oldMask = ::umask(022);
    TStores& s = OpenAllStores();
    ASSERT_TRUE(s.Config->SaveOptions());
    s.Config->ProxyList.push_back({});
    ASSERT_TRUE(s.Config->SaveProxyList());
    const std::vector<std::string> files = {"DB/Site.db",    "DB/Favorite.db",    "DB/Task.db",
                                            "DB/History.db", "Config/Config.ini", "Config/ProxyConfig.pcf"};
    EXPECT_EQ(ModeOf(Home + "/DB"), 0700u);
    EXPECT_EQ(ModeOf(Home + "/Config"), 0700u);
    for (const auto& f : files)
        EXPECT_EQ(ModeOf(Home + "/" + f), 0600u) << f;

    // Files and folders of an older release, open to everyone, are tightened when opened.
    CloseAllStores();
    for (const auto& d : {"/DB", "/Config"})
        ::chmod((Home + d).c_str(), 0755);
    for (const auto& f : files)
        ::chmod((Home + "/" + f).c_str(), 0644);
    OpenAllStores();
    EXPECT_EQ(ModeOf(Home + "/DB"), 0700u);
    EXPECT_EQ(ModeOf(Home + "/Config"), 0700u);
    for (const auto& f : files)
        EXPECT_EQ(ModeOf(Home + "/" + f), 0600u) << f;
    ::umask(oldMask);
}

} // namespace
} // namespace tarnwick::test
