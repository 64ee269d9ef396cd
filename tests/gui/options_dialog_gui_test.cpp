/*
 * Tests the options dialog TfmOption, opened either through the window's menu action or built
 * directly with hooks that replace its questions, messages and file picker. The tests check that
 * applied values reach the config store, the live session and the checked actions, and that a
 * refused value keeps the dialog open with a balloon. They also check that the proxy list adds,
 * saves, deletes, exports and imports entries, and that every page renders. One test needs a live
 * FTP server.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <memory>

#include "Screenshot.h"
#include "WindowTest.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/TMessagePaneView.h"
#include "options/TOptionsEdit.h"
#include "options/ui/TOptionsCommands.h"
#include "options/ui/TfmOption.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TQBalloonHint.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

class OptionsDialogGuiTest : public test::WindowTest {
protected:
    OptionsDialogGuiTest() : WindowTest("tarnwick-gui-options-") {}

    // The dialog as the window's "选项..." command opens it.
    TfmOption* OpenFromMenu() {
        // The action opens the dialog as a child of the window, where findChild locates it.
        window->Actions().Get(QStringLiteral("site.options"))->trigger();
        TfmOption* dialog = window->findChild<TfmOption*>();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function
        // that returns a value; callers assert the pointer themselves.
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // Looks up a widget in the dialog by object name; a miss is reported with the name and yields
    // null.
    template <class T> static T* Find(TfmOption* dialog, const char* name) {
        T* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

TEST_F(OptionsDialogGuiTest, TransferOptionReachesTheLiveSession) {
    TfmOption* dialog = OpenFromMenu();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("选项"));
    // The session starts in passive mode, before the dialog changes anything.
    EXPECT_EQ(session->DataConnectionMode(), TDataConnectionMode::Passive);
    dialog->ShowPage(2);
    Find<QAbstractButton>(dialog, "rbPortMode")->click();
    // The check box switches the upload limit on, and the spin box then sets it to 64.
    Find<QAbstractButton>(dialog, "ckbUploadSpeed")->click();
    Find<QSpinBox>(dialog, "seUploadSpeed")->setValue(64);
    // Apply pushes the values to the config, the session and the action table while the dialog
    // stays open.
    dialog->Button(QStringLiteral("应用(&A)"))->click();

    EXPECT_EQ(session->DataConnectionMode(), TDataConnectionMode::Active);
    EXPECT_EQ(session->UploadSpeedLimit(), 64);
    EXPECT_TRUE(stores->Config->IsPortMode);
    EXPECT_TRUE(window->Actions().Get(QStringLiteral("mode.port"))->isChecked());
    // Config.ini itself is written when the program ends.
    EXPECT_FALSE(std::filesystem::exists(stores->Config->ConfigIniPath()));

    // "取消" after further edits keeps what was applied and nothing else.
    Find<QAbstractButton>(dialog, "rbPasvMode")->click();
    dialog->Button(QStringLiteral("取消"))->click();
    EXPECT_TRUE(stores->Config->IsPortMode);
    EXPECT_EQ(session->DataConnectionMode(), TDataConnectionMode::Active);
}

TEST_F(OptionsDialogGuiTest, RefusedValueShowsItsPageAndBalloon) {
    TfmOption* dialog = OpenFromMenu();
    ASSERT_TRUE(dialog);
    dialog->ShowPage(8);
    // "nobody" has no '@', so the email check refuses it when OK is clicked.
    Find<QLineEdit>(dialog, "edtAnonymousUseEmail")->setText(QStringLiteral("nobody"));
    dialog->Button(QStringLiteral("确定"))->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->CurrentPage(), 0);
    EXPECT_EQ(dialog->Balloon()->Title(), QStringLiteral("提示"));
    EXPECT_TRUE(dialog->Balloon()->Text().startsWith(QStringLiteral("邮件格式错误。例如: ")));
    // The refused OK applies nothing, so the config keeps the default address.
    EXPECT_EQ(stores->Config->AnonymousUseEmail, DefaultAnonymousEmail);

    // The proxy page: "无代理" cannot go, a new proxy gets a fresh id and is saved on "确定".
    Find<QLineEdit>(dialog, "edtAnonymousUseEmail")->setText(QStringLiteral("me@example.org"));
    dialog->ShowPage(6);
    auto* list = Find<QTreeWidget>(dialog, "lvProxy");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("无代理"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("(默认)"));
    EXPECT_FALSE(Find<QLineEdit>(dialog, "edtProxyHost")->isEnabled());
    // A new proxy is named with a counter that starts at 1.
    dialog->Button(QStringLiteral("添加"))->click();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("新代理服务器1"));
    Find<QLineEdit>(dialog, "edtProxyHost")->setText(QStringLiteral("127.0.0.1"));
    // Index 1 selects a proxy type without a login, so the user edit is disabled.
    Find<QComboBox>(dialog, "cbbProxyType")->setCurrentIndex(1);
    EXPECT_FALSE(Find<QLineEdit>(dialog, "edtProxyUser")->isEnabled()) << "Socks4 has no login";
    // Save writes the edited fields into the new list entry before OK commits the whole dialog.
    dialog->Button(QStringLiteral("保存"))->click();
    dialog->Button(QStringLiteral("确定"))->click();
    EXPECT_FALSE(dialog->isVisible());
    // The list showed two rows but ProxyList holds one, so the default row is not stored.
    ASSERT_EQ(stores->Config->ProxyList.size(), 1u);
    EXPECT_EQ(stores->Config->ProxyList[0].Host, "127.0.0.1");
    // The type is stored as the combo box index.
    EXPECT_EQ(stores->Config->ProxyList[0].Type, 1);
    EXPECT_EQ(stores->Config->AnonymousUseEmail, "me@example.org");
    // Unlike Config.ini, the proxy file is written as soon as OK is clicked.
    EXPECT_TRUE(std::filesystem::exists(stores->Config->ProxyFilePath()));
}

// The proxy list's own commands: the default row cannot go, a proxy goes after "是", and the list
// exported to a file comes back from it.
TEST_F(OptionsDialogGuiTest, ProxiesAreDeletedExportedAndImported) {
    std::vector<QString> told;
    int asked = 0;
    QString file = QString::fromStdString(home + "/proxies.pcf");
    TfmOption::Hooks hooks;
    // Ask always answers yes, since the count is at least 1 after the increment, and it records
    // how often it was called.
    hooks.Ask = [&](const QString&) { return ++asked > 0; };
    hooks.Inform = [&](const QString& text) { told.push_back(text); };
    // Export and import get the same path, so the exported list can be read back.
    hooks.ProxyFile = [&](bool) { return file; };
    // Built directly over an edit of the config, the referenced proxy ids and the folder; 6 opens
    // it on the proxy page.
    TfmOption dialog(
        std::make_unique<TOptionsEdit>(*stores->Config, stores->ReferencedProxyIds(), stores->Folder()),
        std::move(hooks), 6, window.get());
    auto* list = Find<QTreeWidget>(&dialog, "lvProxy");
    // Picks an entry of the import and export menu once it is open (it runs its own event loop).
    const auto pickFromMenu = [&dialog](int index) {
        // The menu runs its own event loop and blocks click() until it closes, so a 10 ms timer,
        // parented to the dialog, waits for it to appear and picks an entry.
        auto* timer = new QTimer(&dialog);
        QObject::connect(timer, &QTimer::timeout, [timer, index] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* menu = qobject_cast<QMenu*>(w);
                if (menu && menu->isVisible()) {
                    // stop() ends further ticks at once, while deleteLater waits for the event
                    // loop because the timer's own slot is still running.
                    timer->deleteLater();
                    timer->stop();
                    menu->setActiveAction(menu->actions().at(index));
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            }
        });
        // The timer is armed before the click, because the click does not return until the menu
        // closes.
        timer->start(10);
    };

    // With only the default row, Delete informs the user and asks nothing.
    dialog.Button(QStringLiteral("删除"))->click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.back(), QStringLiteral("默认代理不能删除。"));
    dialog.Button(QStringLiteral("添加"))->click();
    Find<QLineEdit>(&dialog, "edtProxyHost")->setText(QStringLiteral("10.0.0.1"));
    Find<QComboBox>(&dialog, "cbbProxyType")->setCurrentIndex(2);
    dialog.Button(QStringLiteral("保存"))->click();
    ASSERT_EQ(list->topLevelItemCount(), 2);

    // Menu entry 1 is export and entry 0 is import.
    pickFromMenu(1); // export
    dialog.Button(QStringLiteral("导入导出..."))->click();
    ASSERT_TRUE(std::filesystem::exists(file.toStdString()))
        << (told.empty() ? QString() : told.back()).toStdString();
    // Selecting the new proxy makes Delete act on it rather than on the default row.
    list->setCurrentItem(list->topLevelItem(1));
    dialog.Button(QStringLiteral("删除"))->click();
    // Deleting a real proxy asks once, and because Ask answers yes, the row goes.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(list->topLevelItemCount(), 1);

    pickFromMenu(0); // import
    dialog.Button(QStringLiteral("导入导出..."))->click();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Column 1 shows the type: the entry saved with index 2 comes back as Socks5.
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Socks5"));
}

// Renders every page for people to look at (options-page-N.png in the working folder).
TEST_F(OptionsDialogGuiTest, PagesScreenshots) {
    // Options().Open(0) opens the dialog on page 0 and returns it.
    TfmOption* dialog = window->Options().Open(0);
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    auto* pages = Find<QListWidget>(dialog, "lbPages");
    ASSERT_EQ(pages->count(), 14);
    const QStringList titles = {"常规", "连接", "传输",     "压缩(SSL)", "字符集", "高级",     "代理",
                                "界面", "显示", "消息提示", "鼠标动作",  "任务",   "文件替换", "滑动菜单"};
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(pages->item(i)->text(), titles[i]);
        dialog->ShowPage(i);
        // The short wait lets the newly shown page paint before the screenshot is taken.
        QTest::qWait(10);
        EXPECT_TRUE(test::KeepScreenshot(dialog, QStringLiteral("options-page-%1.png").arg(i)));
    }
}

// A real connection: after switching to active mode in the dialog the next listing goes through PORT.
TEST_F(OptionsDialogGuiTest, ActiveModeAppliedToAConnectedSession) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    TTemporaryConnect target;
    target.Host = "127.0.0.1";
    target.Port = static_cast<uint16_t>(test::EnvPort("PROFTPD_PLAIN_PORT"));
    target.User = test::EnvValue("FTP_USER").value_or("");
    // value_or("") turns missing credentials into empty strings.
    target.Password = test::EnvValue("FTP_PASSWORD").value_or("");
    window->Logic().Flow().ConnectTemporary(target);
    // Waiting until the session is connected and idle ensures the login lines are in the pane
    // before it is read.
    ASSERT_TRUE(WaitFor([&] { return session->IsConnected() && session->IsIdle(); }));
    const QString before = window->MessagePane()->Text();
    EXPECT_FALSE(before.contains(QStringLiteral("> PORT")));

    TfmOption* dialog = OpenFromMenu();
    ASSERT_TRUE(dialog);
    dialog->ShowPage(2);
    Find<QAbstractButton>(dialog, "rbPortMode")->click();
    // OK applies the change just as Apply would, then closes the dialog.
    dialog->Button(QStringLiteral("确定"))->click();
    session->List("/", 0);
    EXPECT_TRUE(WaitFor([&] { return window->MessagePane()->Text().contains(QStringLiteral("> PORT")); }))
        << window->MessagePane()->Text().toStdString();
    // Waiting for idle lets the listing finish before the fixture is torn down.
    EXPECT_TRUE(WaitFor([&] { return session->IsIdle(); }));
}

} // namespace
} // namespace tarnwick
