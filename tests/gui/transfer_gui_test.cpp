// Transfers from the window against a real server: a folder downloaded from the remote view fills
// the queue panel and arrives whole, an upload onto an existing file asks the overwrite question,
// and a failed download lands in the result window, from which "重传" completes it. Screenshots of
// the queue during a transfer and of the overwrite dialog are written beside the test binary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

#include "Screenshot.h"
#include "WindowTest.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TLocalPane.h"
#include "mainwindow/ui/TTransferCommands.h"
#include "mainwindow/ui/TfmFileConfirmedDlg.h"
#include "mainwindow/ui/TfmTransferResult.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TransferGuiTest : public test::WindowTest {
protected:
    TransferGuiTest() : WindowTest("tarnwick-gui-xfer-") {}

    void SetUp() override {
        WindowTest::SetUp();
        prompts.Answer = true; // the confirmations say yes
    }
    void TearDown() override {
        WindowTest::TearDown();
        std::error_code ec;
    }
    bool Settled() { return session->IsConnected() && session->IsIdle() && !Controller().Walk().Running(); }
    TTransferController& Controller() { return *window->Logic().Transfers(); }
    void Screenshot(QWidget* w, const char* name) { test::KeepScreenshot(w, QString::fromLatin1(name)); }
};

TEST_F(TransferGuiTest, FolderDownloadOverwriteQuestionAndRetransfer) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    window->resize(1100, 720);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TTemporaryConnect target;
    target.Host = "127.0.0.1";
    target.Port = static_cast<uint16_t>(test::EnvPort("PROFTPD_PLAIN_PORT"));
    target.User = test::EnvValue("FTP_USER").value_or("");
    target.Password = test::EnvValue("FTP_PASSWORD").value_or("");
    // The control thread's idle wait is an hour: the folder transfers below finish only if every
    // entry the window queues wakes it (the connection keeps settings it does not set itself).
    TQFtpSettings settings = session->Settings();
    settings.IdlePollMs = 3600 * 1000;
    session->SetSettings(settings);
    window->Logic().Flow().ConnectTemporary(target);
    ASSERT_EQ(session->Active().IdlePollMs, 3600 * 1000);
    ASSERT_TRUE(WaitFor([&] { return Settled() && window->Logic().View().TreeView().Root(); }));

    // A tree to upload, then to download elsewhere.
    const std::string name = "guitree-" + std::to_string(::getpid());
    const std::string up = home + "/up/" + name;
    fs::create_directories(up + "/sub/empty");
    std::ofstream(up + "/a.txt") << "alpha";
    std::ofstream(up + "/sub/b.txt") << std::string(200000, 'b');
    ASSERT_TRUE(Controller().Operations().UploadItems({}, {up}, false, true, true, false, true, "/"));
    ASSERT_TRUE(WaitFor([&] { return Settled() && !Controller().Operations().Scanning(); }));

    // The folder as the remote view shows it, selected and downloaded with the menu's command.
    window->Logic().View().ListDirectory("/");
    RemoteTreeModel* model = window->TreeView()->Model();
    QModelIndex folder;
    ASSERT_TRUE(WaitFor([&] {
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; root.isValid() && row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == QString::fromStdString(name))
                folder = model->index(row, 0, root);
        return folder.isValid() && Settled();
    }));
    const std::string down = home + "/down";
    fs::create_directories(down);
    window->LocalPane()->GoTo(QString::fromStdString(down));
    window->TreeView()->setFocus();
    window->TreeView()->selectionModel()->select(folder, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
    auto* queueView = window->findChild<QTreeView*>(QStringLiteral("queueView"));
    ASSERT_NE(queueView, nullptr);
    int mostRows = 0;
    QObject::connect(queueView->model(), &QAbstractItemModel::rowsInserted,
                     [&] { mostRows = std::max(mostRows, queueView->model()->rowCount()); });
    window->Transfers().Download();
    Screenshot(window.get(), "transfer-queue.png");
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    std::string said;
    for (const auto& i : prompts.Infos)
        said += i + "\n";
    EXPECT_GT(mostRows, 0) << said;
    EXPECT_EQ(queueView->model()->rowCount(), 0);
    EXPECT_EQ(queueView->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("队列(0)"));
    EXPECT_EQ(ReadFile(down + "/" + name + "/a.txt"), "alpha");
    EXPECT_TRUE(ReadFile(down + "/" + name + "/sub/b.txt") == std::string(200000, 'b'));
    EXPECT_TRUE(fs::is_directory(down + "/" + name + "/sub/empty"));

    // The folder's row dragged onto the local view is downloaded there as well.
    const std::string down2 = home + "/down2";
    fs::create_directories(down2);
    window->LocalPane()->GoTo(QString::fromStdString(down2));
    {
        std::unique_ptr<QMimeData> mime(model->mimeData({folder}));
        QWidget* viewport = window->LocalPane()->View()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    std::string told;
    for (const auto& i : prompts.Infos)
        told += i + "\n";
    EXPECT_EQ(ReadFile(down2 + "/" + name + "/a.txt"), "alpha") << told;
    window->LocalPane()->GoTo(QString::fromStdString(down));

    // A local file dropped from the desktop on the remote tree's folder row is uploaded into it.
    std::ofstream(home + "/dropped.txt") << "dropped";
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(home + "/dropped.txt")),
                      QUrl(QStringLiteral("https://example.invalid/not-a-local-file"))});
        const QPoint at = window->TreeView()->visualRect(folder).center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->TreeView()->viewport(), &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->TreeView()->viewport(), &drop);
    }
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    window->LocalPane()->GoTo(QString::fromStdString(down));

    // A double click on a remote file downloads it into the local view's folder.
    TRemoteNode* fileNode = window->Logic().View().TreeView().FindNode("/" + name + "/a.txt");
    ASSERT_NE(fileNode, nullptr);
    window->Transfers().DownloadFile(fileNode);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    EXPECT_EQ(ReadFile(down + "/a.txt"), "alpha");
    std::vector<std::string> none;
    ASSERT_TRUE(Controller().Operations().DownloadItems({}, {"/" + name + "/dropped.txt"}, true, true, false,
                                                        true, down, none));
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    EXPECT_EQ(ReadFile(down + "/dropped.txt"), "dropped");

    // An upload onto a file that exists asks; skipping leaves the server's copy alone.
    int asked = 0;
    window->Transfers().OverwriteHook = [&](const TOverwriteQuestion& q) {
        ++asked;
        EXPECT_FALSE(q.Download);
        EXPECT_EQ(q.RemoteSize, 5);
        return TOverwriteAnswer::Skip;
    };
    std::ofstream(home + "/a.txt") << "changed content";
    ASSERT_TRUE(Controller().Operations().UploadItems({home + "/a.txt"}, {}, false, true, true, false, true,
                                                      "/" + name));
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    EXPECT_EQ(asked, 1);

    // A download that fails lands in the result window; once the file exists, "重传" gets it.
    std::vector<std::string> filtered;
    ASSERT_TRUE(Controller().Operations().DownloadItems({}, {"/" + name + "/late.txt"}, true, true, false,
                                                        true, down, filtered));
    ASSERT_TRUE(WaitFor([&] { return window->Transfers().ResultWindow() != nullptr; }));
    TfmTransferResult* results = window->Transfers().ResultWindow();
    ASSERT_EQ(results->List()->topLevelItemCount(), 1);
    EXPECT_EQ(results->List()->topLevelItem(0)->text(2).toStdString(), "/" + name + "/late.txt");
    std::ofstream(home + "/late.txt") << "late";
    session->Store(home + "/late.txt", "/" + name + "/late.txt", 0, false, true, 4);
    ASSERT_TRUE(WaitFor([&] { return Settled(); }));
    results->List()->topLevelItem(0)->setSelected(true);
    results->RetransferSelected();
    ASSERT_TRUE(WaitFor([&] { return Settled() && window->Transfers().ResultWindow() == nullptr; }));
    EXPECT_EQ(ReadFile(down + "/late.txt"), "late");

    // Leave the server as found.
    window->Transfers().OverwriteHook = nullptr;
    Controller().Walk().RecursiveRemoteWalk({"/" + name}, TWalkOperation::DeleteAll, true, "");
    WaitFor([&] { return Settled(); });
}

TEST_F(TransferGuiTest, OverwriteDialogCountsDownAndAnswers) {
    TOverwriteQuestion q;
    q.Download = true;
    q.RemotePath = "/站点/报告 2024.pdf";
    q.LocalPath = home + "/报告 2024.pdf";
    q.LocalSize = 1000;
    q.RemoteSize = 250000;
    q.RemoteTime = 45000.5;
    TWindowOptions& options = window->Logic().Options();
    options.DlgOptionIndex = 3; // skip after the countdown
    options.Countdown = 2;
    TfmFileConfirmedDlg dialog(q, options, window.get());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.Tick();
    EXPECT_EQ(dialog.Button(TOverwriteAnswer::Skip)->text(), QStringLiteral("跳过(&S) 2"));
    EXPECT_TRUE(dialog.Button(TOverwriteAnswer::Resume)->isEnabled());
    Screenshot(&dialog, "transfer-overwrite-dialog.png");
    dialog.Tick();
    EXPECT_TRUE(dialog.isVisible());
    dialog.Tick();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Answer(), TOverwriteAnswer::Skip);
}

} // namespace
} // namespace tarnwick
