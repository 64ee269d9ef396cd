/*
 * Builds the snapshot manager window: a tree of sites and favourites on the left, the chosen
 * owner's snapshots at the top right, and a preview of the chosen snapshot's file tree below.
 * Choosing an owner lists its snapshots from the store. Choosing a snapshot loads it into tree_,
 * and FillPreview mirrors tree_ into preview_ with each item holding a raw pointer to its node, so
 * tree_ and preview_ are always cleared together. selectingOwner_ mutes the owner handler while a
 * list choice moves the owner selection. The key filter hides rows instead of removing them, so
 * every action goes through SelectedRow, which skips hidden rows.
 */
#include "snapshots/ui/TfmSnapShotManage.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "client/RemoteDisplay.h"
#include "client/UiPrompts.h"
#include "common/StringUtils.h"
#include "snapshots/SnapshotCodec.h"
#include "snapshots/ui/TfmEditSnapShot.h"
#include "store/SiteInfo.h"
#include "store/TSiteTree.h"
#include "store/TStores.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

// Column indexes of list_; their order must match the header labels set in the constructor.
enum ListColumn { kName, kDate, kCompressed, kSize, kSiteId, kSiteType, kMemo };
// Column 0 of a list row holds the snapshot id under this role, while the kSiteId column holds the
// owner id under the same role; owner items hold their site id in column 0.
constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kTypeRole = Qt::UserRole + 2;
// Numeric sort key per column, read by SnapshotRow::operator<.
constexpr int kSortRole = Qt::UserRole + 3;
// Address of the TRemoteNode in tree_ that a preview item shows; it is valid only until tree_ is
// cleared.
constexpr int kNodeRole = Qt::UserRole + 4;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

QString SiteTypeText(TSiteType type) {
    switch (type) {
    case TSiteType::Site:
        return QStringLiteral("本地站点");
    case TSiteType::Group:
        return QStringLiteral("分组");
    case TSiteType::Root:
        return QStringLiteral("非站点分组");
    case TSiteType::Favorite:
        return QStringLiteral("本地收藏夹");
    case TSiteType::None:
        return QStringLiteral("无");
    // Every TSiteType value not named above falls here.
    default:
        return QStringLiteral("地址URL");
    }
}

// Names and notes compare as text without regard to case, the date newest first, the rest by number.
class SnapshotRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        // With no tree widget attached the name column decides.
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == kName || column == kMemo)
            return text(column).compare(other.text(column), Qt::CaseInsensitive) < 0;
        // Reversed on purpose, so an ascending sort puts the newest first: a row dated 2.0 counts
        // as less than one dated 1.0.
        if (column == kDate)
            return data(column, kSortRole).toDouble() > other.data(column, kSortRole).toDouble();
        return data(column, kSortRole).toDouble() < other.data(column, kSortRole).toDouble();
    }
};

TRemoteNode* NodeOfItem(const QTreeWidgetItem* item) {
    // Undoes the cast stored by FillPreview; an item with no node role yields a default QVariant
    // value of 0 and so a null pointer.
    return item ? reinterpret_cast<TRemoteNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

} // namespace

