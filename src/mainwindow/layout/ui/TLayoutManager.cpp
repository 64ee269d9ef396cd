/*
 * Applies a stored window arrangement to the live Qt widgets and reads it back into a
 * TLayoutRecord. Apply is the central path: it fits the window to its screen, moves the message
 * and queue docks with PlacePanels, reorders the top toolbars, then sizes the splitter between the
 * local and remote host windows. Capture measures the same things back, taking from current_ and
 * the remembered local width and height whatever cannot be measured. Named layouts go to the
 * configuration database as encoded records, and the automatic layout goes to the configuration's
 * layout section. RegisterActions must run before BuildMenus, which reads actions_, and event
 * filters keep splitter sizes and check marks in step with changes made elsewhere.
 */
#include "mainwindow/layout/ui/TLayoutManager.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPalette>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QToolBar>
#include <algorithm>

#include "client/UiPrompts.h"
#include "common/StringUtils.h"
#include "mainwindow/layout/ui/TfmManageLayerOut.h"
#include "store/TConfigDatabaseMng.h"
#include "store/TConfigManage.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

// Handle width in pixels, also used in ApplySplitter's arithmetic so that local pane, handle and
// remote pane add up to the splitter's extent.
constexpr int kSplitterHandle = 4;

// The arrangement of a window nobody has arranged yet.
TLayoutRecord DesignLayout() {
    // Starts from DefaultLayout and overrides only the window state and sizes. It is current_ from
    // construction until the first Apply, so LoadAutomatic's missing keys fall back to these
    // values.
    TLayoutRecord r = DefaultLayout();
    r.Maximized = false;
    r.WindowWidth = 1100;
    r.WindowHeight = 720;
    r.LocalWidth = 330;
    r.LocalHeight = 300;
    return r;
}

