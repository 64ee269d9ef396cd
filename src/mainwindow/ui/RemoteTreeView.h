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

signals:
    // A file row was double-clicked (download into the current local folder).
    void fileActivated(TRemoteNode* node);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RestoreExpanded(const QModelIndex& parent);

    TMainWindowLogic& logic_;
    int viewId_;
    RemoteTreeModel* model_;
    RemoteItemDelegate* delegate_;
};

} // namespace tarnwick
