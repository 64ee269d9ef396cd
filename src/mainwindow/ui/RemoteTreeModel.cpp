/*
 * Adapts a TRemoteTree to Qt's item model. Each index carries its TRemoteNode as the internal
 * pointer, the tree's invisible Top node stands for the invalid root index, and a row is the
 * node's position in its parent's Children. The tree's listener calls come in pairs and are passed
 * on as Qt's matching begin and end row, layout and reset calls, so the tree must make them around
 * each change. data builds every shown value from the node's attributes and the window options at
 * the time of the call.
 */
#include "mainwindow/ui/RemoteTreeModel.h"

#include <QMimeData>

#include <QApplication>
#include <QFont>
#include <QHash>
#include <QMimeDatabase>
#include <QStyle>

#include "client/RemoteDisplay.h"
#include "client/RemotePath.h"
#include "common/Charset.h"
#include "common/StringUtils.h"
#include "mainwindow/TMainWindowLogic.h"

namespace tarnwick {

namespace {

// Bytes of a name that decode in no encoding are kept for commands and shown as replacement marks.
QString Q(const std::string& text) {
    return QString::fromStdString(ShowRawBytes(text));
}

// Icons by file-name extension, looked up once per extension.
QIcon IconForName(const QString& name, const QIcon& fallback) {
    // The cache is keyed by the lower-cased extension. A name with no dot, or only a leading dot,
    // uses the empty key and gets the fallback. Example: "Report.PDF" and "a.pdf" share the entry
    // "pdf".
    static QHash<QString, QIcon> cache;
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    auto it = cache.find(ext);
    if (it != cache.end())
        return *it;
    QIcon icon = fallback;
    if (!ext.isEmpty()) {
        static QMimeDatabase db;
        // The type is matched by extension only, so no file content is read. The theme icon is
        // used first, then its generic icon, then the fallback.
        const QMimeType type = db.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    }
    cache.insert(ext, icon);
    return icon;
}

} // namespace

RemoteTreeModel::RemoteTreeModel(TMainWindowLogic& logic, int viewId, QObject* parent)
    : QAbstractItemModel(parent), logic_(logic), viewId_(viewId), tree_(logic.View().Tree(viewId)) {
    QStyle* style = QApplication::style();
    folderIcon_ = style->standardIcon(QStyle::SP_DirIcon);
    fileIcon_ = style->standardIcon(QStyle::SP_FileIcon);
    rootIcon_ = style->standardIcon(QStyle::SP_DriveNetIcon);
    // From here on the tree reports its changes to this model; the destructor detaches it again.
    tree_.SetListener(this);
}

RemoteTreeModel::~RemoteTreeModel() {
    tree_.SetListener(nullptr);
}

TRemoteNode* RemoteTreeModel::NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TRemoteNode*>(index.internalPointer()) : nullptr;
}

TRemoteNode* RemoteTreeModel::NodeOrTop(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TRemoteNode*>(index.internalPointer()) : tree_.Top();
}

QModelIndex RemoteTreeModel::IndexOf(const TRemoteNode* node, int column) const {
    // Top and parentless nodes have no row of their own, so they map to the invalid root index, as
    // does a node whose Row() reports none.
    if (!node || node == tree_.Top() || !node->Parent)
        return QModelIndex();
    const int row = node->Row();
    if (row < 0)
        return QModelIndex();
    return createIndex(row, column, const_cast<TRemoteNode*>(node));
}

QModelIndex RemoteTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TRemoteNode* p = NodeOrTop(parent);
    // columnCount gives the column bound for this view, and the parent's Children bound the rows.
    if (row < 0 || column < 0 || column >= columnCount(parent) || row >= static_cast<int>(p->Children.size()))
        return QModelIndex();
    return createIndex(row, column, p->Children[static_cast<size_t>(row)].get());
}

QModelIndex RemoteTreeModel::parent(const QModelIndex& child) const {
    const TRemoteNode* node = NodeOf(child);
    // Children of Top are top-level rows, so their parent is the invalid index.
    if (!node || !node->Parent || node->Parent == tree_.Top())
        return QModelIndex();
    return IndexOf(node->Parent);
}

int RemoteTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(NodeOrTop(parent)->Children.size());
}

int RemoteTreeModel::columnCount(const QModelIndex&) const {
    // The folder tree has one column; the other views have five, matching the five titles in
    // headerData.
    return viewId_ == kFolderTree ? 1 : 5;
}

