// The local pane and the window's arrangement, offscreen: a folder with Chinese names listed and
// sorted by every column, the two pane orders keeping their sizes, a named layout bringing the
// panels back to their places (and a damaged one giving the default), a restart restoring the
// arrangement, and an upload started from the local context menu against a real server.
// Pictures of both arrangements and of a theme are written beside the test binary.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTest>
#include <QTreeView>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sqlite3.h>

#include <unistd.h>

#include "Screenshot.h"
#include "WindowTest.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/layout/ui/TLayoutManager.h"
#include "mainwindow/local/ui/LocalFileModel.h"
#include "mainwindow/ui/QtMainThread.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TLocalPane.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "widgets/ui/TActionTable.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using test::WaitFor;

// This fixture builds its objects itself rather than deriving from WindowTest, so Close and Open
// can end and start the whole window over the same home folder to simulate a restart.
class LayoutLocalGuiTest : public ::testing::Test {
protected:
    // Each test gets its own home folder, removed in TearDown.
    std::string home = test::MakeTempDir("tarnwick-gui-layout-");
    std::unique_ptr<TStores> stores;
    std::unique_ptr<QtMainThread> mainThread;
    std::unique_ptr<TQFtpClient> session;
    std::unique_ptr<TStoreConnectStores> connectStores;
    test::FakePrompts prompts;
    std::unique_ptr<TfmTarnwickMain> window;

    void SetUp() override {
        // The variable is set before Open, so the objects built there see this test's folder; the
        // stores keep their database under it, as the direct sqlite access below relies on.
        setenv("TARNWICK_HOME", home.c_str(), 1);
        Open();
    }
    // Order matters: the session takes the main thread by reference, and the window takes
    // references to the session, stores and connection stores and a pointer to prompts, so those
    // are built first.
    void Open() {
        stores = std::make_unique<TStores>(home);
        mainThread = std::make_unique<QtMainThread>();
        session = std::make_unique<TQFtpClient>(*mainThread);
        connectStores = std::make_unique<TStoreConnectStores>(*stores);
        window = std::make_unique<TfmTarnwickMain>(*session, *stores, *connectStores, &prompts);
    }
    // Teardown runs in reverse: the window goes first, since it holds references to everything
    // else, and the session goes before the main thread it uses.
    void Close() {
        window.reset(); // writes the view state and the layout file
        session.reset();
        mainThread.reset();
        connectStores.reset();
        stores.reset();
    }
    void TearDown() override {
        Close();
        std::error_code ec;
        fs::remove_all(home, ec);
    }
    void Show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
    }
    TLayoutManager& Layout() { return *window->Layout(); }
    QSplitter* Splitter() { return window->findChild<QSplitter*>(QStringLiteral("mainSplitter")); }
    QMainWindow* LocalHost() { return window->findChild<QMainWindow*>(QStringLiteral("localHost")); }
    QDockWidget* Dock(const char* name) { return window->findChild<QDockWidget*>(QString::fromLatin1(name)); }
    // The local host's index in the splitter changes with the orientation, so it is looked up each
    // time rather than fixed.
    int LocalSize() { return Splitter()->sizes()[Splitter()->indexOf(LocalHost())]; }
    // Layout changes land through queued events; the short wait plus processEvents lets sizes
    // settle before they are read.
    void Settle() {
        QTest::qWait(60);
        QApplication::processEvents();
    }
    // The panes' hosts may be native child windows, which a grab of the window leaves out.
    void Grab(const char* name) {
        QPixmap picture = window->grab();
        // Each host's own grab is drawn at its position mapped into window coordinates, over the
        // window's grab.
        QPainter painter(&picture);
        for (const char* host : {"localHost", "remoteHost"})
            if (auto* w = window->findChild<QMainWindow*>(QString::fromLatin1(host)))
                painter.drawPixmap(w->mapTo(window.get(), QPoint()), w->grab());
        // The painter is ended before the picture is saved, so all drawing is finished.
        painter.end();
        test::KeepScreenshot(picture, QString::fromLatin1(name));
    }
};

