// The bookmark and history stores and what is built on them: bookmark menus newest first, the
// history's summaries, entries found again instead of repeated, the day headings of the menu with
// its pruning, the deletion cascade of an owner, and replays that check every stored path first.
#include <gtest/gtest.h>

#include <filesystem>

#include "bookmarks/TBookmarkMenus.h"
#include "bookmarks/THistoryActions.h"
#include "store/TStores.h"
#include "support/TestEnv.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

class BookmarkStores : public ::testing::Test {
protected:
    std::string dir = test::MakeTempDir("tarnwick-bm-");
    std::unique_ptr<TBookmarkMng> bookmarks = std::make_unique<TBookmarkMng>(dir + "/Bookmark.db");
    std::unique_ptr<THistoryMng> history = std::make_unique<THistoryMng>(dir + "/History.db");
    // Noon of a fixed day, so that "today" and "yesterday" do not depend on the clock.
    TDateTime now = EncodeDateTime(2026, 3, 11, 12, 0, 0);

    void TearDown() override {
        bookmarks.reset();
        history.reset();
        fs::remove_all(dir);
    }
    void Reopen() {
        bookmarks = std::make_unique<TBookmarkMng>(dir + "/Bookmark.db");
        history = std::make_unique<THistoryMng>(dir + "/History.db");
    }
    std::vector<std::string> Captions(const std::vector<TMenuItem>& menu) {
        std::vector<std::string> out;
        for (const auto& m : menu)
            out.push_back((m.Type == TMenuItem::Kind::Heading ? "# " : "") + m.Caption);
        return out;
    }
};

TEST_F(BookmarkStores, BookmarksRoundTripAndListNewestFirst) {
    const int32_t a = bookmarks->AddBookmark("文档", "/home/u/文档", TSiteType::Site, 0, kBookmarkLocal, now);
    const int32_t b =
        bookmarks->AddBookmark("站点甲 'x' :1", "/www/html", TSiteType::Site, 7, kBookmarkServer, now);
    const int32_t c = bookmarks->AddBookmark("收藏", "/pub", TSiteType::Favorite, 7, kBookmarkServer, now);
    const int32_t d = bookmarks->AddBookmark("tmp", "/tmp", TSiteType::Site, 0, kBookmarkLocal, now + 1);
    Reopen();

    // Menus: only the owner's own, newest first, after a separator.
    auto local = ListBookmarkMenu(*bookmarks, kBookmarkLocal, 0, TSiteType::Site, kImageBookmark);
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[0].Type, TMenuItem::Kind::Separator);
    EXPECT_EQ(local[1].Tag, d);
    EXPECT_EQ(local[2].Caption, "文档");
    EXPECT_EQ(local[2].Hint, "/home/u/文档");
    auto site = ListBookmarkMenu(*bookmarks, kBookmarkServer, 7, TSiteType::Site, kImageBookmark);
    ASSERT_EQ(site.size(), 2u);
    EXPECT_EQ(site[1].Caption, "站点甲 'x' :1");
    EXPECT_TRUE(ListBookmarkMenu(*bookmarks, kBookmarkServer, 8, TSiteType::Site, kImageBookmark).empty());

    // "全部书签": grouped by SiteType, then owner, newest first within one.
    std::vector<int32_t> ids;
    for (const auto& r : bookmarks->ListBookmarks(kBookmarkServer, TSiteType::Site, -1))
        ids.push_back(r.ID);
    EXPECT_EQ(ids, (std::vector<int32_t>{d, a, b, c}));
    const auto one = bookmarks->ListBookmarks(kBookmarkServer, TSiteType::Favorite, 7);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].ID, c);
    EXPECT_EQ(one[0].SiteType, TSiteType::Favorite);
    EXPECT_NEAR(one[0].CreateDatetime, now, 1e-6);

    bookmarks->UpdateBookmark(b, "新名", "/new");
    BookmarkRow row;
    ASSERT_TRUE(bookmarks->GetBookmark(b, row));
    EXPECT_EQ(row.BookmarkName, "新名");
    EXPECT_EQ(row.Path, "/new");
    bookmarks->DeleteBookmark(a);
    EXPECT_FALSE(bookmarks->GetBookmark(a, row));
}

