// Bookmarks and history in the window against a real server: a server bookmark added in a folder
// leads to that folder and is in the favourite's menu again after a reconnect; the "历史操作" menu shows the
// recorded operations under their day; the bookmark manager lists the site's bookmarks. Screenshots of the
// manager, the add dialog and the history menu are written beside the test binary.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include <unistd.h>

#include "Screenshot.h"
#include "WindowTest.h"
#include "bookmarks/ui/TfmAddBookmark.h"
#include "bookmarks/ui/TfmBookMarkManage.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/TTransferCommands.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "window/TBookmarkCommands.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Returns the first action whose text matches exactly, or nullptr when no action of the menu has
// that text.
QAction* FindAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

class BookmarksGuiTest : public test::WindowTest {
protected:
    BookmarksGuiTest() : WindowTest("tarnwick-gui-bm-") {}

    // Every yes/no question is answered yes, so the question about a missing local bookmark path
    // ends with the bookmark deleted.
    void SetUp() override {
        WindowTest::SetUp();
        prompts.Answer = true;
    }
    void TearDown() override {
        WindowTest::TearDown();
        std::error_code ec;
    }
    // Session commands run asynchronously, so the tests poll this through WaitFor before each
    // check that depends on a finished command.
    bool Settled() { return session->IsConnected() && session->IsIdle(); }
    void Screenshot(QWidget* w, const char* name) { test::KeepScreenshot(w, QString::fromLatin1(name)); }
};

TEST_F(BookmarksGuiTest, ServerBookmarkLeadsToItsFolderAndComesBackWithTheFavourite) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    FavoriteInfo f;
    f.ServerName = "书签测试";
    f.ServerAddr = "127.0.0.1";
    f.Port = test::EnvPort("PROFTPD_PLAIN_PORT");
    f.UserName = test::EnvValue("FTP_USER").value_or("");
    f.Password = test::EnvValue("FTP_PASSWORD").value_or("");
    // The returned id is what ConnectFavourite takes, both here and again after the reconnect.
    const int32_t fav = stores->Favorites->AddLocalFavorite(f);
    TBookmarkCommands& bm = window->Bookmarks();

    ASSERT_TRUE(window->Logic().Flow().ConnectFavourite(fav));
    ASSERT_TRUE(WaitFor([&] { return Settled() && window->Logic().View().TreeView().Root(); }));
    // The process id keeps concurrent runs against one server apart; for pid 4242 the folder is
    // "/bm-4242/里面", and the parent "/bm-4242" is made first.
    const std::string folder = "/bm-" + std::to_string(::getpid()) + "/里面";
    session->MakeDir(folder.substr(0, folder.rfind('/')), 0);
    session->MakeDir(folder, 0);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    window->Logic().View().GotoPath(folder);
    ASSERT_TRUE(WaitFor([&] { return Settled() && window->Logic().View().ListViewPath == folder; }));

    // "添加书签..." of the server menu: name and path are the folder on show.
    bm.RefillServerMenu();
    QAction* add = FindAction(bm.ServerMenu(), QStringLiteral("添加书签..."));
    ASSERT_TRUE(add && add->isEnabled());
    add->trigger();
    auto* dialog = window->findChild<TfmAddBookmark*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("添加服务器书签"));
    EXPECT_EQ(dialog->PathBox()->text().toStdString(), folder);
    dialog->NameBox()->setText(QStringLiteral("里面的书签"));
    Screenshot(dialog, "bookmark-add-dialog.png");
    // Save stores the bookmark; accept only closes the dialog afterwards.
    ASSERT_TRUE(dialog->Save());
    dialog->accept();

    // From the root, the bookmark leads to its folder.
    window->Logic().View().GotoPath("/");
    ASSERT_TRUE(WaitFor([&] { return Settled() && window->Logic().View().ListViewPath == "/"; }));
    bm.RefillServerMenu();
    QAction* first = FindAction(bm.ServerMenu(), QStringLiteral("里面的书签"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->toolTip().toStdString(), folder);
    first->trigger();
    EXPECT_TRUE(WaitFor([&] { return Settled() && window->Logic().View().ListViewPath == folder; }, 20000));

    // Away and back: the bookmark is in the menu of this favourite again.
    window->Logic().Flow().Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !session->IsConnected(); }));
    bm.RefillServerMenu();
    // While disconnected the server menu no longer holds this favourite's bookmark, so finding it
    // after the reconnect shows it was reloaded from the store.
    EXPECT_FALSE(FindAction(bm.ServerMenu(), QStringLiteral("里面的书签")));
    ASSERT_TRUE(window->Logic().Flow().ConnectFavourite(fav));
    ASSERT_TRUE(WaitFor([&] {
        return Settled() && window->Logic().View().TreeView().Root() &&
               !window->Logic().View().ListViewPath.empty();
    }));
    // The reconnect does not land in the bookmarked folder, so the later check cannot be passed
    // just by staying there.
    EXPECT_NE(window->Logic().View().ListViewPath, folder);
    bm.RefillServerMenu();
    QAction* item = FindAction(bm.ServerMenu(), QStringLiteral("里面的书签"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->toolTip().toStdString(), folder);

    // Operations of the window land in the history menu, under today's heading.
    window->Transfers().RecordHistory(kHistoryDownload, home, {folder}, {});
    window->Transfers().RecordHistory(kHistoryUpload, folder, {},
                                      {home + "/一个很长很长很长很长的文件名字.txt"});
    bm.RefillHistoryMenu();
    const QList<QAction*> entries = bm.HistoryMenu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_TRUE(entries[0]->text().startsWith(QStringLiteral("今天(")));
    EXPECT_FALSE(entries[0]->isEnabled());
    EXPECT_TRUE(entries[1]->text().startsWith(QStringLiteral("上传 1 F-<")));
    EXPECT_TRUE(entries[2]->text().startsWith(QStringLiteral("下载 ")));
    // The menu is popped up and given time to paint so that the screenshot shows it as a user
    // would see it.
    bm.HistoryMenu()->popup(window->mapToGlobal(QPoint(40, 40)));
    QTest::qWait(50);
    Screenshot(bm.HistoryMenu(), "history-menu.png");
    bm.HistoryMenu()->hide();

    // The manager opens on the connected favourite with its one bookmark.
    bm.OpenManager(true);
    auto* manager = window->findChild<TfmBookMarkManage*>();
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->List()->topLevelItemCount(), 1);
    EXPECT_EQ(manager->List()->topLevelItem(0)->text(0), QStringLiteral("里面的书签"));
    EXPECT_EQ(manager->Caption()->text(), QStringLiteral("书签(1)"));
    // A search text that matches no bookmark drops the caption's count from 1 to 0; clearing it
    // and listing all restores the full list before the screenshot.
    manager->SearchBox()->setText(QStringLiteral("nothing"));
    manager->ApplyFilter();
    EXPECT_EQ(manager->Caption()->text(), QStringLiteral("书签(0)"));
    manager->SearchBox()->clear();
    manager->ListAll();
    Screenshot(manager, "bookmark-manager.png");
    manager->close();

    // The child folder goes before its parent; the final wait's result is not checked.
    session->RemoveDir(folder, 0);
    session->RemoveDir(folder.substr(0, folder.rfind('/')), 0);
    WaitFor([&] { return Settled(); });
}

