#pragma once
// The window's arrangement applied and read back: the pane order and sizes (a splitter holding
// the local and remote panes, each a nested main window with dock areas of its own), the places
// of the message and queue panels, the window's size, the default and preset layouts, named
// layouts in the configuration database, the automatic layout file, the colour themes and the
// switches that show or hide the window's parts.
#include <QObject>
#include <QPointer>
#include <functional>

#include "mainwindow/layout/LayoutRecord.h"
#include "mainwindow/layout/ViewSwitches.h"

class QComboBox;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMenu;
class QMenuBar;
class QSplitter;
class QStatusBar;
class QToolBar;
class QWidget;

namespace tarnwick {

class TActionTable;
class TConfigDatabaseMng;
class TDialogOpener;
class UiPrompts;
struct TConfigOptions;
class TConfigManage;

class TLayoutManager final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        QMainWindow* Window = nullptr;
        QSplitter* Splitter = nullptr;
        QMainWindow* LocalHost = nullptr;  // holds the local pane
        QMainWindow* RemoteHost = nullptr; // holds the remote pane
        QDockWidget* Message = nullptr;
        QDockWidget* Queue = nullptr;
        QToolBar* MainToolbar = nullptr;
        QToolBar* AddressBar = nullptr;
        QStatusBar* Status = nullptr;
        QWidget* SearchResult = nullptr;   // "搜索结果栏"
        QWidget* PathLabel = nullptr;      // "服务器远程路径栏"
        QWidget* SelectionLabel = nullptr; // "服务器文件信息栏"
        QWidget* TrafficLabel = nullptr;   // "服务器及时流量栏"
        QWidget* FolderTree = nullptr;     // "文件夹" (the folder tree of the list style)
        std::function<void(int)> SetFolderTreeWidth;
        // The optional columns of the remote views (row marks, size, date, attributes).
        std::function<void(int column, bool shown)> SetColumnShown;
        std::function<bool(int column)> ColumnShown;
    };
    TLayoutManager(Parts parts, TConfigManage& config, TConfigDatabaseMng& db, UiPrompts& prompts,
                   TDialogOpener& dialogs);

    // The window as it is now (what a named layout or the automatic file stores).
    TLayoutRecord Capture() const;
    // Makes the window look as record says; sizes are kept within the screen.
    void Apply(const TLayoutRecord& record);

    bool SideBySide() const { return sideBySide_; }
    // Changes the pane order; each order keeps its own local size (width side by side, height
    // stacked), so switching back restores it.
    void SetSideBySide(bool sideBySide);

    void ApplyDefaultLayout();
    void ApplyPresetLayout(int index);
    // False when there is no such name (nothing changes). A damaged record gives the default
    // layout and a notice.
    bool ApplyNamedLayout(const std::string& name);
    bool SaveNamedLayout(const std::string& name);
    std::vector<std::string> NamedLayouts() const;
    bool DeleteNamedLayout(const std::string& name);

    // LayerConfig.ini (already read into the configuration) applied at start; missing keys keep
    // the window's design. StoreAutomatic puts the window's state back for writing at exit.
    void LoadAutomatic();
    void StoreAutomatic();
    // [Visible], [Option] Theme and pnLocalWidth of the view state.
    void ApplyViewState();
    void StoreViewState();

    // Themes by index (ThemeAt); the options keep the name.
    void ApplyTheme(int index);
    int Theme() const { return theme_; }

    // The main toolbar is made with the menus, the search result panel with the remote tools,
    // both after this object.
    void SetMainToolbar(QToolBar* bar) { p_.MainToolbar = bar; }
    void SetSearchResult(QWidget* panel) { p_.SearchResult = panel; }

    // The parts of the view menu's switches. A part counts as shown unless it was hidden on
    // purpose, so that the answer is the same before the window is first shown.
    bool Shown(TViewPart part) const;
    void SetShown(TViewPart part, bool shown);
    // Every switch's check mark from its part's visibility.
    void RefreshChecks();
    // "layout.*", "theme.*" and the show/hide switches "view.*".
    void RegisterActions(TActionTable& actions);
    // The "布局" menu and the layout box at the end of the menu bar; the switches into view.
    void BuildMenus(QMenuBar* bar, QMenu* view);
    QComboBox* LayoutBox() const { return box_; }
    void RefillLayoutBox();
    // "保存界面布局": the name typed in the layout box.
    void SaveFromBox();
    void ShowManageDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMainWindow* Host(TDockPlace place) const;
    static Qt::DockWidgetArea Area(TDockPlace place);
    bool PlaceOf(QDockWidget* dock, TDockPlace& place) const;
    void PlacePanels(const TLayoutRecord& record);
    void ApplySplitter(bool again = true);
    int LocalExtent() const; // the local pane's size along the splitter now (0 when not laid out)
    QWidget* PartWidget(TViewPart part) const;
    // The main toolbar's row in the top area: above or below the address bar.
    void ApplyToolbarRow(const TLayoutRecord& record);
    int32_t CapturedToolbarRow() const;

    Parts p_;
    TConfigManage& config_;
    TConfigDatabaseMng& db_;
    UiPrompts& prompts_;
    TDialogOpener& dialogs_;
    TActionTable* actions_ = nullptr;
    QComboBox* box_ = nullptr;
    TLayoutRecord current_; // the record last applied, for what cannot be measured
    bool sideBySide_ = true;
    int localWidth_ = 287;
    int localHeight_ = 300;
    int theme_ = 1;
    bool splitterPending_ = false;
    bool refreshPending_ = false;
    bool toolbarBelow_ = false; // the main toolbar is below the address bar (built above it)
};

} // namespace tarnwick
