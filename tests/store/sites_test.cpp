// The site database: the tree from its relation rows, search, bulk rewrites, export and import.
#include "StoreTestHome.h"

#include "store/SiteTreeTransfer.h"
#include "store/TSiteImportExportMng.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"

#include <fstream>
#include <sys/stat.h>

namespace tarnwick::test {
namespace {

// "name(level)" per node in pre-order, the root left out.
std::string Shape(const TSiteTree& tree) {
    // Direct children of the root print as level 1, as every expected string below shows; a tree
    // holding only the root yields an empty string.
    std::string out;
    tree.ForEach([&](TSiteTreeNode& n) {
        if (&n == tree.Root())
            return;
        // The space goes before every entry but the first, so the expected strings have no leading
        // or trailing blank.
        if (!out.empty())
            out += " ";
        out += n.Text + "(" + std::to_string(n.Depth()) + ")";
    });
    return out;
}

// The tests below build trees in memory, write them with RewriteRelations, or load them back with
// LoadSiteTree, and compare the result through Shape.
class SiteStoreTest : public StoreTest {
protected:
    // Fills in the fields a caller leaves out: the address becomes name + ".example", only sites
    // get a user and the password "pw-" + name, groups get the group option blob, and built 0
    // means Now(). For example, AddSite("S1") stores address "S1.example" and password "pw-S1",
    // which the import test later reads back.
    int32_t AddSite(const std::string& name, TSiteType type = TSiteType::Site, TDateTime built = 0,
                    const std::string& addr = "", const std::string& user = "u") {
        SiteInfo s;
        s.SiteType = type;
        s.ServerName = name;
        s.ServerAddr = addr.empty() ? name + ".example" : addr;
        s.UserName = type == TSiteType::Site ? user : "";
        s.Password = type == TSiteType::Site ? "pw-" + name : "";
        s.Options = type == TSiteType::Group ? TSiteOptions::GroupBlob() : TSiteOptions::Defaults().Encode();
        s.BuildSiteDateTime = built ? built : Now();
        return Stores().Sites->AddSite(s);
    }
    TStores& Stores() { return OpenAllStores(); }
};

// A level one deeper than the row before makes a child, an equal level makes a sibling, and a
// smaller level climbs back up: B and C go under A, and D returns beside A.
TEST_F(SiteStoreTest, TreeLevelsLoadAsChildrenSiblingsAndUncles) {
    auto& sites = *Stores().Sites;
    const struct {
        const char* Name;
        int Level;
    } rows[] = {{"A", 1}, {"B", 2}, {"C", 2}, {"D", 1}, {"E", 3}};
    int index = 0;
    // The same counter is the row index and the last argument, so the rows are numbered 1 to 5 in
    // the order they were added.
    for (const auto& r : rows) {
        ++index;
        sites.AddRelation(index, r.Level, r.Name, TSiteType::Group, index);
    }
    TSiteTree tree;
    sites.LoadSiteTree(tree);
    // The loaded tree always gets a root that no relation row stores, with id -1 and type Root.
    ASSERT_NE(tree.Root(), nullptr);
    EXPECT_EQ(tree.Root()->Text, "Tarnwick 本地站点");
    EXPECT_EQ(tree.Root()->SiteID, -1);
    EXPECT_EQ(tree.Root()->SiteType, TSiteType::Root);
    // E is deeper than D's level + 1: it still becomes D's child.
    EXPECT_EQ(Shape(tree), "A(1) B(2) C(2) D(1) E(2)");
}

TEST_F(SiteStoreTest, OddLevelsNeverClimbAboveTheRoot) {
    auto& sites = *Stores().Sites;
    const struct {
        const char* Name;
        int Level;
    } rows[] = {{"A", 0}, {"B", -7}, {"C", 5}, {"D", 2147483647}, {"E", 1}, {"F", 3}};
    int index = 0;
    for (const auto& r : rows) {
        ++index;
        sites.AddRelation(index, r.Level, r.Name, TSiteType::Site, index);
    }
    TSiteTree tree;
    sites.LoadSiteTree(tree);
    // Trace: A at 0 and B at -7 are raised to 1; C at 5 follows B(1) and is capped at 2; D at
    // INT_MAX is capped at 3, one below C; E at 1 returns to the top; F at 3 follows E(1) and is
    // capped at 2.
    EXPECT_EQ(Shape(tree), "A(1) B(1) C(2) D(3) E(1) F(2)");
}

// Name search ignores case. The date search is called with the later bound first and with times of
// day. The expected result shows the bounds swapped and cut to whole days: beta_1 at 08:00 on the
// 3rd falls outside, while Alphabet at 00:00 on the 1st is inside.
TEST_F(SiteStoreTest, SearchMatchesSubstringsLiterallyAndByCreationDay) {
    AddSite("alpha 100%", TSiteType::Site, EncodeDateTime(2008, 3, 2, 23, 59));
    AddSite("beta_1", TSiteType::Site, EncodeDateTime(2008, 3, 3, 8, 0));
    AddSite("Alphabet", TSiteType::Group, EncodeDateTime(2008, 3, 1, 0, 0));
    auto& sites = *Stores().Sites;
    const auto names = [](const std::vector<TSiteSearchResult>& r) {
        std::vector<std::string> n;
        for (const auto& x : r)
            n.push_back(x.ServerName);
        return n;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(sites.SearchSites(TSiteDatabaseMng::SearchByName, "ALPHA", 0, 0, false)),
              (V{"alpha 100%", "Alphabet"}));
    // "%" and "_" are ordinary characters of the text.
    EXPECT_EQ(names(sites.SearchSites(TSiteDatabaseMng::SearchByName, "0%", 0, 0, false)), V{"alpha 100%"});
    // "a_1" is found in "beta_1" only because "_" matches itself.
    EXPECT_EQ(names(sites.SearchSites(TSiteDatabaseMng::SearchByName, "a_1", 0, 0, false)), V{"beta_1"});
    // If "_" were a wildcard, "t_" would match "ta" in "beta_1". The empty result proves it is
    // taken literally.
    EXPECT_TRUE(sites.SearchSites(TSiteDatabaseMng::SearchByName, "t_", 0, 0, false).empty());
    // AddSite derived the address "beta_1.example", so the address search looks at that field and
    // not at the name.
    EXPECT_EQ(names(sites.SearchSites(TSiteDatabaseMng::SearchByAddress, "beta_1.ex", 0, 0, false)),
              V{"beta_1"});
    // 1 to 3 March: from the start of the 1st to the start of the 3rd.
    EXPECT_EQ(names(sites.SearchSites(TSiteDatabaseMng::SearchByName, "", EncodeDateTime(2008, 3, 3, 17),
                                      EncodeDateTime(2008, 3, 1, 12), true)),
              (V{"alpha 100%", "Alphabet"}));
    // Only the two sites carry the user "u", because AddSite gives groups an empty user. AddSite
    // never sets a port, yet 21 comes back.
    const auto results = sites.SearchSites(TSiteDatabaseMng::SearchByUser, "u", 0, 0, false);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].Port, 21);
}