// No server is involved here, so this test runs without the server port being set.
TEST_F(BookmarksGuiTest, LocalBookmarksOpenTheirFolderOrOfferToGo) {
    const std::string there = home + "/本地";
    fs::create_directories(there);
    const int32_t kept = stores->Bookmarks->AddBookmark("本地", there, TSiteType::Site, 0, kBookmarkLocal, 1);
    const int32_t gone =
        stores->Bookmarks->AddBookmark("没了", home + "/gone", TSiteType::Site, 0, kBookmarkLocal, 1);
    TBookmarkCommands& bm = window->Bookmarks();
    bm.RefillLocalMenu();
    // The missing-path bookmark is confirmed present first, so its absence at the end proves that
    // it was deleted.
    ASSERT_NE(FindAction(bm.LocalMenu(), QStringLiteral("没了")), nullptr);
    FindAction(bm.LocalMenu(), QStringLiteral("本地"))->trigger();
    EXPECT_EQ(window->CurrentLocalFolder().toStdString(), there);
    // The target folder was never created, so triggering asks the delete question; with the yes
    // answer from SetUp the row leaves the store and the menu.
    FindAction(bm.LocalMenu(), QStringLiteral("没了"))->trigger();
    ASSERT_EQ(prompts.Questions.size(), 1u);
    EXPECT_EQ(prompts.Questions[0], "书签路径<" + home + "/gone>不存在, 是否删除此书签?");
    BookmarkRow row;
    EXPECT_FALSE(stores->Bookmarks->GetBookmark(gone, row));
    EXPECT_TRUE(stores->Bookmarks->GetBookmark(kept, row));
    EXPECT_EQ(FindAction(bm.LocalMenu(), QStringLiteral("没了")), nullptr);

    // Server bookmarks need a stored site that is connected.
    bm.RefillServerMenu();
    // With no connection in this test, the add item is disabled, and calling AddServerBookmark
    // directly only reports that nobody is logged in.
    EXPECT_FALSE(FindAction(bm.ServerMenu(), QStringLiteral("添加书签..."))->isEnabled());
    bm.AddServerBookmark();
    EXPECT_EQ(prompts.Infos.back(), "你还没有登录服务器。");
}

} // namespace
} // namespace tarnwick