// The names in the order the report view shows them.
QStringList Rows(TLocalPane* pane) {
    // Reads column 0 of each row under the report view's root index, in row order.
    QStringList names;
    const QModelIndex root = pane->ReportView()->rootIndex();
    for (int row = 0; row < pane->Model()->rowCount(root); ++row)
        names << pane->Model()->index(row, 0, root).data().toString();
    return names;
}

TEST_F(LayoutLocalGuiTest, LocalPaneListsChineseNamesAndSortsByEveryColumn) {
    const std::string dir = home + "/本地文件夹";
    fs::create_directories(dir + "/乙文件夹");
    std::ofstream(dir + "/报告.pdf") << "pdf";
    // Ten bytes, shown below as "10 B"; a.bin is the largest at 5000 bytes and 报告.pdf the smallest
    // file at 3.
    std::ofstream(dir + "/甲.txt") << "0123456789";
    std::ofstream(dir + "/a.bin") << std::string(5000, 'x');
    // The modification times are set explicitly, 72, 48, 24 and 1 hours back, so the date order is
    // fixed whatever order the files were created in.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir + "/乙文件夹", now - std::chrono::hours(72));
    fs::last_write_time(dir + "/a.bin", now - std::chrono::hours(48));
    fs::last_write_time(dir + "/甲.txt", now - std::chrono::hours(24));
    fs::last_write_time(dir + "/报告.pdf", now - std::chrono::hours(1));

    Show();
    TLocalPane* pane = window->LocalPane();
    ASSERT_TRUE(pane->GoTo(QString::fromStdString(dir)));
    // The model fills asynchronously, so the test waits for all four rows.
    ASSERT_TRUE(WaitFor([&] { return Rows(pane).size() == 4; }));

    // Chinese titles in both panes.
    QStringList titles;
    for (int c = 0; c < 4; ++c)
        titles << pane->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, (QStringList{"名称", "大小", "类型", "修改日期"}));
    EXPECT_EQ(window->TreeView()->model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "名称");

    // The texts of one row.
    const QModelIndex root = pane->ReportView()->rootIndex();
    const QModelIndex txt = pane->Model()->index(QString::fromStdString(dir + "/甲.txt"));
    ASSERT_TRUE(txt.isValid());
    EXPECT_EQ(txt.siblingAtColumn(1).data().toString(), "10 B");
    EXPECT_EQ(txt.siblingAtColumn(2).data().toString(), "TXT 文件");
    // The date column must read as year-month-day hours:minutes and nothing else.
    EXPECT_TRUE(txt.siblingAtColumn(3).data().toString().contains(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$")))
        << txt.siblingAtColumn(3).data().toString().toStdString();
    EXPECT_EQ(
        pane->Model()->index(QString::fromStdString(dir + "/乙文件夹")).siblingAtColumn(2).data().toString(),
        "文件夹");
    (void)root;

    struct Case {
        int Column;
        QStringList Ascending;
    };
    // In every ascending case the folder comes first, and the reversed list puts it last; column 2
    // is left out because the test fixes no particular type order.
    const Case cases[] = {
        {0, {"乙文件夹", "a.bin", "报告.pdf", "甲.txt"}},
        {1, {"乙文件夹", "报告.pdf", "甲.txt", "a.bin"}},
        {3, {"乙文件夹", "a.bin", "甲.txt", "报告.pdf"}},
    };
    for (const Case& c : cases) {
        pane->ReportView()->sortByColumn(c.Column, Qt::AscendingOrder);
        Settle();
        EXPECT_EQ(Rows(pane), c.Ascending) << c.Column;
        pane->ReportView()->sortByColumn(c.Column, Qt::DescendingOrder);
        Settle();
        // Descending is expected to be the exact reverse of ascending, folder included.
        QStringList reversed(c.Ascending.rbegin(), c.Ascending.rend());
        EXPECT_EQ(Rows(pane), reversed) << c.Column;
    }
    // The type column: one order and its reverse.
    pane->ReportView()->sortByColumn(2, Qt::AscendingOrder);
    // For the type column only reversibility is checked, not a fixed order.
    Settle();
    const QStringList byType = Rows(pane);
    pane->ReportView()->sortByColumn(2, Qt::DescendingOrder);
    Settle();
    EXPECT_EQ(Rows(pane), QStringList(byType.rbegin(), byType.rend()));
    EXPECT_EQ(byType.size(), 4);
    // Name order is restored before navigating.
    pane->ReportView()->sortByColumn(0, Qt::AscendingOrder);

    // "上级目录" selects the folder just left.
    ASSERT_TRUE(pane->GoTo(QString::fromStdString(dir + "/乙文件夹")));
    // Going up leaves the subfolder selected; the wait is needed because the listing reloads
    // asynchronously.
    pane->GoUp();
    EXPECT_EQ(pane->Folder(), QString::fromStdString(dir));
    ASSERT_TRUE(WaitFor([&] { return pane->View()->currentIndex().data().toString() == "乙文件夹"; }));
    // The free-space label must be filled in for the folder.
    EXPECT_FALSE(pane->FreeSpaceLabel()->text().isEmpty());
}

TEST_F(LayoutLocalGuiTest, SideBySideAndStackedEachKeepTheirSizes) {
    // 780 by 560 fits inside the 800-pixel offscreen screen.
    window->resize(780, 560);
    Show();
    // The captured current layout is the base, and only the listed fields are changed before
    // applying it.
    TLayoutRecord r = Layout().Capture();
    r.Maximized = false;
    r.WindowWidth = 780;
    r.WindowHeight = 560;
    r.SideBySide = true;
    r.LocalWidth = 180; // the offscreen screen is 800 pixels wide: room for the remote pane too
    // Both panels on the window's right, so that the panes' own sizes are free.
    r.Message.Place = r.Queue.Place = TDockPlace::Right;
    r.Message.DockedWidth = r.Queue.DockedWidth = 150;
    Layout().Apply(r);
    Settle();
    ASSERT_EQ(Splitter()->orientation(), Qt::Horizontal);
    // Side by side, the local pane comes first; stacked, it comes second.
    ASSERT_EQ(Splitter()->indexOf(LocalHost()), 0);
    EXPECT_GT(LocalSize(), 0);

    Layout().SetSideBySide(false);
    Settle();
    EXPECT_EQ(Splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(Splitter()->indexOf(LocalHost()), 1); // the remote pane on top
    // The user drags the splitter.
    const int total = Splitter()->sizes()[0] + Splitter()->sizes()[1];
    Splitter()->setSizes({total - total / 3, total / 3});
    Settle();
    // The stacked height is remembered; each orientation must restore its own size after the other
    // has been used.
    const int height = LocalSize();
    Grab("layout-stacked.png");

    Layout().SetSideBySide(true);
    Settle();
    EXPECT_EQ(Splitter()->indexOf(LocalHost()), 0);
    const int width = LocalSize();
    Grab("layout-side-by-side.png");
    Layout().SetSideBySide(false);
    Settle();
    EXPECT_EQ(LocalSize(), height);
    EXPECT_FALSE(Layout().Capture().SideBySide);
    Layout().SetSideBySide(true);
    Settle();
    EXPECT_EQ(LocalSize(), width);
    Layout().SetSideBySide(false);
    Settle();

    // The other themes paint the whole window, remote pane and local pane alike.
    Layout().SetSideBySide(true);
    // Triggering a theme action stores its name in the config, checks the action and changes the
    // window palette.
    window->Actions().Get(QStringLiteral("theme.OfficeC"))->trigger();
    Settle();
    EXPECT_EQ(stores->Config->Theme, "OfficeC");
    EXPECT_TRUE(window->Actions().Get(QStringLiteral("theme.OfficeC"))->isChecked());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(0xED, 0xE3, 0xC8));
    Grab("layout-theme-officec.png");
}

TEST_F(LayoutLocalGuiTest, NamedLayoutsBringThePanelsBackAndDamagedOnesGiveTheDefault) {
    window->resize(780, 560);
    Show();
    // The queue and message docks are checked in the main window's left and right areas.
    Layout().ApplyPresetLayout(3); // "垂直排列 2": queue left, messages right, stacked
    Settle();
    EXPECT_EQ(window->dockWidgetArea(Dock("queueDock")), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(Dock("messageDock")), Qt::RightDockWidgetArea);
    ASSERT_TRUE(Layout().SaveNamedLayout("上下布局"));
    ASSERT_TRUE(Layout().SaveNamedLayout("上下布局")); // the same name again replaces it
    // Saving the same name twice leaves a single entry.
    EXPECT_EQ(Layout().NamedLayouts(), std::vector<std::string>{"上下布局"});

    // The default layout puts the queue dock into the local host's nested main window, bottom
    // area.
    Layout().ApplyDefaultLayout();
    Settle();
    EXPECT_EQ(Dock("queueDock")->parentWidget(), LocalHost());
    EXPECT_EQ(LocalHost()->dockWidgetArea(Dock("queueDock")), Qt::BottomDockWidgetArea);
    EXPECT_EQ(Splitter()->orientation(), Qt::Horizontal);
    EXPECT_EQ(Layout().Capture().Queue.Place, TDockPlace::SdLocalBottom);

    ASSERT_TRUE(Layout().ApplyNamedLayout("上下布局"));
    Settle();
    // Applying the named layout moves the queue dock back to the main window.
    EXPECT_EQ(Dock("queueDock")->parentWidget(), window.get());
    EXPECT_EQ(window->dockWidgetArea(Dock("queueDock")), Qt::LeftDockWidgetArea);
    EXPECT_EQ(window->dockWidgetArea(Dock("messageDock")), Qt::RightDockWidgetArea);
    EXPECT_EQ(Splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(Splitter()->indexOf(LocalHost()), 1);
    // Valid layouts produce no info message.
    EXPECT_TRUE(prompts.Infos.empty());
    // An unknown name returns false.
    EXPECT_FALSE(Layout().ApplyNamedLayout("没有这个布局"));

    // Damaged records from the database: out of range, then short.
    TLayoutBytes bad = EncodeLayoutRecord(Layout().Capture());
    bad[125] = 0xFF;
    bad[128] = 0x7F; // a window two thousand million pixels wide
    ASSERT_TRUE(stores->ConfigDb->SaveLayout("坏", bad));
    // A damaged record still applies, returning true; the problem is reported through one info
    // message and the default layout is used instead.
    ASSERT_TRUE(Layout().ApplyNamedLayout("坏"));
    Settle();
    ASSERT_EQ(prompts.Infos.size(), 1u);
    EXPECT_EQ(prompts.Infos[0], LayoutDecodeMessage(TLayoutDecode::BadValue));
    EXPECT_EQ(Dock("queueDock")->parentWidget(), LocalHost());
    // Whatever the damaged width, the window must still fit the available screen.
    EXPECT_LE(window->width(), window->screen()->availableGeometry().width());

    // The record is written straight into the MainLayerOut table with sqlite, bypassing
    // SaveLayout, so a two-byte record can be stored.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((home + "/DB/Config.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "insert into MainLayerOut values('短', x'0101')", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    Layout().ApplyPresetLayout(1);
    ASSERT_TRUE(Layout().ApplyNamedLayout("短"));
    Settle();
    // The short record adds a second message, WrongSize, and the default layout comes back again.
    ASSERT_EQ(prompts.Infos.size(), 2u);
    EXPECT_EQ(prompts.Infos[1], LayoutDecodeMessage(TLayoutDecode::WrongSize));
    EXPECT_EQ(Layout().Capture().Queue.Place, TDockPlace::SdLocalBottom);
}

TEST_F(LayoutLocalGuiTest, ARestartRestoresTheArrangementAndTheViewState) {
    window->resize(780, 560);
    Show();
    // The preset, view type, theme and hidden message dock below are all expected to survive the
    // restart.
    Layout().ApplyPresetLayout(2); // "垂直排列 1": stacked, both panels right
    window->Actions().Get(QStringLiteral("local.view2"))->trigger();
    window->Actions().Get(QStringLiteral("theme.Athen"))->trigger();
    Dock("messageDock")->hide();
    Settle();
    // Close and Open over the same home act as a restart: the new window reads what the old one
    // stored.
    Close();

    Open();
    // The size is set again before showing, as on the first start.
    window->resize(780, 560);
    Show();
    Settle();
    EXPECT_EQ(Splitter()->orientation(), Qt::Vertical);
    EXPECT_EQ(window->dockWidgetArea(Dock("queueDock")), Qt::RightDockWidgetArea);
    EXPECT_TRUE(Dock("messageDock")->isHidden());
    // The local.view2 action is expected to have chosen the list view.
    EXPECT_EQ(window->LocalPane()->ViewType(), TLocalViewType::List);
    EXPECT_EQ(Layout().Theme(), ThemeIndex("Athen"));
}

TEST_F(LayoutLocalGuiTest, UploadFromTheLocalContextMenuQueuesTheTransfer) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    Show();
    TTemporaryConnect target;
    target.Host = "127.0.0.1";
    target.Port = static_cast<uint16_t>(test::EnvPort("PROFTPD_PLAIN_PORT"));
    target.User = test::EnvValue("FTP_USER").value_or("");
    target.Password = test::EnvValue("FTP_PASSWORD").value_or("");
    window->Logic().Flow().ConnectTemporary(target);
    const auto settled = [&] { return session->IsConnected() && session->IsIdle(); };
    // Connecting may be slow, so this wait allows 60 seconds.
    ASSERT_TRUE(WaitFor([&] { return settled() && window->Logic().View().TreeView().Root(); }, 60000));

    // The process id keeps the name unique on a server folder shared by other tests.
    const std::string name = "本地上传-" + std::to_string(::getpid()) + ".txt";
    const std::string dir = home + "/上传";
    fs::create_directories(dir);
    std::ofstream(dir + "/" + name) << "来自本地窗格";
    TLocalPane* pane = window->LocalPane();
    ASSERT_TRUE(pane->GoTo(QString::fromStdString(dir)));
    QModelIndex file;
    // The local model lists the new folder asynchronously, so the test waits until the file has an
    // index.
    ASSERT_TRUE(WaitFor([&] {
        file = pane->Model()->index(QString::fromStdString(dir + "/" + name));
        return file.isValid();
    }));
    // The file is made current and selected alone as a whole row, which is what the upload action
    // reads.
    pane->ReportView()->setCurrentIndex(file);
    pane->ReportView()->selectionModel()->select(file, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);

    // The context menu is filled into a menu of the test's own; if several actions are captioned
    // "上传", the last one found is used.
    QMenu menu;
    pane->FillContextMenu(&menu);
    QAction* upload = nullptr;
    for (QAction* a : menu.actions())
        if (a->text() == "上传")
            upload = a;
    ASSERT_TRUE(upload);
    ASSERT_TRUE(upload->isEnabled());
    // The queue panel shows the transfer; it is done when the server lists the file.
    auto* queueView = Dock("queueDock")->findChild<QAbstractItemView*>();
    ASSERT_TRUE(queueView);
    bool queued = false;
    // The window is the context object, so the connection is dropped when the window is destroyed;
    // queued is set on the first row the queue model gains.
    QObject::connect(queueView->model(), &QAbstractItemModel::rowsInserted, window.get(),
                     [&](const QModelIndex&, int, int) { queued = true; });
    // Any confirmation the upload asks for is answered yes.
    prompts.Answer = true;
    upload->trigger();
    // On timeout, the last info and question are printed to show why nothing was queued.
    ASSERT_TRUE(WaitFor([&] { return queued; }, 20000))
        << (prompts.Infos.empty() ? std::string() : prompts.Infos.back()) << " / "
        << (prompts.Questions.empty() ? std::string() : prompts.Questions.back());
    ASSERT_TRUE(WaitFor([&] { return settled(); }, 60000));
    // An empty current directory is taken to mean the root.
    const std::string remote = session->CurrentDir().empty() ? "/" : session->CurrentDir();
    window->Logic().View().ListDirectory(remote);
    ASSERT_TRUE(WaitFor(
        [&] {
            // The path is built so the root does not produce a double slash.
            return settled() &&
                   window->Logic().View().TreeView().FindNode((remote == "/" ? "/" : remote + "/") + name);
        },
        60000));
    // The server's folder is shared with the other window tests: leave it as it was.
    session->DeleteFile((remote == "/" ? "/" : remote + "/") + name, 0);
    // Waiting for idle lets the delete finish before TearDown destroys the session.
    EXPECT_TRUE(WaitFor([&] { return settled(); }, 60000));
}

} // namespace
} // namespace tarnwick
