#pragma once
// The site tree as a widget (every item points at its node of a TSiteTree; drops follow the
// tree's move rule) and "移动到...": a copy of the tree to pick the group a node moves to.
#include <QDialog>
#include <QTreeWidget>
#include <functional>

#include "store/TSiteTree.h"

class QPushButton;

namespace tarnwick {

class TSiteTreeWidget final : public QTreeWidget {
    Q_OBJECT
public:
    explicit TSiteTreeWidget(QWidget* parent = nullptr);
    // Fills the widget from the tree (the root expanded one level); returns the item of select.
    QTreeWidgetItem* Fill(const TSiteTree& tree, const TSiteTreeNode* select = nullptr);
    static TSiteTreeNode* NodeOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* ItemOf(const TSiteTreeNode* node) const;
    TSiteTreeNode* SelectedNode() const;

    // Called for an accepted drop: the dragged node and the target group (or root).
    std::function<void(TSiteTreeNode* dragged, TSiteTreeNode* target)> Dropped;

protected:
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TfmMoveSite final : public QDialog {
    Q_OBJECT
public:
    // tree: the manager's tree; node: what moves.
    TfmMoveSite(const TSiteTree& tree, const TSiteTreeNode* node, QWidget* parent = nullptr);
    // The chosen target as an absolute index in the manager's tree; -1 before "确定".
    int TargetIndex() const { return target_; }
    TSiteTreeWidget* Tree() const { return view_; }
    QPushButton* OkButton() const { return ok_; }

private:
    const TSiteTree& tree_;
    const TSiteTreeNode* node_;
    TSiteTreeWidget* view_;
    QPushButton* ok_;
    int target_ = -1;
};

} // namespace tarnwick
