/*
 * Runs the bookmark manager. FillTree builds the owner tree: a local node, then a server node that
 * holds the stored site tree and the local favourites. Changing the current tree node calls
 * Refresh, which lists that node's bookmarks through FillList. FillList rebuilds the rows and ends
 * in ApplyFilter, which hides rows by the search key and recounts the caption. Nodes and rows keep
 * their ids, types and owners in item roles, which the commands read back. Adds and edits go
 * through TfmAddBookmark, and each change is re-emitted as bookmarkChanged.
 */
#include "bookmarks/ui/TfmBookMarkManage.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "bookmarks/ui/TfmAddBookmark.h"
#include "client/UiPrompts.h"
#include "common/DateTime.h"
#include "store/TStores.h"

namespace tarnwick {

namespace {

// kIdRole and kTypeRole hold a tree node's owner id and stored type, and kIdRole also holds a
// row's bookmark id. kKindRole holds a node's NodeKind. kRowRole holds the raw values a list row
// sorts and acts by.
enum Role { kIdRole = Qt::UserRole, kTypeRole, kKindRole, kRowRole };
// Only kNodeOwner nodes, a stored Site or a favourite, may own server bookmarks; site nodes of any
// other type are kNodeOther.
enum NodeKind { kNodeLocal, kNodeServer, kNodeOther, kNodeOwner };
// The column order of the list; it matches the header labels set in the constructor.
enum Column { kName, kPath, kDate, kType, kOwnerId, kOwnerType };

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The owner type an item keeps as a number.
TSiteType SiteTypeAt(const QTreeWidgetItem* item, int column, int role) {
    return static_cast<TSiteType>(item->data(column, role).toInt());
}

// Sorts names and paths without regard to case, dates and numbers by value.
class Row final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Name, path and type compare as text ignoring case. Date, owner id and owner type compare the
    // numbers stored in kRowRole, so a date sorts by time rather than by its shown text.
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item not yet placed in a tree falls back to the name column.
        const int c = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (c == kName || c == kPath || c == kType)
            return text(c).compare(other.text(c), Qt::CaseInsensitive) < 0;
        return data(c, kRowRole).toDouble() < other.data(c, kRowRole).toDouble();
    }
};

// Copies the stored site tree recursively; every node keeps its id and stored type, and only nodes
// of type Site become owners.
void AddSiteNodes(QTreeWidgetItem* parent, const TSiteTreeNode& node) {
    for (const auto& child : node.Children) {
        auto* item = new QTreeWidgetItem(parent, {Q(child->Text)});
        item->setData(0, kIdRole, child->SiteID);
        item->setData(0, kTypeRole, ToStored(child->SiteType));
        item->setData(0, kKindRole, child->SiteType == TSiteType::Site ? kNodeOwner : kNodeOther);
        AddSiteNodes(item, *child);
    }
}

} // namespace