// RewriteRelations replaces every relation row from the tree. A refused insert must undo the whole
// rewrite, not just stop halfway.
TEST_F(SiteStoreTest, AFailedRelationRewriteKeepsTheOldRows) {
    auto& sites = *Stores().Sites;
    sites.AddRelation(1, 1, "old", TSiteType::Site, 1);
    // The trigger aborts exactly one insert, the row named "boom", after "fine" has already gone
    // in.
    RawExec(DbPath("Site.db"), "create trigger refuse before insert on SiteRelation when NEW.SiteName='boom' "
                               "begin select raise(abort,'refused'); end;");
    TSiteTree tree;
    tree.ResetRoot()->AddChild("fine", 1, TSiteType::Site);
    tree.Root()->AddChild("boom", 2, TSiteType::Site);
    EXPECT_THROW(RewriteRelations(sites, tree), TStoreError);
    const auto rows = sites.ReadRelations();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SiteName, "old");
    // The failed rewrite must not leave a transaction open, or the retry below would run inside
    // it.
    EXPECT_FALSE(sites.InTransaction());

    // Children.back() is the "boom" node; once renamed, the trigger no longer fires.
    tree.Root()->Children.back()->Text = "fixed";
    RewriteRelations(sites, tree);
    const auto now = sites.ReadRelations();
    ASSERT_EQ(now.size(), 2u);
    // Rows are numbered from 1 in tree order, so the second child gets rIndex 2.
    EXPECT_EQ(now[1].rIndex, 2);
    EXPECT_EQ(now[1].SiteName, "fixed");
}

