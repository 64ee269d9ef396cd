// The task panel in the window: files chosen in the remote view become download tasks grouped
// under their server, run to the end, and can be stopped and removed; the new-task dialog checks
// what was typed. Screenshots of the panel and of the dialog are written beside the test binary.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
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
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "tasks/TTaskManage.h"
#include "tasks/ui/TTaskPanel.h"
#include "tasks/ui/TfmNewTask.h"
#include "window/TTaskCommands.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TaskPanelTest : public test::WindowTest {
protected:
    TaskPanelTest() : WindowTest("tarnwick-gui-tasks-") {}

    void SetUp() override {
        WindowTest::SetUp();
        prompts.Answer = true;
    }
    void TearDown() override {
        WindowTest::TearDown();
        std::error_code ec;
    }
    TTaskCommands& Tasks() { return *window->Tasks(); }
};

TEST_F(TaskPanelTest, DownloadsFromTheRemoteViewAreGroupedRunAndCanBeStoppedAndRemoved) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    const std::string root = test::EnvValue("FTP_ROOT").value_or("");
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back("guitask-" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".bin");
        std::ofstream(root + "/" + names.back(), std::ios::binary)
            << std::string(300000 + 1000 * size_t(i), char('a' + i));
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0)
            (void)::chown((root + "/" + names.back()).c_str(), st.st_uid, st.st_gid);
    }
    window->resize(1100, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TTemporaryConnect target;
    target.Host = "127.0.0.1";
    target.Port = static_cast<uint16_t>(test::EnvPort("PROFTPD_PLAIN_PORT"));
    target.User = test::EnvValue("FTP_USER").value_or("");
    target.Password = test::EnvValue("FTP_PASSWORD").value_or("");
    window->Logic().Flow().ConnectTemporary(target);
    RemoteTreeModel* model = window->TreeView()->Model();
    QModelIndexList rows;
    ASSERT_TRUE(WaitFor([&] {
        rows.clear();
        const QModelIndex r = model->index(0, 0);
        for (int row = 0; r.isValid() && row < model->rowCount(r); ++row) {
            const QString text = model->index(row, 0, r).data().toString();
            for (const auto& n : names)
                if (text == QString::fromStdString(n))
                    rows << model->index(row, 0, r);
        }
        return rows.size() == 3 && session->IsIdle();
    }));
    QItemSelection selection;
    for (const QModelIndex& i : rows)
        selection.select(i, i);
    window->TreeView()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                                QItemSelectionModel::Rows);
    const std::string save = home + "/save";
    Tasks().AddDownloadsFromRemoteView(QString::fromStdString(save), false); // answered yes: started at once

    TTaskManage& m = Tasks().Manager();
    ASSERT_EQ(m.TaskIds().size(), 3u);
    ASSERT_EQ(m.Groups().size(), 1u);
    EXPECT_TRUE(Tasks().Dock()->isVisible());
    QTreeView* list = Tasks().Panel()->List();
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->rowCount(list->model()->index(0, 0)), 3);
    EXPECT_TRUE(list->model()->index(0, 0).data().toString().contains(QStringLiteral("下载任务(3)")));
    QTest::qWait(300);
    test::KeepScreenshot(Tasks().Panel(), QStringLiteral("task-panel-running.png"));
    ASSERT_TRUE(WaitFor([&] { return m.RunningCount() == 0; }, 120000));
    for (size_t i = 0; i < names.size(); ++i) {
        const TTaskData* t = m.FindTask(m.TaskIds()[i]);
        EXPECT_EQ(t->Status, TaskCompleted) << t->Message;
        EXPECT_TRUE(ReadFile(save + "/" + names[i]) == std::string(300000 + 1000 * i, char('a' + int(i))));
    }
    const QModelIndex first = list->model()->index(0, 0, list->model()->index(0, 0));
    EXPECT_EQ(list->model()->index(0, 5, first.parent()).data().toString(), QStringLiteral("已完成"));
    EXPECT_EQ(list->model()->index(0, 3, first.parent()).data(Qt::UserRole).toInt(), 100);
    test::KeepScreenshot(window.get(), QStringLiteral("task-panel-window.png"));

    // Started again, stopped at once: no session is left and the status says so.
    const int id = m.TaskIds()[0];
    list->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m.FindTask(id)->Status = TaskDisconnected;
    Tasks().StartSelected(false);
    EXPECT_TRUE(m.IsRunning(id));
    Tasks().StopSelected();
    EXPECT_FALSE(m.IsRunning(id));
    EXPECT_EQ(m.FindTask(id)->Status, TaskDisconnected);

    // Removing every task with its file leaves neither tasks, nor the group, nor the files.
    list->selectAll();
    Tasks().RemoveSelected(true, false);
    EXPECT_TRUE(m.TaskIds().empty());
    EXPECT_EQ(list->model()->rowCount(), 0);
    for (const auto& n : names) {
        EXPECT_FALSE(fs::exists(save + "/" + n));
        fs::remove(root + "/" + n);
    }
}

TEST_F(TaskPanelTest, NewTaskDialogChecksWhatWasTypedAndRemembersTheFolder) {
    TfmNewTask dialog(Tasks().Manager(), *stores->Config, window.get());
    dialog.NewTask(TaskDownload);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.Accept().startsWith(QStringLiteral("URL地址不能为空")));
    dialog.UrlEdit()->setText(QStringLiteral("not a url"));
    EXPECT_TRUE(dialog.Accept().startsWith(QStringLiteral("URL地址格式错误")));
    dialog.UrlEdit()->setText(QStringLiteral("ftp://user:pw@127.0.0.1:2121/pub/file.zip"));
    dialog.LocalFolder()->setCurrentText(QStringLiteral("relative"));
    EXPECT_EQ(dialog.Accept(), QStringLiteral("请选择或输入一个有效存储路径。"));
    const QString folder = QString::fromStdString(home + "/dl");
    fs::create_directories(home + "/dl");
    dialog.LocalFolder()->setCurrentText(folder);
    EXPECT_EQ(dialog.Accept(), QStringLiteral("请输入一个文件名。"));
    dialog.LocalName()->setText(QStringLiteral("file.zip"));
    dialog.findChild<QRadioButton*>(QStringLiteral("rbManualBegin"))->setChecked(true);
    EXPECT_FALSE(dialog.FreeSpace()->text().isEmpty());
    test::KeepScreenshot(&dialog, QStringLiteral("task-new-dialog.png"));
    EXPECT_EQ(dialog.Accept(), QString());
    const TTaskData* t = Tasks().Manager().FindTask(dialog.AddedTaskId());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Host, "127.0.0.1");
    EXPECT_EQ(t->Port, 2121);
    EXPECT_EQ(t->RemotePath, "/pub/file.zip");
    EXPECT_EQ(t->LocalPath, home + "/dl/file.zip");
    EXPECT_FALSE(Tasks().Manager().IsRunning(dialog.AddedTaskId())); // started by hand
    EXPECT_EQ(TfmNewTask::LoadHistory(), QStringList{folder});
}

} // namespace
} // namespace tarnwick