TfmBookMarkManage::TfmBookMarkManage(TStores& stores, UiPrompts& prompts, int32_t siteId, TSiteType siteType,
                                     QWidget* parent)
    : QDialog(parent), stores_(stores), prompts_(prompts) {
    setObjectName(QStringLiteral("TfmBookMarkManage"));
    setWindowTitle(QStringLiteral("书签管理器"));
    resize(777, 551);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);

    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* addButton = new QToolButton(bar);
    addButton->setText(QStringLiteral("添加书签"));
    addButton->setPopupMode(QToolButton::InstantPopup);
    auto* addMenu = new QMenu(addButton);
    connect(addMenu->addAction(QStringLiteral("本地书签")), &QAction::triggered, this,
            [this] { AddLocal(); });
    connect(addMenu->addAction(QStringLiteral("服务器书签")), &QAction::triggered, this,
            [this] { AddServer(); });
    addButton->setMenu(addMenu);
    bar->addWidget(addButton);
    connect(bar->addAction(QStringLiteral("删除书签")), &QAction::triggered, this,
            [this] { DeleteFocused(); });
    connect(bar->addAction(QStringLiteral("编辑书签")), &QAction::triggered, this, [this] { EditFocused(); });
    connect(bar->addAction(QStringLiteral("刷新")), &QAction::triggered, this, [this] { Refresh(); });
    QAction* all = bar->addAction(QStringLiteral("全部书签"));
    all->setToolTip(QStringLiteral("全部本地和服务器书签"));
    connect(all, &QAction::triggered, this, [this] { ListAll(); });
    QAction* compress = bar->addAction(QStringLiteral("压缩"));
    compress->setToolTip(QStringLiteral("压缩书签数据库"));
    connect(compress, &QAction::triggered, this, [this] {
        if (!prompts_.AskYesNo("压缩书签数据库可以回收被删除书签的空间和已变化数据空间,你确定要压缩吗?",
                               "询问"))
            return;
        stores_.Bookmarks->Compress();
        prompts_.InfoBox("书签数据库压缩成功。", "提示");
    });
    connect(bar->addAction(QStringLiteral("退出")), &QAction::triggered, this, &QDialog::close);
    layout->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, this);
    tree_ = new QTreeWidget(split);
    tree_->setObjectName(QStringLiteral("bookmarkOwners"));
    tree_->setHeaderHidden(true);
    auto* right = new QWidget(split);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    caption_ = new QLabel(right);
    search_ = new QLineEdit(right);
    search_->setObjectName(QStringLiteral("bookmarkSearch"));
    search_->setPlaceholderText(QStringLiteral("请输入关键字查找..."));
    search_->setClearButtonEnabled(true);
    list_ = new QTreeWidget(right);
    list_->setObjectName(QStringLiteral("bookmarkList"));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels({QStringLiteral("书签名称"), QStringLiteral("路径"), QStringLiteral("创建日期"),
                            QStringLiteral("类型"), QStringLiteral("站点ID"), QStringLiteral("站点类型")});
    list_->setSortingEnabled(true);
    // A column of -1 leaves no column sorted at first, so rows keep the order the store gave until
    // a header is clicked.
    list_->sortByColumn(-1, Qt::AscendingOrder);
    list_->setColumnWidth(kName, 140);
    list_->setColumnWidth(kPath, 200);
    list_->setColumnWidth(kDate, 140);
    list_->installEventFilter(this);
    rl->addWidget(caption_);
    rl->addWidget(search_);
    rl->addWidget(list_, 1);
    split->addWidget(tree_);
    split->addWidget(right);
    split->setSizes({220, 557});
    layout->addWidget(split, 1);

    filterTimer_ = new QTimer(this);
    filterTimer_->setSingleShot(true);
    filterTimer_->setInterval(600);
    connect(filterTimer_, &QTimer::timeout, this, [this] { ApplyFilter(); });
    // Typing restarts a 600 ms single-shot timer, so the filter runs once after a pause instead of
    // on every key.
    connect(search_, &QLineEdit::textEdited, this, [this] { filterTimer_->start(); });
    // Whenever the text becomes empty, by any means, the filter runs at once instead of waiting
    // for the timer.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            ApplyFilter(); // the clear image shows every row at once
    });
    // quietSelect_ lets SelectOwner move the current node without reloading the list.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (!quietSelect_)
            Refresh();
    });
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { EditFocused(); });
    // The tree moves to the row's owner with reload false, so a list such as the one from 全部书签 is
    // not narrowed to that owner.
    connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        // The focused row's owner is selected in the tree; the list stays.
        if (row && row->data(kType, kRowRole).toInt() == kBookmarkServer)
            SelectOwner(row->data(kOwnerId, kRowRole).toInt(), SiteTypeAt(row, kOwnerType, kRowRole), false);
    });
    auto* del = new QAction(this);
    del->setShortcut(QKeySequence::Delete);
    // WidgetShortcut limits the Delete key to the list, so Delete in the search box still edits
    // its text.
    del->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(del);
    connect(del, &QAction::triggered, this, [this] { DeleteFocused(); });
    connect(list_, &QTreeWidget::itemActivated, this, [this] { EditFocused(); });

    FillTree();
    // When the id is negative or matches no owner node, nothing is selected and the list stays
    // empty.
    if (siteId >= 0)
        SelectOwner(siteId, siteType, true);
    // The caption is set here because FillList, which also sets it, has not run when nothing was
    // selected.
    UpdateCaption();
}

void TfmBookMarkManage::FillTree() {
    tree_->clear();
    auto* local = new QTreeWidgetItem(tree_, {QStringLiteral("本地书签")});
    local->setData(0, kKindRole, kNodeLocal);
    auto* server = new QTreeWidgetItem(tree_, {QStringLiteral("服务器书签")});
    server->setData(0, kKindRole, kNodeServer);
    // The two top nodes get id 0 and type None, so they carry the same roles as owner nodes.
    for (auto* n : {local, server}) {
        n->setData(0, kIdRole, 0);
        n->setData(0, kTypeRole, ToStored(TSiteType::None));
    }
    TSiteTree sites;
    stores_.Sites->LoadSiteTree(sites);
    // The site tree's root goes under the server node, and AddSiteNodes copies every stored node
    // beneath it. A group of local favourites follows, and each favourite becomes an owner of type
    // Favorite.
    auto* root = new QTreeWidgetItem(server, {Q(sites.Root()->Text)});
    root->setData(0, kKindRole, kNodeOther);
    AddSiteNodes(root, *sites.Root());
    auto* favorites = new QTreeWidgetItem(server, {QStringLiteral("本地收藏夹")});
    favorites->setData(0, kKindRole, kNodeOther);
    for (const auto& [id, name] : stores_.Favorites->ListLocalFavoriteNames()) {
        auto* item = new QTreeWidgetItem(favorites, {Q(name)});
        item->setData(0, kIdRole, id);
        item->setData(0, kTypeRole, ToStored(TSiteType::Favorite));
        item->setData(0, kKindRole, kNodeOwner);
    }
    tree_->expandAll();
    // After the fill no node is current, so the list stays empty until an owner is selected.
    tree_->setCurrentItem(nullptr);
}