// Deleting a site spans several database files. A refusal in the last file must roll back the
// sites, the relations and the other files' rows as well.
TEST_F(SiteStoreTest, AFailedDeletionLeavesEveryFileAsItWas) {
    TStores& stores = Stores();
    const int32_t group = AddSite("group", TSiteType::Group);
    const int32_t inner = AddSite("inner");
    const int32_t single = AddSite("single");
    TSiteTree tree;
    TSiteTreeNode* g = tree.ResetRoot()->AddChild("group", group, TSiteType::Group);
    g->AddChild("inner", inner, TSiteType::Site);
    TSiteTreeNode* s = tree.Root()->AddChild("single", single, TSiteType::Site);
    RewriteRelations(*stores.Sites, tree);
    // Each of the two sites gets one bookmark row and one history row, so every file has something
    // the deletion would remove.
    for (int32_t id : {inner, single}) {
        RawExec(DbPath("Bookmark.db"), "insert into Bookmark(BookMarkType,AssociateID,SiteType) values(1," +
                                           std::to_string(id) + ",0)");
        RawExec(DbPath("History.db"),
                "insert into History(SiteID,SiteType) values(" + std::to_string(id) + ",0)");
    }
    // The history file refuses, after the bookmarks were already deleted in their file: the
    // sites, their relations and their bookmarks all stay.
    RawExec(DbPath("History.db"),
            "create trigger refuse before delete on History begin select raise(abort,'refused'); end;");
    SiteInfo info;
    EXPECT_THROW(stores.DeleteSiteWithDependents(single, TSiteType::Site), TStoreError);
    EXPECT_TRUE(stores.Sites->GetSite(single, info));
    // Deleting the group node would also take inner below it; the same refusal must keep both.
    EXPECT_THROW(stores.DeleteSiteNode(tree, g), TStoreError);
    EXPECT_TRUE(stores.Sites->GetSite(inner, info));
    EXPECT_TRUE(stores.Sites->GetSite(group, info));
    // The in-memory tree keeps its nodes too, so the screen and the stored relations still agree.
    EXPECT_EQ(Shape(tree), "group(1) inner(2) single(1)");
    EXPECT_EQ(stores.Sites->ReadRelations().size(), 3u);
    EXPECT_EQ(RawQuery(DbPath("Bookmark.db"), "select * from Bookmark").size(), 2u);
    EXPECT_EQ(RawQuery(DbPath("History.db"), "select * from History").size(), 2u);

    // With the trigger gone, the same calls succeed and empty every file.
    RawExec(DbPath("History.db"), "drop trigger refuse");
    EXPECT_TRUE(stores.DeleteSiteNode(tree, g));
    EXPECT_TRUE(stores.DeleteSiteNode(tree, s));
    EXPECT_FALSE(stores.Sites->GetSite(inner, info));
    EXPECT_FALSE(stores.Sites->GetSite(group, info));
    EXPECT_FALSE(stores.Sites->GetSite(single, info));
    EXPECT_TRUE(stores.Sites->ReadRelations().empty());
    EXPECT_TRUE(RawQuery(DbPath("Bookmark.db"), "select * from Bookmark").empty());
    EXPECT_TRUE(RawQuery(DbPath("History.db"), "select * from History").empty());
}

