/*
 * Shows the task manager's groups and tasks as a two-level tree and acts as the manager's display
 * surface. TTaskModel reads the manager's groups on every query and keeps no copy of its own. The
 * manager therefore changes its lists first and then calls TasksChanged for a full reset or
 * TaskUpdated for a single row. TTaskPanel builds the search box, tree view and info label,
 * registers itself with the manager when constructed and unregisters when destroyed. It sends
 * messages, questions and notices to the window's hooks when they are set; a one-second timer
 * drives the manager's Tick, and a 600 ms single-shot timer delays filtering while the user types.
 */
#include "tasks/ui/TTaskPanel.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "common/StringUtils.h"

namespace tarnwick {

namespace {

// Converts through QString::fromStdString, so the manager's std::string texts are read as UTF-8.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The order of these columns must match ColumnTitles and kWidths, which are indexed by them;
// ColumnCount closes the list and gives the number of columns, 13.
enum Column {
    ColName,
    ColSize,
    ColDone,
    ColPercent,
    ColSpeed,
    ColStatus,
    ColElapsed,
    ColRemaining,
    ColMessage,
    ColLocal,
    ColRemote,
    ColHost,
    ColLocation,
    ColumnCount
};

// Starting pixel width for each column, one entry per Column value in the same order, applied once
// in the panel's constructor.
const int kWidths[ColumnCount] = {210, 80, 80, 70, 60, 80, 65, 65, 200, 100, 100, 120, 200};

// Separates group rows from task rows inside an index's internal id. A group row carries this bit
// plus its group position, while a task row carries only its group's position and finds its task
// through row(). For example, task row 3 of group 2 has internal id 2 and its group row has
// kGroupMark | 2, which lets parent() rebuild the group index without a search.
constexpr quintptr kGroupMark = quintptr(1) << 62; // internal id of a group row

// The percentage column as a bar with its figure.
class PercentDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only task rows answer Qt::UserRole for this column, so group rows and any index without a
    // percentage fall back to the standard painting.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QVariant v = index.data(Qt::UserRole);
        if (!v.isValid()) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        // Draws the normal item background, selection and focus with the text removed, so the bar
        // and its own figure are painted on top without a second label behind them.
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        o.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &o, p);
        const int percent = v.toInt();
        // The bar sits inside the cell with a small margin, and its filled width is proportional
        // to the percentage: a 101-pixel-wide rect at 40% fills 101*40/100 = 40 pixels.
        const QRect r = option.rect.adjusted(1, 2, -2, -3);
        // save/restore keeps the pen changes below from leaking into the painting of other cells.
        p->save();
        p->fillRect(QRect(r.left(), r.top(), r.width() * percent / 100, r.height()), QColor(215, 219, 66));
        p->setPen(QColor(64, 128, 128));
        p->drawRect(r);
        p->setPen(QColor(128, 0, 0));
        // The figure is centred on the whole cell rect, not on the inset bar rect.
        p->drawText(option.rect, Qt::AlignCenter, QString::number(percent) + QLatin1Char('%'));
        p->restore();
    }
};

} // namespace

// ---- Model ----

TTaskModel::TTaskModel(TTaskManage& manager, QObject* parent)
    : QAbstractItemModel(parent), manager_(manager) {}

// Header titles in Column order; the list is rebuilt on each call, and headerData indexes into it
// by section.
QStringList TTaskModel::ColumnTitles() {
    return {QStringLiteral("文件名"),   QStringLiteral("大小"),     QStringLiteral("完成数"),
            QStringLiteral("百分比"),   QStringLiteral("速度"),     QStringLiteral("状态"),
            QStringLiteral("用时"),     QStringLiteral("剩余时间"), QStringLiteral("信息"),
            QStringLiteral("本地文件"), QStringLiteral("远程文件"), QStringLiteral("服务器"),
            QStringLiteral("地理位置")};
}

// Top-level rows are groups and are the only rows with children; a task row never has children.
// Out-of-range rows or columns give an invalid index rather than one the data methods would have
// to reject.
QModelIndex TTaskModel::index(int row, int column, const QModelIndex& parent) const {
    const auto& groups = manager_.Groups();
    if (row < 0 || column < 0 || column >= ColumnCount)
        return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(groups.size()))
            return {};
        return createIndex(row, column, kGroupMark | quintptr(row));
    }
    // Children are only created under a group index; a task index used as parent yields nothing.
    if (!(parent.internalId() & kGroupMark))
        return {};
    const size_t g = parent.internalId() & ~kGroupMark;
    if (g >= groups.size() || row >= static_cast<int>(groups[g]->Tasks.size()))
        return {};
    return createIndex(row, column, quintptr(g));
}

