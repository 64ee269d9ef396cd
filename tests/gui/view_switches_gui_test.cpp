// The view menu's switches on the real window, offscreen: each one shows and hides its part with
// every check mark following, a part closed by its own button unchecks its item, the states come
// back after a restart; two panels in one docking place stacked or side by side by their rows;
// the main toolbar's row; the local pane's one "书签" button. Pictures of the view menu and of
// both panel arrangements (and of the toolbar below the address bar) are written beside the test
// binary.
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>

#include "Screenshot.h"
#include "WindowTest.h"
#include "bookmarks/ui/TfmAddBookmark.h"
#include "client/RemoteDisplay.h"
#include "mainwindow/layout/ViewSwitches.h"
#include "mainwindow/layout/ui/TLayoutManager.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TAddressBar.h"
#include "mainwindow/ui/TLocalPane.h"
#include "widgets/ui/TActionTable.h"
#include "window/TBookmarkCommands.h"

namespace tarnwick {
namespace {

class ViewSwitchesGuiTest : public test::WindowTest {
protected:
    ViewSwitchesGuiTest() : WindowTest("tarnwick-gui-view-") {}

    void Show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Settle();
    }
    static void Settle() {
        QTest::qWait(60);
        QApplication::processEvents();
    }
    // A second run on the same program folder: the window writes its state on the way out.
    void Restart() {
        window.reset();
        session.reset();
        mainThread.reset();
        connectStores.reset();
        stores.reset();
        stores = std::make_unique<TStores>(home);
        mainThread = std::make_unique<QtMainThread>();
        session = std::make_unique<TQFtpClient>(*mainThread);
        connectStores = std::make_unique<TStoreConnectStores>(*stores);
        window = std::make_unique<TfmTarnwickMain>(*session, *stores, *connectStores, &prompts);
    }
    TLayoutManager& Layout() { return *window->Layout(); }
    QAction* Item(const TViewSwitch& s) { return window->Actions().Find(QString::fromLatin1(s.Id)); }
    QMenu* ViewMenu() { return window->menuBar()->findChild<QMenu*>(QStringLiteral("viewMenu")); }
    QDockWidget* Dock(const char* name) { return window->findChild<QDockWidget*>(QString::fromLatin1(name)); }
    // Every item's check mark says what its part shows now.
    void ExpectChecksFollowTheParts(const char* when) {
        for (const TViewSwitch& s : ViewSwitches()) {
            QAction* a = Item(s);
            ASSERT_NE(a, nullptr) << s.Id;
            EXPECT_TRUE(a->isCheckable()) << s.Id;
            EXPECT_EQ(a->isChecked(), Layout().Shown(s.Part)) << s.Id << " " << when;
        }
    }
    void Grab(QWidget* what, const char* name) {
        QPixmap picture = what->grab();
        if (what == window.get()) {
            // The panes' hosts may be native child windows, which a grab of the window leaves out.
            QPainter painter(&picture);
            for (const char* host : {"localHost", "remoteHost"})
                if (auto* w = window->findChild<QMainWindow*>(QString::fromLatin1(host)))
                    painter.drawPixmap(w->mapTo(window.get(), QPoint()), w->grab());
        }
        test::KeepScreenshot(picture, QString::fromLatin1(name));
    }
};

TEST_F(ViewSwitchesGuiTest, EverySwitchTogglesItsPartAndTheStatesSurviveARestart) {
    Show();
    QMenu* view = ViewMenu();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), QStringLiteral("视图(&V)"));
    QStringList texts;
    for (QAction* a : view->actions())
        texts << a->text();
    for (const TViewSwitch& s : ViewSwitches())
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s.Caption))) << s.Caption;
    Grab(view, "view-menu.png");
    ExpectChecksFollowTheParts("at start");

    for (const TViewSwitch& s : ViewSwitches()) {
        if (s.Part == TViewPart::FolderTree)
            window->SetRemoteViewStyle(1); // the folder tree's item works in the list style only
        const bool before = Layout().Shown(s.Part);
        Item(s)->trigger();
        Settle();
        EXPECT_NE(Layout().Shown(s.Part), before) << s.Id;
        ExpectChecksFollowTheParts(s.Id);
        if (IsColumnSwitch(s)) {
            for (RemoteTreeView* v : {window->TreeView(), window->FileList()}) {
                EXPECT_EQ(v->header()->isSectionHidden(s.Column), before) << s.Id;
            }
        }
        Item(s)->trigger();
        Settle();
        EXPECT_EQ(Layout().Shown(s.Part), before) << s.Id;
    }

    // Parts closed by their own buttons or opened by a search: the items follow.
    Item(ViewSwitch(TViewPart::SearchResult))->trigger();
    Settle();
    ASSERT_TRUE(Layout().Shown(TViewPart::SearchResult));
    QWidget* results = window->findChild<QWidget*>(QStringLiteral("remoteResultPanel"));
    ASSERT_NE(results, nullptr);
    auto* close = results->findChild<QToolButton*>();
    ASSERT_NE(close, nullptr);
    close->click();
    Dock("queueDock")->close();
    Settle();
    EXPECT_FALSE(Item(ViewSwitch(TViewPart::SearchResult))->isChecked());
    EXPECT_FALSE(Item(ViewSwitch(TViewPart::Queue))->isChecked());
    ExpectChecksFollowTheParts("after the close buttons");

    // What the user left is what the next run shows.
    for (TViewPart part :
         {TViewPart::RowMark, TViewPart::HeaderSize, TViewPart::StatusBar, TViewPart::PathLabel})
        Layout().SetShown(part, false);
    Layout().SetShown(TViewPart::SearchResult, true);
    Layout().SetShown(TViewPart::TrafficLabel, true);
    Restart();
    Show();
    const std::pair<TViewPart, bool> expected[] = {
        {TViewPart::RowMark, false},     {TViewPart::HeaderSize, false}, {TViewPart::HeaderAttribute, true},
        {TViewPart::StatusBar, false},   {TViewPart::PathLabel, false},  {TViewPart::SearchResult, true},
        {TViewPart::TrafficLabel, true}, {TViewPart::Queue, false},      {TViewPart::MessageWindow, true},
    };
    for (const auto& [part, shown] : expected)
        EXPECT_EQ(Layout().Shown(part), shown) << ViewSwitch(part).Id;
    EXPECT_TRUE(window->TreeView()->header()->isSectionHidden(kColRowMark));
    EXPECT_TRUE(window->FileList()->header()->isSectionHidden(kColSize));
    EXPECT_FALSE(window->FileList()->header()->isSectionHidden(kColDate));
    ExpectChecksFollowTheParts("after the restart");
}