TEST_F(BookmarkStores, DeletingAnOwnerTakesItsBookmarksAndHistoryOnly) {
    bookmarks.reset();
    history.reset();
    {
        TStores stores(dir);
        FavoriteInfo f;
        f.ServerName = f.ServerAddr = "127.0.0.1";
        f.UserName = "u";
        f.Password = "p";
        const int32_t fav = stores.Favorites->AddLocalFavorite(f);
        stores.Bookmarks->AddBookmark("local", "/tmp", TSiteType::Site, 0, kBookmarkLocal, now);
        stores.Bookmarks->AddBookmark("mine", "/x", TSiteType::Favorite, fav, kBookmarkServer, now);
        stores.Bookmarks->AddBookmark("site's", "/x", TSiteType::Site, fav, kBookmarkServer, now);
        ASSERT_TRUE(RecordHistory(*stores.History, fav, TSiteType::Favorite, "/tmp", {}, {"/a"},
                                  kHistoryDownload, now));
        ASSERT_TRUE(
            RecordHistory(*stores.History, fav, TSiteType::Site, "/tmp", {}, {"/a"}, kHistoryDownload, now));
        stores.DeleteSiteWithDependents(fav, TSiteType::Favorite);
        EXPECT_EQ(stores.Bookmarks->ListBookmarks(kBookmarkServer, TSiteType::Site, -1).size(), 2u);
        EXPECT_TRUE(stores.Bookmarks->ListBookmarks(kBookmarkServer, TSiteType::Favorite, fav).empty());
        EXPECT_TRUE(stores.History->ListHistory(fav, TSiteType::Favorite).empty());
        EXPECT_EQ(stores.History->ListHistory(fav, TSiteType::Site).size(), 1u);
    }
    Reopen();
}