TfmSnapShotManage::TfmSnapShotManage(TStores& stores, UiPrompts& prompts, TSnapshotManageHooks hooks,
                                     int32_t ownerId, TSiteType ownerType, QWidget* parent)
    : QDialog(parent), stores_(stores), prompts_(prompts), hooks_(std::move(hooks)),
      filterTimer_(new QTimer(this)), balloon_(new TQBalloonHint(this)) {
    // Widgets made here without a parent are adopted by the layouts and splitters they are added
    // to.
    setObjectName(QStringLiteral("TfmSnapShotManage"));
    setWindowTitle(QStringLiteral("快照管理器"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar;
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bar->addAction(QStringLiteral("删除快照"), this, [this] { DeleteSelected(); });
    bar->addAction(QStringLiteral("重命名"), this, [this] { RenameSelected(); });
    bar->addAction(QStringLiteral("查找"), this, [this] { Find(); });
    bar->addAction(QStringLiteral("全部快照"), this, [this] { ShowAll(); });
    // Compresses the whole snapshot database, not the selected row; CompressSelected handles
    // single snapshots.
    bar->addAction(QStringLiteral("压缩"), this, [this] {
        stores_.Snapshots->Compress();
        prompts_.InfoBox("快照数据库压缩完成。", "提示");
    });
    // The action exists only when a hook can open the snapshot in the remote view.
    if (hooks_.OpenInWindow)
        bar->addAction(QStringLiteral("在远程视图中打开"), this, [this] { OpenSelected(); });
    bar->addAction(QStringLiteral("退出"), this, &QDialog::reject);
    layout->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal);
    owners_ = new QTreeWidget;
    owners_->setObjectName(QStringLiteral("owners"));
    owners_->setHeaderHidden(true);
    split->addWidget(owners_);
    auto* right = new QSplitter(Qt::Vertical);
    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* keyRow = new QHBoxLayout;
    count_ = new QLabel(QStringLiteral("快照(0)"));
    key_ = new QLineEdit;
    key_->setObjectName(QStringLiteral("key"));
    key_->setPlaceholderText(QStringLiteral("请输入关键字查找..."));
    key_->setClearButtonEnabled(true);
    keyRow->addWidget(count_);
    keyRow->addStretch();
    keyRow->addWidget(key_);
    topLayout->addLayout(keyRow);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("snapshots"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("名称"), QStringLiteral("修改日期"), QStringLiteral("压缩"),
                            QStringLiteral("大小"), QStringLiteral("站点ID"), QStringLiteral("站点类型"),
                            QStringLiteral("备注")});
    // The store's order stands until a header is clicked; from then on the header sorts.
    list_->header()->setSectionsClickable(true);
    // Only the first click is handled here; once sorting is on, the header sorts by itself.
    // FillList turns sorting off again, so each refill shows the store's order until a header is
    // clicked again.
    connect(list_->header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (list_->isSortingEnabled())
            return;
        list_->setSortingEnabled(true);
        list_->sortByColumn(section, Qt::AscendingOrder);
    });
    list_->setColumnWidth(kName, 160);
    list_->setColumnWidth(kDate, 140);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    topLayout->addWidget(list_);
    right->addWidget(top);
    auto* bottom = new QWidget;
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new QTreeWidget;
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setHeaderLabels(
        {QStringLiteral("名称"), QStringLiteral("大小"), QStringLiteral("修改日期"), QStringLiteral("属性")});
    preview_->setColumnWidth(0, 220);
    preview_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    preview_->setContextMenuPolicy(Qt::CustomContextMenu);
    findResult_ = new QLabel;
    bottomLayout->addWidget(preview_);
    bottomLayout->addWidget(findResult_);
    right->addWidget(bottom);
    split->addWidget(right);
    split->setStretchFactor(1, 3);
    split->setSizes({220, 680});
    layout->addWidget(split);

    // The key filters the list once typing has paused.
    filterTimer_->setSingleShot(true);
    // Each keystroke restarts the single-shot timer, so the filter runs 600 ms after the last key.
    filterTimer_->setInterval(600);
    connect(filterTimer_, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(key_, &QLineEdit::textEdited, this, [this] { filterTimer_->start(); });
    connect(key_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            ApplyFilter(); // the clear icon shows every row at once
    });

    // The preview is cleared with tree_ because its items point into tree_. Only sites and
    // favourites own snapshots; group and root items, or no item at all, get an empty list.
    connect(owners_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (selectingOwner_)
            return;
        preview_->clear();
        tree_.Clear();
        // Types are stored as ToStored integers and cast back through uint8_t.
        const TSiteType type =
            item ? static_cast<TSiteType>(static_cast<uint8_t>(item->data(0, kTypeRole).toInt()))
                 : TSiteType::Root;
        if (!item || (type != TSiteType::Site && type != TSiteType::Favorite)) {
            FillList({});
            return;
        }
        FillList(stores_.Snapshots->ListSnapshots(item->data(0, kIdRole).toInt(), type));
    });
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // FillList's clear() also emits this signal with a null item; the preview is left as the
        // caller cleared it.
        if (!item)
            return;
        ShowPreview(item->data(0, kIdRole).toInt());
        // The owner is selected on the left without listing again.
        selectingOwner_ = true;
        // The owner id comes from the kSiteId column's role, not column 0, which holds the
        // snapshot id.
        SelectOwner(item->data(kSiteId, kIdRole).toInt(),
                    static_cast<TSiteType>(static_cast<uint8_t>(item->data(kSiteType, kTypeRole).toInt())));
        selectingOwner_ = false;
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { RenameSelected(); });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("重命名"), QKeySequence(Qt::CTRL | Qt::Key_R), this,
                       [this] { RenameSelected(); });
        menu.addAction(QStringLiteral("删除"), QKeySequence::Delete, this, [this] { DeleteSelected(); });
        QTreeWidgetItem* row = SelectedRow();
        // Compression is offered only for a visible, selected row whose column reads as
        // uncompressed.
        if (row && row->text(kCompressed) == QStringLiteral("否"))
            menu.addAction(QStringLiteral("压缩"), this, [this] { CompressSelected(); });
        menu.exec(list_->viewport()->mapToGlobal(at));
    });
    connect(preview_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("复制路径"), this, [this] {
            // Items without a node are ignored.
            if (TRemoteNode* node = NodeOfItem(preview_->currentItem()))
                QApplication::clipboard()->setText(Q(tree_.NodePath(node)));
        });
        QAction* tasks =
            menu.addAction(QStringLiteral("添加到任务中下载(多线程)"), this, [this] { AddTasks(); });
        // Without the hook the entry stays visible but disabled.
        tasks->setEnabled(static_cast<bool>(hooks_.AddDownloadTasks));
        menu.addAction(QStringLiteral("查找"), QKeySequence(Qt::CTRL | Qt::Key_F), this, [this] { Find(); });
        QMenu* expand = menu.addMenu(QStringLiteral("展开"));
        QMenu* collapse = menu.addMenu(QStringLiteral("收缩"));
        // Yields the current preview item only when it shows a folder; null otherwise, so the
        // expand and collapse actions do nothing on files.
        const auto folder = [this] {
            QTreeWidgetItem* item = preview_->currentItem();
            TRemoteNode* node = NodeOfItem(item);
            return node && node->IsFolder() ? item : nullptr;
        };
        expand->addAction(QStringLiteral("下一级"), this, [folder] {
            if (QTreeWidgetItem* item = folder())
                item->setExpanded(true);
        });
        // Walks the folder and all its descendants with an explicit stack. With no folder the
        // stack holds one null entry, but the loop condition stops before using it.
        expand->addAction(QStringLiteral("全部"), this, [folder] {
            QTreeWidgetItem* item = folder();
            std::vector<QTreeWidgetItem*> stack{item};
            while (item && !stack.empty()) {
                QTreeWidgetItem* i = stack.back();
                stack.pop_back();
                i->setExpanded(true);
                for (int c = 0; c < i->childCount(); ++c)
                    stack.push_back(i->child(c));
            }
        });
        collapse->addAction(QStringLiteral("下一级"), this, [folder] {
            if (QTreeWidgetItem* item = folder())
                item->setExpanded(false);
        });
        collapse->addAction(QStringLiteral("全部"), this, [folder] {
            QTreeWidgetItem* item = folder();
            std::vector<QTreeWidgetItem*> stack{item};
            while (item && !stack.empty()) {
                QTreeWidgetItem* i = stack.back();
                stack.pop_back();
                i->setExpanded(false);
                for (int c = 0; c < i->childCount(); ++c)
                    stack.push_back(i->child(c));
            }
        });
        // Four exports: to a file or the clipboard, each either the whole subtree or folders only.
        QMenu* exportMenu = menu.addMenu(QStringLiteral("导出"));
        exportMenu->addAction(QStringLiteral("导出到文件..."), this, [this] { ExportTo(true, false); });
        exportMenu->addAction(QStringLiteral("导出到剪贴板"), this, [this] { ExportTo(false, false); });
        exportMenu->addAction(QStringLiteral("仅导出文件夹到文件..."), this,
                              [this] { ExportTo(true, true); });
        exportMenu->addAction(QStringLiteral("仅导出文件夹到剪贴板"), this,
                              [this] { ExportTo(false, true); });
        menu.exec(preview_->viewport()->mapToGlobal(at));
    });

    // SelectOwner fires currentItemChanged, which lists that owner's snapshots; with no matching
    // owner nothing is selected and the list stays empty.
    FillOwners();
    SelectOwner(ownerId, ownerType);
    resize(960, 640);
}

