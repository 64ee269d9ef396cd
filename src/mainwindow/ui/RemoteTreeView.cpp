/*
 * Shows one of three remote views (tree, folder tree or file list, chosen by viewId) over a
 * RemoteTreeModel, with a RemoteItemDelegate that is told to drop its cached rows whenever the
 * model's rows or the expansion change. User actions such as focus, selection, expansion, double
 * clicks, Enter and header clicks are passed to the window logic. Each node's Expanded flag is
 * kept in step with the view, so that after a subtree is refilled RestoreExpanded can reopen the
 * folders. Except in the folder tree, the name column fills the width left by the other columns
 * until the user resizes it; that width is stored in the window options.
 */
#include "mainwindow/ui/RemoteTreeView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/RemoteItemDelegate.h"
#include "mainwindow/ui/RemoteTreeModel.h"

namespace tarnwick {

RemoteTreeView::RemoteTreeView(TMainWindowLogic& logic, int viewId, QWidget* parent)
    : QTreeView(parent), logic_(logic), viewId_(viewId) {
    // The object name depends on the view id; any id other than kTreeView or kFolderTree is named
    // as the file list.
    setObjectName(viewId == kTreeView     ? QStringLiteral("remoteTreeView")
                  : viewId == kFolderTree ? QStringLiteral("remoteFolderTree")
                                          : QStringLiteral("remoteFileList"));
    // The model and delegate are children of the view, so they are deleted with it.
    model_ = new RemoteTreeModel(logic, viewId, this);
    delegate_ = new RemoteItemDelegate(logic, this);
    setModel(model_);
    setItemDelegate(delegate_);
    setDragEnabled(true); // rows dragged onto the local view are downloaded there
    setUniformRowHeights(true);
    setSelectionMode(viewId == kFolderTree ? QAbstractItemView::SingleSelection
                                           : QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Double clicks are handled by the doubleClicked handler below, which first offers the row to
    // the logic and only toggles expansion when the logic does not take it.
    setExpandsOnDoubleClick(false);
    setAllColumnsShowFocus(true);
    if (viewId == kFileList)
        setRootIsDecorated(false);
    if (viewId == kFolderTree) {
        setHeaderHidden(true);
    } else {
        QHeaderView* h = header();
        h->setSectionsClickable(true);
        h->setSortIndicatorShown(true);
        h->moveSection(kColRowMark, 0); // the row marks come first
        h->resizeSection(kColName, StoredNameWidth());
        // A width other than the default was chosen by the user earlier: it stays.
        userSized_ = StoredNameWidth() != TWindowOptions().RemoteViewFilenameColumnWidth;
        connect(h, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // Changes made by FitNameColumn (fitting_ set) and changes to other columns are
            // ignored. Any other resize of the name column stops the automatic fit and writes the
            // new width into the options through the reference from StoredNameWidth.
            if (column != kColName || fitting_)
                return;
            userSized_ = true;
            StoredNameWidth() = size;
        });
        // After a listing the rows (and perhaps a scroll bar) changed: fit again once.
        const auto refit = [this] { QTimer::singleShot(0, this, [this] { FitNameColumn(); }); };
        connect(model_, &QAbstractItemModel::rowsInserted, this, refit);
        connect(model_, &QAbstractItemModel::modelReset, this, refit);
        h->resizeSection(kColSize, 85);
        h->resizeSection(kColDate, 140);
        h->resizeSection(kColAttr, 80);
        h->resizeSection(kColRowMark, 38);
        h->setSectionResizeMode(kColRowMark, QHeaderView::Fixed);
        h->setStretchLastSection(false);
        // A header click asks the logic to sort and then reads the resulting sort back for the
        // indicator, so the logic decides the direction. If IsSortFocusVisualArea is set, the view
        // then scrolls back to the current row.
        connect(h, &QHeaderView::sectionClicked, this, [this](int column) {
            logic_.View().SortByColumn(viewId_, column);
            UpdateSortIndicator();
            if (logic_.Options().IsSortFocusVisualArea && currentIndex().isValid())
                scrollTo(currentIndex());
        });
        UpdateSortIndicator();
    }

    // Each later model change makes the delegate drop its cached row data.
    auto invalidate = [this] { delegate_->InvalidateRows(); };
    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& under, int first, int last) {
                // This is a second rowsInserted handler, connected on top of the refit above for
                // the non-folder views.
                delegate_->InvalidateRows();
                // The root's text (site, address, system) is wider than a name: it spans the row.
                if (!under.isValid() && viewId_ == kTreeView)
                    for (int row = first; row <= last; ++row)
                        if (TRemoteNode* n = RemoteTreeModel::NodeOf(model_->index(row, 0));
                            n && n->Attr.Name == "/")
                            setFirstColumnSpanned(row, QModelIndex(), true);
            });
    connect(model_, &QAbstractItemModel::rowsRemoved, this, invalidate);
    connect(model_, &QAbstractItemModel::layoutChanged, this, invalidate);
    connect(model_, &QAbstractItemModel::modelReset, this, invalidate);
    // The model emits subtreeRestored after refilling under top. The folders whose nodes still
    // have Expanded set, and that have children, are reopened recursively.
    connect(model_, &RemoteTreeModel::subtreeRestored, this, [this](const QModelIndex& top) {
        RestoreExpanded(top);
        delegate_->InvalidateRows();
    });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        delegate_->InvalidateRows();
        TRemoteNode* node = RemoteTreeModel::NodeOf(index);
        if (!node)
            return;
        node->Expanded = true;
        // The node's flag is always recorded, but the logic hears of the expansion only while a
        // site type other than None is current.
        if (logic_.State().CurrentSiteType != TSiteType::None)
            logic_.View().OnExpanded(viewId_, node);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        delegate_->InvalidateRows();
        if (TRemoteNode* node = RemoteTreeModel::NodeOf(index))
            node->Expanded = false;
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                // NodeOf may return null here, for example when the current index is cleared. The
                // viewport is repainted so the delegate can redraw the focus.
                logic_.View().OnFocusChanged(viewId_, RemoteTreeModel::NodeOf(current));
                viewport()->update();
            });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { logic_.SelectionChanged(SelectedNodes()); });
    connect(this, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        TRemoteNode* node = RemoteTreeModel::NodeOf(index);
        // When Activate returns a file, fileActivated is emitted. Otherwise a folder that already
        // has children is toggled open or closed, but never in the file list.
        if (TRemoteNode* file = logic_.View().Activate(viewId_, node, true))
            emit fileActivated(file);
        else if (node && node->IsFolder() && !node->Children.empty() && viewId_ != kFileList)
            setExpanded(model_->IndexOf(node), !isExpanded(model_->IndexOf(node)));
    });
}

