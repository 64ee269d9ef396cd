#pragma once
// One of the three remote views: a tree view over a RemoteTreeModel that reports focus,
// selection, expansion, Enter and double clicks to the window logic, sorts by its header and
// restores the folders a refill kept open.
#include <QTreeView>
#include <vector>

namespace tarnwick {

class TMainWindowLogic;
class RemoteTreeModel;
class RemoteItemDelegate;
struct TRemoteNode;

class RemoteTreeView final : public QTreeView {
    Q_OBJECT
public:
    RemoteTreeView(TMainWindowLogic& logic, int viewId, QWidget* parent = nullptr);

    int ViewId() const { return viewId_; }
    RemoteTreeModel* Model() const { return model_; }
    std::vector<TRemoteNode*> SelectedNodes() const;
    TRemoteNode* FocusedNode() const;
    void FocusNode(TRemoteNode* node, bool select);
    void SetNodeExpanded(TRemoteNode* node, bool expanded);
    void UpdateSortIndicator();
    void SetRowMarkWidth(int width);
    // One of the optional columns (row marks, size, date, attributes) shown or hidden; the name
    // column takes the room. The folder tree shows names only.
    void SetColumnShown(int column, bool shown);
    // Text painted in the middle of the view: idle (shown while the view is empty) and overlay
    // (shown while the view has fewer than five rows, e.g. the progress of a listing).
    void SetIdleText(const QString& text);
    void SetOverlay(const QString& text);

signals:
    // A file row was double-clicked (download into the current local folder).
    void fileActivated(TRemoteNode* node);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RestoreExpanded(const QModelIndex& parent);
    // The name column takes the width the other columns leave, until the user sizes it.
    void FitNameColumn();
    int& StoredNameWidth();

    TMainWindowLogic& logic_;
    int viewId_;
    RemoteTreeModel* model_;
    RemoteItemDelegate* delegate_;
    QString idleText_;
    QString overlay_;
    bool fitting_ = false;   // the name column is being sized by FitNameColumn
    bool userSized_ = false; // the user has chosen the name column's width
};

} // namespace tarnwick