// Group rows belong to the root; a task row's parent is column 0 of its group, rebuilt from the
// group position stored in the child's internal id.
QModelIndex TTaskModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || (child.internalId() & kGroupMark))
        return {};
    const int g = static_cast<int>(child.internalId());
    return createIndex(g, 0, kGroupMark | quintptr(g));
}

int TTaskModel::rowCount(const QModelIndex& parent) const {
    const auto& groups = manager_.Groups();
    if (!parent.isValid())
        return static_cast<int>(groups.size());
    // Only column 0 of a group reports children, which matches the tree-model convention that
    // children hang off the first column; other columns of a group row and all task rows report
    // none.
    if (parent.column() != 0 || !(parent.internalId() & kGroupMark))
        return 0;
    const size_t g = parent.internalId() & ~kGroupMark;
    return g < groups.size() ? static_cast<int>(groups[g]->Tasks.size()) : 0;
}

int TTaskModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

bool TTaskModel::IsGroup(const QModelIndex& index) const {
    return index.isValid() && (index.internalId() & kGroupMark);
}

// Returns the manager's id for a group or task row, or 0 when the index is invalid or its group or
// row no longer exists in the manager's lists.
int TTaskModel::IdOf(const QModelIndex& index) const {
    if (!index.isValid())
        return 0;
    const auto& groups = manager_.Groups();
    if (IsGroup(index)) {
        const size_t g = index.internalId() & ~kGroupMark;
        return g < groups.size() ? groups[g]->Id : 0;
    }
    const size_t g = index.internalId();
    if (g >= groups.size() || index.row() >= static_cast<int>(groups[g]->Tasks.size()))
        return 0;
    return groups[g]->Tasks[static_cast<size_t>(index.row())]->Id;
}

// Scans the groups in order and checks each group's own id before its tasks, returning the first
// match, always in column 0. An unknown id gives an invalid index.
QModelIndex TTaskModel::IndexOf(int id) const {
    const auto& groups = manager_.Groups();
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g]->Id == id)
            return createIndex(static_cast<int>(g), 0, kGroupMark | quintptr(g));
        for (size_t t = 0; t < groups[g]->Tasks.size(); ++t)
            if (groups[g]->Tasks[t]->Id == id)
                return createIndex(static_cast<int>(t), 0, quintptr(g));
    }
    return {};
}