std::vector<TRemoteNode*> RemoteTreeView::SelectedNodes() const {
    std::vector<TRemoteNode*> nodes;
    // Only column 0 of each selected row is used, so a row with several selected cells is counted
    // once. Indexes without a node are skipped.
    for (const QModelIndex& index : selectionModel()->selectedRows(0))
        if (TRemoteNode* node = RemoteTreeModel::NodeOf(index))
            nodes.push_back(node);
    return nodes;
}

TRemoteNode* RemoteTreeView::FocusedNode() const {
    return RemoteTreeModel::NodeOf(currentIndex());
}

void RemoteTreeView::FocusNode(TRemoteNode* node, bool select) {
    const QModelIndex index = model_->IndexOf(node);
    // If the node is not in the model, nothing changes. A null node also clears the current index
    // but leaves the selection as it is.
    if (!index.isValid()) {
        if (!node)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    // Every ancestor is expanded first, so scrollTo can reach a row inside collapsed folders.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        expand(p);
    // With select false, only the current row moves and the existing selection stays.
    const auto flags = select ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                              : QItemSelectionModel::NoUpdate;
    selectionModel()->setCurrentIndex(index, flags);
    scrollTo(index);
}

void RemoteTreeView::SetNodeExpanded(TRemoteNode* node, bool expanded) {
    const QModelIndex index = model_->IndexOf(node);
    if (index.isValid())
        setExpanded(index, expanded);
}

// Depth-first pass over parent's rows: every child whose node has Expanded set and has children is
// opened, and then its own rows are visited.
void RemoteTreeView::RestoreExpanded(const QModelIndex& parent) {
    const int rows = model_->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = model_->index(row, 0, parent);
        TRemoteNode* node = RemoteTreeModel::NodeOf(child);
        if (node && node->Expanded && !node->Children.empty()) {
            setExpanded(child, true);
            RestoreExpanded(child);
        }
    }
}

