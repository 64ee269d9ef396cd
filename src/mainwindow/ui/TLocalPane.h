#pragma once
// The local side of the window: its tool bar ("上级目录", "书签", "手动定位路径", "根目录", the
// favourite folders), the path box with its history and completion, one folder of the local file
// system in the view type chosen (large or small icons, list, report), the free space of the
// folder's volume, and the context menu with the local commands.
#include <QWidget>
#include <functional>

#include "mainwindow/local/LocalView.h"

class QAbstractItemView;
class QAction;
class QComboBox;
class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeView;

namespace tarnwick {

class LocalFileModel;
class TActionTable;
class TDialogOpener;
class UiPrompts;

class TLocalPane final : public QWidget {
    Q_OBJECT
public:
    // What the pane asks of the rest of the window.
    struct Hooks {
        std::function<bool()> Connected;
        std::function<TSiteType()> CurrentSiteType;
        std::function<int()> DateFormat; // ServerDateTimeFormat
        // Entries of the program's clipboard downloaded into a local folder. Left empty, the
        // window's action "fileops.paste" is used when some part registered it (its data is set to
        // the folder first).
        std::function<bool()> CanPaste;
        std::function<void(const QString& folder)> Paste;
        // "书签" for the current folder (name, path); left empty, the action "bookmarks.addLocal".
        std::function<void(const QString& name, const QString& path)> AddBookmark;
        // Where the favourite folders are kept ("Config/history.dat").
        QString FavoritesFile;
    };

    explicit TLocalPane(QWidget* parent);
    // The local commands ("local.*") and the context menu; needs the window's actions and prompts.
    void RegisterActions(TActionTable& actions, UiPrompts& prompts, TDialogOpener& dialogs, Hooks hooks);

    // Shows folder when it is one; false otherwise (nothing changes).
    bool GoTo(const QString& folder);
    // The folder on show (downloads go there).
    QString Folder() const;
    // The selected files and folders (absolute paths) of the view on show.
    QStringList SelectedPaths() const;
    // The view on show (the report view or the icon/list view).
    QAbstractItemView* View() const;
    QTreeView* ReportView() const { return report_; }
    QListView* IconView() const { return icons_; }
    LocalFileModel* Model() const { return model_; }
    QComboBox* PathBox() const { return path_; }
    QToolBar* ToolBar() const { return bar_; }
    QLabel* FreeSpaceLabel() const { return space_; }
    // The tool bar's "书签" button (nullptr before RegisterActions).
    QToolButton* BookmarkButton() const { return bookmarkButton_; }
    // The drop-down menu of that button, when the bookmark feature brings its own (with the
    // bookmarks themselves); otherwise the button offers "添加书签..." and "管理书签...".
    void SetBookmarkMenu(QMenu* menu);

    TLocalViewType ViewType() const { return viewType_; }
    void SetViewType(TLocalViewType type);

    // The commands.
    void GoUp();
    void GoRoot();
    void Refresh();
    void ShowGotoDialog();
    void NewFolder();
    void DeleteSelection();
    void RenameFocused();
    void ShowProperties();
    void CopySelection();
    void CopyFolderPath();
    void SelectAll();
    void AddFavorite();
    // Fills menu as the context menu shows it now (enabled and shown items by the current state).
    void FillContextMenu(QMenu* menu);

signals:
    // Remote rows were dropped on the local view (their remote paths).
    void remoteDropped(const QStringList& folders, const QStringList& files);
    void folderChanged(const QString& folder);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* Window(const char* id) const; // an action some other part registered, or nullptr
    void UpdateFreeSpace();
    void FillFavoritesMenu();
    void FillBookmarkMenu();
    bool FolderEmpty() const;

    QToolBar* bar_ = nullptr;
    QToolButton* favoritesButton_ = nullptr;
    QMenu* favoritesMenu_ = nullptr;
    QMenu* bookmarkMenu_ = nullptr;
    QToolButton* bookmarkButton_ = nullptr;
    QMenu* externalBookmarkMenu_ = nullptr;
    QComboBox* path_ = nullptr;
    LocalFileModel* model_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QTreeView* report_ = nullptr;
    QListView* icons_ = nullptr;
    QLabel* space_ = nullptr;
    QString folder_;
    TPathHistory history_;
    TFavoriteFolders favorites_;
    TLocalViewType viewType_ = TLocalViewType::Report;
    TActionTable* actions_ = nullptr;
    UiPrompts* prompts_ = nullptr;
    TDialogOpener* dialogs_ = nullptr;
    Hooks hooks_;
};

} // namespace tarnwick
