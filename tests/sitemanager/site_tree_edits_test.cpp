// The site manager's edits of the site tree against real database files, the field checks and
// the remembered search texts.
#include "../store/StoreTestHome.h"

#include "sitemanager/TSiteManagerLogic.h"
#include "store/TStoreError.h"

#include <fstream>
#include <functional>

namespace tarnwick::test {
namespace {

// "name(level)" per node in pre-order, the root left out.
std::string Shape(const TSiteTree& tree) {
    // Walks the tree in pre-order, skips the root and joins name(depth) with spaces, so the
    // editor's tree and the stored tree compare as one string.
    std::string out;
    tree.ForEach([&](TSiteTreeNode& n) {
        if (&n == tree.Root())
            return;
        out += (out.empty() ? "" : " ") + n.Text + "(" + std::to_string(n.Depth()) + ")";
    });
    return out;
}

class SiteTreeEditTest : public StoreTest {
public:
    TStores& Stores() { return OpenAllStores(); }
    // The tree as the file holds it now.
    std::string StoredShape() {
        // A fresh tree loaded from the site database, so edits are checked against what was
        // written and not only against the editor's tree.
        TSiteTree t;
        Stores().Sites->LoadSiteTree(t);
        return Shape(t);
    }
    TSiteTreeNode* Node(TSiteTreeEditor& e, const std::string& name) {
        // Returns the first node in pre-order with that text, or nullptr when none has it; every
        // name used in these tests is unique.
        TSiteTreeNode* found = nullptr;
        e.Tree().ForEach([&](TSiteTreeNode& n) {
            if (!found && n.Text == name)
                found = &n;
        });
        return found;
    }
    // G1 { S1, G2 { S2 } }, S3 below the root.
    void Build(TSiteTreeEditor& e) {
        // Loads the stored tree first, then adds under its root; each create is written to the
        // file as well, as the first test checks.
        e.Load();
        TSiteTreeNode* root = e.Tree().Root();
        TSiteTreeNode* g1 = e.CreateGroup(root, "G1");
        e.CreateSite(g1, "S1");
        // Though made after S1, G2 ends up before it, giving G1(1) G2(2) S2(3) S1(2) S3(1).
        TSiteTreeNode* g2 = e.CreateGroup(g1, "G2");
        e.CreateSite(g2, "S2");
        e.CreateSite(root, "S3");
    }
};

TEST_F(SiteTreeEditTest, CreateRenameAndMoveKeepTreeAndFileAlike) {
    TSiteTreeEditor e(Stores());
    ASSERT_TRUE(e.VersionOk());
    Build(e);
    // A new group goes first below its parent, a new site last.
    EXPECT_EQ(Shape(e.Tree()), "G1(1) G2(2) S2(3) S1(2) S3(1)");
    // The file is reloaded and compared with the editor's tree after every edit, refused ones
    // included.
    EXPECT_EQ(StoredShape(), Shape(e.Tree()));

    // The steps run in order on the same editor, so each expected shape builds on the one before.
    // A step expected to return false must leave both the tree and the file unchanged.
    struct Step {
        const char* what;
        std::function<bool(TSiteTreeEditor&)> run;
        bool result;
        const char* shape;
    } steps[] = {
        // A group made while a site is selected goes below the site's group, first.
        {"group under a site",
         [&](TSiteTreeEditor& x) { return x.CreateGroup(Node(x, "S1"), "G3") != nullptr; }, true,
         "G1(1) G3(2) G2(2) S2(3) S1(2) S3(1)"},
        {"blank name", [&](TSiteTreeEditor& x) { return x.CreateSite(Node(x, "G1"), "   ") != nullptr; },
         false, "G1(1) G3(2) G2(2) S2(3) S1(2) S3(1)"},
        {"rename", [&](TSiteTreeEditor& x) { return x.Rename(Node(x, "S2"), "S2b"); }, true,
         "G1(1) G3(2) G2(2) S2b(3) S1(2) S3(1)"},
        {"site up a level", [&](TSiteTreeEditor& x) { return x.Move(Node(x, "S2b"), x.Tree().Root()); }, true,
         "G1(1) G3(2) G2(2) S1(2) S3(1) S2b(1)"},
        {"group down a level, first",
         [&](TSiteTreeEditor& x) { return x.Move(Node(x, "G2"), Node(x, "G3")); }, true,
         "G1(1) G3(2) G2(3) S1(2) S3(1) S2b(1)"},
        {"site between groups", [&](TSiteTreeEditor& x) { return x.Move(Node(x, "S3"), Node(x, "G2")); },
         true, "G1(1) G3(2) G2(3) S3(4) S1(2) S2b(1)"},
        {"group onto its own child", [&](TSiteTreeEditor& x) { return x.Move(Node(x, "G1"), Node(x, "G2")); },
         false, "G1(1) G3(2) G2(3) S3(4) S1(2) S2b(1)"},
        {"site onto its own group", [&](TSiteTreeEditor& x) { return x.Move(Node(x, "S1"), Node(x, "G1")); },
         false, "G1(1) G3(2) G2(3) S3(4) S1(2) S2b(1)"},
        {"onto a site", [&](TSiteTreeEditor& x) { return x.Move(Node(x, "S1"), Node(x, "S2b")); }, false,
         "G1(1) G3(2) G2(3) S3(4) S1(2) S2b(1)"},
    };
    // Worked through: moving S2b to the root puts it last among the root's children, while moving
    // group G2 into G3 puts it first, giving G2(3). Moving G1 into its own descendant G2, moving
    // S1 into the group it is already in, or moving anything onto a site is refused.
    for (const Step& s : steps) {
        EXPECT_EQ(s.run(e), s.result) << s.what;
        EXPECT_EQ(Shape(e.Tree()), s.shape) << s.what;
        EXPECT_EQ(StoredShape(), s.shape) << s.what;
    }
    // Names reach the site rows too.
    SiteInfo info;
    // The rename reaches the site row's ServerName as well as the tree.
    ASSERT_TRUE(Stores().Sites->GetSite(Node(e, "S2b")->SiteID, info));
    EXPECT_EQ(info.ServerName, "S2b");
}

TEST_F(SiteTreeEditTest, DeletingAGroupTakesEverySiteBelowWithItsDependents) {
    TSiteTreeEditor e(Stores());
    Build(e);
    // The ids are read before the delete, because the nodes are gone afterwards.
    const int32_t s1 = Node(e, "S1")->SiteID, s2 = Node(e, "S2")->SiteID, s3 = Node(e, "S3")->SiteID;
    for (int32_t id : {s1, s2, s3}) {
        const std::string d = std::to_string(id);
        // Each site gets dependent rows in four other database files; for each id there is one
        // bookmark row of SiteType 0 and one of SiteType 3.
        RawExec(DbPath("Bookmark.db"), "insert into Bookmark(BookMarkType,AssociateID,SiteType) values(1," +
                                           d + ",0),(1," + d + ",3)");
        RawExec(DbPath("SnapShot.db"), "insert into SnapShot(AssociateID,Type) values(" + d + ",0)");
        RawExec(DbPath("Case.db"), "insert into TransferCase(SiteID,SiteType) values(" + d + ",0)");
        RawExec(DbPath("History.db"), "insert into History(SiteID,SiteType) values(" + d + ",0)");
    }
    // Deleting G1 removes it, G2 and both sites below them, S1 and S2, from the tree and the file;
    // S3 at the root stays.
    ASSERT_TRUE(e.Delete(Node(e, "G1")));
    EXPECT_EQ(Shape(e.Tree()), "S3(1)");
    EXPECT_EQ(StoredShape(), "S3(1)");
    EXPECT_EQ(RawQuery(DbPath("Site.db"), "select ServerName from SiteData"),
              (std::vector<std::vector<std::string>>{{"S3"}}));
    // RawQuery returns each value as typed text, so an integer id reads as "int:" followed by its
    // digits.
    const std::string kept = "int:" + std::to_string(s3);
    // What belongs to S3, and the favourite rows with the same ids, stay.
    EXPECT_EQ(RawQuery(DbPath("Bookmark.db"), "select count(*) from Bookmark where SiteType=3")[0][0],
              "int:3");
    EXPECT_EQ(RawQuery(DbPath("Bookmark.db"), "select AssociateID from Bookmark where SiteType=0"),
              (std::vector<std::vector<std::string>>{{kept}}));
    for (const auto& [file, sql] : {std::pair{"SnapShot.db", "select AssociateID from SnapShot"},
                                    std::pair{"Case.db", "select SiteID from TransferCase"},
                                    std::pair{"History.db", "select SiteID from History"}})
        EXPECT_EQ(RawQuery(DbPath(file), sql), (std::vector<std::vector<std::string>>{{kept}})) << file;
    // The root cannot be deleted; Delete returns false.
    EXPECT_FALSE(e.Delete(e.Tree().Root()));
}

// A file that refuses in the middle of a change: every file and the tree stay as they were.
TEST_F(SiteTreeEditTest, AFailureInTheMiddleLeavesTheFilesAsTheyWere) {
    // Each case adds a trigger that aborts one statement partway through the edit, and the edit
    // must then throw TStoreError.
    struct Case {
        const char* what;
        const char* file;
        const char* trigger;
        std::function<void(SiteTreeEditTest&, TSiteTreeEditor&)> run;
    } cases[] = {
        {"move, relation insert refused", "Site.db",
         "create trigger refuse before insert on SiteRelation when new.SiteName='S3' begin select "
         "raise(abort,'refused'); end;",
         [](SiteTreeEditTest& t, TSiteTreeEditor& x) { x.Move(t.Node(x, "S3"), t.Node(x, "G2")); }},
        {"delete, history refused", "History.db",
         "create trigger refuse before delete on History begin select raise(abort,'refused'); end;",
         [](SiteTreeEditTest& t, TSiteTreeEditor& x) { x.Delete(t.Node(x, "G1")); }},
        {"delete, site row refused after the dependents", "Site.db",
         "create trigger refuse before delete on SiteData when old.ServerName='S2' begin select "
         "raise(abort,'refused'); end;",
         [](SiteTreeEditTest& t, TSiteTreeEditor& x) { x.Delete(t.Node(x, "G1")); }},
        {"new site, relation insert refused", "Site.db",
         "create trigger refuse before insert on SiteRelation when new.SiteName='N' begin select "
         "raise(abort,'refused'); end;",
         [](SiteTreeEditTest& t, TSiteTreeEditor& x) { x.CreateSite(t.Node(x, "G2"), "N"); }},
    };
    // The tables compared before and after each failed edit, across all five database files.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Site.db", "select SiteID,ServerName from SiteData order by SiteID"},
        {"Site.db", "select * from SiteRelation order by rIndex"},
        {"Bookmark.db", "select * from Bookmark"},
        {"SnapShot.db", "select ID,AssociateID from SnapShot"},
        {"Case.db", "select * from TransferCase"},
        {"History.db", "select * from History"}};
    for (const Case& c : cases) {
        // TearDown then SetUp give each case fresh database files, so a trigger left by an earlier
        // case cannot refuse the next one.
        TearDown();
        SetUp();
        TSiteTreeEditor e(Stores());
        Build(e);
        // Only S1 and S2 get dependents; they are the sites that a delete of G1 removes.
        for (const char* name : {"S1", "S2"}) {
            const std::string d = std::to_string(Node(e, name)->SiteID);
            RawExec(DbPath("Bookmark.db"),
                    "insert into Bookmark(BookMarkType,AssociateID,SiteType) values(1," + d + ",0)");
            RawExec(DbPath("SnapShot.db"), "insert into SnapShot(AssociateID,Type) values(" + d + ",0)");
            RawExec(DbPath("Case.db"), "insert into TransferCase(SiteID,SiteType) values(" + d + ",0)");
            RawExec(DbPath("History.db"), "insert into History(SiteID,SiteType) values(" + d + ",0)");
        }
        // The trigger is added after Build and after the dependents, so the setup itself is never
        // refused.
        RawExec(DbPath(c.file), c.trigger);
        std::vector<std::vector<std::vector<std::string>>> before;
        for (const auto& [file, sql] : files)
            before.push_back(RawQuery(DbPath(file), sql));
        const std::string shape = Shape(e.Tree());
        // In the delete cases some statements have already run when one is refused, for example
        // the dependents removed before the S2 site row. The unchanged files afterwards show that
        // those earlier statements were undone too.
        EXPECT_THROW(c.run(*this, e), TStoreError) << c.what;
        for (size_t i = 0; i < files.size(); ++i)
            EXPECT_EQ(RawQuery(DbPath(files[i].first), files[i].second), before[i])
                << c.what << " " << files[i].first;
        // The editor's in-memory tree must also be back to its shape from before the call.
        EXPECT_EQ(Shape(e.Tree()), shape) << c.what;
        EXPECT_EQ(StoredShape(), shape) << c.what;
    }
}

TEST_F(SiteTreeEditTest, SavingASiteWritesItsEditCopy) {
    TSiteTreeEditor e(Stores());
    Build(e);
    TSiteTreeNode* node = Node(e, "S1");
    TSiteEdit edit;
    // The site row is read and its encoded options decoded, giving the pair of site and options
    // that SaveSite takes.
    ASSERT_TRUE(Stores().Sites->GetSite(node->SiteID, edit.Site, true, false));
    edit.Options = TSiteOptions::Decode(edit.Site.Options);
    // The loaded copy is what changes are detected against: SameEdit holds for an untouched copy
    // and fails once any field or option differs.
    const TSiteEdit loaded = edit;
    EXPECT_TRUE(SameEdit(edit, loaded));
    edit.Site.ServerName = "S1 new";
    edit.Site.ServerAddr = "127.0.0.1";
    edit.Site.UserName = "bob";
    edit.Site.Password = "pw";
    edit.Options.IsNoSSL = false;
    edit.Options.IsAuthTLS = true;
    edit.Options.ProxyServerID = 4;
    EXPECT_FALSE(SameEdit(edit, loaded));
    // Saving writes the site row and also the name in the tree, so the stored tree shows "S1 new"
    // in S1's place.
    ASSERT_TRUE(e.SaveSite(node, edit));
    EXPECT_EQ(StoredShape(), "G1(1) G2(2) S2(3) S1 new(2) S3(1)");
    TSiteEdit stored;
    ASSERT_TRUE(Stores().Sites->GetSite(node->SiteID, stored.Site, true, false));
    stored.Options = TSiteOptions::Decode(stored.Site.Options);
    // Reading the row back and decoding it gives an edit equal to the one saved, options included.
    EXPECT_TRUE(SameEdit(stored, edit));
    EXPECT_TRUE(stored.Options.IsAuthTLS);
    EXPECT_EQ(stored.Options.ProxyServerID, 4);
}

TEST(SiteFieldCheck, FirstFailureWinsWithItsMessage) {
    // The fields in order are name, port, address, user, password and note; each case changes one
    // or two of them, starting from valid values.
    const TSiteFieldsInput ok{"name", "21", "127.0.0.1", "bob", "pw", ""};
    struct Case {
        std::function<void(TSiteFieldsInput&)> change;
        TSiteType type;
        TCheckPurpose purpose;
        TSiteField field;
        std::string message;
    } cases[] = {
        {[](auto&) {}, TSiteType::Site, TCheckPurpose::Save, TSiteField::None, ""},
        {[](auto& i) { i.Name = "  "; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::Name,
         "组名或站点名不能为空"},
        {[](auto& i) { i.Name = ""; }, TSiteType::Group, TCheckPurpose::Login, TSiteField::Name,
         "组名或站点名为空，或没有保存"},
        // A group is checked for its name only.
        {[](auto& i) { i.Address = ""; }, TSiteType::Group, TCheckPurpose::Save, TSiteField::None, ""},
        {[](auto& i) { i.Port = ""; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::Port,
         "端口不能为空。FTP服务器端口一般为21"},
        {[](auto& i) { i.Port = ""; }, TSiteType::Site, TCheckPurpose::Login, TSiteField::Port,
         "端口为空，或没有保存。FTP服务器端口一般为21"},
        {[](auto& i) { i.Port = "70000"; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::Port,
         "服务器端口不能大于65535,一般FTP服务器端口为21."},
        {[](auto& i) { i.Address = " "; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::Address,
         "服务器地址不能为空，可以为域名或IP地址."},
        {[](auto& i) { i.Address = ""; }, TSiteType::Site, TCheckPurpose::Login, TSiteField::Address,
         "服务器地址为空，或没有保存。可以为域名或IP地址."},
        {[](auto& i) { i.Address = "host/dir"; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::Address,
         "不能出现非法字符，如 | \" ' / \\ < >"},
        {[](auto& i) { i.User = ""; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::User,
         "登录用户名不能为空."},
        {[](auto& i) { i.User = ""; }, TSiteType::Site, TCheckPurpose::Login, TSiteField::User,
         "登录用户名为空，或没有保存"},
        {[](auto& i) { i.Password = ""; }, TSiteType::Site, TCheckPurpose::Save, TSiteField::Password,
         "登录密码不能为空."},
        {[](auto& i) { i.Password = ""; }, TSiteType::Site, TCheckPurpose::Login, TSiteField::Password,
         "登录密码为空，或没有保存"},
        {[](auto& i) { i.Note = std::string(200, 'x'); }, TSiteType::Site, TCheckPurpose::Save,
         TSiteField::None, ""},
        {[](auto& i) { i.Note = std::string(201, 'x'); }, TSiteType::Site, TCheckPurpose::Save,
         TSiteField::Note, "注释长度不能超过200"},
        // 150 Chinese characters need 300 bytes where the note is stored: refused, not cut.
        {[](auto& i) {
             // 150 characters of three UTF-8 bytes each, 450 bytes in the string, are refused as
             // longer than 200. By contrast, 200 ASCII bytes pass and 201 fail.
             i.Note.clear();
             for (int n = 0; n < 150; ++n)
                 i.Note += "注";
         },
         TSiteType::Site, TCheckPurpose::Save, TSiteField::Note, "注释长度不能超过200"},
        // Several failures: the first in the order name, port, address, user, password, note.
        {[](auto& i) {
             // User and address both fail, but address comes first in the check order, so its
             // illegal-character message is the one returned.
             i.User = "";
             i.Address = "a<b";
         },
         TSiteType::Site, TCheckPurpose::Save, TSiteField::Address, "不能出现非法字符，如 | \" ' / \\ < >"},
    };
    // Each case starts from a copy of ok, so only its own change can fail; Save and Login word the
    // same missing field differently.
    for (size_t n = 0; n < std::size(cases); ++n) {
        TSiteFieldsInput in = ok;
        cases[n].change(in);
        const TSiteFieldProblem p = ValidateSiteFields(in, cases[n].type, cases[n].purpose);
        EXPECT_EQ(p.Field, cases[n].field) << n;
        EXPECT_EQ(p.Message, cases[n].message) << n;
    }
}

TEST(SiteFieldCheck, FavouriteFieldsHaveTheirOwnMessages) {
    // Favourite checks take no type or purpose, and blank text counts as empty for every field.
    const TSiteFieldsInput ok{"name", "21", "host", "bob", "pw", ""};
    struct Case {
        std::function<void(TSiteFieldsInput&)> change;
        TSiteField field;
        std::string message;
    } cases[] = {
        {[](auto&) {}, TSiteField::None, ""},
        {[](auto& i) { i.Name = " "; }, TSiteField::Name, "服务器名称不能为空."},
        {[](auto& i) { i.Port = "65536"; }, TSiteField::Port,
         "服务器端口不能大于65535,一般FTP服务器端口为21."},
        {[](auto& i) { i.Port = ""; }, TSiteField::Port, "服务器端口不能大于65535,一般FTP服务器端口为21."},
        {[](auto& i) { i.Address = " "; }, TSiteField::Address, "服务器地址不能为空,可以为域名或IP地址."},
        {[](auto& i) { i.Address = "a|b"; }, TSiteField::Address, "不能出现非法字符，如 | \" ' / \\ < >"},
        {[](auto& i) { i.User = " "; }, TSiteField::User, "登录用户名不能为空."},
        {[](auto& i) { i.Password = " "; }, TSiteField::Password, "登录密码不能为空."},
    };
    // An empty port gets the same above-65535 message as 65536.
    for (size_t n = 0; n < std::size(cases); ++n) {
        TSiteFieldsInput in = ok;
        cases[n].change(in);
        const TSiteFieldProblem p = ValidateFavoriteFields(in);
        EXPECT_EQ(p.Field, cases[n].field) << n;
        EXPECT_EQ(p.Message, cases[n].message) << n;
    }
}

TEST_F(SiteTreeEditTest, SearchTextsAreRememberedNewestFirst) {
    // The file holds CRLF lines. On load, the empty line, the line with a control byte and the
    // repeated beta are dropped, leaving beta then alpha.
    const std::string file = Home + "/sskf.dat";
    {
        std::ofstream out(file, std::ios::binary);
        out << "beta\r\nalpha\r\n\r\nbad\x01line\r\nbeta\r\n";
    }
    TSearchTexts texts;
    texts.Load(file);
    EXPECT_EQ(texts.Items(), (std::vector<std::string>{"beta", "alpha"}));
    // gamma is new and goes in front, alpha is already known and keeps its place, and the empty
    // text is not added.
    texts.Remember("gamma");
    texts.Remember("alpha"); // known: stays where it is
    texts.Remember("");
    ASSERT_TRUE(texts.Save(file));
    TSearchTexts again;
    // Saving and loading again keeps the order gamma, beta, alpha.
    again.Load(file);
    EXPECT_EQ(again.Items(), (std::vector<std::string>{"gamma", "beta", "alpha"}));
}

TEST(SiteOptionRanges, StoredValuesOutOfRangeShowAtTheNearestBound) {
    TSiteOptions o;
    o.SendCommandIntervalTime = 500;
    o.DataPortMinValue = 0;
    o.UploadSpeed = 0;
    o.CommandTimeout = 45;
    // Each option with a range is moved to its nearer bound: 500 becomes the maximum 180, a port
    // of 0 the minimum 1200 and a speed of 0 the minimum 4, while 45 is inside its range and
    // stays.
    ClampToRanges(o);
    EXPECT_EQ(o.SendCommandIntervalTime, 180);
    EXPECT_EQ(o.DataPortMinValue, 1200);
    EXPECT_EQ(o.UploadSpeed, 4);
    EXPECT_EQ(o.CommandTimeout, 45);
    // An option with no range, such as the IsNoSSL switch, gets nothing from SiteOptionRange.
    EXPECT_FALSE(SiteOptionRange("IsNoSSL"));
}

} // namespace
} // namespace tarnwick::test
