/*
 * Builds the remote side's widgets and carries the logic's calls to them. Build must run once,
 * after construction and before any other call. It stores the logic and creates the labels, the
 * editable folder box and three views: the tree view alone on one page of a stack, and the folder
 * tree beside the file list on the other. The style read from the logic's view picks which widget
 * the commands work on. SetStyle switches the stack page and refocuses the listed path.
 * RegisterActions fills the action table, whose items read their checked and enabled states
 * through lambdas whenever the table updates.
 */
#include "mainwindow/ui/TRemotePane.h"

#include <QComboBox>
#include <QInputDialog>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "client/RemoteDisplay.h"
#include "client/RemotePath.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

namespace {

QString Q(const std::string& text) {
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(text);
}

QLabel* PlainLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // paths and server texts are never markup
    return label;
}

// Hidden by its show/hide item, as opposed to not shown yet because the window is not.
bool ExplicitlyHidden(const QWidget* widget) {
    // The toggles below call setVisible(ExplicitlyHidden(w)): an explicitly hidden widget is
    // shown, and any other is hidden. A first toggle made before the window appears therefore
    // hides the widget.
    return widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide);
}

} // namespace

TRemotePane::TRemotePane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("remotePane"));
}

// Only the logic pointer is kept; the logic must outlive the pane, since every command and slot
// goes through it.
void TRemotePane::Build(TMainWindowLogic& logic) {
    logic_ = &logic;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    pathLabel_ = PlainLabel(this, QStringLiteral("remotePathLabel"));
    selectionLabel_ = PlainLabel(this, QStringLiteral("selectionLabel"));
    trafficLabel_ = PlainLabel(this, QStringLiteral("trafficLabel"));
    dirList_ = new QComboBox(this);
    dirList_->setObjectName(QStringLiteral("cbbRemoteDirList"));
    dirList_->setEditable(true);
    // A typed path is never added to the list, so the list holds only what FolderListChanged
    // builds from the view's folder items.
    dirList_->setInsertPolicy(QComboBox::NoInsert);
    connect(dirList_, &QComboBox::activated, this, [this](int index) {
        // The item data holds the full path, while the shown text is indented by two spaces a
        // level, so the data is what goes to GotoPath.
        const QString path = dirList_->itemData(index).toString();
        if (!path.isEmpty())
            logic_->View().GotoPath(path.toStdString());
    });
    connect(dirList_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // A typed path goes through RequireConnection first, while a picked item does not; empty
        // or blank text does nothing.
        const QString path = dirList_->currentText().trimmed();
        if (!path.isEmpty() && logic_->RequireConnection())
            logic_->View().GotoPath(path.toStdString());
    });
    layout->addWidget(pathLabel_);
    layout->addWidget(selectionLabel_);
    layout->addWidget(trafficLabel_);
    layout->addWidget(dirList_);

    // The ids given here are what ViewWidget, SleekBar and the surface calls use to find a view
    // again.
    treeView_ = new RemoteTreeView(logic, kTreeView, this);
    folderTree_ = new RemoteTreeView(logic, kFolderTree, this);
    fileList_ = new RemoteTreeView(logic, kFileList, this);
    folderTree_->setMinimumWidth(50);
    fileList_->setMinimumWidth(50);
    auto* listSplitter = new QSplitter(Qt::Horizontal, this);
    listSplitter->addWidget(folderTree_);
    listSplitter->addWidget(fileList_);
    listSplitter->setChildrenCollapsible(false);
    // Extra width goes to the file list; the folder tree keeps at least its 50-pixel minimum
    // because children cannot collapse.
    listSplitter->setStretchFactor(1, 2);
    listSplitter->setSizes({250, 520});
    stack_ = new QStackedWidget(this);
    stack_->addWidget(treeView_);
    // Page 0 is the tree view and page 1 the splitter, so SetStyle can use the style number as the
    // page index.
    stack_->addWidget(listSplitter);
    // The search results open below the views.
    resultSplitter_ = new QSplitter(Qt::Vertical, this);
    resultSplitter_->setChildrenCollapsible(false);
    // The stack is the splitter's first widget; BuildTools adds the result panel as the second.
    resultSplitter_->addWidget(stack_);
    // Stretch 1 gives all spare height to the views, while the labels and the folder box keep
    // their own height.
    layout->addWidget(resultSplitter_, 1);
    // The folder tree is left out: only the views that show files emit fileActivated.
    for (RemoteTreeView* v : {treeView_, fileList_})
        connect(v, &RemoteTreeView::fileActivated, this, &TRemotePane::fileActivated);
}

