// File operations from the window against a real server: the attribute dialog shows the
// permissions of the selected file and applies new ones, and the delete confirmation lists the
// paths it will delete. Screenshots of the attribute and rename dialogs are written beside the
// test binary.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include "Screenshot.h"
#include "WindowTest.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/fileops/ui/TfmAttribute.h"
#include "mainwindow/fileops/ui/TfmRenameOrMakeDir.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TQBalloonHint.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Scans every QDialog child of the window and returns the first visible one whose title matches
// exactly, cast to T; the result is nullptr when none matches, and also when the first match is
// not a T, because the scan stops at that match.
template <class T> T* OpenDialog(QWidget* window, const QString& title) {
    for (QDialog* d : window->findChildren<QDialog*>())
        if (d->isVisible() && d->windowTitle() == title)
            return dynamic_cast<T*>(d);
    return nullptr;
}

class FileOpsGuiTest : public test::WindowTest {
protected:
    FileOpsGuiTest() : WindowTest("tarnwick-gui-fileops-") {}
    // Both stay empty until ConnectAndList fills them, so a test skipped before connecting leaves
    // TearDown with nothing to remove.
    std::string root, name;

    // The base teardown runs first; the error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        WindowTest::TearDown();
        std::error_code ec;
        // Without this guard an empty name would make the removed path the server root itself, or
        // "/" when root is empty too.
        if (!name.empty())
            fs::remove_all(root + "/" + name, ec);
    }
    // Connected and idle means the last command has finished, which each wait below requires
    // before reading results.
    bool Settled() { return session->IsConnected() && session->IsIdle(); }

    // A folder with two files on the server (written on its disk, owned by the FTP account), listed
    // in the tree view.
    void ConnectAndList() {
        // FTP_ROOT is the server's folder on this machine; when it is missing, root is empty and
        // the stat below fails the test.
        root = test::EnvValue("FTP_ROOT").value_or("");
        struct stat st {};
        // The root's owner and group are read so the new folder and files can be handed to the
        // same account, letting the server change and delete them.
        ASSERT_EQ(::stat(root.c_str(), &st), 0);
        // The process id makes the folder name unique for each run.
        name = "guiops-" + std::to_string(::getpid());
        fs::create_directories(root + "/" + name);
        std::ofstream(root + "/" + name + "/a.txt") << "alpha";
        // The chmod after this sets a.txt to 0640, the value the attribute test expects to read
        // back.
        std::ofstream(root + "/" + name + "/b.txt") << "beta";
        ::chmod((root + "/" + name + "/a.txt").c_str(), 0640);
        // The empty suffix changes the owner of the folder itself, then the two files.
        for (const char* p : {"", "/a.txt", "/b.txt"})
            ASSERT_EQ(::chown((root + "/" + name + p).c_str(), st.st_uid, st.st_gid), 0);

        window->resize(1100, 720);
        window->show();
        // The window must be exposed before connecting, so the views exist and paint.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        TTemporaryConnect target;
        target.Host = "127.0.0.1";
        target.Port = static_cast<uint16_t>(test::EnvPort("PROFTPD_PLAIN_PORT"));
        target.User = test::EnvValue("FTP_USER").value_or("");
        target.Password = test::EnvValue("FTP_PASSWORD").value_or("");
        window->Logic().Flow().ConnectTemporary(target);
        // Connecting is asynchronous; the wait ends only once the session is idle and the tree has
        // a root node.
        ASSERT_TRUE(WaitFor([&] { return Settled() && window->Logic().View().TreeView().Root(); }));
        window->Logic().View().ListDirectory("/" + name);
        // b.txt appearing in the tree shows that the folder's listing has arrived.
        ASSERT_TRUE(WaitFor(
            [&] { return Settled() && window->Logic().View().TreeView().FindNode("/" + name + "/b.txt"); }));
    }
    // The first path is focused through the view; each later path is added as a whole row with
    // Select, which keeps the earlier rows selected. Every path must already have a node in the
    // tree.
    void Select(const std::vector<std::string>& paths) {
        RemoteTreeView* view = window->TreeView();
        view->setFocus();
        for (size_t i = 0; i < paths.size(); ++i) {
            TRemoteNode* node = window->Logic().View().TreeView().FindNode(paths[i]);
            ASSERT_NE(node, nullptr) << paths[i];
            if (i == 0)
                view->FocusNode(node, true);
            else
                view->selectionModel()->select(view->Model()->IndexOf(node),
                                               QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
};

TEST_F(FileOpsGuiTest, AttributeDialogShowsAndAppliesThePermissions) {
    // The test is skipped when no plain FTP port is configured.
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    ConnectAndList();
    Select({"/" + name + "/a.txt"});
    window->Actions().Get(QStringLiteral("fileops.attributes"))->trigger();
    // The title carries the number of selected files.
    auto* dialog = OpenDialog<TfmAttribute>(window.get(), QStringLiteral("属性(1个文件)"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->PermissionText(), QStringLiteral("640"));
    // The nine boxes run owner, group, other, each read, write, execute: 0640 is rw- r-- ---,
    // giving true, true, false, true, then five false.
    const bool expected[9] = {true, true, false, true, false, false, false, false, false};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(dialog->Bit(i)->isChecked(), expected[i]) << i;
    // Nothing has changed yet, so the apply button is expected to be disabled.
    EXPECT_FALSE(dialog->ApplyButton()->isEnabled());
    test::KeepScreenshot(dialog, QStringLiteral("fileops-attributes.png"));
    // Public read ticked: the text follows, and "确定" sends it.
    dialog->Bit(6)->setChecked(true);
    // Box 6 is read for others, worth 4 in the last digit: 640 becomes 644.
    EXPECT_EQ(dialog->PermissionText(), QStringLiteral("644"));
    dialog->accept();
    // The change is sent to the server asynchronously, so the check on disk waits for the session
    // to go idle.
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    struct stat st {};
    ASSERT_EQ(::stat((root + "/" + name + "/a.txt").c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits from st_mode.
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // The rename dialog, for the screenshot, and its refusal of the same name.
    window->Actions().Get(QStringLiteral("fileops.rename"))->trigger();
    auto* rename = OpenDialog<TfmRenameOrMakeDir>(window.get(), QStringLiteral("重命名"));
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->NameBox()->text(), QStringLiteral("a.txt"));
    // Accepting an unchanged name keeps the dialog open and shows a hint instead of sending a
    // rename.
    rename->accept();
    EXPECT_TRUE(rename->isVisible());
    EXPECT_EQ(rename->Balloon()->Text(), QStringLiteral("新名称与源名称不能相同"));
    test::KeepScreenshot(rename, QStringLiteral("fileops-rename.png"));
    // Rejecting closes the dialog without touching the file.
    rename->reject();
}

TEST_F(FileOpsGuiTest, DeleteConfirmationListsThePaths) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    ConnectAndList();
    // Both files are selected, so the question must name each one.
    Select({"/" + name + "/a.txt", "/" + name + "/b.txt"});
    prompts.Answer = false; // cancelled: nothing goes
    // FakePrompts records the question text and returns Answer.
    window->Actions().Get(QStringLiteral("fileops.delete"))->trigger();
    ASSERT_FALSE(prompts.Questions.empty());
    const std::string& asked = prompts.Questions.back();
    EXPECT_NE(asked.find("有以下文件被删除:"), std::string::npos) << asked;
    // Each path in the question ends with CRLF.
    EXPECT_NE(asked.find("/" + name + "/a.txt\r\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("/" + name + "/b.txt\r\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("你确定要删除吗?"), std::string::npos);
    // The short wait gives any delete that was wrongly started time to reach the server before the
    // file is checked.
    QTest::qWait(200);
    EXPECT_TRUE(fs::exists(root + "/" + name + "/a.txt"));
    // Confirmed: both go, and the tree follows.
    prompts.Answer = true;
    window->Actions().Get(QStringLiteral("fileops.delete"))->trigger();
    // The wait ends on b.txt disappearing; a.txt is checked afterwards.
    ASSERT_TRUE(WaitFor([&] { return Settled() && !fs::exists(root + "/" + name + "/b.txt"); }));
    EXPECT_FALSE(fs::exists(root + "/" + name + "/a.txt"));
    // The deleted file's node must be gone from the tree as well as from the disk.
    EXPECT_EQ(window->Logic().View().TreeView().FindNode("/" + name + "/a.txt"), nullptr);
}

} // namespace
} // namespace tarnwick