void TfmBookMarkManage::SelectOwner(int32_t siteId, TSiteType siteType, bool reload) {
    // Walks every node depth first and stops at the first owner node whose id and stored type both
    // match; comparing the type keeps a site apart from a favourite with the same id.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        QTreeWidgetItem* n = *it;
        if (n->data(0, kKindRole).toInt() == kNodeOwner && n->data(0, kIdRole).toInt() == siteId &&
            SiteTypeAt(n, 0, kTypeRole) == siteType) {
            // With reload false, the currentItemChanged handler is silenced for this one call. The
            // flag is reset straight after, so later clicks reload again.
            quietSelect_ = !reload;
            tree_->setCurrentItem(n);
            quietSelect_ = false;
            if (reload)
                Refresh();
            return;
        }
    }
}

void TfmBookMarkManage::Refresh() {
    QTreeWidgetItem* n = tree_->currentItem();
    if (!n) {
        FillList({});
        return;
    }
    const int kind = n->data(0, kKindRole).toInt();
    // Only the local node and owner nodes have bookmarks; a group, the site root or the top server
    // node shows an empty list.
    if (kind == kNodeLocal)
        FillList(stores_.Bookmarks->ListBookmarks(kBookmarkLocal, TSiteType::Site, 0));
    else if (kind == kNodeOwner)
        FillList(stores_.Bookmarks->ListBookmarks(
            kBookmarkServer, static_cast<TSiteType>(static_cast<uint8_t>(n->data(0, kTypeRole).toInt())),
            n->data(0, kIdRole).toInt()));
    else
        FillList({});
}

void TfmBookMarkManage::ListAll() {
    // These are the same arguments as tarnwick-cli's bookmarks list; the command's tooltip names
    // every local and server bookmark.
    FillList(stores_.Bookmarks->ListBookmarks(kBookmarkServer, TSiteType::Site, -1));
}