// Two top-level items, one for sites and one for favourites, each with id -1 and Root type. Nodes
// are visited depth-first through an explicit stack, and children are pushed in reverse so they
// pop, and are appended to their parent, in their original order.
void TfmSnapShotManage::FillOwners() {
    owners_->clear();
    const auto add = [this](const TSiteTree& tree, const QString& rootText) {
        std::vector<std::pair<const TSiteTreeNode*, QTreeWidgetItem*>> stack;
        auto* rootItem = new QTreeWidgetItem(owners_, {rootText});
        rootItem->setData(0, kIdRole, -1);
        rootItem->setData(0, kTypeRole, ToStored(TSiteType::Root));
        // A tree without a root gets only its top item.
        if (const TSiteTreeNode* root = tree.Root())
            for (auto it = root->Children.rbegin(); it != root->Children.rend(); ++it)
                stack.emplace_back(it->get(), rootItem);
        while (!stack.empty()) {
            auto [node, parent] = stack.back();
            stack.pop_back();
            auto* item = new QTreeWidgetItem(parent, {Q(node->Text)});
            item->setData(0, kIdRole, node->SiteID);
            item->setData(0, kTypeRole, ToStored(node->SiteType));
            for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
                stack.emplace_back(it->get(), item);
        }
        rootItem->setExpanded(true);
    };
    TSiteTree sites, favorites;
    stores_.Sites->LoadSiteTree(sites);
    stores_.Favorites->LoadFavoriteTree(favorites);
    add(sites, QStringLiteral("Tarnwick 本地站点"));
    // The favourites' own root text is used as the label when it is not empty.
    add(favorites, favorites.Root() && !favorites.Root()->Text.empty() ? Q(favorites.Root()->Text)
                                                                       : QStringLiteral("本地收藏夹"));
}