RemoteTreeView* TRemotePane::VisibleFileView() const {
    // Style 1 picks the file list; any other style value picks the tree view.
    return logic_->View().Style() == 1 ? fileList_ : treeView_;
}

RemoteTreeView* TRemotePane::FolderView() const {
    return logic_->View().Style() == 1 ? folderTree_ : treeView_;
}

RemoteTreeView* TRemotePane::ViewWidget(int view) const {
    // Any id other than the folder tree's or the file list's falls to the tree view, so after
    // Build this never returns null.
    return view == kFolderTree ? folderTree_ : (view == kFileList ? fileList_ : treeView_);
}

void TRemotePane::RegisterActions(TActionTable& actions, TDialogOpener& dialogs) {
    // Kept for SetStyle and the bookmark and highlight updates, which refresh the items' states
    // through it.
    actions_ = &actions;
    QStyle* s = style();
    const auto add = [&actions](const char* id, const QString& text, const QString& help,
                                std::function<void()> run, const QIcon& icon = QIcon()) {
        actions.Add({QString::fromLatin1(id), text, help, std::move(run), icon});
    };
    add(
        "remote.refresh", QStringLiteral("刷新"), QStringLiteral("刷新选中的文件夹"), [this] { Refresh(); },
        s->standardIcon(QStyle::SP_BrowserReload));
    add(
        "remote.up", QStringLiteral("转到上一级"), QStringLiteral("转到上一级文件夹"), [this] { GoUp(); },
        s->standardIcon(QStyle::SP_FileDialogToParent));
    add(
        "remote.root", QStringLiteral("根目录"), QStringLiteral("转到服务器的根目录"), [this] { GoRoot(); },
        s->standardIcon(QStyle::SP_DirHomeIcon));
    add("remote.gotoPath", QStringLiteral("转到远程路径..."), QStringLiteral("输入一个远程路径并定位到它"),
        [this] { logic_->GotoRemotePathCommand(); });
    add("remote.gotoLine", QStringLiteral("转到行..."), QStringLiteral("定位到指定的行"),
        [this] { GotoLine(); });
    add("remote.scrollToFocus", QStringLiteral("转到焦点节点"), QStringLiteral("滚动到焦点所在的行"),
        [this] { ScrollToFocus(); });
    add("remote.focusTransfer", QStringLiteral("转到文件传输节点"), QStringLiteral("定位到正在传输的文件"),
        [this] { FocusTransferNode(); });
    add("remote.expandNext", QStringLiteral("下一级"), QStringLiteral("展开或折叠焦点文件夹的下一级"),
        [this] { ToggleExpandNext(); });
    add("remote.expandAll", QStringLiteral("全部"), QStringLiteral("展开焦点文件夹的全部下级"),
        [this] { ExpandAll(); });
    add("remote.selectAll", QStringLiteral("全选"), QStringLiteral("选择所有的文件和目录"),
        [this] { SelectAll(); });
    add("remote.invertSelection", QStringLiteral("反选"), QStringLiteral("反向选择文件和目录"),
        [this] { InvertSelection(); });
    add("remote.selectFolders", QStringLiteral("仅选择所有目录"), QStringLiteral("只选择目录"),
        [this] { SelectFolders(); });
    // One item per fixed extension, with id "remote.ext." plus the extension and the extension
    // itself as text; e is captured by value so each item keeps its own.
    for (const QString& e : ExtensionIds()) {
        actions.Add({QStringLiteral("remote.ext.") + e, e, QStringLiteral("选择扩展名为 %1 的文件").arg(e),
                     [this, e] { SelectByExtension(e); }});
    }
    add("remote.extAsk", QStringLiteral("文件扩展名选择..."), QStringLiteral("输入扩展名并选择这些文件"),
        [this, &dialogs] {
            dialogs.Open<QInputDialog>([this](QWidget* parent) {
                auto* dialog = new QInputDialog(parent);
                dialog->setOkButtonText(QStringLiteral("确定"));
                dialog->setCancelButtonText(QStringLiteral("取消"));
                dialog->setWindowTitle(QStringLiteral("文件扩展名选择"));
                dialog->setLabelText(QStringLiteral("请输入你要选择文件的扩展名,如: txt"));
                connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& e) {
                    // Input is trimmed before use, so " txt " selects names ending in ".txt";
                    // blank input selects nothing.
                    if (!e.trimmed().isEmpty())
                        SelectByExtension(e.trimmed());
                });
                return dialog;
            });
        });

    // The view items of the remote side.
    TActionSpec style0{QStringLiteral("view.style0"), QStringLiteral("新型树视图(高级视图)"),
                       QStringLiteral("以树的形式同时显示目录和文件"), [this] { SetStyle(0); }};
    // These lambdas run at each table update, which is why SetStyle calls Update after storing the
    // new style.
    style0.Checked = [this] { return logic_->View().Style() == 0; };
    actions.Add(style0);
    TActionSpec style1{QStringLiteral("view.style1"), QStringLiteral("列表视图(常规视图)"),
                       QStringLiteral("左边显示目录树,右边显示文件列表"), [this] { SetStyle(1); }};
    style1.Checked = [this] { return logic_->View().Style() == 1; };
    actions.Add(style1);
    TActionSpec folders{QStringLiteral("view.folderTree"), QStringLiteral("文件夹"),
                        QStringLiteral("显示或隐藏目录树(仅列表视图)"),
                        [this] { folderTree_->setVisible(ExplicitlyHidden(folderTree_)); }};
    // The folder tree lives only on the style 1 page, so its toggle is enabled only there.
    folders.Enabled = [this] { return logic_->View().Style() == 1; };
    folders.Checked = [this] { return !ExplicitlyHidden(folderTree_); };
    actions.Add(folders);
    // Labels and kTexts are paired by index; the loop's count of 3 matches both arrays.
    const std::pair<const char*, QLabel*> labels[] = {{"view.pathLabel", pathLabel_},
                                                      {"view.selectionLabel", selectionLabel_},
                                                      {"view.trafficLabel", trafficLabel_}};
    static const char* const kTexts[] = {"远程路径", "选择统计", "流量"};
    for (int i = 0; i < 3; ++i) {
        QLabel* label = labels[i].second;
        const QString text = QString::fromUtf8(kTexts[i]);
        TActionSpec spec{QString::fromLatin1(labels[i].first), text,
                         QStringLiteral("显示或隐藏") + text + QStringLiteral("信息"),
                         [label] { label->setVisible(ExplicitlyHidden(label)); }};
        // The label pointer is captured, so these items stay valid only while the pane and its
        // labels exist.
        spec.Checked = [label] { return !ExplicitlyHidden(label); };
        actions.Add(spec);
    }
}