TEST_F(ViewSwitchesGuiTest, PanelsInOnePlaceStackByRowAndSitSideBySideInOneRow) {
    window->resize(780, 560);
    Show();
    QDockWidget* message = Dock("messageDock");
    QDockWidget* queue = Dock("queueDock");
    QWidget* localHost = window->findChild<QMainWindow*>(QStringLiteral("localHost"));
    // The default layout: both below the local pane, the messages (row 0) above the queue (row 1).
    Layout().ApplyDefaultLayout();
    Settle();
    ASSERT_EQ(message->parentWidget(), localHost);
    ASSERT_EQ(queue->parentWidget(), localHost);
    QRect m = message->geometry(), q = queue->geometry();
    EXPECT_LE(m.bottom(), q.top()) << "stacked";
    EXPECT_TRUE(m.left() < q.right() && q.left() < m.right()) << "one above the other";
    TLayoutRecord captured = Layout().Capture();
    EXPECT_LT(captured.Message.DockRow, captured.Queue.DockRow);
    Grab(window.get(), "panels-stacked.png");

    // A named layout with both in one row: side by side, the messages first.
    TLayoutRecord r = Layout().Capture();
    r.Maximized = false;
    r.WindowWidth = 780;
    r.WindowHeight = 560;
    r.LocalWidth = 420;
    r.Message.Place = r.Queue.Place = TDockPlace::SdLocalBottom;
    r.Message.DockRow = r.Queue.DockRow = 0;
    r.Message.DockPos = 0;
    r.Queue.DockPos = 1;
    r.Message.Visible = r.Queue.Visible = true;
    ASSERT_TRUE(stores->ConfigDb->SaveLayout("并排", EncodeLayoutRecord(r)));
    ASSERT_TRUE(Layout().ApplyNamedLayout("并排"));
    Settle();
    m = message->geometry();
    q = queue->geometry();
    EXPECT_LE(m.right(), q.left()) << "side by side";
    EXPECT_TRUE(m.top() < q.bottom() && q.top() < m.bottom()) << "in one row";
    captured = Layout().Capture();
    EXPECT_EQ(captured.Message.DockRow, captured.Queue.DockRow);
    EXPECT_LT(captured.Message.DockPos, captured.Queue.DockPos);
    Grab(window.get(), "panels-side-by-side.png");

    // Along a side edge a row is a column: other rows sit side by side, one row stacks them. The
    // queue comes first here, and the record read back says the same.
    struct Case {
        TDockPlace Place;
        bool SameRow;
        bool SideBySide;
    };
    const Case cases[] = {
        {TDockPlace::Right, false, true},           {TDockPlace::Right, true, false},
        {TDockPlace::MdRemoteLeft, false, true},    {TDockPlace::MdRemoteLeft, true, false},
        {TDockPlace::SdRemoteBottom, false, false},
    };
    for (const Case& c : cases) {
        TLayoutRecord t = r;
        t.Message.Place = t.Queue.Place = c.Place;
        t.Queue.DockRow = t.Queue.DockPos = 0;
        t.Message.DockRow = c.SameRow ? 0 : 1;
        t.Message.DockPos = c.SameRow ? 1 : 0;
        Layout().Apply(t);
        Settle();
        const QRect first = queue->geometry(), second = message->geometry();
        const std::string what = std::string(DockPlaceName(c.Place)) + (c.SameRow ? " one row" : " two rows");
        if (c.SideBySide) {
            EXPECT_LE(first.right(), second.left()) << what;
        } else {
            EXPECT_LE(first.bottom(), second.top()) << what;
        }
        const TLayoutRecord back = Layout().Capture();
        EXPECT_EQ(back.Message.Place, c.Place) << what;
        EXPECT_EQ(back.Queue.DockRow == back.Message.DockRow, c.SameRow) << what;
        EXPECT_EQ(c.SameRow ? back.Queue.DockPos < back.Message.DockPos
                            : back.Queue.DockRow < back.Message.DockRow,
                  true)
            << what;
    }

    // The main toolbar's row: below the address bar, then back above it; the real row is stored.
    auto* toolbar = window->findChild<QToolBar*>(QStringLiteral("mainToolbar"));
    ASSERT_NE(toolbar, nullptr);
    auto* address = window->findChild<TAddressBar*>();
    ASSERT_NE(address, nullptr);
    const auto toolbarBelow = [&] { return toolbar->geometry().top() > address->geometry().top(); };
    EXPECT_FALSE(toolbarBelow());
    r.MenuBarRow = 0;
    r.ToolbarRow = 2;
    Layout().Apply(r);
    Settle();
    EXPECT_TRUE(toolbarBelow());
    EXPECT_TRUE(toolbar->isVisible());
    Grab(window.get(), "toolbar-below-address-bar.png");
    EXPECT_EQ(Layout().Capture().ToolbarRow, 2);
    r.ToolbarRow = 1;
    Layout().Apply(r);
    Settle();
    EXPECT_FALSE(toolbarBelow());
    EXPECT_EQ(Layout().Capture().ToolbarRow, 1);
}