// Preorder search where the first match wins; the type is compared as its ToStored integer. For
// (-1, Root) both top items match and the sites item is chosen.
void TfmSnapShotManage::SelectOwner(int32_t id, TSiteType type) {
    for (QTreeWidgetItemIterator it(owners_); *it; ++it) {
        if ((*it)->data(0, kIdRole).toInt() == id && (*it)->data(0, kTypeRole).toInt() == ToStored(type)) {
            owners_->setCurrentItem(*it);
            return;
        }
    }
}

void TfmSnapShotManage::ShowAll() {
    preview_->clear();
    tree_.Clear();
    // Lists with owner id -1 instead of a real owner and leaves the owner selection unchanged.
    FillList(stores_.Snapshots->ListSnapshots(-1, TSiteType::Site));
}

void TfmSnapShotManage::FillList(const std::vector<TSnapShotInfo>& infos) {
    list_->clear();
    // Sorting is turned off so rows keep the store's order; see the header click handler.
    list_->setSortingEnabled(false);
    for (const TSnapShotInfo& info : infos) {
        auto* row = new SnapshotRow(list_);
        row->setText(kName, Q(info.SnapShotName));
        row->setText(kDate, Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", info.LastModifyDate)));
        row->setData(kDate, kSortRole, info.LastModifyDate);
        row->setText(kCompressed, info.IsCompress ? QStringLiteral("是") : QStringLiteral("否"));
        row->setData(kCompressed, kSortRole, info.IsCompress ? 1 : 0);
        row->setText(kSize, Q(FormatSize(info.Size)));
        row->setData(kSize, kSortRole, info.Size);
        row->setText(kSiteId, QString::number(info.AssociateID));
        row->setData(kSiteId, kSortRole, info.AssociateID);
        row->setData(kSiteId, kIdRole, info.AssociateID);
        row->setText(kSiteType, SiteTypeText(info.Type));
        row->setData(kSiteType, kSortRole, ToStored(info.Type));
        row->setData(kSiteType, kTypeRole, ToStored(info.Type));
        row->setText(kMemo, Q(info.Memo));
        row->setData(0, kIdRole, info.ID);
    }
    // Applies the current key to the new rows, which also updates the count.
    ApplyFilter();
}

// An empty key shows every row; otherwise a row stays visible when its name or memo contains the
// key, ignoring case. The key "bak" keeps "Backup" and a row whose memo is "old bak".
void TfmSnapShotManage::ApplyFilter() {
    const QString key = key_->text();
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list_->topLevelItem(i);
        row->setHidden(!key.isEmpty() && !row->text(kName).contains(key, Qt::CaseInsensitive) &&
                       !row->text(kMemo).contains(key, Qt::CaseInsensitive));
    }
    UpdateCount();
}