void TRemotePane::SetColumnShown(int column, bool shown) {
    // The folder tree is left out: the optional columns belong to the views that list files.
    for (RemoteTreeView* v : {treeView_, fileList_})
        v->SetColumnShown(column, shown);
}

bool TRemotePane::ColumnShown(int column) const {
    // Read from the tree view alone, which SetColumnShown keeps in step with the file list.
    return !treeView_->isColumnHidden(column);
}

QStringList TRemotePane::ExtensionIds() {
    return {QStringLiteral("asp"), QStringLiteral("aspx"), QStringLiteral("htm"), QStringLiteral("html"),
            QStringLiteral("php"), QStringLiteral("txt"),  QStringLiteral("bmp"), QStringLiteral("jpg"),
            QStringLiteral("gif"), QStringLiteral("rar"),  QStringLiteral("zip"), QStringLiteral("exe")};
}

void TRemotePane::SetStyle(int style) {
    // Any value other than 1 becomes 0, so the stack index below is always 0 or 1.
    style = style == 1 ? 1 : 0;
    logic_->Options().RemoteViewStyle = style;
    if (actions_)
        actions_->Update();
    stack_->setCurrentIndex(style);
    TRemoteView& view = logic_->View();
    // With no listed path there is nothing to refocus on the new page.
    if (view.ListViewPath.empty())
        return;
    if (style == 1) {
        // The listed folder is focused and selected in the folder tree, and the view is told of
        // the focus as if the user had moved it there.
        if (TRemoteNode* folder = view.FolderTree().FindNode(view.ListViewPath)) {
            folderTree_->FocusNode(folder, true);
            view.OnFocusChanged(kFolderTree, folder);
        }
    } else {
        if (TRemoteNode* node = view.TreeView().FindNode(view.ListViewPath))
            treeView_->FocusNode(node, true);
        // Leaving the list style empties the file list's rows while connected and forgets its
        // transfer node, since that view is no longer shown.
        if (logic_->Session().IsConnected())
            view.FileList().SetRows({});
        view.TransferListNode = nullptr;
    }
}

// --- commands --------------------------------------------------------------------------------