QVariant TTaskModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const auto& groups = manager_.Groups();
    // Group rows show content only in the name column, which the panel spans across the whole row.
    if (IsGroup(index)) {
        const size_t g = index.internalId() & ~kGroupMark;
        if (g >= groups.size())
            return {};
        const TTaskGroup& group = *groups[g];
        if (index.column() != ColName)
            return {};
        // Counts come from the manager on every call, so the label and colour follow task changes
        // as soon as the group row is repainted; Refresh repaints it for this reason.
        const TTaskGroupCounts c = manager_.CountGroupTasks(group.Id);
        // Each count is added only when it is above zero, each followed by a space, and trimmed()
        // drops the last one; a group with no downloads, uploads or transfers shows just its name
        // and location.
        if (role == Qt::DisplayRole) {
            QString text = Q(group.Data.FileName) + QLatin1Char(' ') + Q(group.Data.Location);
            QString counts;
            if (c.Downloads > 0)
                counts += QStringLiteral("下载任务(%1) ").arg(c.Downloads);
            if (c.Uploads > 0)
                counts += QStringLiteral("上传任务(%1) ").arg(c.Uploads);
            if (c.Downloading > 0)
                counts += QStringLiteral("正在下载(%1) ").arg(c.Downloading);
            if (c.Uploading > 0)
                counts += QStringLiteral("正在上传(%1) ").arg(c.Uploading);
            return text.trimmed() + QStringLiteral("  ") + counts.trimmed();
        }
        if (role == Qt::FontRole) {
            QFont f;
            f.setBold(true);
            return f;
        }
        // Groups with any download or upload in progress get a different text colour from idle
        // ones.
        if (role == Qt::ForegroundRole)
            return c.Downloading + c.Uploading > 0 ? QColor(255, 102, 0) : QColor(102, 102, 153);
        if (role == Qt::DecorationRole)
            return QApplication::style()->standardIcon(QStyle::SP_DriveNetIcon);
        return {};
    }
    // For a task index the internal id is the group position and the row is the task's position
    // inside that group.
    const size_t g = index.internalId();
    if (g >= groups.size() || index.row() >= static_cast<int>(groups[g]->Tasks.size()))
        return {};
    const TTaskData& t = groups[g]->Tasks[static_cast<size_t>(index.row())]->Data;
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColName:
            return Q(t.FileName);
        case ColSize:
            return Q(FormatSize(t.FileSize));
        case ColDone:
            return Q(FormatSize(t.DoneBytes));
        // The text stays blank here because PercentDelegate paints the bar and figure from the
        // Qt::UserRole value below.
        case ColPercent:
            return QStringLiteral(" ");
        case ColSpeed:
            // A zero speed shows a blank cell rather than a zero size.
            return t.Speed > 0 ? Q(FormatSize(t.Speed)) + QStringLiteral("/S") : QStringLiteral(" ");
        case ColStatus:
            return Q(TaskStatusText(t.Status));
        case ColElapsed:
            return Q(TaskTimeText(t.Elapsed));
        case ColRemaining:
            // A remaining time of 0 is shown as unknown rather than as a zero duration.
            return t.Remaining == 0 ? QStringLiteral("未知") : Q(TaskTimeText(t.Remaining));
        case ColMessage:
            return Q(t.Message);
        case ColLocal:
            return Q(t.LocalPath);
        case ColRemote:
            return Q(t.RemotePath);
        case ColHost:
            return Q(t.Host);
        case ColLocation:
            return Q(t.Location);
        }
        return {};
    }
    if (role == Qt::UserRole && index.column() == ColPercent)
        return TaskPercent(t);
    if (role == Qt::TextAlignmentRole) {
        switch (index.column()) {
        case ColSize:
        case ColDone:
        case ColSpeed:
        case ColElapsed:
        case ColRemaining:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        case ColPercent:
            return int(Qt::AlignCenter);
        }
        return {};
    }
    // Shading alternates by row position within each group and counts rows hidden by the filter
    // too.
    if (role == Qt::BackgroundRole && index.row() % 2 == 1)
        return QColor(238, 238, 255);
    if (role == Qt::DecorationRole && index.column() == ColName)
        return QApplication::style()->standardIcon(t.Direction == TaskUpload ? QStyle::SP_ArrowUp
                                                                             : QStyle::SP_ArrowDown);
    if (role == Qt::DecorationRole && index.column() == ColStatus) {
        switch (t.Status) {
        case TaskConnecting:
        case TaskLoggingIn:
            return QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
        case TaskConnected:
        case TaskLoggedIn:
            return QApplication::style()->standardIcon(QStyle::SP_DialogYesButton);
        case TaskDownloading:
            return QApplication::style()->standardIcon(QStyle::SP_ArrowDown);
        case TaskUploading:
            return QApplication::style()->standardIcon(QStyle::SP_ArrowUp);
        case TaskCompleted:
            return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
        case TaskDisconnected:
        case TaskDownloadFailed:
        case TaskUploadFailed:
            return QApplication::style()->standardIcon(QStyle::SP_BrowserStop);
        }
        return {};
    }
    // Every field is listed one per line, including the direction, which has no column of its own;
    // the pre block keeps the line breaks in the rich-text tooltip.
    if (role == Qt::ToolTipRole) {
        const QStringList lines = {QStringLiteral("文件名: ") + Q(t.FileName),
                                   QStringLiteral("大小: ") + Q(FormatSize(t.FileSize)),
                                   QStringLiteral("完成数: ") + Q(FormatSize(t.DoneBytes)),
                                   QStringLiteral("百分比: %1%").arg(TaskPercent(t)),
                                   QStringLiteral("速度: ") + Q(FormatSize(t.Speed)) + QStringLiteral("/S"),
                                   QStringLiteral("状态: ") + Q(TaskStatusText(t.Status)),
                                   QStringLiteral("类型: ") + Q(TaskDirectionText(t.Direction)),
                                   QStringLiteral("已用时间: ") + Q(TaskTimeText(t.Elapsed)),
                                   QStringLiteral("剩余时间: ") + Q(TaskTimeText(t.Remaining)),
                                   QStringLiteral("信息: ") + Q(t.Message),
                                   QStringLiteral("本地文件: ") + Q(t.LocalPath),
                                   QStringLiteral("远程文件: ") + Q(t.RemotePath),
                                   QStringLiteral("服务器: ") + Q(t.Host),
                                   QStringLiteral("地理位置: ") + Q(t.Location)};
        // Server texts are shown as plain text, never as markup.
        return QStringLiteral("<pre>") + lines.join(QLatin1Char('\n')).toHtmlEscaped() +
               QStringLiteral("</pre>");
    }
    return {};
}