// Counts only rows left visible by the filter.
void TfmSnapShotManage::UpdateCount() {
    int visible = 0;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        visible += list_->topLevelItem(i)->isHidden() ? 0 : 1;
    count_->setText(QStringLiteral("快照(%1)").arg(visible));
}

QTreeWidgetItem* TfmSnapShotManage::SelectedRow() const {
    QTreeWidgetItem* row = list_->currentItem();
    // A current item that is hidden by the filter or deselected counts as no selection.
    return row && !row->isHidden() && row->isSelected() ? row : nullptr;
}

int32_t TfmSnapShotManage::SelectedId() const {
    QTreeWidgetItem* row = SelectedRow();
    // -1 when there is no visible selected row.
    return row ? row->data(0, kIdRole).toInt() : -1;
}

void TfmSnapShotManage::ShowPreview(int32_t id) {
    std::string error;
    // Cleared before loading, so a failed load leaves an empty preview.
    tree_.Clear();
    preview_->clear();
    findResult_->clear();
    if (!LoadSnapshot(*stores_.Snapshots, id, tree_, error)) {
        // A failure with an empty error message is silent.
        if (!error.empty())
            prompts_.InfoBox(error, "提示");
        return;
    }
    FillPreview();
}

void TfmSnapShotManage::FillPreview() {
    std::vector<std::pair<const TRemoteNode*, QTreeWidgetItem*>> stack;
    const TRemoteNode* top = tree_.Top();
    // Same reverse-push depth-first walk as FillOwners; nodes with no parent item become top-level
    // preview items.
    for (auto it = top->Children.rbegin(); it != top->Children.rend(); ++it)
        stack.emplace_back(it->get(), nullptr);
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(preview_);
        QString name = Q(node->Attr.Name);
        // Bookmarked nodes get a suffix with the number taken from the masked and shifted flag
        // bits.
        if (node->Attr.Flags & kFileFlagRowBookmark)
            name += QStringLiteral("  [标签%1]")
                        .arg((node->Attr.Flags & kFileFlagBookmarkMask) >> kFileFlagBookmarkShift);
        item->setText(0, name);
        item->setIcon(0, style()->standardIcon(node->IsFolder() ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
        // Only files show a size, and a date of 0 shows no date.
        if (!node->IsFolder())
            item->setText(1, Q(FormatSize(node->Attr.Size)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (node->Attr.Date != 0)
            item->setText(2, Q(FormatRemoteDate(node->Attr.Date, 0)));
        item->setText(3, Q(node->Attr.AttributeText));
        // The pointer stays valid only while tree_ is unchanged; every path that clears tree_ here
        // also clears preview_.
        item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(node)));
        // Nodes that cannot be transferred are drawn grey.
        if (!IsTransferableNode(node->Attr))
            item->setForeground(0, Qt::gray);
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            stack.emplace_back(it->get(), item);
    }
    // Making the first item current gives ExportText and "copy path" a node to work on.
    if (QTreeWidgetItem* first = preview_->topLevelItem(0)) {
        preview_->setCurrentItem(first);
        first->setExpanded(true);
    }
}

void TfmSnapShotManage::DeleteSelected() {
    // An empty list means no owner with snapshots is chosen, so the hint points at the owner tree.
    if (list_->topLevelItemCount() == 0) {
        balloon_->ShowAt(owners_, QStringLiteral("提示"),
                         QStringLiteral("请先选择一个有快照的站点或收藏夹站点."), kIconInfo);
        return;
    }
    QTreeWidgetItem* row = SelectedRow();
    if (!row) {
        balloon_->ShowAt(list_, QStringLiteral("提示"), QStringLiteral("请先选择一个快照."), kIconInfo);
        return;
    }
    const int32_t id = row->data(0, kIdRole).toInt();
    const std::string name = row->text(kName).toStdString();
    // The hook is optional; a snapshot open in the main window cannot be deleted.
    if (hooks_.OpenSnapshotId && hooks_.OpenSnapshotId() == id) {
        prompts_.InfoBox("视图[" + name + "]已经打开，暂时不能删除。", "提示");
        return;
    }
    if (!prompts_.AskYesNo("你确认要删除快照[" + name + "]吗?", "询问"))
        return;
    // The store row is deleted before the list row; the preview is cleared because it may show the
    // deleted snapshot.
    stores_.Snapshots->DeleteSnapshot(id);
    delete row;
    preview_->clear();
    tree_.Clear();
    UpdateCount();
}

void TfmSnapShotManage::RenameSelected() {
    if (list_->topLevelItemCount() == 0) {
        balloon_->ShowAt(owners_, QStringLiteral("提示"),
                         QStringLiteral("请选择一个有快照的站点或收藏夹站点"), kIconInfo);
        return;
    }
    QTreeWidgetItem* row = SelectedRow();
    if (!row) {
        balloon_->ShowAt(list_, QStringLiteral("提示"), QStringLiteral("请先选择一个快照"), kIconInfo);
        return;
    }
    const int32_t id = row->data(0, kIdRole).toInt();
    // The editor is opened window-modal and deletes itself on close. On accept the store is read
    // again and every row with this id gets the new name and memo; if the read fails the rows stay
    // as they were.
    auto* edit = new TfmEditSnapShot(*stores_.Snapshots, id, this);
    edit->setAttribute(Qt::WA_DeleteOnClose);
    connect(edit, &QDialog::accepted, this, [this, id] {
        TSnapShotInfo info;
        if (!stores_.Snapshots->GetSnapshotInfo(id, info))
            return;
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* r = list_->topLevelItem(i);
            if (r->data(0, kIdRole).toInt() == id) {
                r->setText(kName, Q(info.SnapShotName));
                r->setText(kMemo, Q(info.Memo));
            }
        }
    });
    edit->open();
}