TEST_F(BookmarkStores, SummariesShortenLongNamesAroundTheMiddle) {
    const std::string n23 = "abcdefghijklmnopqrstuvw", n24 = "abcdefghijklmnopqrstuvwx";
    const std::string cjk24 = "一二三四五六七八九十甲乙丙丁戊己庚辛壬癸子丑寅卯";
    struct Case {
        int Type;
        std::vector<std::string> Folders, Files;
        std::string Target, Note;
    } cases[] = {
        {kHistoryUpload, {}, {"/l/" + n23}, "/up", "上传 1 F-<" + n23 + "> ,到:/up"},
        {kHistoryUpload, {}, {"/l/" + n24, "/l/b"}, "/up", "上传 2 F-<abcdefghij...opqrstuvwx> ,到:/up"},
        {kHistoryDownload,
         {"/r/dir/"},
         {"/r/" + cjk24},
         "/home/u",
         "下载 1 F-<一二三四五六七八九十...戊己庚辛壬癸子丑寅卯> 1 D-<dir> ,到:/home/u"},
        {kHistoryDownload, {"/a\\b\\c"}, {}, "/home/u/" + n24, "下载 1 D-<c> ,到:/home/u/ab...opqrstuvwx"},
        {kHistoryEdit, {}, {"/r/x.txt", "/r/y"}, "/tmp", "编辑 2 F-</r/x.txt>"},
        {kHistoryDelete, {"/r/old"}, {"/r/a", "/r/b"}, kHistoryDeleteTarget, "删除 2 F-<a> 1 D-<old> "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenderHistoryNote(c.Type, c.Folders, c.Files, c.Target), c.Note);
    // A character outside the first plane counts two units and is never split.
    EXPECT_EQ(ShortHistoryText("123456789😀" + n23), "123456789..." + n23.substr(13));
}

TEST_F(BookmarkStores, TheSameActionTwiceIsOneEntryWhoseTimeMoves) {
    ASSERT_TRUE(
        RecordHistory(*history, 5, TSiteType::Site, "/up", {}, {"/l/a", "/l/b"}, kHistoryUpload, now - 2));
    ASSERT_TRUE(
        RecordHistory(*history, 5, TSiteType::Site, "/up", {}, {"/l/a", "/l/b"}, kHistoryUpload, now));
    ASSERT_TRUE(RecordHistory(*history, 5, TSiteType::Site, "/h", {"/r/d"}, {}, kHistoryDownload, now - 1));
    ASSERT_TRUE(RecordHistory(*history, 5, TSiteType::Site, "/h", {"/r/d"}, {}, kHistoryDownload, now - 0.5));
    auto rows = history->ListHistory(5, TSiteType::Site);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NEAR(rows[0].ModifyDatetime, now, 1e-6);
    EXPECT_EQ(rows[0].FileList, (std::vector<std::string>{"/l/a", "/l/b"}));
    EXPECT_FALSE(rows[0].HasDirList);
    EXPECT_FALSE(rows[1].HasFileList);
    EXPECT_EQ(rows[1].DirList, (std::vector<std::string>{"/r/d"}));

    // Temporary connections, nothing to record, and a path with a line break record nothing.
    EXPECT_FALSE(RecordHistory(*history, 0, TSiteType::Site, "/h", {}, {"/a"}, kHistoryDownload, now));
    EXPECT_FALSE(RecordHistory(*history, 5, TSiteType::None, "/h", {}, {"/a"}, kHistoryDownload, now));
    EXPECT_FALSE(RecordHistory(*history, 5, TSiteType::Site, "/h", {}, {}, kHistoryDownload, now));
    EXPECT_FALSE(
        RecordHistory(*history, 5, TSiteType::Site, "/h", {}, {"/a\r\n/etc"}, kHistoryDownload, now));
    EXPECT_FALSE(history->AddHistory(5, TSiteType::Site, "/tmp", {"/d"}, {}, kHistoryEdit, now));
    EXPECT_EQ(history->ListHistory(5, TSiteType::Site).size(), 2u);
}

TEST_F(BookmarkStores, MenuPutsEachRecordedOperationUnderItsDay) {
    const TDateTime day = 1.0;
    RecordHistory(*history, 9, TSiteType::Favorite, "/up", {}, {"/l/u.txt"}, kHistoryUpload, now - 0.1);
    RecordHistory(*history, 9, TSiteType::Favorite, "/home", {}, {"/r/d.txt"}, kHistoryDownload, now - 0.2);
    RecordHistory(*history, 9, TSiteType::Favorite, "/tmp", {}, {"/r/e.txt"}, kHistoryEdit, now - 0.3);
    RecordHistory(*history, 9, TSiteType::Favorite, kHistoryDeleteTarget, {}, {"/r/x"}, kHistoryDelete,
                  now - day);
    RecordHistory(*history, 9, TSiteType::Favorite, "/home", {"/r/dir"}, {}, kHistoryDownload, now - 3 * day);
    RecordHistory(*history, 1, TSiteType::Favorite, "/other", {}, {"/r/o"}, kHistoryDownload, now);

    const auto menu = BuildHistoryMenu(*history, 9, TSiteType::Favorite, now);
    EXPECT_EQ(Captions(menu), (std::vector<std::string>{
                                  "# 今天(星期三, 2026-03-11)--------------------",
                                  "上传 1 F-<u.txt> ,到:/up",
                                  "下载 1 F-<d.txt> ,到:/home",
                                  "编辑 1 F-</r/e.txt>",
                                  "# 昨天(星期二, 2026-03-10)--------------------",
                                  "删除 1 F-<x> ",
                                  "# 3天前(星期日, 2026-03-08)--------------------",
                                  "下载 1 D-<dir> ,到:/home",
                              }));
    EXPECT_FALSE(menu[0].Enabled);
    EXPECT_EQ(menu[6].Tag, 3);
    EXPECT_EQ(menu[1].Image, kImageUpload);
    EXPECT_EQ(menu[3].Image, kImageEdit);
    EXPECT_EQ(menu[1].Hint, "上传\r\n文件: (1 个)\r\n/l/u.txt\r\n到: \r\n/up");
    EXPECT_EQ(menu[7].Hint, "下载\r\n目录: (1 个)\r\n/r/dir\r\n到: \r\n/home");
    EXPECT_EQ(menu[3].Hint, "编辑\r\n文件: (1 个)\r\n/r/e.txt\r\n");

    // A replayed entry moves just under the first heading; the headings stay.
    auto moved = menu;
    MoveHistoryItemToTop(moved, static_cast<int32_t>(menu[7].Tag));
    EXPECT_EQ(moved[1].Caption, "下载 1 D-<dir> ,到:/home");
    EXPECT_EQ(moved[0].Type, TMenuItem::Kind::Heading);

    EXPECT_EQ(Captions(BuildHistoryMenu(*history, 2, TSiteType::Site, now)),
              (std::vector<std::string>{"没有历史操作"}));
}

TEST_F(BookmarkStores, BuildingTheMenuKeepsTheTwentyNewestRows) {
    for (int i = 0; i < 25; ++i)
        RecordHistory(*history, 4, TSiteType::Site, "/h", {}, {"/r/f" + std::to_string(i)}, kHistoryDownload,
                      now - 0.01 * (25 - i));
    const auto menu = BuildHistoryMenu(*history, 4, TSiteType::Site, now);
    EXPECT_EQ(menu.size(), 21u) << "one heading and twenty entries";
    const auto rows = history->ListHistory(4, TSiteType::Site);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.back().FileList.front(), "/r/f5");
}