QVariant TTaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return ColumnTitles().at(section);
    return {};
}

// The manager changes its lists before calling this, so an empty begin/end pair is enough: views
// drop every index and query rowCount and data again.
void TTaskModel::Reset() {
    beginResetModel();
    endResetModel();
}

// Repaints one row across all columns. When the id names a task, its group row is repainted too,
// because the group's counts and colour depend on its tasks. A group id has no valid parent, so
// only its own row changes, and an unknown id does nothing.
void TTaskModel::Refresh(int id) {
    const QModelIndex i = IndexOf(id);
    if (!i.isValid())
        return;
    emit dataChanged(i, i.siblingAtColumn(ColumnCount - 1));
    const QModelIndex g = i.parent();
    if (g.isValid())
        emit dataChanged(g, g);
}

// ---- Panel ----

TTaskPanel::TTaskPanel(TTaskManage& manager, Hooks hooks, QWidget* parent)
    : QWidget(parent), manager_(manager), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("pnTask"));
    // Top to bottom the layout holds the search row, the task tree taking the spare height, then
    // the one-line info label.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* searchRow = new QHBoxLayout;
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("edtSearchTaskKey"));
    search_->setPlaceholderText(QStringLiteral("请输入关键字查找..."));
    auto* clear = new QToolButton(this);
    clear->setObjectName(QStringLiteral("imgClearTaskKey"));
    clear->setIcon(style()->standardIcon(QStyle::SP_LineEditClearButton));
    clear->setAutoRaise(true);
    searchRow->addWidget(search_, 1);
    searchRow->addWidget(clear);
    layout->addLayout(searchRow);

    model_ = new TTaskModel(manager_, this);
    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("vstTaskList"));
    list_->setModel(model_);
    list_->setRootIsDecorated(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The delegate is owned by the view and used only for the percentage column.
    list_->setItemDelegateForColumn(ColPercent, new PercentDelegate(list_));
    // Group rows span all columns; TasksChanged repeats this for every group after each reset.
    list_->setFirstColumnSpanned(0, QModelIndex(), true);
    for (int c = 0; c < ColumnCount; ++c)
        list_->setColumnWidth(c, kWidths[c]);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(list_, 1);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("lbShowTaskInfo"));
    info_->setTextFormat(Qt::PlainText);
    layout->addWidget(info_);

    // Every second the manager's Tick runs, but only while the manager reports its timer as
    // active.
    tick_ = new QTimer(this);
    tick_->setInterval(1000);
    connect(tick_, &QTimer::timeout, this, [this] {
        if (manager_.TimerActive())
            manager_.Tick();
    });
    tick_->start();
    // Each edit restarts the timer, so the filter runs once, 600 ms after the last keystroke,
    // instead of on every key.
    findKey_ = new QTimer(this);
    findKey_->setObjectName(QStringLiteral("tmFindTaskKey"));
    findKey_->setSingleShot(true);
    findKey_->setInterval(600);
    connect(findKey_, &QTimer::timeout, this, [this] {
        manager_.SearchKey = search_->text().toStdString();
        ApplyFilter();
    });
    // textEdited fires only for user typing, so the clear button's programmatic clear does not
    // restart the timer.
    connect(search_, &QLineEdit::textEdited, this, [this] { findKey_->start(); });
    // Clears the key both in the box and in the manager and filters at once, without the delay.
    connect(clear, &QToolButton::clicked, this, [this] {
        search_->clear();
        manager_.SearchKey.clear();
        search_->setFocus();
        ApplyFilter();
    });
    // Double-clicks on group rows are ignored; only task rows emit taskActivated with their id.
    connect(list_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!model_->IsGroup(index))
            emit taskActivated(model_->IdOf(index));
    });
    // No menu appears until one is handed in through SetPopupMenu.
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (popup_)
            popup_->popup(list_->viewport()->mapToGlobal(pos));
    });
    // The view keeps its selection model through the model's resets, so one connection lasts.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { emit selectionChanged(); });
    // Registers this panel as the manager's surface before the first fill; the destructor removes
    // it so the manager stops calling a destroyed panel.
    manager_.SetSurface(this);
    TasksChanged();
}

TTaskPanel::~TTaskPanel() {
    manager_.SetSurface(nullptr);
}