// The tree has two nested groups, sites at three depths, and an empty target group added last.
TEST_F(SiteStoreTest, ExportOfTheRootAndImportIntoAGroupRecreateNestedGroups) {
    auto& sites = *Stores().Sites;
    TSiteTree tree;
    TSiteTreeNode* root = tree.ResetRoot();
    TSiteTreeNode* g1 = root->AddChild("G1", AddSite("G1", TSiteType::Group), TSiteType::Group);
    TSiteTreeNode* g2 = g1->AddChild("G2", AddSite("G2", TSiteType::Group), TSiteType::Group);
    g2->AddChild("S1", AddSite("S1"), TSiteType::Site);
    g1->AddChild("S2", AddSite("S2"), TSiteType::Site);
    root->AddChild("S3", AddSite("S3"), TSiteType::Site);
    TSiteTreeNode* target = root->AddChild("Target", AddSite("Target", TSiteType::Group), TSiteType::Group);
    RewriteRelations(sites, tree);

    const std::string file = Home + "/out.tsd";
    std::string error;
    // Export everything but the empty target group, as the user would with a group holding it all.
    TSiteTree exportTree;
    sites.LoadSiteTree(exportTree);
    // Target was added last, so after loading it is the root's last child. Detaching it leaves G1,
    // G2, S1, S2 and S3 to export.
    exportTree.Root()->Children.back()->Detach();
    ASSERT_TRUE(ExportSites(sites, exportTree, exportTree.Root(), file, error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // Only the permission bits are compared: the exported file must be readable and writable by
    // its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    {
        // The checking handle lives in its own scope, so it is closed before the import opens the
        // file.
        TSiteImportExportMng check(file, TDatabaseMng::OpenMode::ReadOnlyUntrusted);
        EXPECT_EQ(check.GetVersionNo(), DatabaseVersionNo);
        EXPECT_EQ(check.ReadRelations().size(), 5u);
    }

    const int32_t maxBefore = sites.MaxSiteID();
    std::string message;
    int count = 0;
    // count reports the five imported nodes, groups included.
    ASSERT_EQ(ImportSites(sites, tree, target, file, message, &count), TImportResult::Ok) << message;
    EXPECT_EQ(count, 5);
    // The copy lands under Target with every level one deeper than in the file, so G1 at 1 becomes
    // 2 and S1 at 3 becomes 4.
    EXPECT_EQ(Shape(tree), "G1(1) G2(2) S1(3) S2(2) S3(1) Target(1) G1(2) G2(3) S1(4) S2(3) S3(2)");
    // New ids, the passwords and options carried over, the relations rewritten from the tree.
    const TSiteTreeNode* importedS1 = target->Children[0]->Children[0]->Children[0].get();
    EXPECT_GT(importedS1->SiteID, maxBefore);
    SiteInfo s1;
    ASSERT_TRUE(sites.GetSite(importedS1->SiteID, s1, true, true));
    EXPECT_EQ(s1.Password, "pw-S1");
    EXPECT_EQ(s1.Options, TSiteOptions::Defaults().Encode());
    // Traffic is not carried over: the copy starts with no logins.
    EXPECT_EQ(s1.Traffic.LoginCount, 0);
    TSiteTree reloaded;
    sites.LoadSiteTree(reloaded);
    // Reloading from the store gives the same shape, so the relation rows were rewritten to match
    // the tree in memory.
    EXPECT_EQ(Shape(reloaded), Shape(tree));
}

TEST_F(SiteStoreTest, ImportRefusesForeignFilesAndLeavesEverythingAsItWas) {
    auto& sites = *Stores().Sites;
    TSiteTree tree;
    tree.ResetRoot()->AddChild("S", AddSite("S"), TSiteType::Site);
    RewriteRelations(sites, tree);
    std::string message;

    const std::string junk = Home + "/junk.tsd";
    { std::ofstream(junk) << "this is not a database at all"; }
    // A plain text file and a path with no file both give InvalidFile, and the message is set for
    // the first of them.
    EXPECT_EQ(ImportSites(sites, tree, tree.Root(), junk, message), TImportResult::InvalidFile);
    EXPECT_EQ(message, "无效的站点文件。");
    EXPECT_EQ(ImportSites(sites, tree, tree.Root(), Home + "/missing.tsd", message),
              TImportResult::InvalidFile);

    const std::string other = Home + "/other.tsd";
    { TSiteImportExportMng f(other); }
    // A file made by the current code is changed to claim an older version number.
    RawExec(other, "update SiteVersion set VersionNo=1");
    EXPECT_EQ(ImportSites(sites, tree, tree.Root(), other, message), TImportResult::IncompatibleVersion);
    EXPECT_EQ(message, "你导入的站点文件版本和当前版本不兼容。");

    // A damaged password in the middle of the file: nothing of the file is kept.
    const std::string damaged = Home + "/damaged.tsd";
    {
        // The "ok" site has both a relation and a data row. The "bad" relation's data row is added
        // raw below, with a password value the import cannot read.
        TSiteImportExportMng f(damaged);
        SiteInfo ok;
        ok.SiteID = 1;
        ok.ServerName = "ok";
        f.AddRelation(1, 1, "ok", TSiteType::Site, 1);
        f.AddSiteKeepId(ok);
        f.AddRelation(2, 1, "bad", TSiteType::Site, 2);
    }
    RawExec(damaged, "insert into SiteData(SiteID,SiteType,ServerName,Pwd) values(2,0,'bad','FFFFFFFF00')");
    const int32_t maxBefore = sites.MaxSiteID();
    EXPECT_EQ(ImportSites(sites, tree, tree.Root(), damaged, message), TImportResult::InvalidFile);
    // No id was used up and the tree and relations are unchanged, so the sites read before the bad
    // row were not kept either.
    EXPECT_EQ(sites.MaxSiteID(), maxBefore);
    EXPECT_EQ(Shape(tree), "S(1)");
    EXPECT_EQ(sites.ReadRelations().size(), 1u);

    // The imported file itself was never written (read from a private copy).
    EXPECT_EQ(RawQuery(damaged, "select count(*) from SiteData")[0][0], "int:2");
}

// Out-of-range values from a file are replaced by defaults, and levels are placed below the target
// the same way LoadSiteTree places them.
TEST_F(SiteStoreTest, ImportedValuesAreCheckedAndLevelsKeptBelowTheTarget) {
    auto& sites = *Stores().Sites;
    TSiteTree tree;
    TSiteTreeNode* target = tree.ResetRoot()->AddChild("T", AddSite("T", TSiteType::Group), TSiteType::Group);
    const std::string file = Home + "/odd.tsd";
    {
        TSiteImportExportMng f(file);
        SiteInfo s;
        s.SiteID = 5;
        s.ServerName = "odd";
        s.Port = 99999;
        s.PasswordType = static_cast<TPasswordType>(9);
        s.Options = TBytes(10, 0xFF);
        f.AddSiteKeepId(s);
        f.AddRelation(1, 4, "odd", TSiteType::Site, 5);
        f.AddRelation(2, 1, "climbs", TSiteType::Site, 6); // no data row, and a level above the first
        f.AddRelation(3, 9, "jumps", TSiteType::Site, 7);
    }
    std::string message;
    ASSERT_EQ(ImportSites(sites, tree, target, file, message), TImportResult::Ok) << message;
    // Trace: odd at 4 becomes the first child of T at level 2; climbs at 1 cannot rise above the
    // target and stays at 2; jumps at 9 is capped one below climbs at 3. climbs has no data row,
    // yet it still appears in the tree.
    EXPECT_EQ(Shape(tree), "T(1) odd(2) climbs(2) jumps(3)");
    SiteInfo s;
    ASSERT_TRUE(sites.GetSite(target->Children[0]->SiteID, s));
    // Port 99999, password type 9 and the 10 bytes of 0xFF each come back as the default.
    EXPECT_EQ(s.Port, 21);
    EXPECT_EQ(s.PasswordType, TPasswordType::Plain);
    EXPECT_EQ(s.Options, TSiteOptions::Defaults().Encode());
}

// A site added from an address goes to the end of the root's children. A second call with the same
// host and user is refused with a message.
TEST_F(SiteStoreTest, SiteFromAddressBecomesTheLastChildOfTheRootOnce) {
    auto& sites = *Stores().Sites;
    std::string message;
    EXPECT_TRUE(sites.AddSiteFromAddress("h.example", "h.example", 21, "pw", "bob", &message));
    EXPECT_EQ(message, "站点[h.example]已成功导入到站点管理器中。");
    EXPECT_FALSE(sites.AddSiteFromAddress("h.example", "h.example", 21, "pw", "bob", &message));
    EXPECT_EQ(message, "站点[h.example]已经存在。");
    EXPECT_TRUE(sites.AddSiteFromAddress("h.example", "h.example", 21, "pw", "Bob", &message)); // case counts
    TSiteTree tree;
    sites.LoadSiteTree(tree);
    // Both accepted sites sit directly under the root in call order.
    EXPECT_EQ(Shape(tree), "h.example(1) h.example(1)");
    TSiteLoginInfo login;
    ASSERT_TRUE(sites.GetLoginInfo(tree.Root()->Children[0]->SiteID, login));
    // No proxy is set, and the password given as an argument is the one stored.
    EXPECT_EQ(login.ProxyServerID, -1);
    EXPECT_EQ(login.Password, "pw");
}

TEST_F(SiteStoreTest, UpdateRenameDeleteAndTraffic) {
    auto& sites = *Stores().Sites;
    const int32_t id = AddSite("x");
    SiteInfo s;
    ASSERT_TRUE(sites.GetSite(id, s));
    const TDateTime built = s.BuildSiteDateTime;
    s.ServerName = "y";
    s.Password = "new";
    s.Port = 990;
    s.PasswordType = TPasswordType::OtpMd5;
    // UpdateSite writes the changed name, password, port and password type, but the creation time
    // stays as it was.
    ASSERT_TRUE(sites.UpdateSite(s));
    TTrafficStatistics t;
    t.LoginCount = 4;
    // Traffic is saved by its own call and read back only through GetSite with both extra flags
    // set.
    ASSERT_TRUE(sites.SaveTrafficStatistics(id, t));
    SiteInfo back;
    ASSERT_TRUE(sites.GetSite(id, back, true, true));
    EXPECT_EQ(back.ServerName, "y");
    EXPECT_EQ(back.Password, "new");
    EXPECT_EQ(back.Port, 990);
    EXPECT_EQ(back.PasswordType, TPasswordType::OtpMd5);
    // The times are compared through their millisecond text, so only a change visible at that
    // precision would fail.
    EXPECT_EQ(FormatDateTimeMs(back.BuildSiteDateTime), FormatDateTimeMs(built));
    EXPECT_EQ(back.Traffic.LoginCount, 4);
    ASSERT_TRUE(sites.RenameSite(id, "z"));
    // type starts at the out-of-range value 9, so the check proves GetSiteSummary wrote it.
    TSiteType type = static_cast<TSiteType>(9);
    std::string name;
    TDateTime when = 0;
    ASSERT_TRUE(sites.GetSiteSummary(id, type, name, when));
    EXPECT_EQ(name, "z");
    EXPECT_EQ(type, TSiteType::Site);
    ASSERT_TRUE(sites.DeleteSite(id));
    EXPECT_FALSE(sites.GetSite(id, back));

    // A damaged stored password fails the read that meets it.
    const int32_t other = AddSite("w");
    // The stored password is overwritten with a value that cannot be read back. The plain GetSite
    // call must throw rather than return a site.
    RawExec(DbPath("Site.db"), "update SiteData set Pwd='ABC' where SiteID=" + std::to_string(other));
    EXPECT_THROW(sites.GetSite(other, back), TStoreError);
}

// Deleting G1 must remove G2 and deep too, along with deep's rows in the bookmark, history, case
// and snapshot files, but only rows of type 0.
TEST_F(SiteStoreTest, DeletingAGroupTakesEverythingBelowAndOnlyTheirDependents) {
    TStores& stores = Stores();
    TSiteTree tree;
    TSiteTreeNode* root = tree.ResetRoot();
    TSiteTreeNode* g1 = root->AddChild("G1", AddSite("G1", TSiteType::Group), TSiteType::Group);
    TSiteTreeNode* g2 = g1->AddChild("G2", AddSite("G2", TSiteType::Group), TSiteType::Group);
    const int32_t deep = AddSite("deep");
    g2->AddChild("deep", deep, TSiteType::Site);
    const int32_t kept = AddSite("kept");
    root->AddChild("kept", kept, TSiteType::Site);
    RewriteRelations(*stores.Sites, tree);
    const std::string d = std::to_string(deep);
    // deep gets a type 0 bookmark "a" and a type 3 bookmark "fav", and history gets the same two
    // types.
    RawExec(DbPath("Bookmark.db"),
            "insert into Bookmark(BookmarkName,BookMarkType,AssociateID,SiteType) values"
            "('a',1," +
                d + ",0),('fav',1," + d + ",3)");
    RawExec(DbPath("History.db"), "insert into History(SiteID,SiteType) values(" + d + ",0),(" + d + ",3)");
    RawExec(DbPath("Case.db"), "insert into TransferCase(SiteID,SiteType) values(" + d + ",0)");
    RawExec(DbPath("SnapShot.db"), "insert into SnapShot(AssociateID,Type) values(" + d + ",0)");

    ASSERT_TRUE(stores.DeleteSiteNode(tree, g1));
    EXPECT_EQ(Shape(tree), "kept(1)");
    // Only kept's data row remains; G1, G2 and deep are gone.
    EXPECT_EQ(RawQuery(DbPath("Site.db"), "select SiteID from SiteData").size(), 1u);
    EXPECT_EQ(RawQuery(DbPath("Bookmark.db"), "select BookmarkName from Bookmark"),
              (std::vector<std::vector<std::string>>{{"fav"}})); // the favourite's bookmark stays
    // The type 3 history row survives, just as the type 3 bookmark does.
    EXPECT_EQ(RawQuery(DbPath("History.db"), "select SiteType from History"),
              (std::vector<std::vector<std::string>>{{"int:3"}}));
    EXPECT_TRUE(RawQuery(DbPath("Case.db"), "select * from TransferCase").empty());
    EXPECT_TRUE(RawQuery(DbPath("SnapShot.db"), "select * from SnapShot").empty());
    TSiteTree reloaded;
    stores.Sites->LoadSiteTree(reloaded);
    EXPECT_EQ(Shape(reloaded), "kept(1)");
    // The root cannot be deleted; the call returns false.
    EXPECT_FALSE(stores.DeleteSiteNode(tree, tree.Root()));
}

// Only the in-memory tree is used here; the ids 1 to 3 are never stored.
TEST_F(SiteStoreTest, MovingFollowsTheDropRule) {
    TSiteTree tree;
    TSiteTreeNode* root = tree.ResetRoot();
    TSiteTreeNode* g = root->AddChild("G", 1, TSiteType::Group);
    TSiteTreeNode* child = g->AddChild("H", 2, TSiteType::Group);
    TSiteTreeNode* site = g->AddChild("S", 3, TSiteType::Site);
    EXPECT_FALSE(TSiteTree::CanMoveTo(g, child)); // onto its own child
    EXPECT_FALSE(TSiteTree::CanMoveTo(site, g));  // onto its own group
    EXPECT_FALSE(TSiteTree::CanMoveTo(g, site));  // onto a site
    // S leaves G and becomes the child of H.
    EXPECT_TRUE(TSiteTree::MoveTo(site, child));
    // H now moves to the root, and S goes with it.
    EXPECT_TRUE(TSiteTree::MoveTo(child, root)); // a group goes first
    EXPECT_EQ(Shape(tree), "H(1) S(2) G(1)");
}

} // namespace
} // namespace tarnwick::test
