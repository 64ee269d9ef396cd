/*
 * Shows a site tree in a QTreeWidget where each item stores the address of its TSiteTreeNode in
 * Qt::UserRole. It also provides a dialog for picking the group one node should move to. Fill
 * rebuilds every item from the tree, and NodeOf and ItemOf convert between items and nodes. A drag
 * is checked against TSiteTree::CanMoveTo and reported through the Dropped callback, so the owner
 * makes the real move and refills the widget. The dialog reuses the widget with dragging off,
 * enables OK only for an allowed target and reports the choice as an absolute index in the tree.
 */
#include "sitemanager/ui/TfmMoveSite.h"

#include <QDropEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace tarnwick {

namespace {

// Depth-first: each child becomes an item under item and is recursed into before its next sibling,
// so the widget order equals the tree's child order. When select is met, its item is written to
// selected; otherwise selected keeps what the caller passed.
void AddItems(QTreeWidgetItem* item, const TSiteTreeNode& node, const QIcon& site, const QIcon& group,
              const TSiteTreeNode* select, QTreeWidgetItem*& selected) {
    for (const auto& child : node.Children) {
        auto* c = new QTreeWidgetItem(item, {QString::fromStdString(child->Text)});
        c->setIcon(0, child->IsGroupOrRoot() ? group : site);
        c->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(child.get())));
        // Only groups take drops; sites only move.
        c->setFlags(child->IsGroupOrRoot() ? c->flags() | Qt::ItemIsDropEnabled
                                           : c->flags() & ~Qt::ItemFlags(Qt::ItemIsDropEnabled));
        if (child.get() == select)
            selected = c;
        AddItems(c, *child, site, group, select, selected);
    }
}

} // namespace

// InternalMove with NoEditTriggers: items can only be dragged within this widget, and names are
// never edited in place.
TSiteTreeWidget::TSiteTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QTreeWidgetItem* TSiteTreeWidget::Fill(const TSiteTree& tree, const TSiteTreeNode* select) {
    // clear() deletes every old item, so items returned by earlier calls are invalid afterwards;
    // with no root the widget stays empty and null is returned.
    clear();
    const TSiteTreeNode* root = tree.Root();
    if (!root)
        return nullptr;
    const QIcon group = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon site = style()->standardIcon(QStyle::SP_DriveNetIcon);
    auto* top = new QTreeWidgetItem(this, {QString::fromStdString(root->Text)});
    top->setIcon(0, group);
    top->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(root)));
    top->setFlags((top->flags() | Qt::ItemIsDropEnabled) & ~Qt::ItemFlags(Qt::ItemIsDragEnabled));
    // Stays null when select is null or not in the tree; then no item is made current and null is
    // returned.
    QTreeWidgetItem* selected = select == root ? top : nullptr;
    AddItems(top, *root, site, group, select, selected);
    top->setExpanded(true);
    if (selected) {
        for (QTreeWidgetItem* p = selected->parent(); p; p = p->parent())
            p->setExpanded(true);
        setCurrentItem(selected);
    }
    return selected;
}

TSiteTreeNode* TSiteTreeWidget::NodeOf(const QTreeWidgetItem* item) {
    // Reverses the pointer stored by Fill and AddItems; a null item gives null.
    return item ? reinterpret_cast<TSiteTreeNode*>(item->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TSiteTreeWidget::ItemOf(const TSiteTreeNode* node) const {
    // Walks every item in order until one stores node, so the cost grows with the tree; a node
    // that is not shown gives null.
    for (QTreeWidgetItemIterator it(const_cast<TSiteTreeWidget*>(this)); *it; ++it)
        if (NodeOf(*it) == node)
            return *it;
    return nullptr;
}

TSiteTreeNode* TSiteTreeWidget::SelectedNode() const {
    return NodeOf(currentItem());
}

void TSiteTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    // The current item stands for the dragged one; a drop is allowed only from this widget and
    // only where CanMoveTo lets it land on the item under the cursor.
    TSiteTreeNode* dragged = NodeOf(currentItem());
    TSiteTreeNode* target = NodeOf(itemAt(event->position().toPoint()));
    if (event->source() == this && TSiteTree::CanMoveTo(dragged, target))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TSiteTreeWidget::dropEvent(QDropEvent* event) {
    // The tree itself moves the node (and the widget is filled again): Qt's own move is not used.
    TSiteTreeNode* dragged = NodeOf(currentItem());
    TSiteTreeNode* target = NodeOf(itemAt(event->position().toPoint()));
    // Accepting with IgnoreAction keeps the view from moving or removing the dragged item itself;
    // the items stay as Fill made them until the owner rebuilds.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (event->source() == this && TSiteTree::CanMoveTo(dragged, target) && Dropped)
        Dropped(dragged, target);
}

TfmMoveSite::TfmMoveSite(const TSiteTree& tree, const TSiteTreeNode* node, QWidget* parent)
    : QDialog(parent), tree_(tree), node_(node) {
    setObjectName(QStringLiteral("TfmMoveSite"));
    setWindowTitle(QStringLiteral("移动 ") + QString::fromStdString(node ? node->Text : std::string()) +
                   QStringLiteral(" 到..."));
    resize(360, 420);
    view_ = new TSiteTreeWidget(this);
    // Here the target is picked only by selecting it, so dragging and dropping are off.
    view_->setDragEnabled(false);
    view_->setAcceptDrops(false);
    view_->Fill(tree);
    ok_ = new QPushButton(QStringLiteral("确定"), this);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    auto* expand = new QPushButton(QStringLiteral("全部展开"), this);
    auto* collapse = new QPushButton(QStringLiteral("全部收缩"), this);
    ok_->setEnabled(false);
    ok_->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(expand);
    buttons->addWidget(collapse);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addLayout(buttons);
    connect(view_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // The copy's node at the same place is the manager's node: the copy shows the same tree.
        ok_->setEnabled(TSiteTree::CanMoveTo(node_, TSiteTreeWidget::NodeOf(item)));
    });
    connect(expand, &QPushButton::clicked, view_, &QTreeWidget::expandAll);
    connect(collapse, &QPushButton::clicked, view_, &QTreeWidget::collapseAll);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, [this] {
        const TSiteTreeNode* target = view_->SelectedNode();
        if (!TSiteTree::CanMoveTo(node_, target))
            return;
        // The index is taken in the same tree the caller passed in, so the caller can turn it back
        // into a node of that tree.
        target_ = tree_.AbsoluteIndex(target);
        accept();
    });
}

} // namespace tarnwick