// Top and bottom areas lay docks out along a row, so a dock's height is its size there; in left
// and right areas the width is.
bool AlongRows(Qt::DockWidgetArea area) {
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

// Fits a measured size into the record's range, so a negative value becomes 0.
int32_t Extent(int v) {
    return std::clamp(v, 0, static_cast<int>(kLayoutMaxExtent));
}

// Reads v as 0xRRGGBB, so 0x336699 gives red 0x33, green 0x66 and blue 0x99; the top byte is
// ignored.
QColor Rgb(uint32_t v) {
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Hidden on purpose, as opposed to not shown yet because the window is not.
bool ExplicitlyHidden(const QWidget* widget) {
    // The attribute is set only once show or hide was called on the widget itself, so a child of a
    // window not yet shown is not hidden on purpose and counts as shown.
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

TLayoutManager::TLayoutManager(Parts parts, TConfigManage& config, TConfigDatabaseMng& db, UiPrompts& prompts,
                               TDialogOpener& dialogs)
    : QObject(parts.Window), p_(std::move(parts)), config_(config), db_(db), prompts_(prompts),
      dialogs_(dialogs) {
    // The local sizes are copied so that the first ApplySplitter uses the design values rather
    // than the members' defaults.
    current_ = DesignLayout();
    localWidth_ = current_.LocalWidth;
    localHeight_ = current_.LocalHeight;
    p_.Splitter->setHandleWidth(kSplitterHandle);
    // With collapsing off, a pane cannot be dragged to nothing.
    p_.Splitter->setChildrenCollapsible(false);
    // The splitter's Resize events finish a size given before the window was laid out (see
    // splitterPending_).
    p_.Splitter->installEventFilter(this);
    // Nesting on all three main windows lets PlacePanels split two panels of one area beside or
    // across each other.
    for (QMainWindow* host : {p_.Window, p_.LocalHost, p_.RemoteHost}) {
        host->setDockNestingEnabled(true);
        host->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    }
    // A panel dragged onto a pane's own dock area moves there like onto the window's.
    for (QDockWidget* dock : {p_.Message, p_.Queue})
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
}

// The three local places belong to the local pane's host and the three remote places to the remote
// host; Left, Right, Top and Bottom belong to the outer window.
QMainWindow* TLayoutManager::Host(TDockPlace place) const {
    switch (place) {
    case TDockPlace::Local:
    case TDockPlace::SdLocalBottom:
    case TDockPlace::MdLocalRight:
        return p_.LocalHost;
    case TDockPlace::Remote:
    case TDockPlace::SdRemoteBottom:
    case TDockPlace::MdRemoteLeft:
        return p_.RemoteHost;
    default:
        return p_.Window;
    }
}

// The pane places Local and Remote use their host's top area. The final return covers values
// outside the enum.
Qt::DockWidgetArea TLayoutManager::Area(TDockPlace place) {
    switch (place) {
    case TDockPlace::Left:
    case TDockPlace::MdRemoteLeft:
        return Qt::LeftDockWidgetArea;
    case TDockPlace::Right:
    case TDockPlace::MdLocalRight:
        return Qt::RightDockWidgetArea;
    case TDockPlace::Top:
    case TDockPlace::Local:
    case TDockPlace::Remote:
        return Qt::TopDockWidgetArea;
    case TDockPlace::Bottom:
    case TDockPlace::SdLocalBottom:
    case TDockPlace::SdRemoteBottom:
        return Qt::BottomDockWidgetArea;
    }
    return Qt::RightDockWidgetArea;
}

// Reverse of Host and Area: the first place whose host and area match the dock's parent and its
// area there. On false, place is left as it was, so Capture keeps the stored value; for example, a
// dock in the local host's left area has no place and keeps the stored one.
bool TLayoutManager::PlaceOf(QDockWidget* dock, TDockPlace& place) const {
    auto* host = qobject_cast<QMainWindow*>(dock->parentWidget());
    if (!host)
        return false;
    const Qt::DockWidgetArea area = host->dockWidgetArea(dock);
    for (int i = 0; i < kDockPlaceCount; ++i) {
        const auto candidate = static_cast<TDockPlace>(i);
        if (Host(candidate) == host && Area(candidate) == area) {
            place = candidate;
            return true;
        }
    }
    return false;
}

// Measures along the splitter's orientation: a width when side by side and a height when stacked.
// A splitter that is not visible gives 0.
int TLayoutManager::LocalExtent() const {
    QSplitter* s = p_.Splitter;
    if (!s->isVisible())
        return 0;
    const int index = s->indexOf(p_.LocalHost);
    const QList<int> sizes = s->sizes();
    return index >= 0 && index < sizes.size() ? sizes[index] : 0;
}

TLayoutRecord TLayoutManager::Capture() const {
    // Starting from current_ carries every field this method does not measure.
    TLayoutRecord r = current_;
    r.SideBySide = sideBySide_;
    const int extent = LocalExtent();
    // Only the extent along the present orientation is measured; the other comes from the
    // remembered value. For example, side by side with a 400 px local pane, LocalWidth becomes 400
    // and LocalHeight becomes localHeight_.
    r.LocalWidth = Extent(sideBySide_ && extent > 0 ? extent : localWidth_);
    r.LocalHeight = Extent(!sideBySide_ && extent > 0 ? extent : localHeight_);
    QMainWindow* w = p_.Window;
    const bool minimized = w->isMinimized();
    // A minimized window is never recorded as maximized; StoreAutomatic passes the minimized state
    // on its own.
    r.Maximized = w->isMaximized() && !minimized;
    // While maximized or minimized, the window's size is not its restored size, so the normal
    // geometry is used when Qt has one.
    const QSize size = (w->isMaximized() || minimized) && w->normalGeometry().isValid()
                           ? w->normalGeometry().size()
                           : w->size();
    r.WindowWidth = Extent(size.width());
    r.WindowHeight = Extent(size.height());
    r.ToolbarRow = CapturedToolbarRow();
    const std::pair<QDockWidget*, TPanelLayout TLayoutRecord::*> panels[] = {
        {p_.Message, &TLayoutRecord::Message}, {p_.Queue, &TLayoutRecord::Queue}};
    for (const auto& [dock, field] : panels) {
        TPanelLayout& l = r.*field;
        // isHidden rather than isVisible, so a panel that is unseen only because the window is not
        // shown yet still counts as visible.
        l.Visible = !dock->isHidden();
        PlaceOf(dock, l.Place);
        // A floating panel stores its float size; a visible docked one fills both the docked and
        // split sizes, and a hidden docked one keeps the stored sizes.
        if (dock->isFloating()) {
            l.FloatWidth = Extent(dock->width());
            l.FloatHeight = Extent(dock->height());
        } else if (dock->isVisible()) {
            l.DockedWidth = l.SplitWidth = Extent(dock->width());
            l.DockedHeight = l.SplitHeight = Extent(dock->height());
        }
    }
    // Two panels in one place: the same row when they lie along the area's edge, ordered by
    // where they are.
    if (r.Message.Place == r.Queue.Place && p_.Message->isVisible() && p_.Queue->isVisible() &&
        !p_.Message->isFloating() && !p_.Queue->isFloating()) {
        const QRect a = p_.Message->geometry(), b = p_.Queue->geometry();
        // In a top or bottom area, a shared top edge means the same row and left order decides
        // which is first; in side areas the axes swap.
        const bool rows = AlongRows(Area(r.Message.Place));
        const bool sameRow = rows ? a.top() == b.top() : a.left() == b.left();
        const bool messageFirst = sameRow ? (rows ? a.left() < b.left() : a.top() < b.top())
                                          : (rows ? a.top() < b.top() : a.left() < b.left());
        // Example: both in the bottom area with equal tops, Message at left 0 and Queue at left
        // 300, gives the same row 0, Message at position 0 and Queue at position 1.
        r.Message.DockRow = r.Queue.DockRow = 0;
        r.Message.DockPos = r.Queue.DockPos = 0;
        (sameRow ? (messageFirst ? r.Queue.DockPos : r.Message.DockPos)
                 : (messageFirst ? r.Queue.DockRow : r.Message.DockRow)) = 1;
    }
    return r;
}

// Each panel is taken from whichever main window holds it and added to its stored place's host and
// area.
void TLayoutManager::PlacePanels(const TLayoutRecord& r) {
    struct Item {
        QDockWidget* Dock;
        const TPanelLayout* Layout;
    };
    Item items[] = {{p_.Message, &r.Message}, {p_.Queue, &r.Queue}};
    for (const Item& it : items) {
        QMainWindow* to = Host(it.Layout->Place);
        if (it.Dock->isFloating())
            it.Dock->setFloating(false); // a floating panel could sit outside every screen
        if (auto* from = qobject_cast<QMainWindow*>(it.Dock->parentWidget()))
            from->removeDockWidget(it.Dock);
        to->addDockWidget(Area(it.Layout->Place), it.Dock);
    }
    // Ordered by (DockRow, DockPos), so items[0] is the panel that comes first. splitDockWidget
    // then puts the second after it, along the area for one row and across it otherwise; the later
    // loops keep this order.
    const bool shared = r.Message.Place == r.Queue.Place;
    if (shared) {
        const auto key = [](const TPanelLayout* l) { return std::pair(l->DockRow, l->DockPos); };
        if (key(items[1].Layout) < key(items[0].Layout))
            std::swap(items[0], items[1]);
        const Qt::DockWidgetArea area = Area(r.Message.Place);
        const bool sameRow = items[0].Layout->DockRow == items[1].Layout->DockRow;
        const Qt::Orientation along = AlongRows(area) ? Qt::Horizontal : Qt::Vertical;
        const Qt::Orientation across = along == Qt::Horizontal ? Qt::Vertical : Qt::Horizontal;
        Host(r.Message.Place)->splitDockWidget(items[0].Dock, items[1].Dock, sameRow ? along : across);
    }
    // Visibility is set only after placing, since addDockWidget may show a dock.
    for (const Item& it : items)
        it.Dock->setVisible(it.Layout->Visible);
    for (const Item& it : items) {
        const Qt::DockWidgetArea area = Area(it.Layout->Place);
        QMainWindow* host = Host(it.Layout->Place);
        // A stored size of 0 still gives 40 px of height or 60 px of width.
        if (AlongRows(area))
            host->resizeDocks({it.Dock}, {std::max(40, it.Layout->DockedHeight)}, Qt::Vertical);
        else
            host->resizeDocks({it.Dock}, {std::max(60, it.Layout->DockedWidth)}, Qt::Horizontal);
    }
    // Two panels sharing one top or bottom row split its width by their stored split widths, but
    // only when both are positive.
    if (shared && items[0].Layout->DockRow == items[1].Layout->DockRow && items[0].Layout->SplitWidth > 0 &&
        items[1].Layout->SplitWidth > 0 && AlongRows(Area(r.Message.Place)))
        Host(r.Message.Place)
            ->resizeDocks({items[0].Dock, items[1].Dock},
                          {items[0].Layout->SplitWidth, items[1].Layout->SplitWidth}, Qt::Horizontal);
}

// The main toolbar and the address bar sit on lines of their own in the top area, below the menu
// bar (which Qt keeps above the area: its row is kept as stored). A toolbar row right after the
// menu bar's (or before it) puts the toolbar above the address bar, a larger one below it. Other
// bars of the area stay where they are.
void TLayoutManager::ApplyToolbarRow(const TLayoutRecord& record) {
    // below holds for a toolbar row at least two past the menu bar's row. With MenuBarRow 0, row 1
    // keeps the toolbar above the address bar and row 2 puts it below.
    QMainWindow* w = p_.Window;
    QToolBar* main = p_.MainToolbar;
    QToolBar* address = p_.AddressBar;
    const bool below = record.ToolbarRow > record.MenuBarRow + 1;
    // Nothing is done when the bar is already on that side or when either bar has left the top
    // area.
    if (!main || !address || below == toolbarBelow_ || w->toolBarArea(main) != Qt::TopToolBarArea ||
        w->toolBarArea(address) != Qt::TopToolBarArea)
        return;
    // Adding a bar again can change its visibility, so a hide made on purpose is restored
    // afterwards.
    const bool mainShown = !ExplicitlyHidden(main);
    if (below) {
        // The bar is appended at the area's end after the address bar, and the break before it
        // starts a line of its own.
        w->removeToolBarBreak(main);
        w->addToolBar(Qt::TopToolBarArea, main); // at the end of the last line, after the address bar
        w->insertToolBarBreak(main);
    } else {
        // The main bar goes in front of the address bar, and the break before the address bar
        // moves that bar to the next line.
        w->removeToolBarBreak(main);
        w->insertToolBar(address, main); // on the address bar's line, in front of it
        w->insertToolBarBreak(address);
    }
    main->setVisible(mainShown);
    toolbarBelow_ = below;
}

// When both bars are visible, their geometry decides the side, which catches a bar dragged by
// hand; otherwise the last applied side does.
int32_t TLayoutManager::CapturedToolbarRow() const {
    const int32_t stored = current_.ToolbarRow;
    bool below = toolbarBelow_;
    if (p_.MainToolbar && p_.AddressBar && p_.MainToolbar->isVisible() && p_.AddressBar->isVisible())
        below = p_.MainToolbar->geometry().top() > p_.AddressBar->geometry().top(); // moved by hand
    // The stored row stands while it says the same; otherwise the nearest row that says it.
    if (below == (stored > current_.MenuBarRow + 1))
        return stored;
    // Example: MenuBarRow 0, stored row 1 and the bar dragged below the address bar give row 2.
    return std::clamp<int32_t>(current_.MenuBarRow + (below ? 2 : 1), 0, kLayoutMaxRow);
}

void TLayoutManager::ApplySplitter(bool again) {
    QSplitter* s = p_.Splitter;
    // insertWidget moves an existing child, so index 0 takes the pane that comes first.
    s->setOrientation(sideBySide_ ? Qt::Horizontal : Qt::Vertical);
    // Side by side the local pane comes first; stacked the remote pane is on top.
    s->insertWidget(0, sideBySide_ ? static_cast<QWidget*>(p_.LocalHost) : p_.RemoteHost);
    const int localIndex = s->indexOf(p_.LocalHost);
    // Stretch 0 keeps the local pane's size when the window is resized and gives the change to the
    // remote pane.
    s->setStretchFactor(localIndex, 0);
    s->setStretchFactor(1 - localIndex, 1);
    const int extent = sideBySide_ ? s->width() : s->height();
    int local = sideBySide_ ? localWidth_ : localHeight_;
    int rest = 0;
    // The splitter needs room for the handle and more than 40 px. Example: extent 1000 and local
    // 330 stay within 20..976, giving sizes 330 and 666.
    if (s->isVisible() && extent > 2 * kSplitterHandle + 40) {
        local = std::clamp(local, 20, extent - kSplitterHandle - 20);
        rest = extent - kSplitterHandle - local;
    } else {
        // Sizes given before the window is laid out are only proportions: applied again once
        // the splitter has a size.
        rest = std::max(local, 200) * 3;
        splitterPending_ = true;
    }
    s->setSizes(localIndex == 0 ? QList<int>{local, rest} : QList<int>{rest, local});
    // Moved panels and a new orientation lay the window out again once the events are handled,
    // which shares the splitter's space anew: the sizes are given once more after that.
    if (again)
        QTimer::singleShot(0, this, [this] { ApplySplitter(false); });
}

// It watches the splitter and each switch's widget (installed in RegisterActions) and returns the
// base class's answer, so no event is swallowed.
bool TLayoutManager::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // A part shown or hidden by other means (a panel's close button, a search that opens
        // the result panel): the view menu follows once the change is done.
        if (watched != p_.Splitter && !refreshPending_) {
            // The flag folds a burst of show and hide events into one queued RefreshChecks.
            refreshPending_ = true;
            QTimer::singleShot(0, this, [this] {
                refreshPending_ = false;
                RefreshChecks();
            });
        }
        break;
    default:
        break;
    }
    if (splitterPending_ && watched == p_.Splitter && event->type() == QEvent::Resize) {
        QSplitter* s = p_.Splitter;
        // The first Resize that gives a visible splitter more than 50 px applies the remembered
        // size for real, followed by its delayed second pass.
        if (s->isVisible() && (s->orientation() == Qt::Horizontal ? s->width() : s->height()) > 50) {
            splitterPending_ = false;
            ApplySplitter();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TLayoutManager::SetSideBySide(bool sideBySide) {
    if (sideBySide == sideBySide_)
        return;
    // The current extent is saved into the old orientation's field so that switching back restores
    // it; an extent of 0, before layout, keeps the remembered value.
    if (const int extent = LocalExtent(); extent > 0)
        (sideBySide_ ? localWidth_ : localHeight_) = extent;
    sideBySide_ = sideBySide;
    current_.SideBySide = sideBySide;
    config_.Layout.SetInt("Layerout", sideBySide ? 1 : 0);
    ApplySplitter();
}

void TLayoutManager::Apply(const TLayoutRecord& record) {
    // Set first, so that ApplyToolbarRow and later captures see the new record.
    current_ = record;
    QMainWindow* w = p_.Window;
    // Within the screen the window is on: a record from a larger screen never leaves parts of
    // the window out of reach.
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    // Without any screen, a 1920×1080 area is assumed.
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // The lower bound is capped at the available size to keep std::clamp's low bound at most its
    // high bound. Example: 1600×900 on a 1366×728 area gives 1366×728.
    const int width = std::clamp<int>(record.WindowWidth, std::min(400, avail.width()), avail.width());
    const int height = std::clamp<int>(record.WindowHeight, std::min(300, avail.height()), avail.height());
    if (record.Maximized) {
        // Only the minimized bit is cleared, so other state flags stay as they were.
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    } else {
        w->setWindowState(Qt::WindowNoState);
        w->resize(width, height);
        // A window whose top-left corner is off the available area is moved to the area's
        // top-left.
        if (!avail.contains(w->frameGeometry().topLeft()) || !avail.intersects(w->frameGeometry()))
            w->move(avail.topLeft());
    }
    // Panels are placed before the splitter because moving them lays the window out again;
    // ApplySplitter's second pass follows that.
    PlacePanels(record);
    ApplyToolbarRow(record);
    localWidth_ = record.LocalWidth;
    localHeight_ = record.LocalHeight;
    sideBySide_ = record.SideBySide;
    config_.Layout.SetInt("Layerout", sideBySide_ ? 1 : 0);
    ApplySplitter();
    RefreshChecks();
}

void TLayoutManager::ApplyDefaultLayout() {
    Apply(DefaultLayout());
    // The folder tree gets 168 px only when the callback was given.
    if (p_.SetFolderTreeWidth)
        p_.SetFolderTreeWidth(168);
}

void TLayoutManager::ApplyPresetLayout(int index) {
    // Outside a shown window, a 1100×560 work area is assumed; the present capture goes with it as
    // the preset's base.
    const QRect work = p_.Splitter->isVisible() ? p_.Splitter->rect() : QRect(0, 0, 1100, 560);
    Apply(PresetLayout(index, Capture(), work.width(), work.height()));
}

bool TLayoutManager::ApplyNamedLayout(const std::string& name) {
    TBytes bytes;
    size_t stored = 0;
    // An unknown name returns false before anything changes.
    if (!db_.GetLayout(name, bytes, &stored))
        return false;
    // A blob of another length is damage too (the store pads and cuts it to the record's size).
    TLayoutRecord record = DefaultLayout();
    // A wrong stored length is never decoded, so the default record starting here is what gets
    // applied.
    const TLayoutDecode result =
        stored == kLayoutRecordSize ? DecodeLayoutRecord(bytes, record) : TLayoutDecode::WrongSize;
    // Even a damaged record is applied and then reported, and the call returns true.
    Apply(record);
    if (p_.SetFolderTreeWidth)
        p_.SetFolderTreeWidth(168);
    if (result != TLayoutDecode::Ok)
        prompts_.InfoBox(LayoutDecodeMessage(result), "提示");
    return true;
}

bool TLayoutManager::SaveNamedLayout(const std::string& name) {
    // Returns the database's result for the encoded current capture.
    return db_.SaveLayout(name, EncodeLayoutRecord(Capture()));
}

std::vector<std::string> TLayoutManager::NamedLayouts() const {
    return db_.ListLayouts();
}

bool TLayoutManager::DeleteNamedLayout(const std::string& name) {
    return db_.DeleteLayout(name);
}

void TLayoutManager::LoadAutomatic() {
    // At start current_ is the design layout, so keys missing from the layout section keep those
    // values.
    TLayoutRecord base = current_;
    // The view state's local width stands when the layout file has none.
    if (!config_.Layout.Int("pnLocalWidth") && config_.pnLocalWidth > 0 &&
        config_.pnLocalWidth <= kLayoutMaxExtent)
        base.LocalWidth = config_.pnLocalWidth;
    Apply(LayoutFromLayerConfig(config_.Layout, base));
}

void TLayoutManager::StoreAutomatic() {
    // The minimized state goes separately, since Capture never records a minimized window as
    // maximized.
    LayoutToLayerConfig(Capture(), p_.Window->isMinimized(), config_.Layout);
}

void TLayoutManager::ApplyViewState() {
    const TConfigOptions& o = config_;
    // Each switch reads its option through its member pointer; SetShown refreshes the check marks
    // each time.
    for (const TViewSwitch& sw : ViewSwitches())
        SetShown(sw.Part, o.*sw.Shown);
    ApplyTheme(ThemeIndex(o.Theme));
    RefreshChecks();
}

void TLayoutManager::StoreViewState() {
    TConfigOptions& o = config_;
    for (const TViewSwitch& sw : ViewSwitches())
        if (sw.Column >= 0 ? static_cast<bool>(p_.ColumnShown) : PartWidget(sw.Part) != nullptr)
            o.*sw.Shown = Shown(sw.Part);
    o.Theme = ThemeAt(theme_).Name;
    o.pnLocalWidth = Capture().LocalWidth;
}

// Null for the column parts and for any part whose widget was not given, such as the main toolbar
// before SetMainToolbar.
QWidget* TLayoutManager::PartWidget(TViewPart part) const {
    switch (part) {
    case TViewPart::Queue:
        return p_.Queue;
    case TViewPart::MessageWindow:
        return p_.Message;
    case TViewPart::SearchResult:
        return p_.SearchResult;
    case TViewPart::MainToolbar:
        return p_.MainToolbar;
    case TViewPart::StatusBar:
        return p_.Status;
    case TViewPart::AddressBar:
        return p_.AddressBar;
    case TViewPart::TrafficLabel:
        return p_.TrafficLabel;
    case TViewPart::SelectionLabel:
        return p_.SelectionLabel;
    case TViewPart::PathLabel:
        return p_.PathLabel;
    case TViewPart::FolderTree:
        return p_.FolderTree;
    default:
        return nullptr; // a column of the remote views
    }
}

bool TLayoutManager::Shown(TViewPart part) const {
    const TViewSwitch& sw = ViewSwitch(part);
    if (IsColumnSwitch(sw))
        return p_.ColumnShown ? p_.ColumnShown(sw.Column) : true;
    const QWidget* w = PartWidget(part);
    return w && !ExplicitlyHidden(w);
}

void TLayoutManager::SetShown(TViewPart part, bool shown) {
    const TViewSwitch& sw = ViewSwitch(part);
    if (IsColumnSwitch(sw)) {
        if (p_.SetColumnShown)
            p_.SetColumnShown(sw.Column, shown);
    } else if (QWidget* w = PartWidget(part)) {
        w->setVisible(shown);
    }
    RefreshChecks();
}

void TLayoutManager::RefreshChecks() {
    // Before RegisterActions there are no items to update.
    if (!actions_)
        return;
    actions_->Update();
    // The items Qt made for the docks and bars keep their own check: it follows a hide only while
    // the window is on show, so it is set here from the parts as well.
    for (const TViewSwitch& sw : ViewSwitches())
        if (QAction* a = actions_->Find(QString::fromLatin1(sw.Id)); a && a->isCheckable())
            a->setChecked(Shown(sw.Part));
}

void TLayoutManager::ApplyTheme(int index) {
    // An index out of range falls back to theme 1.
    theme_ = index >= 0 && index < kThemeCount ? index : 1;
    const TThemeSpec& t = ThemeAt(theme_);
    // One style for every theme, so that the colours look the same on every desktop.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0)
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
    QPalette pal;
    pal.setColor(QPalette::Window, Rgb(t.Window));
    pal.setColor(QPalette::WindowText, Rgb(t.Text));
    pal.setColor(QPalette::Base, Rgb(t.Base));
    pal.setColor(QPalette::AlternateBase, Rgb(t.AlternateBase));
    pal.setColor(QPalette::Button, Rgb(t.Button));
    pal.setColor(QPalette::ButtonText, Rgb(t.Text));
    pal.setColor(QPalette::Text, Rgb(t.Text));
    pal.setColor(QPalette::ToolTipBase, Rgb(t.Base));
    pal.setColor(QPalette::ToolTipText, Rgb(t.Text));
    pal.setColor(QPalette::Highlight, Rgb(t.Highlight));
    pal.setColor(QPalette::HighlightedText, Rgb(t.HighlightedText));
    // The palette goes to both the application and the window, so a palette already set on the
    // window is replaced too.
    QApplication::setPalette(pal);
    p_.Window->setPalette(pal);
    // Kept in the options, so StoreViewState and ThemeIndex see the name.
    config_.Theme = t.Name;
    if (actions_)
        actions_->Update();
}

void TLayoutManager::RegisterActions(TActionTable& actions) {
    // Kept for RefreshChecks, ApplyTheme and BuildMenus, which all need the table.
    actions_ = &actions;
    for (int i = 0; i < kPresetCount; ++i)
        actions.Add({QStringLiteral("layout.preset%1").arg(i), QString::fromUtf8(PresetCaption(i)),
                     QStringLiteral("应用预设的界面布局"), [this, i] { ApplyPresetLayout(i); }});
    actions.Add({QStringLiteral("layout.default"), QStringLiteral("默认布局"),
                 QStringLiteral("恢复默认的界面布局"), [this] { ApplyDefaultLayout(); }});
    actions.Add({QStringLiteral("layout.save"), QStringLiteral("保存界面布局(左边框输入布局名称)"),
                 QStringLiteral("以布局框中的名称保存当前界面布局"), [this] { SaveFromBox(); }});
    actions.Add({QStringLiteral("layout.delete"), QStringLiteral("删除界面布局"),
                 QStringLiteral("删除保存的界面布局"), [this] { ShowManageDialog(); }});
    actions.Add({QStringLiteral("layout.manage"), QStringLiteral("管理界面布局..."),
                 QStringLiteral("管理保存的界面布局"), [this] { ShowManageDialog(); }});
    for (int i = 0; i < kThemeCount; ++i) {
        TActionSpec spec{QStringLiteral("theme.%1").arg(QString::fromLatin1(ThemeAt(i).Name)),
                         QString::fromUtf8(ThemeAt(i).Caption), QStringLiteral("切换界面风格"),
                         [this, i] { ApplyTheme(i); }};
        // The check follows theme_, so a theme applied by other means is marked too.
        spec.Checked = [this, i] { return theme_ == i; };
        actions.Add(spec);
    }
    // The toolbar's own toggle action is adopted under its switch id, so the loop below finds it
    // rather than making a second item.
    if (p_.MainToolbar)
        actions.Adopt(QStringLiteral("view.mainToolbar"), p_.MainToolbar->toggleViewAction(),
                      QStringLiteral("工具栏"), QStringLiteral("显示或隐藏工具栏"));
    // One item per switch: the ones other parts registered get the view menu's names, the rest
    // are made here. Every one refreshes all check marks once its part changed.
    for (const TViewSwitch& sw : ViewSwitches()) {
        const QString id = QString::fromLatin1(sw.Id);
        const QString caption = QString::fromUtf8(sw.Caption);
        QAction* a = actions.Find(id);
        if (a) {
            a->setText(caption);
            // Items made elsewhere hide or show their part themselves; here they only refresh the
            // marks afterwards.
            connect(a, &QAction::triggered, this, [this] { RefreshChecks(); });
        } else if (IsColumnSwitch(sw) ? static_cast<bool>(p_.SetColumnShown)
                                      : PartWidget(sw.Part) != nullptr) {
            const TViewPart part = sw.Part;
            TActionSpec spec{id, caption,
                             IsColumnSwitch(sw) && sw.Part != TViewPart::RowMark
                                 ? QStringLiteral("显示或隐藏远程视图的") + caption + QStringLiteral("列")
                                 : QStringLiteral("显示或隐藏") + caption,
                             [this, part] { SetShown(part, !Shown(part)); }};
            spec.Checked = [this, part] { return Shown(part); };
            a = actions.Add(spec);
        }
        if (a)
            a->setCheckable(true);
        // With the filter installed, a hide by any other means updates the marks (see
        // eventFilter).
        if (QWidget* w = PartWidget(sw.Part))
            w->installEventFilter(this);
    }
    RefreshChecks();
}

// Requires RegisterActions first, since actions_ is dereferenced.
void TLayoutManager::BuildMenus(QMenuBar* bar, QMenu* view) {
    TActionTable& t = *actions_;
    if (view) {
        // The switches in groups: panels, bars, the remote views' columns, the remote labels.
        for (const TViewSwitch& sw : ViewSwitches()) {
            if (sw.Part == TViewPart::FolderTree) // beside the view styles, where the window put it
                continue;
            const QString id = QString::fromLatin1(sw.Id);
            // A switch without a registered item is skipped, along with its separator.
            if (!t.Find(id))
                continue;
            // These parts open the bar, column and label groups, which relies on ViewSwitches'
            // order.
            if (sw.Part == TViewPart::Queue || sw.Part == TViewPart::MainToolbar ||
                sw.Part == TViewPart::RowMark || sw.Part == TViewPart::TrafficLabel)
                view->addSeparator();
            t.Fill(view, QStringList{id});
        }
        view->addSeparator();
        QMenu* themes = view->addMenu(QStringLiteral("界面风格"));
        for (int i = 0; i < kThemeCount; ++i)
            t.Fill(themes, QStringList{QStringLiteral("theme.%1").arg(QString::fromLatin1(ThemeAt(i).Name))});
    }
    QMenu* layout = bar->addMenu(QStringLiteral("布局"));
    t.Fill(layout, {"layout.preset0", "layout.preset1", "layout.preset2", "layout.preset3", "-",
                    "layout.default", "-", "layout.save", "layout.delete", "layout.manage"});
    box_ = new QComboBox(bar);
    box_->setObjectName(QStringLiteral("layoutBox"));
    box_->setEditable(true);
    box_->setMinimumWidth(140);
    // NoInsert keeps typed names out of the list until SaveFromBox stores them.
    box_->setInsertPolicy(QComboBox::NoInsert);
    box_->lineEdit()->setPlaceholderText(QStringLiteral("布局名称"));
    bar->setCornerWidget(box_, Qt::TopRightCorner);
    // Picking an entry applies the named layout; an unknown name changes nothing.
    connect(box_, &QComboBox::activated, this,
            [this](int index) { ApplyNamedLayout(box_->itemText(index).toStdString()); });
    RefillLayoutBox();
}

void TLayoutManager::RefillLayoutBox() {
    if (!box_)
        return;
    // The typed text is kept across the refill, and the blocker stops the clearing and adding from
    // emitting signals.
    const QString text = box_->currentText();
    const QSignalBlocker block(box_);
    box_->clear();
    for (const std::string& name : NamedLayouts())
        box_->addItem(QString::fromStdString(name));
    box_->setEditText(text);
}

void TLayoutManager::SaveFromBox() {
    // The name is trimmed, so a name of spaces only counts as empty.
    const std::string name = box_ ? Trim(box_->currentText().toStdString()) : std::string();
    if (name.empty()) {
        // With no name, a balloon hint appears at the box when the window has one, and nothing is
        // saved.
        auto* balloon = p_.Window->findChild<TQBalloonHint*>();
        if (balloon && box_)
            balloon->ShowAt(box_, QStringLiteral("提示"), QStringLiteral("请输入或选择一个布局名称"),
                            kIconInfo);
        return;
    }
    SaveNamedLayout(name);
    // Refilled so that a new name appears in the box.
    RefillLayoutBox();
    prompts_.InfoBox("当前布局保存成功。", "提示");
}

void TLayoutManager::ShowManageDialog() {
    // The dialog works through callbacks into this object, so its deletions reach the database and
    // refill the box.
    dialogs_.Open<TfmManageLayerOut>([this](QWidget* parent) {
        return new TfmManageLayerOut(parent, {[this] { return NamedLayouts(); },
                                              [this](const std::string& n) { DeleteNamedLayout(n); },
                                              [this] { RefillLayoutBox(); }});
    });
}

} // namespace tarnwick