void TfmSnapShotManage::CompressSelected() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row || !prompts_.AskYesNo("你确认要压缩此快照吗?", "询问"))
        return;
    const int32_t id = row->data(0, kIdRole).toInt();
    bool compressed = false;
    TBytes stored;
    // Data that cannot be read, or is already compressed, returns silently.
    if (!stores_.Snapshots->GetSnapshotData(id, compressed, stored) || compressed)
        return;
    TBytes deflated;
    std::string error;
    if (!DeflateSnapshot(stored, deflated, error)) {
        prompts_.InfoBox(error, "提示");
        return;
    }
    // After the store is rewritten the row shows the deflated size, both as text and as its sort
    // key.
    stores_.Snapshots->UpdateSnapshotData(id, true, deflated);
    row->setText(kCompressed, QStringLiteral("是"));
    row->setData(kCompressed, kSortRole, 1);
    row->setText(kSize, Q(FormatSize(static_cast<int64_t>(deflated.size()))));
    row->setData(kSize, kSortRole, static_cast<qlonglong>(deflated.size()));
    prompts_.InfoBox("快照压缩完成。", "提示");
}

void TfmSnapShotManage::OpenSelected() {
    const int32_t id = SelectedId();
    // Covers both a hidden and an unselected current row.
    if (id < 0) {
        balloon_->ShowAt(list_, QStringLiteral("提示"), QStringLiteral("请先选择一个快照."), kIconInfo);
        return;
    }
    if (hooks_.OpenInWindow)
        hooks_.OpenInWindow(id);
}