void TRemotePane::Refresh() {
    if (!logic_->RequireConnection())
        return;
    // The file list is chosen only in style 1 while it has keyboard focus; otherwise the folder
    // view of the style. Example: style 1 with focus in the folder tree refreshes the folder
    // tree's rows.
    RemoteTreeView* v = logic_->View().Style() == 1 && fileList_->hasFocus() ? fileList_ : FolderView();
    std::vector<TRemoteNode*> selected = v->SelectedNodes();
    // With no selection the focused row is used; with neither, an empty list goes to the view's
    // Refresh.
    if (selected.empty() && v->FocusedNode())
        selected.push_back(v->FocusedNode());
    logic_->View().Refresh(v->ViewId(), selected);
}

void TRemotePane::GoUp() {
    if (logic_->RequireConnection())
        logic_->View().GoUp();
}

void TRemotePane::GoRoot() {
    if (logic_->RequireConnection())
        logic_->View().GoRoot();
}

void TRemotePane::GotoLine() {
    RemoteTreeView* v = VisibleFileView();
    // Rows are counted by indexBelow, which skips collapsed children, so the count and the row
    // numbers follow the on-screen order. Example: folder A expanded with two children, then B,
    // gives 4, and row 3 is A's second child.
    int count = 0;
    for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i))
        ++count;
    logic_->GotoLineCommand(count, [v](int row) {
        QModelIndex i = v->model()->index(0, 0);
        // Row numbers start at 1: row 1 takes no steps and row n takes n-1. A row of 0 or less, or
        // one past the end, focuses nothing.
        for (int n = 1; n < row && i.isValid(); ++n)
            i = v->indexBelow(i);
        if (row > 0 && i.isValid())
            v->FocusNode(RemoteTreeModel::NodeOf(i), true);
    });
}

void TRemotePane::ScrollToFocus() {
    VisibleFileView()->scrollTo(VisibleFileView()->currentIndex());
}

void TRemotePane::FocusTransferNode() {
    // The transfer node is always looked up in the tree view, whatever style is on show.
    if (TRemoteNode* node = logic_->View().TransferNode)
        treeView_->FocusNode(node, true);
}

void TRemotePane::ToggleExpandNext() {
    RemoteTreeView* v = FolderView();
    // Only the current row flips between expanded and collapsed, one level at a time.
    v->setExpanded(v->currentIndex(), !v->isExpanded(v->currentIndex()));
}

void TRemotePane::ExpandAll() {
    RemoteTreeView* v = FolderView();
    v->expandRecursively(v->currentIndex());
}

void TRemotePane::SelectAll() {
    VisibleFileView()->selectAll();
}