TEST_F(ViewSwitchesGuiTest, TheLocalPaneHasOneBookmarkButtonWithItsMenu) {
    Show();
    TLocalPane* pane = window->LocalPane();
    QList<QToolButton*> buttons;
    for (QToolButton* b : pane->findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("书签"))
            buttons << b;
    ASSERT_EQ(buttons.size(), 1);
    QToolButton* button = buttons[0];
    EXPECT_EQ(button, pane->BookmarkButton());
    EXPECT_EQ(button->parentWidget(), pane->ToolBar());
    EXPECT_EQ(button, window->Bookmarks().LocalButton());
    ASSERT_NE(button->menu(), nullptr);
    const QList<QAction*> items = button->menu()->actions();
    ASSERT_GE(items.size(), 2);
    EXPECT_EQ(items[0]->text(), QStringLiteral("添加书签..."));
    EXPECT_EQ(items[1]->text(), QStringLiteral("管理书签..."));

    // The button itself adds a bookmark for the folder on show.
    const QString folder = QString::fromStdString(home);
    ASSERT_TRUE(pane->GoTo(folder));
    button->click();
    TfmAddBookmark* add = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (add = window->findChild<TfmAddBookmark*>()) != nullptr; }, 5000));
    EXPECT_EQ(add->PathBox()->text(), folder);
    add->close();
}

} // namespace
} // namespace tarnwick