// The outer loop follows the manager's TaskIds order, so the result comes out in that order with
// each id at most once. Group rows in the selection are skipped, and the work grows with the
// number of tasks times the number of selected rows.
std::vector<int> TTaskPanel::SelectedTaskIds() const {
    std::vector<int> ids;
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    for (int id : manager_.TaskIds())
        for (const QModelIndex& r : rows)
            if (!model_->IsGroup(r) && model_->IdOf(r) == id) {
                ids.push_back(id);
                break;
            }
    return ids;
}

// Gives 0 when there is no current index or the current row is a group.
int TTaskPanel::FocusedTaskId() const {
    const QModelIndex i = list_->currentIndex();
    return model_->IsGroup(i) ? 0 : model_->IdOf(i);
}

// Hides each task the manager's key test rejects and hides a group when none of its tasks match,
// so a group with no tasks stays hidden. The hidden flags live in the view, and TasksChanged sets
// them again after each reset.
void TTaskPanel::ApplyFilter() {
    const std::string key = manager_.SearchKey;
    const auto& groups = manager_.Groups();
    for (size_t g = 0; g < groups.size(); ++g) {
        bool any = false;
        const QModelIndex gi = model_->index(static_cast<int>(g), 0);
        for (size_t t = 0; t < groups[g]->Tasks.size(); ++t) {
            const bool show = TTaskManage::TaskMatches(groups[g]->Tasks[t]->Data, key);
            list_->setRowHidden(static_cast<int>(t), gi, !show);
            any = any || show;
        }
        list_->setRowHidden(static_cast<int>(g), QModelIndex(), !any);
    }
}

void TTaskPanel::ExpandAll(bool expand) {
    if (expand)
        list_->expandAll();
    else
        list_->collapseAll();
}

// After the reset the view keeps none of its earlier row settings, so the span for each group, the
// expanded state and the filter are applied again, in that order.
void TTaskPanel::TasksChanged() {
    model_->Reset();
    for (int g = 0; g < model_->rowCount(); ++g)
        list_->setFirstColumnSpanned(g, QModelIndex(), true);
    list_->expandAll();
    ApplyFilter();
}

// One task's change repaints its row without a reset, which keeps the selection, expansion and
// scroll position.
void TTaskPanel::TaskUpdated(int id) {
    model_->Refresh(id);
}

// The label was set to plain text in the constructor, so this text is never read as markup.
void TTaskPanel::TaskInfoChanged(const std::string& text) {
    info_->setText(Q(text));
}

// The panel hook runs first so the list is visible before the row is selected and scrolled to; an
// unknown id still shows the panel but selects nothing.
void TTaskPanel::ShowTask(int id) {
    if (hooks_.ShowPanel)
        hooks_.ShowPanel();
    const QModelIndex i = model_->IndexOf(id);
    if (i.isValid()) {
        list_->setCurrentIndex(i);
        list_->scrollTo(i);
    }
}

// A set hook takes over entirely; otherwise a modal plain-text box opens over the panel's window.
// The arguments come as text then title, while Notice takes the title first.
void TTaskPanel::Message(const std::string& text, const std::string& title) {
    if (hooks_.Message) {
        hooks_.Message(Q(text), Q(title));
        return;
    }
    QMessageBox box(QMessageBox::Information, Q(title), Q(text), QMessageBox::Ok, window());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// Without a hook, only the Yes button returns true; No or closing the box returns false.
bool TTaskPanel::Ask(const std::string& text, const std::string& title) {
    if (hooks_.Ask)
        return hooks_.Ask(Q(text), Q(title));
    QMessageBox box(QMessageBox::Question, Q(title), Q(text), QMessageBox::Yes | QMessageBox::No, window());
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void TTaskPanel::PlaySound(const std::string& file) {
    // Played by the sound server's own player, detached; without a player or an audio device
    // nothing happens.
    for (const char* player : {"paplay", "pw-play", "aplay"}) {
        // Players are tried in order, and the first one found on the search path plays the file;
        // aplay gets -q to keep it quiet. Whether the detached process starts is not checked.
        const QString exe = QStandardPaths::findExecutable(QString::fromLatin1(player));
        if (!exe.isEmpty()) {
            QStringList args;
            if (QLatin1String(player) == QLatin1String("aplay"))
                args << QStringLiteral("-q");
            args << Q(file);
            QProcess::startDetached(exe, args);
            return;
        }
    }
}

// The duration argument is not used, and without a Notice hook nothing is shown.
void TTaskPanel::Notice(const std::string& title, const std::string& text, int) {
    if (hooks_.Notice)
        hooks_.Notice(Q(title), Q(text));
}

} // namespace tarnwick