bool RemoteTreeModel::hasChildren(const QModelIndex& parent) const {
    // The file list is flat: only the invisible root has children, so no row shows an expand
    // button.
    if (viewId_ == kFileList)
        return !parent.isValid() && !tree_.Top()->Children.empty();
    const TRemoteNode* node = NodeOrTop(parent);
    // A folder not listed yet still shows its expand button, so a click can list it.
    return !node->Children.empty() || (parent.isValid() && node->IsFolder() && parent.column() == 0);
}

Qt::ItemFlags RemoteTreeModel::flags(const QModelIndex& index) const {
    const TRemoteNode* node = NodeOf(index);
    if (!node)
        return Qt::NoItemFlags;
    if (node->Attr.Kind == kFileKindAd)
        return Qt::ItemIsEnabled; // an ad row cannot take the focus
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList RemoteTreeModel::mimeTypes() const {
    return {QString::fromLatin1(kRemoteMime)};
}

QMimeData* RemoteTreeModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray lines;
    for (const QModelIndex& index : indexes) {
        const TRemoteNode* node = NodeOf(index);
        // A selection holds one index per column, so only column 0 is used and each row is written
        // once; ad rows are left out.
        if (index.column() != 0 || !node || node->Attr.Kind == kFileKindAd)
            continue;
        // Example: a folder whose path is /pub adds the line D, tab, /pub and a newline.
        lines += node->IsFolder() ? "D\t" : "F\t";
        lines += QByteArray::fromStdString(logic_.View().PathOf(viewId_, node));
        lines += '\n';
    }
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(kRemoteMime), lines);
    // Following Qt's drag handling, the caller takes ownership of the returned object.
    return mime;
}

QVariant RemoteTreeModel::data(const QModelIndex& index, int role) const {
    const TRemoteNode* node = NodeOf(index);
    if (!node)
        return QVariant();
    const TFileAttr& a = node->Attr;
    // The root row exists only in the tree views: it is a node named "/" directly under Top. The
    // file list never treats a row as the root.
    const bool isRoot = node->Parent == tree_.Top() && a.Name == "/" && viewId_ != kFileList;
    const TWindowOptions& options = logic_.Options();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        switch (column) {
        case kColName:
            if (a.Kind == kFileKindAd)
                return Q(a.StatusText.empty() ? a.Name : a.StatusText);
            return Q(a.Name);
        case kColSize:
            return a.Kind == kFileKindFile ? Q(FormatSize(a.Size)) : QVariant();
        case kColDate:
            return isRoot || a.Kind == kFileKindAd
                       ? QVariant()
                       : Q(FormatRemoteDate(a.Date, options.ServerDateTimeFormat));
        case kColAttr:
            return isRoot ? QVariant() : Q(a.AttributeText);
        default:
            return QVariant();
        }
    case StaticTextRole:
        if (column != kColName)
            return QVariant();
        if (isRoot)
            return Q(logic_.RootText());
        // The static text is computed from the current time on each call, so it can change even
        // when the node does not.
        return Q(NameStaticText(a, Now(), true));
    case WeekdayRole:
        // A weekday is shown only for a set (non-zero) date and only when the option is on; the
        // root and ad rows never get one.
        if (column == kColDate && !isRoot && a.Date != 0 && options.IsShowDayOfWeek && a.Kind != kFileKindAd)
            return Q(WeekdayName(a.Date));
        return QVariant();
    case Qt::DecorationRole:
        if (column != kColName || a.Kind == kFileKindAd)
            return QVariant();
        if (isRoot)
            return rootIcon_;
        return a.IsDirectory() ? folderIcon_ : IconForName(Q(a.Name), fileIcon_);
    case Qt::ForegroundRole:
        if (column == kColRowMark)
            return QColor(0x99, 0x99, 0xCC);
        if (column == kColName && a.Kind == kFileKindAd)
            return QColor(Qt::darkGreen);
        // Downloaded is tested before uploaded, so a node with both flags takes the downloaded
        // colour.
        if (column == kColName && (a.Flags & kFileFlagDownloaded))
            return QColor(0xA6, 0xCA, 0xF0);
        if (column == kColName && (a.Flags & kFileFlagUploaded))
            return QColor(0xFF, 0x99, 0xCC);
        return QVariant();
    case Qt::FontRole:
        if (column == kColName && (a.Flags & (kFileFlagDownloaded | kFileFlagUploaded))) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return QVariant();
    case Qt::BackgroundRole:
        return column == kColRowMark ? QVariant(QColor(0xF4, 0xF4, 0xF4)) : QVariant();
    case Qt::TextAlignmentRole:
        if (column == kColSize)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        if (column == kColRowMark)
            return QVariant(Qt::AlignCenter);
        return QVariant();
    case Qt::ToolTipRole: {
        if (!options.IsMouseTipMoreInfo || a.Kind == kFileKindAd || isRoot)
            return QVariant();
        // The hint describes the node together with its folder's path: the list's current path in
        // the file list, or the parent of the node's own path in the tree views.
        const std::string path =
            viewId_ == kFileList ? logic_.View().ListViewPath : ParentRemotePath(tree_.NodePath(node), false);
        // Names come from the server: shown escaped, never as markup.
        QString hint = Q(NodeHint(*node, path, Now())).toHtmlEscaped();
        // Line breaks become HTML line-break tags, and white-space:pre keeps the hint's spacing in
        // the rich-text tooltip.
        hint.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
        return QStringLiteral("<p style='white-space:pre'>") + hint + QStringLiteral("</p>");
    }
    case NodeRole:
        return QVariant::fromValue(static_cast<void*>(const_cast<TRemoteNode*>(node)));
    default:
        return QVariant();
    }
}

