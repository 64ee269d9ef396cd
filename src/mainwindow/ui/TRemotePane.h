#pragma once
// The remote side of the window: the path, selection and traffic labels, the folder list box and
// the views of both styles (the tree view; the folder tree beside the file list). It is the
// remote feature's widgets: it implements what the remote view and its labels ask of them, and
// the remote commands that work on the visible view.
#include <QStringList>
#include <QWidget>
#include <string>

#include "client/TFileSelectCondition.h"
#include "mainwindow/remote/TRemoteLabels.h"
#include "mainwindow/remote/TRemoteSurface.h"

class QComboBox;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;

namespace tarnwick {

class RemoteTreeView;
class TActionTable;
class TDialogOpener;
class TMainWindowLogic;
class TRemoteResultPanel;
class TRemoteSearchBar;
class TSleekBar;
class UiPrompts;

class TRemotePane final : public QWidget, public TRemoteSurface, public TRemoteLabels {
    Q_OBJECT
public:
    explicit TRemotePane(QWidget* parent);
    // The views need the logic, which needs this pane as its surface: they come second.
    void Build(TMainWindowLogic& logic);

    RemoteTreeView* TreeView() const { return treeView_; }
    RemoteTreeView* FolderTree() const { return folderTree_; }
    RemoteTreeView* FileList() const { return fileList_; }
    QLabel* PathLabel() const { return pathLabel_; }
    QLabel* SelectionLabel() const { return selectionLabel_; }
    QLabel* TrafficLabel() const { return trafficLabel_; }
    QComboBox* DirList() const { return dirList_; }
    // The view that shows files in the current style.
    RemoteTreeView* VisibleFileView() const;
    RemoteTreeView* ViewWidget(int view) const;

    // The remote commands ("remote.*") and the view items of the remote side ("view.*").
    void RegisterActions(TActionTable& actions, TDialogOpener& dialogs);

    // The search bar and result panel, the hover bars, the context menus, row bookmarks, moves by
    // dragging inside the views and the find/selection/highlight commands ("remote.*"). Called
    // once the other features have registered their commands and drop handlers.
    void BuildTools(TActionTable& actions, UiPrompts& prompts, TDialogOpener& dialogs);
    // The items of those commands in the window's remote menu.
    void FillToolMenu(QMenu* menu);
    // The context menu of a view, built for its state now (the caller shows or deletes it).
    QMenu* BuildContextMenu(int view);
    TRemoteSearchBar* SearchBar() const { return searchBar_; }
    TRemoteResultPanel* ResultPanel() const { return results_; }
    TSleekBar* SleekBar(int view) const;
    // Ctrl+Shift+digit (set) and Ctrl+digit (go) on a view.
    void BookmarkKey(int view, int number, bool set);
    // Moves the entries named by dragged remote data into the folder of the row at target.
    void DropMove(int view, TRemoteNode* target, const QByteArray& dragged);
    void AdvancedSelect(const TFileSelectCondition& condition);

    // The extensions of the "按扩展名选择" items, in menu order.
    static QStringList ExtensionIds();

    // The optional columns, in the tree view and the file list alike.
    void SetColumnShown(int column, bool shown);
    bool ColumnShown(int column) const;

    // Shows the views of style 0 (tree) or 1 (folder tree and file list); the option follows.
    void SetStyle(int style);

    // Commands on the views.
    void Refresh();
    void GoUp();
    void GoRoot();
    void GotoLine();
    void ScrollToFocus();
    void FocusTransferNode();
    void ToggleExpandNext();
    void ExpandAll();
    void SelectAll();
    void InvertSelection();
    void SelectFolders();
    void SelectByExtension(const QString& extension);

    // TRemoteSurface
    void SetAdRowsMode(bool notConnected) override;
    void FocusNode(int view, TRemoteNode* node, bool select) override;
    void SetExpanded(int view, TRemoteNode* node, bool expanded) override;
    void FolderListChanged() override;
    void RowMarkWidthChanged(int width) override;
    void RootChanged() override;
    void ListingProgress(const std::string& folder, int64_t bytes) override;
    // TRemoteLabels
    void SetPathLabel(const std::string& path) override;
    void SetSelectionLabel(const std::string& text) override;
    void SetTrafficLabel(const std::string& text) override;
    void HidePathHint() override;

signals:
    // A file row was double-clicked (download into the current local folder).
    void fileActivated(TRemoteNode* node);

private:
    RemoteTreeView* FolderView() const; // the view that shows folders in the current style
    bool eventFilter(QObject* watched, QEvent* event) override;
    void RunSleekAction(RemoteTreeView* view, TRemoteNode* row, int action);
    void UpdateBookmarkItems();
    void OpenFileSelect(bool highlight);

    TMainWindowLogic* logic_ = nullptr;
    TActionTable* actions_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QLabel* trafficLabel_ = nullptr;
    QComboBox* dirList_ = nullptr;
    RemoteTreeView* treeView_ = nullptr;
    RemoteTreeView* folderTree_ = nullptr;
    RemoteTreeView* fileList_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    QSplitter* resultSplitter_ = nullptr;
    UiPrompts* prompts_ = nullptr;
    TDialogOpener* dialogs_ = nullptr;
    TRemoteSearchBar* searchBar_ = nullptr;
    TRemoteResultPanel* results_ = nullptr;
    TSleekBar* treeSleek_ = nullptr;
    TSleekBar* listSleek_ = nullptr;
};

} // namespace tarnwick
