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

#include "common/StringUtils.h"
#include "mainwindow/UiPrompts.h"
#include "mainwindow/layout/ui/TfmManageLayerOut.h"
#include "mainwindow/ui/TActionTable.h"
#include "mainwindow/ui/TDialogOpener.h"
#include "mainwindow/ui/TQBalloonHint.h"
#include "store/TConfigDatabaseMng.h"
#include "store/TConfigManage.h"

namespace tarnwick {

namespace {

constexpr int kSplitterHandle = 4;

// The arrangement of a window nobody has arranged yet.
TLayoutRecord DesignLayout() {
    TLayoutRecord r = DefaultLayout();
    r.Maximized = false;
    r.WindowWidth = 1100;
    r.WindowHeight = 720;
    r.LocalWidth = 330;
    r.LocalHeight = 300;
    return r;
}

bool AlongRows(Qt::DockWidgetArea area) {
    return area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
}

int32_t Extent(int v) {
    return std::clamp(v, 0, static_cast<int>(kLayoutMaxExtent));
}

QColor Rgb(uint32_t v) {
    return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

} // namespace

TLayoutManager::TLayoutManager(Parts parts, TConfigManage& config, TConfigDatabaseMng& db, UiPrompts& prompts,
                               TDialogOpener& dialogs)
    : QObject(parts.Window), p_(std::move(parts)), config_(config), db_(db), prompts_(prompts),
      dialogs_(dialogs) {
    current_ = DesignLayout();
    localWidth_ = current_.LocalWidth;
    localHeight_ = current_.LocalHeight;
    p_.Splitter->setHandleWidth(kSplitterHandle);
    p_.Splitter->setChildrenCollapsible(false);
    p_.Splitter->installEventFilter(this);
    for (QMainWindow* host : {p_.Window, p_.LocalHost, p_.RemoteHost}) {
        host->setDockNestingEnabled(true);
        host->setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    }
    // A panel dragged onto a pane's own dock area moves there like onto the window's.
    for (QDockWidget* dock : {p_.Message, p_.Queue})
        dock->setAllowedAreas(Qt::AllDockWidgetAreas);
}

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

int TLayoutManager::LocalExtent() const {
    QSplitter* s = p_.Splitter;
    if (!s->isVisible())
        return 0;
    const int index = s->indexOf(p_.LocalHost);
    const QList<int> sizes = s->sizes();
    return index >= 0 && index < sizes.size() ? sizes[index] : 0;
}

TLayoutRecord TLayoutManager::Capture() const {
    TLayoutRecord r = current_;
    r.SideBySide = sideBySide_;
    const int extent = LocalExtent();
    r.LocalWidth = Extent(sideBySide_ && extent > 0 ? extent : localWidth_);
    r.LocalHeight = Extent(!sideBySide_ && extent > 0 ? extent : localHeight_);
    QMainWindow* w = p_.Window;
    const bool minimized = w->isMinimized();
    r.Maximized = w->isMaximized() && !minimized;
    const QSize size = (w->isMaximized() || minimized) && w->normalGeometry().isValid()
                           ? w->normalGeometry().size()
                           : w->size();
    r.WindowWidth = Extent(size.width());
    r.WindowHeight = Extent(size.height());
    const std::pair<QDockWidget*, TPanelLayout TLayoutRecord::*> panels[] = {
        {p_.Message, &TLayoutRecord::Message}, {p_.Queue, &TLayoutRecord::Queue}};
    for (const auto& [dock, field] : panels) {
        TPanelLayout& l = r.*field;
        l.Visible = !dock->isHidden();
        PlaceOf(dock, l.Place);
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
        const bool rows = AlongRows(Area(r.Message.Place));
        const bool sameRow = rows ? a.top() == b.top() : a.left() == b.left();
        const bool messageFirst = sameRow ? (rows ? a.left() < b.left() : a.top() < b.top())
                                          : (rows ? a.top() < b.top() : a.left() < b.left());
        r.Message.DockRow = r.Queue.DockRow = 0;
        r.Message.DockPos = r.Queue.DockPos = 0;
        (sameRow ? (messageFirst ? r.Queue.DockPos : r.Message.DockPos)
                 : (messageFirst ? r.Queue.DockRow : r.Message.DockRow)) = 1;
    }
    return r;
}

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
    for (const Item& it : items)
        it.Dock->setVisible(it.Layout->Visible);
    for (const Item& it : items) {
        const Qt::DockWidgetArea area = Area(it.Layout->Place);
        QMainWindow* host = Host(it.Layout->Place);
        if (AlongRows(area))
            host->resizeDocks({it.Dock}, {std::max(40, it.Layout->DockedHeight)}, Qt::Vertical);
        else
            host->resizeDocks({it.Dock}, {std::max(60, it.Layout->DockedWidth)}, Qt::Horizontal);
    }
    if (shared && items[0].Layout->DockRow == items[1].Layout->DockRow && items[0].Layout->SplitWidth > 0 &&
        items[1].Layout->SplitWidth > 0 && AlongRows(Area(r.Message.Place)))
        Host(r.Message.Place)
            ->resizeDocks({items[0].Dock, items[1].Dock},
                          {items[0].Layout->SplitWidth, items[1].Layout->SplitWidth}, Qt::Horizontal);
}

void TLayoutManager::ApplySplitter(bool again) {
    QSplitter* s = p_.Splitter;
    s->setOrientation(sideBySide_ ? Qt::Horizontal : Qt::Vertical);
    // Side by side the local pane comes first; stacked the remote pane is on top.
    s->insertWidget(0, sideBySide_ ? static_cast<QWidget*>(p_.LocalHost) : p_.RemoteHost);
    const int localIndex = s->indexOf(p_.LocalHost);
    s->setStretchFactor(localIndex, 0);
    s->setStretchFactor(1 - localIndex, 1);
    const int extent = sideBySide_ ? s->width() : s->height();
    int local = sideBySide_ ? localWidth_ : localHeight_;
    int rest = 0;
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

bool TLayoutManager::eventFilter(QObject* watched, QEvent* event) {
    if (splitterPending_ && watched == p_.Splitter && event->type() == QEvent::Resize) {
        QSplitter* s = p_.Splitter;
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
    if (const int extent = LocalExtent(); extent > 0)
        (sideBySide_ ? localWidth_ : localHeight_) = extent;
    sideBySide_ = sideBySide;
    current_.SideBySide = sideBySide;
    config_.Layout.SetInt("Layerout", sideBySide ? 1 : 0);
    ApplySplitter();
}

void TLayoutManager::Apply(const TLayoutRecord& record) {
    current_ = record;
    QMainWindow* w = p_.Window;
    // Within the screen the window is on: a record from a larger screen never leaves parts of
    // the window out of reach.
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int width = std::clamp<int>(record.WindowWidth, std::min(400, avail.width()), avail.width());
    const int height = std::clamp<int>(record.WindowHeight, std::min(300, avail.height()), avail.height());
    if (record.Maximized) {
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    } else {
        w->setWindowState(Qt::WindowNoState);
        w->resize(width, height);
        if (!avail.contains(w->frameGeometry().topLeft()) || !avail.intersects(w->frameGeometry()))
            w->move(avail.topLeft());
    }
    PlacePanels(record);
    localWidth_ = record.LocalWidth;
    localHeight_ = record.LocalHeight;
    sideBySide_ = record.SideBySide;
    config_.Layout.SetInt("Layerout", sideBySide_ ? 1 : 0);
    ApplySplitter();
    if (actions_)
        actions_->Update();
}

void TLayoutManager::ApplyDefaultLayout() {
    Apply(DefaultLayout());
    if (p_.SetFolderTreeWidth)
        p_.SetFolderTreeWidth(168);
}

void TLayoutManager::ApplyPresetLayout(int index) {
    const QRect work = p_.Splitter->isVisible() ? p_.Splitter->rect() : QRect(0, 0, 1100, 560);
    Apply(PresetLayout(index, Capture(), work.width(), work.height()));
}

bool TLayoutManager::ApplyNamedLayout(const std::string& name) {
    TBytes bytes;
    size_t stored = 0;
    if (!db_.GetLayout(name, bytes, &stored))
        return false;
    // A blob of another length is damage too (the store pads and cuts it to the record's size).
    TLayoutRecord record = DefaultLayout();
    const TLayoutDecode result =
        stored == kLayoutRecordSize ? DecodeLayoutRecord(bytes, record) : TLayoutDecode::WrongSize;
    Apply(record);
    if (p_.SetFolderTreeWidth)
        p_.SetFolderTreeWidth(168);
    if (result != TLayoutDecode::Ok)
        prompts_.InfoBox(LayoutDecodeMessage(result), "提示");
    return true;
}

bool TLayoutManager::SaveNamedLayout(const std::string& name) {
    return db_.SaveLayout(name, EncodeLayoutRecord(Capture()));
}

std::vector<std::string> TLayoutManager::NamedLayouts() const {
    return db_.ListLayouts();
}

bool TLayoutManager::DeleteNamedLayout(const std::string& name) {
    return db_.DeleteLayout(name);
}

void TLayoutManager::LoadAutomatic() {
    TLayoutRecord base = current_;
    // The view state's local width stands when the layout file has none.
    if (!config_.Layout.Int("pnLocalWidth") && config_.pnLocalWidth > 0 &&
        config_.pnLocalWidth <= kLayoutMaxExtent)
        base.LocalWidth = config_.pnLocalWidth;
    Apply(LayoutFromLayerConfig(config_.Layout, base));
}

void TLayoutManager::StoreAutomatic() {
    LayoutToLayerConfig(Capture(), p_.Window->isMinimized(), config_.Layout);
}

void TLayoutManager::ApplyViewState() {
    const TConfigOptions& o = config_;
    p_.Queue->setVisible(o.VisibleQueue);
    p_.Message->setVisible(o.VisibleMessageWindow);
    if (p_.MainToolbar)
        p_.MainToolbar->setVisible(o.VisibleMainToolbar);
    if (p_.AddressBar)
        p_.AddressBar->setVisible(o.VisibleServerAddressBar);
    if (p_.Status)
        p_.Status->setVisible(o.VisibleStatusbar);
    if (p_.TrafficLabel)
        p_.TrafficLabel->setVisible(o.VisibleFTPTrafficBar);
    if (p_.SelectionLabel)
        p_.SelectionLabel->setVisible(o.VisibleFTPSelectedInfoBar);
    if (p_.PathLabel)
        p_.PathLabel->setVisible(o.VisibleFTPCurrentRemotePathBar);
    ApplyTheme(ThemeIndex(o.Theme));
    if (actions_)
        actions_->Update();
}

void TLayoutManager::StoreViewState() {
    TConfigOptions& o = config_;
    o.VisibleQueue = !p_.Queue->isHidden();
    o.VisibleMessageWindow = !p_.Message->isHidden();
    if (p_.MainToolbar)
        o.VisibleMainToolbar = !p_.MainToolbar->isHidden();
    if (p_.AddressBar)
        o.VisibleServerAddressBar = !p_.AddressBar->isHidden();
    if (p_.Status)
        o.VisibleStatusbar = !p_.Status->isHidden();
    if (p_.TrafficLabel)
        o.VisibleFTPTrafficBar = !p_.TrafficLabel->isHidden();
    if (p_.SelectionLabel)
        o.VisibleFTPSelectedInfoBar = !p_.SelectionLabel->isHidden();
    if (p_.PathLabel)
        o.VisibleFTPCurrentRemotePathBar = !p_.PathLabel->isHidden();
    o.Theme = ThemeAt(theme_).Name;
    o.pnLocalWidth = Capture().LocalWidth;
}

void TLayoutManager::ApplyTheme(int index) {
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
    QApplication::setPalette(pal);
    p_.Window->setPalette(pal);
    config_.Theme = t.Name;
    if (actions_)
        actions_->Update();
}

void TLayoutManager::RegisterActions(TActionTable& actions) {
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
        spec.Checked = [this, i] { return theme_ == i; };
        actions.Add(spec);
    }
    if (p_.MainToolbar)
        actions.Adopt(QStringLiteral("view.mainToolbar"), p_.MainToolbar->toggleViewAction(),
                      QStringLiteral("工具栏"), QStringLiteral("显示或隐藏工具栏"));
    if (p_.Status) {
        TActionSpec status{QStringLiteral("view.statusBar"), QStringLiteral("状态栏"),
                           QStringLiteral("显示或隐藏状态栏"),
                           [this] { p_.Status->setVisible(p_.Status->isHidden()); }};
        status.Checked = [this] { return !p_.Status->isHidden(); };
        actions.Add(status);
    }
    // The switches other parts registered, under the names of the view menu.
    const std::pair<const char*, const char*> names[] = {{"view.queue", "执行队列"},
                                                         {"view.messages", "消息窗口"},
                                                         {"view.addressBar", "地址栏"},
                                                         {"view.trafficLabel", "服务器及时流量栏"},
                                                         {"view.selectionLabel", "服务器文件信息栏"},
                                                         {"view.pathLabel", "服务器远程路径栏"}};
    for (const auto& [id, text] : names)
        if (auto* a = p_.Window->findChild<QAction*>(QString::fromLatin1(id)))
            a->setText(QString::fromUtf8(text));
}

void TLayoutManager::BuildMenus(QMenuBar* bar, QMenu* view) {
    TActionTable& t = *actions_;
    if (view) {
        view->addSeparator();
        QStringList ids;
        for (const char* id : {"view.mainToolbar", "view.statusBar"})
            if (p_.Window->findChild<QAction*>(QString::fromLatin1(id)))
                ids << QString::fromLatin1(id);
        t.Fill(view, ids);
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
    box_->setInsertPolicy(QComboBox::NoInsert);
    box_->lineEdit()->setPlaceholderText(QStringLiteral("布局名称"));
    bar->setCornerWidget(box_, Qt::TopRightCorner);
    connect(box_, &QComboBox::activated, this,
            [this](int index) { ApplyNamedLayout(box_->itemText(index).toStdString()); });
    RefillLayoutBox();
}

void TLayoutManager::RefillLayoutBox() {
    if (!box_)
        return;
    const QString text = box_->currentText();
    const QSignalBlocker block(box_);
    box_->clear();
    for (const std::string& name : NamedLayouts())
        box_->addItem(QString::fromStdString(name));
    box_->setEditText(text);
}

void TLayoutManager::SaveFromBox() {
    const std::string name = box_ ? Trim(box_->currentText().toStdString()) : std::string();
    if (name.empty()) {
        auto* balloon = p_.Window->findChild<TQBalloonHint*>();
        if (balloon && box_)
            balloon->ShowAt(box_, QStringLiteral("提示"), QStringLiteral("请输入或选择一个布局名称"),
                            kIconInfo);
        return;
    }
    SaveNamedLayout(name);
    RefillLayoutBox();
    prompts_.InfoBox("当前布局保存成功。", "提示");
}

void TLayoutManager::ShowManageDialog() {
    dialogs_.Open<TfmManageLayerOut>([this](QWidget* parent) {
        return new TfmManageLayerOut(parent, {[this] { return NamedLayouts(); },
                                              [this](const std::string& n) { DeleteNamedLayout(n); },
                                              [this] { RefillLayoutBox(); }});
    });
}

} // namespace tarnwick