// A replay host that writes down what it was asked to do.
struct FakeReplay final : THistoryReplayHost {
    bool Connected = true;
    std::vector<std::string> Calls, Infos;
    bool IsConnected() override { return Connected; }
    void Info(const std::string& text, const std::string&) override { Infos.push_back(text); }
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    bool ReplayUpload(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                      const std::string& target) override {
        Calls.push_back("up " + std::to_string(files.size()) + "/" + std::to_string(folders.size()) + " " +
                        target);
        return true;
    }
    bool ReplayDownload(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                        const std::string& target) override {
        Calls.push_back("down " + std::to_string(files.size()) + "/" + std::to_string(folders.size()) + " " +
                        target);
        return true;
    }
    bool ReplayEdit(const std::vector<std::string>& files) override {
        Calls.push_back("edit " + files.front());
        return true;
    }
    bool ReplayDelete(const std::vector<std::string>&, const std::vector<std::string>& files) override {
        Calls.push_back("delete " + files.front());
        return true;
    }
};

TEST_F(BookmarkStores, ReplayRunsTheStoredActionAndRefusesUnsafePaths) {
    struct Case {
        int Type;
        std::vector<std::string> Folders, Files;
        std::string Target;
        const char* Call; // nullptr: refused
    } cases[] = {
        {kHistoryDownload, {"/r/d"}, {"/r/a.txt"}, "/home/u/down", "down 1/1 /home/u/down"},
        {kHistoryUpload, {"/home/u/d"}, {}, "/www", "up 0/1 /www"},
        {kHistoryEdit, {}, {"/r/a.txt"}, "/tmp", "edit /r/a.txt"},
        {kHistoryDelete, {}, {"/r/a.txt"}, kHistoryDeleteTarget, "delete /r/a.txt"},
        {kHistoryDownload, {}, {"/r/a.txt"}, "/home/u/../../etc", nullptr},
        {kHistoryDownload, {}, {"/r/../x"}, "/home/u", nullptr},
        {kHistoryDownload, {"/r/./d"}, {}, "/home/u", nullptr},
        {kHistoryDownload, {}, {"/r/a.txt"}, "relative/folder", nullptr},
        {kHistoryDownload, {}, {"/r/bell\x07"}, "/home/u", nullptr},
        {kHistoryUpload, {}, {"/home/u/../../etc/passwd"}, "/www", nullptr},
        {kHistoryUpload, {}, {"/home/u/a"}, "/www/../..", nullptr},
        {kHistoryEdit, {}, {"/r/../../Config/Config.ini"}, "/tmp", nullptr},
    };
    for (const auto& c : cases) {
        // Written as a damaged or hostile file would hold them: straight into the table.
        ASSERT_TRUE(history->AddHistory(3, TSiteType::Site, c.Target, c.Folders, c.Files, c.Type, now - 1));
        const int32_t id = history->ListHistory(3, TSiteType::Site).front().ID;
        FakeReplay host;
        const TReplayResult r = ReplayHistory(*history, id, host, true, now);
        THistoryRecord after;
        ASSERT_TRUE(history->ReadHistory(id, after));
        if (c.Call) {
            EXPECT_EQ(r, TReplayResult::Started) << c.Call;
            EXPECT_EQ(host.Calls, std::vector<std::string>{c.Call});
            EXPECT_NEAR(after.ModifyDatetime, now, 1e-6) << "the entry's time moves";
        } else {
            EXPECT_EQ(r, TReplayResult::Refused) << c.Target;
            EXPECT_TRUE(host.Calls.empty());
            ASSERT_EQ(host.Infos.size(), 1u);
            EXPECT_NE(host.Infos[0].find("不安全"), std::string::npos);
            EXPECT_NEAR(after.ModifyDatetime, now - 1, 1e-6);
        }
        history->DeleteHistory(id);
    }
    FakeReplay offline;
    offline.Connected = false;
    EXPECT_EQ(ReplayHistory(*history, 1, offline, true, now), TReplayResult::NotConnected);
    EXPECT_EQ(offline.Infos, std::vector<std::string>{"你还没有登录服务器。"});
    FakeReplay host;
    EXPECT_EQ(ReplayHistory(*history, 12345, host, true, now), TReplayResult::Missing);
}

} // namespace
} // namespace tarnwick