void TRemotePane::InvertSelection() {
    RemoteTreeView* v = VisibleFileView();
    QItemSelection all;
    // Only rows reachable by indexBelow are collected, so children of collapsed folders keep their
    // selection state while each collected row is toggled.
    for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i))
        all.select(i, i);
    v->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void TRemotePane::SelectFolders() {
    RemoteTreeView* v = VisibleFileView();
    // Any earlier selection is cleared, then every visible folder row is selected.
    v->clearSelection();
    for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i))
        if (TRemoteNode* n = RemoteTreeModel::NodeOf(i); n && n->IsFolder())
            v->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TRemotePane::SelectByExtension(const QString& extension) {
    RemoteTreeView* v = VisibleFileView();
    // The dot is part of the suffix and case is ignored. Example: "TXT" matches "a.txt" but not
    // "notes.mytxt". Matching rows are added to the current selection and folders are never
    // selected.
    const QString suffix = QLatin1Char('.') + extension;
    for (QModelIndex i = v->model()->index(0, 0); i.isValid(); i = v->indexBelow(i)) {
        TRemoteNode* n = RemoteTreeModel::NodeOf(i);
        if (n && n->Attr.Kind == kFileKindFile && Q(n->Attr.Name).endsWith(suffix, Qt::CaseInsensitive))
            v->selectionModel()->select(i, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

// --- TRemoteSurface --------------------------------------------------------------------------

void TRemotePane::SetAdRowsMode(bool notConnected) {
    // All three views get the idle text while disconnected, and an empty text once connected.
    for (RemoteTreeView* v : {treeView_, folderTree_, fileList_})
        v->SetIdleText(notConnected ? QStringLiteral("Tarnwick " TARNWICK_VERSION_TEXT) : QString());
    // While not connected the views show no tree lines; after login they come back.
    treeView_->setRootIsDecorated(!notConnected);
    folderTree_->setRootIsDecorated(!notConnected);
}

void TRemotePane::FocusNode(int view, TRemoteNode* node, bool select) {
    if (RemoteTreeView* v = ViewWidget(view))
        v->FocusNode(node, select);
}

void TRemotePane::SetExpanded(int view, TRemoteNode* node, bool expanded) {
    if (RemoteTreeView* v = ViewWidget(view))
        v->SetNodeExpanded(node, expanded);
}

void TRemotePane::FolderListChanged() {
    // Saved before clear(), since clearing the box also changes its edit text.
    const QString current = Q(logic_->View().ListViewPath);
    dirList_->clear();
    const QIcon folder = style()->standardIcon(QStyle::SP_DirIcon);
    const bool hints = logic_->Options().IsMouseTipOnDirList;
    for (const TFolderListItem& item : logic_->View().FolderListItems()) {
        // The shown text is indented two spaces a level; the path goes into the item data that the
        // activated handler reads.
        dirList_->addItem(folder, QString(item.Level * 2, QLatin1Char(' ')) + Q(item.Name), Q(item.Path));
        // With hints off, or with a path not found in the tree view, the item gets no tooltip.
        const TRemoteNode* node = hints ? logic_->View().TreeView().FindNode(item.Path) : nullptr;
        if (!node)
            continue;
        // The path hint of the drop-down: path, level, size and counts of the folder.
        const TSubNodeInfo info = ComputeSubNodeInfo(*node);
        // Example: a folder at level 2 with 3 subfolders and 5 files shows the total 8, then 3 and
        // 5, with the byte size both formatted and with thousands separators.
        const QString hint = Q(item.Path) + QStringLiteral("\n级别: 第 %1 级\n大小: ").arg(item.Level) +
                             Q(FormatSize(info.FileBytes)) + QStringLiteral("(") +
                             Q(FormatThousands(info.FileBytes)) + QStringLiteral(" Byte)\n") +
                             QStringLiteral("统计: 总共%1,子目录%2,文件%3")
                                 .arg(info.Folders + info.Files)
                                 .arg(info.Folders)
                                 .arg(info.Files);
        // The hint is escaped and its newlines turned into <br> inside a white-space:pre
        // paragraph, so the path's characters show literally in the rich-text tooltip.
        dirList_->setItemData(dirList_->count() - 1,
                              QStringLiteral("<p style='white-space:pre'>") +
                                  hint.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                                  QStringLiteral("</p>"),
                              Qt::ToolTipRole);
    }
    // Restores the text the box showed before it was rebuilt.
    dirList_->setEditText(current);
}

void TRemotePane::RowMarkWidthChanged(int width) {
    // Only the views that list files get the row mark width.
    treeView_->SetRowMarkWidth(width);
    fileList_->SetRowMarkWidth(width);
}

void TRemotePane::RootChanged() {
    // Each tree that has a root reports that root to its NodeChanged; an empty tree is skipped.
    for (RemoteTreeView* v : {treeView_, folderTree_})
        if (TRemoteNode* root = v->Model()->Tree().Root())
            v->Model()->Tree().NodeChanged(root);
}

void TRemotePane::ListingProgress(const std::string& folder, int64_t bytes) {
    // While the folder on show is listed and the view has hardly any rows, the view says so.
    const bool shown =
        bytes >= 0 && NormalizeListPath(folder) == NormalizeListPath(logic_->View().ListViewPath);
    // A negative byte count, or progress for a folder other than the listed one (compared after
    // NormalizeListPath on both sides), gives an empty text, which clears the overlay.
    const QString text =
        shown ? QStringLiteral("正在获取目录...已传输 %1 Bytes").arg(Q(FormatThousands(bytes))) : QString();
    for (RemoteTreeView* v : {treeView_, fileList_})
        v->SetOverlay(text);
}

// --- TRemoteLabels ---------------------------------------------------------------------------

void TRemotePane::SetPathLabel(const std::string& path) {
    // An empty path clears the label; the tooltip is HTML-escaped because Qt may take tooltip text
    // as rich text.
    pathLabel_->setText(path.empty() ? QString() : QStringLiteral("当前远程路径: ") + Q(path));
    pathLabel_->setToolTip(Q(path).toHtmlEscaped());
    // The folder box's edit text follows the path as well.
    dirList_->setEditText(Q(path));
}

void TRemotePane::SetSelectionLabel(const std::string& text) {
    selectionLabel_->setText(Q(text));
}

void TRemotePane::SetTrafficLabel(const std::string& text) {
    trafficLabel_->setText(Q(text));
    // Escaped for the same reason as the path label's tooltip.
    trafficLabel_->setToolTip(Q(text).toHtmlEscaped());
}

void TRemotePane::HidePathHint() {}

} // namespace tarnwick
