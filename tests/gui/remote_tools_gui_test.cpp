/*
 * Tests the remote pane's tools against a live FTP server: quick search and its result panel,
 * advanced selection, the hover bar, the context menu, numbered bookmarks and moving a folder by
 * drop. Connect() shows the window at a fixed size, logs in with a temporary connection and waits
 * until the session is idle with /hello.txt in the tree, so each test starts from a listed root.
 * The fake prompts are set to answer questions with true and record what they were asked and told.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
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
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/remote/SleekMenu.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TRemotePane.h"
#include "mainwindow/ui/TRemoteSearchPanel.h"
#include "mainwindow/ui/TSleekBar.h"
#include "mainwindow/ui/TfmFileSelect.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

// A window logged in to the test server with its root listed.
class RemoteToolsGuiTest : public test::WindowTest {
protected:
    RemoteToolsGuiTest() : WindowTest("tarnwick-gui-tools-") {}
    TRemotePane* pane = nullptr;

    void SetUp() override {
        // The base SetUp runs first, because it creates the window the pane is looked up in.
        WindowTest::SetUp();
        pane = window->findChild<TRemotePane*>();
        prompts.Answer = true;
    }
    void TearDown() override {
        WindowTest::TearDown();
        std::error_code ec;
    }
    // Connected and idle together mean no command is still in flight.
    bool Settled() { return session->IsConnected() && session->IsIdle(); }
    // Logs in and waits for the root listing with hello.txt.
    ::testing::AssertionResult Connect() {
        // The fixed size gives repeatable row positions and screenshots.
        window->resize(1100, 720);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return ::testing::AssertionFailure() << "window not shown";
        TTemporaryConnect target;
        target.Host = "127.0.0.1";
        target.Port = static_cast<uint16_t>(test::EnvPort("PROFTPD_PLAIN_PORT"));
        target.User = test::EnvValue("FTP_USER").value_or("");
        target.Password = test::EnvValue("FTP_PASSWORD").value_or("");
        window->Logic().Flow().ConnectTemporary(target);
        // The root listing arrives later, so the wait covers both the idle session and the
        // hello.txt node.
        if (!WaitFor([&] { return Settled() && window->Logic().View().TreeView().FindNode("/hello.txt"); }))
            return ::testing::AssertionFailure() << "no listing";
        return ::testing::AssertionSuccess();
    }
    void Shot(const char* name, QWidget* what = nullptr) {
        test::KeepScreenshot(what ? what : window.get(), QString::fromLatin1(name));
    }
};

TEST_F(RemoteToolsGuiTest, QuickSearchFindsAListedFileAndFocusesIt) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    ASSERT_TRUE(Connect());
    TRemoteSearchBar* bar = pane->SearchBar();
    window->Actions().Find(QStringLiteral("remote.find"))->trigger();
    ASSERT_TRUE(bar->isVisible());

    // An empty key searches nothing.
    QTest::keyClick(bar->KeyBox()->lineEdit(), Qt::Key_Return);
    EXPECT_FALSE(pane->ResultPanel()->isVisible());

    // The key is upper case but still finds hello.txt, so matching ignores case here.
    QTest::keyClicks(bar->KeyBox()->lineEdit(), QStringLiteral("HELLO"));
    QTest::keyClick(bar->KeyBox()->lineEdit(), Qt::Key_Return);
    QTreeWidget* list = pane->ResultPanel()->List();
    ASSERT_TRUE(pane->ResultPanel()->isVisible());
    EXPECT_GT(pane->ResultPanel()->height(), 40); // given room, not squeezed to nothing
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("hello.txt"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("/"));
    EXPECT_EQ(pane->ResultPanel()->Caption()->text(), QStringLiteral("搜索结果(已完成, 找到 1 个\"HELLO\")"));
    // The key just searched becomes the newest history entry.
    EXPECT_EQ(bar->History().front(), "HELLO");
    Shot("quick-search.png");

    // The double click focuses the row in the tree view.
    window->TreeView()->FocusNode(window->Logic().View().TreeView().Root(), true);
    pane->ResultPanel()->GoTo(list->topLevelItem(0));
    TRemoteNode* focused = window->TreeView()->FocusedNode();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->Attr.Name, "hello.txt");

    // Whole-name matching: a part finds nothing.
    bar->WholeName()->setChecked(true);
    // With whole-name matching, "hello" no longer matches "hello.txt".
    bar->KeyBox()->setEditText(QStringLiteral("hello"));
    bar->Search();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(pane->ResultPanel()->Caption()->text(), QStringLiteral("搜索结果(已完成, 没有找到 \"hello\")"));

    // The advanced selection selects the listed entries that match below its folders.
    window->Actions().Find(QStringLiteral("remote.advancedSelect"))->trigger();
    auto* dialog = window->findChild<TfmFileSelect*>();
    ASSERT_NE(dialog, nullptr);
    // The upper-case key "TXT" still selects the three .txt files under the root.
    dialog->KeyEdit()->setText(QStringLiteral("TXT"));
    Shot("advanced-selection.png", dialog);
    dialog->accept();
    QStringList selected;
    for (TRemoteNode* n : window->TreeView()->SelectedNodes())
        selected << QString::fromStdString(n->Attr.Name);
    // The names are sorted because only the set of selected names is compared.
    selected.sort();
    EXPECT_EQ(selected, (QStringList{QStringLiteral("compressible.txt"), QStringLiteral("empty.txt"),
                                     QStringLiteral("hello.txt")}));
}

TEST_F(RemoteToolsGuiTest, HoverBarAppearsOverARowAndItsContextMenuListsTheCommands) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    ASSERT_TRUE(Connect());
    RemoteTreeView* view = window->TreeView();
    TRemoteNode* hello = window->Logic().View().TreeView().FindNode("/hello.txt");
    // The row's rectangle comes from the node's model index and is invalid when the row is not
    // shown.
    const QRect row = view->visualRect(view->Model()->IndexOf(hello));
    ASSERT_TRUE(row.isValid());
    // The mouse rests on the row.
    QTest::mouseMove(view->viewport(), row.center());
    TSleekBar* bar = pane->SleekBar(kTreeView);
    // The hover bar may take a while to appear, so the wait allows up to 10000 ms.
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible(); }, 10000));
    EXPECT_EQ(bar->Row(), hello);
    EXPECT_TRUE(bar->Actions().contains(kSleekDownload));
    EXPECT_FALSE(bar->Actions().contains(kSleekRefresh)); // not for a file
    EXPECT_EQ(bar->geometry().top(), row.top());
    Shot("hover-bar.png");

    // The context menu offers the transfer commands by their ids.
    QMenu* menu = pane->BuildContextMenu(kTreeView);
    QStringList ids;
    for (QAction* a : menu->actions())
        ids << a->objectName();
    EXPECT_TRUE(ids.contains(QStringLiteral("transfer.download")));
    EXPECT_FALSE(ids.contains(QStringLiteral("remote.up"))); // hidden in the tree view
    delete menu;

    // Ctrl+Shift+3 bookmarks the focused row, Ctrl+3 comes back to it.
    view->setFocus();
    view->FocusNode(hello, true);
    QTest::keyClick(view, Qt::Key_3, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->Actions().Find(QStringLiteral("remote.bookmarkSet3"))->isChecked());
    // Focus moves away to the root, so that Ctrl+3's jump back is visible.
    view->FocusNode(window->Logic().View().TreeView().Root(), true);
    QTest::keyClick(view, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(view->FocusedNode(), hello);
}

TEST_F(RemoteToolsGuiTest, DraggingAFolderOntoAnotherMovesIt) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    ASSERT_TRUE(Connect());
    // The process id in the name keeps concurrent runs apart on the shared server.
    const std::string top = "/guimove-" + std::to_string(::getpid());
    session->MakeDir(top, 0);
    session->MakeDir(top + "/a", 0);
    session->MakeDir(top + "/b", 0);
    // Listing the top folder brings a and b into the tree, so the drop has nodes to act on.
    window->Logic().View().ListDirectory(top);
    TRemoteTree& tree = window->Logic().View().TreeView();
    ASSERT_TRUE(WaitFor([&] { return Settled() && tree.FindNode(top + "/b") && tree.FindNode(top + "/a"); }));

    // The payload is a single tab-separated line naming the dragged folder's path.
    pane->DropMove(kTreeView, tree.FindNode(top + "/b"), QByteArray::fromStdString("D\t" + top + "/a\n"));
    ASSERT_TRUE(WaitFor([&] { return Settled() && tree.FindNode(top + "/b/a"); }));
    EXPECT_EQ(tree.FindNode(top + "/a"), nullptr);
    // The fake prompts answered true, so the confirmation let the move go ahead.
    EXPECT_EQ(prompts.Questions.size(), 1u); // the confirmation

    // Onto a file: refused, nothing queued.
    prompts.Infos.clear();
    pane->DropMove(kTreeView, tree.FindNode("/hello.txt"), QByteArray::fromStdString("D\t" + top + "/b\n"));
    ASSERT_EQ(prompts.Infos.size(), 1u);
    EXPECT_EQ(prompts.Infos[0], "请拖放到一个文件夹节点上。");

    // Folders are removed deepest first, so each one is empty when its removal is sent.
    session->RemoveDir(top + "/b/a", 0);
    session->RemoveDir(top + "/b", 0);
    session->RemoveDir(top, 0);
    EXPECT_TRUE(WaitFor([&] { return Settled() && !tree.FindNode(top); }));
}

} // namespace
} // namespace tarnwick
