/*
 * Runs GUI tests on the main window, which the WindowTest fixture builds together with its
 * session, stores, connectStores and fake prompts. Some tests log in to live FTP servers named by
 * environment variables and are skipped by TARNWICK_REQUIRE_ENV when those are not set. Others
 * call the session's callbacks (OnLog, OnTransferStart) or the logic's list handlers directly,
 * then read what the views, status panels and actions show. Results that arrive later are awaited
 * with WaitFor on a predicate, and a failing wait prints the message pane.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <memory>

#include "WindowTest.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TMessagePaneView.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"
#include "widgets/ui/TQBalloonHint.h"
#include "widgets/ui/TQtPrompts.h"
#include "widgets/ui/TfmCertificate.h"
#include "widgets/ui/TfmRelogin.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

// One main window on its own program folder, stores and session.
class MainWindowGuiTest : public test::WindowTest {
protected:
    MainWindowGuiTest() : WindowTest("tarnwick-gui-") {}

    // Serves the event loop until pred holds (or the limit passes, which the caller then sees fail).
    QString PaneText() const { return window->MessagePane()->Text(); }
};

TEST_F(MainWindowGuiTest, EnterInTheAddressBarLogsInAndShowsTheRootListing) {
    // Later lines dereference EnvValue for FTP_PASSWORD, FTP_HOST and FTP_USER, so these must be
    // set along with the port.
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    // The password is kept so the pane can be searched for it after the login.
    const std::string password = *test::EnvValue("FTP_PASSWORD");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClicks(window->HostBox()->lineEdit(), QString::fromStdString(*test::EnvValue("FTP_HOST")));
    // Clearing first makes the typed digits replace the edit's text instead of being appended to
    // it.
    window->PortEdit()->clear();
    QTest::keyClicks(window->PortEdit(), QString::number(test::EnvPort("PROFTPD_PLAIN_PORT")));
    QTest::keyClicks(window->UserEdit(), QString::fromStdString(*test::EnvValue("FTP_USER")));
    QTest::keyClicks(window->PasswordEdit(), QString::fromStdString(password));
    // Return in the password edit is what starts the login here.
    QTest::keyClick(window->PasswordEdit(), Qt::Key_Return);

    RemoteTreeModel* model = window->TreeView()->Model();
    // The predicate holds once the first top-level row has a child named hello.txt. root.isValid()
    // keeps the loop from running before any listing has arrived.
    auto listed = [&] {
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; root.isValid() && row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == QStringLiteral("hello.txt"))
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(listed)) << PaneText().toStdString();
    // The single top-level row is the root folder "/".
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("/"));
    EXPECT_EQ(window->Logic().State().CurrentSiteType, TSiteType::Favorite);
    // The address boxes were cleared, the port kept; the favourite was stored.
    EXPECT_TRUE(window->HostBox()->currentText().isEmpty());
    EXPECT_TRUE(window->PasswordEdit()->text().isEmpty());
    // A login typed through the address boxes leaves exactly one favourite host.
    EXPECT_EQ(connectStores->FavoriteHosts().size(), 1u);
    // The message pane shows the login, never the password.
    const QString pane = PaneText();
    EXPECT_TRUE(pane.contains(QStringLiteral("> PASS *********")));
    // The mask is a fixed run of asterisks, and the raw password must appear nowhere in the pane.
    EXPECT_FALSE(pane.contains(QString::fromStdString(password)));
    EXPECT_TRUE(window->PathLabel()->text().startsWith(QStringLiteral("当前远程路径: /")));

    // A user disconnect empties the views at once.
    window->Logic().Flow().Disconnect();
    // Called without a parent, rowCount counts top-level rows, so 0 means even the root row is
    // gone.
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(window->Logic().State().CurrentSiteType, TSiteType::None);
}

// A whole address typed in the host box connects with its parts, and its password shows nowhere:
// not in the pane, the status bar, the host list, the menus or the stored favourite's name and
// address. "ftpes://" logs in over explicit TLS (the certificate is put to the user).
TEST_F(MainWindowGuiTest, WholeAddressInTheHostBoxConnectsAndHidesThePassword) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    // Each case below logs in to a different server, so both ports are needed.
    TARNWICK_REQUIRE_ENV("VSFTPD_EXPLICIT_PORT");
    const QString user = QString::fromStdString(*test::EnvValue("FTP_USER"));
    const QString password = QString::fromStdString(*test::EnvValue("FTP_PASSWORD"));
    const QString host = QString::fromStdString(*test::EnvValue("FTP_HOST"));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    RemoteTreeModel* model = window->TreeView()->Model();
    // The model is shared by both cases and emptied by the disconnect at the end of each, so every
    // case waits for its own fresh listing.
    auto listed = [&] {
        const QModelIndex root = model->index(0, 0);
        for (int row = 0; root.isValid() && row < model->rowCount(root); ++row)
            if (model->index(row, 0, root).data().toString() == QStringLiteral("hello.txt"))
                return true;
        return false;
    };
    // A case pairs a URL scheme with the variable holding that server's port and the security mode
    // the session must end up using.
    struct Case {
        const char* scheme;
        const char* portKey;
        TSecurityMode security;
    } cases[] = {{"ftp", "PROFTPD_PLAIN_PORT", TSecurityMode::None},
                 {"ftpes", "VSFTPD_EXPLICIT_PORT", TSecurityMode::AuthTls}};
    for (const Case& c : cases) {
        // The first arg fills %1 to %4 and the second fills %5. With port 2121, for example, the
        // address ends in host:2121/.
        const QString url = QStringLiteral("%1://%2:%3@%4:%5/")
                                .arg(QLatin1String(c.scheme), user, password, host)
                                .arg(test::EnvPort(c.portKey));
        // Clearing stops the second URL from being appended to the first.
        window->HostBox()->lineEdit()->clear();
        QTest::keyClicks(window->HostBox()->lineEdit(), url);
        QTest::keyClick(window->HostBox()->lineEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor(listed)) << c.scheme << ": " << PaneText().toStdString();
        // The session's settings hold the URL's parts separately, with the host free of any
        // user:password@ prefix.
        EXPECT_EQ(session->Settings().Host, host.toStdString());
        EXPECT_EQ(session->Settings().Port, test::EnvPort(c.portKey));
        EXPECT_EQ(session->Settings().UserName, user.toStdString());
        EXPECT_EQ(session->Settings().SecurityMode, c.security) << c.scheme;
        EXPECT_FALSE(PaneText().contains(password)) << c.scheme;
        EXPECT_FALSE(window->statusBar()->currentMessage().contains(password));
        for (QLabel* label : window->findChildren<QLabel*>())
            EXPECT_FALSE(label->text().contains(password)) << label->objectName().toStdString();
        for (int i = 0; i < window->HostBox()->count(); ++i)
            EXPECT_FALSE(window->HostBox()->itemText(i).contains(password));
        for (QMenu* menu : window->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                EXPECT_FALSE(action->text().contains(password) || action->toolTip().contains(password));
        // Favourite names may be built from the address but must never contain the password.
        for (const auto& [id, text] : stores->Favorites->ListLocalFavoriteNames())
            EXPECT_EQ(text.find(password.toStdString()), std::string::npos);
        // Every stored favourite host must equal the bare host, so no credentials were kept in it.
        for (const auto& [id, text] : stores->Favorites->ListLocalFavoriteHosts())
            EXPECT_EQ(text, host.toStdString());
        // Disconnecting between cases makes the next Return start a fresh login.
        window->Logic().Flow().Disconnect();
    }
    EXPECT_EQ(prompts.Certificates.size(), 1u); // asked once, for the TLS login
}

// Notices and text questions name their buttons in Chinese; the re-login dialog offers TLS only
// when asked to.
TEST(QtPromptsTest, ButtonsReadInChineseAndReloginOffersTls) {
    // The prompts create their dialogs under this widget, which is why findChild can locate them.
    QWidget parent;
    TQBalloonHint balloon(&parent);
    TDialogOpener dialogs(&parent);
    TQtPrompts prompts(&parent, balloon, dialogs, {});
    // InfoBox returns with the box still open, since the test goes on to find it, so it does not
    // block.
    prompts.InfoBox("通知", "提示");
    auto* box = parent.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    box->close();
    // The callback ignores the answer, because only the button captions are checked.
    prompts.AskText(TTextQuestion::GotoLine, "转到行", "行号", [](const std::string&) {});
    auto* input = parent.findChild<QInputDialog*>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->okButtonText(), QStringLiteral("确定"));
    EXPECT_EQ(input->cancelButtonText(), QStringLiteral("取消"));

    for (bool offer : {false, true}) {
        TReloginData data;
        data.User = "bob";
        data.OfferTls = offer;
        // With a null parent, each dialog stands alone and is destroyed at the end of its
        // iteration.
        TfmRelogin relogin(data, "anon@", nullptr);
        auto* tls = relogin.findChild<QCheckBox*>(QStringLiteral("reloginTls"));
        EXPECT_EQ(tls != nullptr, offer);
        // Result() is read without running the dialog, so it reflects the initial state: checked
        // when offered and false otherwise.
        EXPECT_EQ(relogin.Result().UseTls, offer); // checked when offered
    }
}

TEST_F(MainWindowGuiTest, MessagePaneMasksPasswordsAndShowsMarkupAsText) {
    // The settings are copied, changed and set back as a whole.
    TQFtpSettings settings = session->Settings();
    settings.OtpMode = TOtpMode::Plain;
    session->SetSettings(settings);
    // Log lines are fed in as the engine would send them, so no server is needed.
    session->OnLog(*session, "> PASS hunter2");
    // This reply carries HTML tags and a link, which the pane must show literally.
    session->OnLog(*session, "< 230 <b>welcome</b> <a href=\"http://x\">x</a>");
    const QString pane = PaneText();
    EXPECT_FALSE(pane.contains(QStringLiteral("hunter2")));
    EXPECT_TRUE(pane.contains(QStringLiteral("> PASS *********")));
    EXPECT_TRUE(pane.contains(QStringLiteral("<b>welcome</b>"))); // shown as it came, not rendered
}

TEST_F(MainWindowGuiTest, TransferOfUnknownSizeShowsBytesAndUnknownRemainingTime) {
    int64_t clock = 0;
    // Replacing the transfer clock lets the test set the elapsed time itself.
    window->Logic().Transfer().Clock = [&clock] { return clock; };
    session->OnTransferStart(*session, "/pub/stream.bin", true, 2, "/tmp/stream.bin", -1, 0);
    // 3 * 1024 * 1024 = 3145728 bytes shows as "3.00 MB", so MB here means 1024 * 1024 bytes.
    session->OnTransferProgress(*session, 2, 3 * 1024 * 1024);
    EXPECT_EQ(window->StatusPanel(4)->text(), QStringLiteral("3.00 MB"));
    // With the clock at 2000, the elapsed panel reads 00:00:02, so the clock counts milliseconds.
    clock = 2000;
    window->Logic().SpeedTick();
    // Without a known total size, no remaining time can be worked out.
    EXPECT_EQ(window->StatusPanel(7)->text(), QStringLiteral("剩余时间 未知"));
    EXPECT_EQ(window->StatusPanel(6)->text(), QStringLiteral("已用时间 00:00:02"));
    EXPECT_EQ(window->StatusPanel(5)->text(), QStringLiteral("速度 3.00 MB/S"));
    session->OnTransferEnd(*session, "/pub/stream.bin", true, 2, "/tmp/stream.bin", -1, 0);
    // Once the transfer ends, the size panel falls back to its caption and the title to the plain
    // name.
    EXPECT_EQ(window->StatusPanel(4)->text(), QStringLiteral("大小"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarnwick"));
}

TEST_F(MainWindowGuiTest, ClosingToTheTrayKeepsTheProgramRunning) {
    // The option is set before the window is shown, so the following close goes to the tray.
    window->Logic().Options().IsCloseWindowToTrayIco = true;
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // With the option on, close() does not end the program, so Closing stays false.
    window->close();
    EXPECT_FALSE(window->Logic().State().Closing);
    // Whether a tray exists depends on the desktop, so both outcomes are accepted.
    if (window->TrayAvailable())
        EXPECT_TRUE(window->isHidden());
    else
        EXPECT_TRUE(window->isMinimized()); // without a tray, hiding would lose the only window

    // "退出" closes for real.
    window->showNormal();
    // RequestQuit turns the next close into a real one; without it, the close would go to the tray
    // again.
    window->Logic().RequestQuit();
    window->close();
    EXPECT_TRUE(window->Logic().State().Closing);
}

TEST_F(MainWindowGuiTest, ViewsFollowListingsInBothStyles) {
    // These are raw Unix-style listing lines: a folder "pub" and a 7-byte file "a.txt".
    const std::vector<std::string> root = {"drwxr-xr-x 2 o g 0 Jan  5  2009 pub",
                                           "-rw-r--r-- 1 o g 7 Jan  5  2009 a.txt"};
    const std::vector<std::string> pub = {"drwxr-xr-x 2 o g 0 Jan  5  2009 deep",
                                          "-rw-r--r-- 1 o g 9 Jan  5  2009 b.bin"};
    TMainWindowLogic& logic = window->Logic();
    // Setting the site type and calling OnLogin puts the logic in the logged-in state without a
    // server, so listings can be fed in directly.
    logic.State().CurrentSiteType = TSiteType::Url;
    logic.Flow().OnLogin(true);
    logic.View().OnListReceived(root, "/");
    // Listing /pub after / fills the pub node's children, and the check below expects it to be
    // expanded.
    logic.View().OnListReceived(pub, "/pub");
    RemoteTreeView* tree = window->TreeView();
    RemoteTreeModel* model = tree->Model();
    const QModelIndex rootIndex = model->index(0, 0);
    ASSERT_EQ(model->rowCount(rootIndex), 2);
    const QModelIndex pubIndex = model->index(0, 0, rootIndex);
    EXPECT_EQ(pubIndex.data().toString(), QStringLiteral("pub"));
    EXPECT_TRUE(tree->isExpanded(pubIndex));
    // Listing the root again keeps "pub" (and what it holds) open.
    logic.View().OnListReceived(root, "/");
    const QModelIndex again = model->index(0, 0, model->index(0, 0));
    ASSERT_EQ(again.data().toString(), QStringLiteral("pub"));
    EXPECT_EQ(model->rowCount(again), 2);
    EXPECT_TRUE(tree->isExpanded(again));
    // Row 1, column kColSize is a.txt's size, and 7 bytes show as "7 B".
    EXPECT_EQ(model->index(1, kColSize, model->index(0, 0)).data().toString(), QStringLiteral("7 B"));

    // Style 1: the folder tree drives the file list.
    window->SetRemoteViewStyle(1);
    // Focusing /pub in the folder tree sets ListViewPath and fills the file list with that
    // folder's entries, in listing order.
    window->FolderTree()->FocusNode(logic.View().FolderTree().FindNode("/pub"), true);
    EXPECT_EQ(logic.View().ListViewPath, "/pub");
    RemoteTreeModel* list = window->FileList()->Model();
    ASSERT_EQ(list->rowCount(), 2);
    EXPECT_EQ(list->index(0, 0).data().toString(), QStringLiteral("deep"));
    EXPECT_EQ(list->index(1, 0).data().toString(), QStringLiteral("b.bin"));
    EXPECT_EQ(window->PathLabel()->text(), QStringLiteral("当前远程路径: /pub"));
}

TEST_F(MainWindowGuiTest, CertificateVerdictComesFromTheVerification) {
    // Only Verdict() is checked; the host and names just complete the certificate view.
    TCertificateView cert;
    cert.Host = "127.0.0.1";
    cert.SubjectCN = "localhost";
    cert.IssuerCN = "Tarnwick Test CA";
    cert.Valid = false;
    cert.Reason = "hostname mismatch";
    EXPECT_EQ(TfmCertificate(cert).Verdict(), QStringLiteral("该证书 无效: hostname mismatch"));
    // SelfSigned wins over the invalid flag: with Valid still false, the verdict no longer shows
    // the reason.
    cert.SelfSigned = true;
    EXPECT_EQ(TfmCertificate(cert).Verdict(), QStringLiteral("该证书 是自签名"));
    cert.Valid = true;
    cert.SelfSigned = false;
    EXPECT_EQ(TfmCertificate(cert).Verdict(), QStringLiteral("该证书 有效"));
}

TEST_F(MainWindowGuiTest, MenusToolbarAndTrayShareTheActionTable) {
    TActionTable& actions = window->Actions();
    // The toolbar's buttons are the menus' own actions, not copies.
    auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("mainToolbar"));
    ASSERT_NE(toolbar, nullptr);
    int shared = 0;
    for (QAction* action : toolbar->actions()) {
        // Separators and the stop action are skipped and not counted among the shared actions.
        if (action->isSeparator() || action->objectName() == QStringLiteral("session.stop"))
            continue;
        // Get returns the very same QAction pointer, so the toolbar and the table share instances.
        EXPECT_EQ(actions.Get(action->objectName()), action);
        bool inMenu = false;
        // associatedObjects lists the widgets the action was added to, and at least one of them
        // must be a menu.
        for (QObject* o : action->associatedObjects())
            inMenu = inMenu || qobject_cast<QMenu*>(o) != nullptr;
        EXPECT_TRUE(inMenu) << action->text().toStdString();
        ++shared;
    }
    EXPECT_EQ(shared, 8); // four of the connection and the view, four of the transfers

    // Enabled and checked states follow their rules.
    EXPECT_FALSE(actions.Get(QStringLiteral("site.snapshot"))->isEnabled()); // no stored site connected
    // Starting from style 0 makes the switch to style 1 below observable.
    window->SetRemoteViewStyle(0);
    EXPECT_TRUE(actions.Get(QStringLiteral("view.style0"))->isChecked());
    EXPECT_FALSE(actions.Get(QStringLiteral("view.folderTree"))->isEnabled());
    // trigger() acts as a user click: it sets the option and moves the check within the style
    // pair.
    actions.Get(QStringLiteral("view.style1"))->trigger();
    EXPECT_EQ(window->Logic().Options().RemoteViewStyle, 1);
    EXPECT_FALSE(actions.Get(QStringLiteral("view.style0"))->isChecked());
    EXPECT_TRUE(actions.Get(QStringLiteral("view.style1"))->isChecked());
    EXPECT_TRUE(actions.Get(QStringLiteral("view.folderTree"))->isEnabled());

    // Site mode pairs: one of the two is checked, and the option follows.
    window->Logic().Options().IsPasvMode = true;
    actions.Get(QStringLiteral("mode.port"))->trigger();
    EXPECT_FALSE(window->Logic().Options().IsPasvMode);
    EXPECT_TRUE(window->Logic().Options().IsPortMode);
    EXPECT_TRUE(actions.Get(QStringLiteral("mode.port"))->isChecked());
    EXPECT_FALSE(actions.Get(QStringLiteral("mode.pasv"))->isChecked());
}

TEST_F(MainWindowGuiTest, DialogsOpenOnceWithoutBlockingAndGoWhenClosed) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAction* ask = window->Actions().Get(QStringLiteral("remote.extAsk"));
    ask->trigger(); // returns at once: the dialog does not block
    ask->trigger(); // the open one is raised, not a second one made
    // The dialog is made as a child of the window, so findChildren on the window finds it.
    QList<QInputDialog*> dialogs = window->findChildren<QInputDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    // A QPointer becomes null once its object is deleted, which is how the deletion is seen.
    QPointer<QInputDialog> dialog = dialogs.front();
    EXPECT_TRUE(dialog->isVisible());
    dialog->reject();
    ASSERT_TRUE(WaitFor([&] { return dialog.isNull(); })); // deleted on close

    // A text question answers through its callback once the dialog is accepted.
    std::string answer;
    window->DialogPrompts().AskText(TTextQuestion::GotoLine, "转到行",
                                    "请输入一个行号:", [&answer](const std::string& text) { answer = text; });
    // Again a single dialog: the rejected one no longer exists.
    dialogs = window->findChildren<QInputDialog*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs.front()->windowTitle(), QStringLiteral("转到行"));
    dialogs.front()->setTextValue(QStringLiteral("12"));
    dialogs.front()->accept();
    // The answer is checked without waiting, so accept() runs the callback before it returns.
    EXPECT_EQ(answer, "12");
}

} // namespace
} // namespace tarnwick