void TfmBookMarkManage::FillList(const std::vector<BookmarkRow>& rows) {
    // Sorting is off while rows are added and turned back on at the end, so the rows are sorted
    // once by the current header column.
    list_->setSortingEnabled(false);
    list_->clear();
    for (const BookmarkRow& r : rows) {
        auto* item = new Row(list_);
        const bool server = r.BookMarkType == kBookmarkServer;
        item->setText(kName, Q(r.BookmarkName));
        item->setText(kPath, Q(r.Path));
        item->setText(kDate, Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", r.CreateDatetime)));
        item->setTextAlignment(kDate, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(kType, server ? QStringLiteral("服务器书签") : QStringLiteral("本地书签"));
        // Local rows leave the owner columns blank, though their kRowRole values are still stored
        // below.
        if (server) {
            item->setText(kOwnerId, QString::number(r.AssociateID));
            item->setText(kOwnerType, r.SiteType == TSiteType::Favorite ? QStringLiteral("本地收藏夹")
                                                                        : QStringLiteral("本地站点"));
        }
        // The bookmark id sits on the name column, and the raw values sit on their own columns,
        // where the sort and the commands look for them.
        item->setData(kName, kIdRole, r.ID);
        item->setData(kDate, kRowRole, r.CreateDatetime);
        item->setData(kType, kRowRole, r.BookMarkType);
        item->setData(kOwnerId, kRowRole, r.AssociateID);
        item->setData(kOwnerType, kRowRole, ToStored(r.SiteType));
        for (int c : {kName, kPath, kDate, kType})
            item->setToolTip(c, item->text(c));
    }
    list_->setSortingEnabled(true);
    // The current key is applied again, so a refreshed list stays filtered.
    ApplyFilter();
}

void TfmBookMarkManage::ApplyFilter() {
    const QString key = search_->text();
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = list_->topLevelItem(i);
        // A row stays visible when the key is empty or when its name or its path holds the key,
        // ignoring case. With the key docs, a name Docs or a path /srv/docs/a both keep a row.
        r->setHidden(!key.isEmpty() && !r->text(kName).contains(key, Qt::CaseInsensitive) &&
                     !r->text(kPath).contains(key, Qt::CaseInsensitive));
    }
    UpdateCaption();
}

void TfmBookMarkManage::UpdateCaption() {
    int visible = 0;
    for (int i = 0; i < list_->topLevelItemCount(); ++i)
        visible += list_->topLevelItem(i)->isHidden() ? 0 : 1;
    caption_->setText(QStringLiteral("书签(%1)").arg(visible));
}

void TfmBookMarkManage::Balloon(QWidget* at, const QString& text) {
    // Unlike the add dialog's balloon, this tip sits at the widget's top left corner and does not
    // move focus.
    QToolTip::showText(at->mapToGlobal(QPoint(0, 0)), QStringLiteral("提示\n") + text, at);
}

void TfmBookMarkManage::DeleteFocused() {
    QTreeWidgetItem* r = list_->currentItem();
    if (!r) {
        Balloon(list_, QStringLiteral("请先选择一个书签"));
        return;
    }
    if (!prompts_.AskYesNo("你确定要删除[" + r->text(kName).toStdString() + "]书签吗?", "询问"))
        return;
    // The row's type and owner are read before the delete of the item, because they are needed for
    // the signal afterwards.
    stores_.Bookmarks->DeleteBookmark(r->data(kName, kIdRole).toInt());
    const int type = r->data(kType, kRowRole).toInt();
    const int owner = r->data(kOwnerId, kRowRole).toInt();
    const TSiteType ownerType = SiteTypeAt(r, kOwnerType, kRowRole);
    delete r;
    UpdateCaption();
    emit bookmarkChanged(type, owner, ownerType);
}

void TfmBookMarkManage::EditFocused() {
    QTreeWidgetItem* r = list_->currentItem();
    if (!r) {
        Balloon(list_, QStringLiteral("请先选择一个书签"));
        return;
    }
    const int type = r->data(kType, kRowRole).toInt();
    // The server flag and owner come from the row's kRowRole values, so the dialog edits the
    // bookmark in place. WA_DeleteOnClose frees the dialog when it closes, and open() shows it
    // window-modal without blocking.
    auto* dialog =
        new TfmAddBookmark(*stores_.Bookmarks, type == kBookmarkServer, r->data(kOwnerId, kRowRole).toInt(),
                           SiteTypeAt(r, kOwnerType, kRowRole), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetValues(r->data(kName, kIdRole).toInt(), r->text(kName), r->text(kPath));
    // Only the id is captured; when edited arrives, every row with that id is found again and
    // patched, rather than going through the item pointer.
    const int32_t id = r->data(kName, kIdRole).toInt();
    connect(
        dialog, &TfmAddBookmark::edited, this, [this, id](int32_t, const QString& name, const QString& path) {
            for (int i = 0; i < list_->topLevelItemCount(); ++i)
                if (QTreeWidgetItem* row = list_->topLevelItem(i); row->data(kName, kIdRole).toInt() == id) {
                    row->setText(kName, name);
                    row->setText(kPath, path);
                }
        });
    // saved is forwarded as is; no refresh runs here because the edited handler already patched
    // the row.
    connect(dialog, &TfmAddBookmark::saved, this, &TfmBookMarkManage::bookmarkChanged);
    dialog->open();
}

void TfmBookMarkManage::AddLocal() {
    // A local bookmark has no owner, so the dialog gets 0 and Site.
    auto* dialog = new TfmAddBookmark(*stores_.Bookmarks, false, 0, TSiteType::Site, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetValues(0, QString(), QString());
    // After a save, the current node's list is reloaded, so the new bookmark shows when that node
    // is the one it belongs to.
    connect(dialog, &TfmAddBookmark::saved, this, [this](int type, int32_t id, TSiteType st) {
        Refresh();
        emit bookmarkChanged(type, id, st);
    });
    dialog->open();
}

void TfmBookMarkManage::AddServer() {
    // A server bookmark needs an owner, taken from the tree's current node; groups and the top
    // nodes are refused with a balloon.
    QTreeWidgetItem* n = tree_->currentItem();
    if (!n) {
        Balloon(tree_, QStringLiteral("请先选择一个站点或收藏夹站点"));
        return;
    }
    if (n->data(0, kKindRole).toInt() != kNodeOwner) {
        Balloon(tree_, QStringLiteral("请先选择一个站点或收藏夹站点,不能选择分组或其它"));
        return;
    }
    auto* dialog = new TfmAddBookmark(*stores_.Bookmarks, true, n->data(0, kIdRole).toInt(),
                                      SiteTypeAt(n, 0, kTypeRole), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->SetValues(0, QString(), QString());
    connect(dialog, &TfmAddBookmark::saved, this, [this](int type, int32_t id, TSiteType st) {
        Refresh();
        emit bookmarkChanged(type, id, st);
    });
    dialog->open();
}

} // namespace tarnwick