void RemoteTreeView::UpdateSortIndicator() {
    const TSortSpec spec = logic_.View().SortSpec(viewId_);
    header()->setSortIndicator(spec.Column, spec.Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Returns a reference into the logic's options, so writing to it stores the width. The tree view
// has its own width; every other view id uses the file-list width.
int& RemoteTreeView::StoredNameWidth() {
    return viewId_ == kTreeView ? logic_.Options().RemoteViewFilenameColumnWidth
                                : logic_.Options().RemoteFileListFilenameColumnWidth;
}

// The name column gets the viewport width minus all visible other columns, but never less than the
// default name width. Example: an 800 px viewport with size 85, date 140, attributes 80 and marks
// 38 visible leaves 800 - 343 = 457 px.
void RemoteTreeView::FitNameColumn() {
    if (viewId_ == kFolderTree || userSized_)
        return;
    const QHeaderView* h = header();
    int others = 0;
    for (int column = 0; column < h->count(); ++column)
        if (column != kColName && !h->isSectionHidden(column))
            others += h->sectionSize(column);
    const int width = std::max(viewport()->width() - others, TWindowOptions().RemoteViewFilenameColumnWidth);
    if (width == h->sectionSize(kColName))
        return;
    // fitting_ stays set during the resize, so the sectionResized handler does not take this width
    // as the user's choice.
    fitting_ = true;
    header()->resizeSection(kColName, width);
    fitting_ = false;
}

void RemoteTreeView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    FitNameColumn();
}

void RemoteTreeView::SetRowMarkWidth(int width) {
    if (viewId_ != kFolderTree)
        header()->resizeSection(kColRowMark, width);
}

void RemoteTreeView::SetColumnShown(int column, bool shown) {
    // Requests for the folder tree or the name column are ignored. Showing or hiding another
    // column changes the room left, so the name column is fitted again.
    if (viewId_ == kFolderTree || column == kColName)
        return;
    setColumnHidden(column, !shown);
    FitNameColumn();
}

void RemoteTreeView::SetIdleText(const QString& text) {
    idleText_ = text;
    viewport()->update();
}

void RemoteTreeView::SetOverlay(const QString& text) {
    // Setting the same text again does not trigger a repaint.
    if (overlay_ == text)
        return;
    overlay_ = text;
    viewport()->update();
}

void RemoteTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    QString text;
    if (!overlay_.isEmpty() && isVisible()) {
        int rows = 0;
        // Counts the visible rows (those reachable with indexBelow, so including open children),
        // stopping at five. The overlay is drawn only while fewer than five rows are visible.
        for (QModelIndex i = model_->index(0, 0); i.isValid() && rows < 5; i = indexBelow(i))
            ++rows;
        if (rows < 5)
            text = overlay_;
    }
    // The idle text is used only when no overlay is drawn and the model has no top-level rows.
    if (text.isEmpty() && model_->rowCount() == 0)
        text = idleText_;
    if (text.isEmpty())
        return;
    QPainter painter(viewport());
    QFont font = painter.font();
    font.setPointSize(12);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawText(viewport()->rect(), Qt::AlignCenter, text);
}

void RemoteTreeView::keyPressEvent(QKeyEvent* event) {
    // Return or Enter on a focused folder makes the logic go to that folder's path. For a file, no
    // focus, or any other key, QTreeView's own handling runs.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (TRemoteNode* node = FocusedNode(); node && node->IsFolder()) {
            logic_.View().GotoPath(logic_.View().PathOf(viewId_, node));
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

} // namespace tarnwick