QVariant RemoteTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        static const char* const kTitles[] = {"名称", "大小", "修改日期", "属性", ""};
        // There are five titles, the last of them empty; sections outside 0-4 get no title.
        return section >= 0 && section < 5 ? QString::fromUtf8(kTitles[section]) : QVariant();
    }
    if (role == Qt::TextAlignmentRole && section == kColSize)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}

// --- listener --------------------------------------------------------------------------------

void RemoteTreeModel::ChildrenAboutToBeRemoved(TRemoteNode* parent, int first, int last) {
    // IndexOf turns Top into the invalid index, so rows under Top are announced as top-level rows.
    // Each begin call here must be followed by the tree's matching done call.
    beginRemoveRows(IndexOf(parent), first, last);
}
void RemoteTreeModel::ChildrenRemoved(TRemoteNode*) {
    endRemoveRows();
}
void RemoteTreeModel::ChildrenAboutToBeInserted(TRemoteNode* parent, int first, int last) {
    beginInsertRows(IndexOf(parent), first, last);
}
void RemoteTreeModel::ChildrenInserted(TRemoteNode*) {
    endInsertRows();
}

void RemoteTreeModel::ChildrenAboutToBeReordered(TRemoteNode* parent) {
    const QModelIndex p = IndexOf(parent);
    emit layoutAboutToBeChanged({QPersistentModelIndex(p)}, QAbstractItemModel::VerticalSortHint);
    // Every persistent index is saved together with its node before the order changes, because
    // afterwards an index's row no longer points at the same node.
    persistent_ = persistentIndexList();
    persistentNodes_.clear();
    for (const QModelIndex& i : persistent_)
        persistentNodes_.push_back(NodeOf(i));
}

void RemoteTreeModel::ChildrenReordered(TRemoteNode* parent) {
    QModelIndexList to;
    to.reserve(persistent_.size());
    for (int i = 0; i < persistent_.size(); ++i)
        to.push_back(IndexOf(persistentNodes_[static_cast<size_t>(i)], persistent_[i].column()));
    changePersistentIndexList(persistent_, to);
    persistent_.clear();
    persistentNodes_.clear();
    emit layoutChanged({QPersistentModelIndex(IndexOf(parent))}, QAbstractItemModel::VerticalSortHint);
}

void RemoteTreeModel::NodeChanged(TRemoteNode* node) {
    const QModelIndex first = IndexOf(node, 0);
    // A node without a row, such as Top, has no cells to refresh; otherwise the whole row, from
    // column 0 to the last column, is reported.
    if (first.isValid())
        emit dataChanged(first, IndexOf(node, columnCount() - 1));
}

void RemoteTreeModel::SubtreeRestored(TRemoteNode* parent) {
    emit subtreeRestored(IndexOf(parent));
}

void RemoteTreeModel::AboutToBeReset() {
    // Paired with Reset: the view drops all of its indexes between the two calls.
    beginResetModel();
}
void RemoteTreeModel::Reset() {
    endResetModel();
}

} // namespace tarnwick
