// Snapshots in the window against a real server: saved from the disconnect question, then opened
// and browsed with no connection. Screenshots of the manager and of the offline remote view are
// written to the build folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "Screenshot.h"
#include "WindowTest.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TAddressBar.h"
#include "snapshots/ui/TfmSaveSnapShot.h"
#include "snapshots/ui/TfmSnapShotManage.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

class SnapshotGuiTest : public test::WindowTest {
protected:
    SnapshotGuiTest() : WindowTest("tarnwick-gui-snap-") {}

    bool TreeHas(const std::string& path) const { return window->Logic().View().TreeView().FindNode(path); }
};

TEST_F(SnapshotGuiTest, SavedAtTheDisconnectQuestionThenBrowsedOffline) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClicks(window->HostBox()->lineEdit(), QString::fromStdString(*test::EnvValue("FTP_HOST")));
    window->PortEdit()->clear();
    QTest::keyClicks(window->PortEdit(), QString::number(test::EnvPort("PROFTPD_PLAIN_PORT")));
    QTest::keyClicks(window->UserEdit(), QString::fromStdString(*test::EnvValue("FTP_USER")));
    QTest::keyClicks(window->PasswordEdit(), QString::fromStdString(*test::EnvValue("FTP_PASSWORD")));
    QTest::keyClick(window->PasswordEdit(), Qt::Key_Return);
    ASSERT_TRUE(WaitFor([&] { return TreeHas("/hello.txt") && session->IsIdle(); }));
    window->Logic().View().GotoPath("/中文目录");
    ASSERT_TRUE(WaitFor([&] { return TreeHas("/中文目录/中文文件.txt") && session->IsIdle(); }));
    const int32_t favorite = window->Logic().State().CurrentSiteID;
    ASSERT_EQ(window->Logic().State().CurrentSiteType, TSiteType::Favorite);

    // Yes to the question after a disconnect the user did not ask for opens the save dialog.
    prompts.Answer = true;
    window->Logic().Flow().HandleServerDisconnect(window->Logic().Flow().Generation());
    ASSERT_EQ(prompts.Questions.size(), 1u);
    auto* save = window->findChild<TfmSaveSnapShot*>();
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->windowTitle(), QStringLiteral("保存快照"));
    save->NameEdit()->setText(QStringLiteral("离线浏览"));
    ASSERT_TRUE(save->Save());
    save->close();
    QTest::qWait(50);
    const TSnapShotInfos saved = stores->Snapshots->ListSnapshots(favorite, TSiteType::Favorite);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].SnapShotName, "离线浏览");

    window->Logic().Flow().Disconnect();
    ASSERT_FALSE(session->IsConnected());
    EXPECT_EQ(window->TreeView()->Model()->rowCount(), 0);

    // The manager lists every snapshot, previews one and opens it in the remote view.
    window->Actions().Get(QStringLiteral("snapshot.manage"))->trigger();
    auto* manager = window->findChild<TfmSnapShotManage*>();
    ASSERT_NE(manager, nullptr);
    manager->ShowAll();
    ASSERT_EQ(manager->List()->topLevelItemCount(), 1);
    manager->List()->setCurrentItem(manager->List()->topLevelItem(0));
    ASSERT_NE(manager->PreviewTree().FindNode("/中文目录/中文文件.txt"), nullptr);
    manager->Preview()->expandAll();
    QTest::qWait(50);
    test::KeepScreenshot(manager, QStringLiteral("snapshot-manager.png"));
    manager->OpenSelected();
    manager->close();

    TRemoteView& view = window->Logic().View();
    EXPECT_EQ(view.OpenSnapshotID, saved[0].ID);
    EXPECT_TRUE(TreeHas("/hello.txt"));
    EXPECT_NE(view.FolderTree().FindNode("/中文目录"), nullptr);
    EXPECT_EQ(window->TreeView()->Model()->index(0, 0).data().toString(), QStringLiteral("/"));
    // Browsing lists nothing while there is no connection.
    view.GotoPath("/folder with blank");
    view.GotoPath("/中文目录");
    EXPECT_EQ(view.ListViewPath, "/中文目录");
    EXPECT_TRUE(session->Queue().empty());
    EXPECT_FALSE(session->IsConnected());
    EXPECT_TRUE(window->PathLabel()->text().contains(QStringLiteral("/中文目录")));
    QTest::qWait(100);
    test::KeepScreenshot(window.get(), QStringLiteral("snapshot-offline-view.png"));
}

} // namespace
} // namespace tarnwick