void TfmSnapShotManage::Find() {
    bool ok = false;
    const QString key = QInputDialog::getText(this, QStringLiteral("查找"), QStringLiteral("查找内容:"),
                                              QLineEdit::Normal, QString(), &ok);
    if (!ok || key.isEmpty())
        return;
    // Each search replaces the previous selection.
    preview_->clearSelection();
    int found = 0;
    QTreeWidgetItem* first = nullptr;
    // Only node names are matched, ignoring case. Every match is selected and its ancestors
    // expanded so it can be seen, and the first match in preorder is scrolled into view.
    for (QTreeWidgetItemIterator it(preview_); *it; ++it) {
        TRemoteNode* node = NodeOfItem(*it);
        if (node && Q(node->Attr.Name).contains(key, Qt::CaseInsensitive)) {
            (*it)->setSelected(true);
            for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent())
                p->setExpanded(true);
            first = first ? first : *it;
            ++found;
        }
    }
    if (first)
        preview_->scrollToItem(first);
    findResult_->setText(found ? QStringLiteral("搜索结果(已完成, 找到 %1 个\"%2\")").arg(found).arg(key)
                               : QStringLiteral("搜索结果(已完成, 没有找到 \"%1\")").arg(key));
}

std::string TfmSnapShotManage::ExportText(bool onlyFolders) const {
    const TRemoteNode* node = NodeOfItem(preview_->currentItem());
    // With no current item the first top-level node is exported; with an empty tree node stays
    // null.
    if (!node && !tree_.Top()->Children.empty())
        node = tree_.Top()->Children.front().get();
    return ExportTreeText(tree_, node, onlyFolders);
}

void TfmSnapShotManage::ExportTo(bool toFile, bool onlyFolders) {
    const std::string text = ExportText(onlyFolders);
    if (!toFile) {
        QApplication::clipboard()->setText(Q(text));
        return;
    }
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出目录树"), QString(),
                                                QStringLiteral("文本文件(*.txt)"));
    if (path.isEmpty())
        return;
    // "tree" becomes "tree.txt", while "a.TXT" is kept as is.
    if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        path += QStringLiteral(".txt");
    QFile file(path);
    // The text is written as the raw bytes of the string; a failed open or a short write gives the
    // same message.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
        prompts_.InfoBox("无法写入文件: " + path.toStdString(), "提示");
}

// The owner comes from the selected row, not the owner tree, and must still exist in the matching
// store: favourites are checked by their login, everything else as a site.
void TfmSnapShotManage::AddTasks() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row || !hooks_.AddDownloadTasks)
        return;
    const int32_t owner = row->data(kSiteId, kIdRole).toInt();
    const TSiteType type =
        static_cast<TSiteType>(static_cast<uint8_t>(row->data(kSiteType, kTypeRole).toInt()));
    bool exists = false;
    if (type == TSiteType::Favorite) {
        TFavoriteLoginInfo login;
        exists = stores_.Favorites->GetLocalFavoriteLogin(owner, login);
    } else {
        TSiteLoginInfo login;
        exists = stores_.Sites->GetLoginInfo(owner, login);
    }
    if (!exists) {
        prompts_.InfoBox("站点此已不存在。", "提示");
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择任务下载保存路径:"));
    if (folder.isEmpty())
        return;
    std::vector<const TRemoteNode*> selected;
    // Every selected preview item is handed over; SnapshotDownloads sorts them into downloads and
    // refusals.
    for (QTreeWidgetItem* item : preview_->selectedItems())
        selected.push_back(NodeOfItem(item));
    std::vector<TSnapshotDownload> downloads;
    std::vector<TSnapshotRefusal> refused;
    SnapshotDownloads(tree_, selected, folder.toStdString(), downloads, refused);
    // Refusals are listed one per line with path and reason, and any downloads still go to the
    // hook.
    if (!refused.empty()) {
        std::string text = "以下项目不能下载:";
        for (const auto& r : refused)
            text += "\r\n" + r.RemotePath + " (" + r.Reason + ")";
        prompts_.InfoBox(text, "提示");
    }
    if (!downloads.empty())
        hooks_.AddDownloadTasks(downloads, owner, type);
}

} // namespace tarnwick
