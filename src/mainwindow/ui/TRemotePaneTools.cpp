// The remote pane's tools: quick search and results, hover bars, context menus, row bookmarks,
// moves by dragging inside the views, advanced selection and highlighting.
#include <QAction>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QVBoxLayout>

#include "client/RemotePath.h"
#include "client/TRecursiveWalk.h"
#include "client/UiPrompts.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/remote/RemoteMove.h"
#include "mainwindow/remote/RowBookmarks.h"
#include "mainwindow/remote/SleekMenu.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TRemotePane.h"
#include "mainwindow/ui/TRemoteSearchPanel.h"
#include "mainwindow/ui/TSleekBar.h"
#include "mainwindow/ui/TfmFileSelect.h"
#include "session/TLocalCommands.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// The command each hover action runs on its row; empty for the ones the pane runs itself.
const char* SleekCommand(int action) {
    // Refresh, Close and any unknown action fall to the empty id; RunSleekAction handles Refresh
    // and Close before it looks up a command.
    switch (action) {
    case kSleekDownload:
        return "transfer.download";
    case kSleekDelete:
        return "fileops.delete";
    case kSleekEdit:
        return "transfer.edit";
    case kSleekOpen:
        return "transfer.open";
    case kSleekRename:
        return "fileops.rename";
    case kSleekMove:
        return "fileops.move";
    case kSleekNewFile:
        return "fileops.newFile";
    case kSleekNewFolder:
        return "fileops.newFolder";
    case kSleekCopy:
        return "fileops.copy";
    case kSleekPaste:
        return "fileops.paste";
    case kSleekAttributes:
        return "fileops.attributes";
    case kSleekCopyUrl:
        return "fileops.copyUrl";
    case kSleekExport:
        return "fileops.exportClipboard";
    case kSleekSettings:
        return "options.sleekMenu";
    default:
        return "";
    }
}

// The digit of Ctrl(+Shift)+key on the main keys or the number pad; -1 for any other key.
int BookmarkDigit(const QKeyEvent* event, bool& set) {
    // The keypad flag is dropped so that number-pad digits count like the main keys; Ctrl is
    // required, and Alt or Meta rejects the key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!(mods & Qt::ControlModifier) || (mods & (Qt::AltModifier | Qt::MetaModifier)))
        return -1;
    // Shift means set a bookmark; without it the key goes to one.
    set = mods & Qt::ShiftModifier;
    const int key = event->key();
    // Example: Ctrl+5 returns 5 with set false; Ctrl+Shift on the number pad also reports Key_0 to
    // Key_9 and returns the digit with set true.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    // With Shift the main keys report their shifted characters.
    static const int kShifted[] = {
        Qt::Key_ParenRight, Qt::Key_Exclam,      Qt::Key_At,        Qt::Key_NumberSign, Qt::Key_Dollar,
        Qt::Key_Percent,    Qt::Key_AsciiCircum, Qt::Key_Ampersand, Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    // The table is indexed by digit, and a match counts only with Shift held, so the same
    // characters typed without Shift are not taken as digits.
    for (int d = 0; d < 10; ++d)
        if (key == kShifted[d] && set)
            return d;
    return -1;
}

} // namespace

TSleekBar* TRemotePane::SleekBar(int view) const {
    // The folder tree has no hover bar, so its id gives null.
    return view == kFileList ? listSleek_ : (view == kTreeView ? treeSleek_ : nullptr);
}

void TRemotePane::BuildTools(TActionTable& actions, UiPrompts& prompts, TDialogOpener& dialogs) {
    // Needs Build to have run, since it uses the logic, the result splitter, the views and the
    // layout Build created.
    actions_ = &actions;
    prompts_ = &prompts;
    dialogs_ = &dialogs;

    // Quick search: the bar under the views, the results between them.
    results_ = new TRemoteResultPanel(*logic_, prompts, resultSplitter_);
    // The results become the splitter's second widget, under the stack, and stretch shares spare
    // height 3 to 1.
    resultSplitter_->addWidget(results_);
    resultSplitter_->setStretchFactor(0, 3);
    resultSplitter_->setStretchFactor(1, 1);
    searchBar_ = new TRemoteSearchBar(*logic_, this);
    // layout() is the vertical layout made in Build, so the bar goes below the splitter.
    static_cast<QVBoxLayout*>(layout())->addWidget(searchBar_);
    connect(searchBar_, &TRemoteSearchBar::searched, this,
            [this](const QString& key, const std::vector<TSearchResult>& hits) {
                results_->ShowResults(key, hits);
                // The panel was hidden when the splitter shared out its height: it gets a part now.
                const QList<int> sizes = resultSplitter_->sizes();
                // A panel under 80 pixels gets a third of the height. Example: a total of 600
                // becomes 400 for the views and 200 for the results.
                if (sizes.size() == 2 && sizes[1] < 80) {
                    const int total = sizes[0] + sizes[1];
                    resultSplitter_->setSizes({total * 2 / 3, total - total * 2 / 3});
                }
            });
    // The go-to queued after listing a result's folder.
    logic_->LocalCommands().Register(
        TLocalCommand::GoToSearchResult, [this](TQFtpClient&, bool, const std::string& path) {
            // The folder is listed only when the result's path is a folder in the tree view;
            // keyboard focus moves only if FocusListedPath succeeds and the file view on show is
            // visible.
            TRemoteView& view = logic_->View();
            if (TRemoteNode* node = view.TreeView().FindNode(path); node && node->IsFolder())
                view.ListDirectory(path);
            if (view.FocusListedPath(path) && VisibleFileView()->isVisible())
                VisibleFileView()->setFocus();
        });

    // Hover bars on the views that show files. An action whose command is not in this build is
    // not offered.
    const auto available = [this](int action) {
        // Actions with an empty id are always offered; others only when their command is in the
        // table, so the bars depend on commands registered before this call.
        const char* id = SleekCommand(action);
        return *id == '\0' || actions_->Find(QString::fromLatin1(id)) != nullptr;
    };
    treeSleek_ = new TSleekBar(*logic_, treeView_, available);
    listSleek_ = new TSleekBar(*logic_, fileList_, available);
    connect(treeSleek_, &TSleekBar::actionClicked, this,
            [this](TRemoteNode* row, int action) { RunSleekAction(treeView_, row, action); });
    connect(listSleek_, &TSleekBar::actionClicked, this,
            [this](TRemoteNode* row, int action) { RunSleekAction(fileList_, row, action); });

    for (RemoteTreeView* v : {treeView_, folderTree_, fileList_}) {
        // Each request builds a fresh menu for the view's state now, and WA_DeleteOnClose frees it
        // once it closes.
        v->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint& pos) {
            QMenu* menu = BuildContextMenu(v->ViewId());
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(v->viewport()->mapToGlobal(pos));
        });
        // Key events reach the view, and drag events reach its viewport, where eventFilter finds
        // the view again through parentWidget.
        v->installEventFilter(this);             // bookmark keys
        v->viewport()->installEventFilter(this); // moves by dragging (before the upload drop)
        v->viewport()->setAcceptDrops(true);
    }

    const auto add = [&actions](const char* id, const QString& text, const QString& help,
                                std::function<void()> run) {
        return actions.Add({QString::fromLatin1(id), text, help, std::move(run)});
    };
    add("remote.find", QStringLiteral("查找..."), QStringLiteral("在已列出的远程文件和目录中查找"),
        [this] { searchBar_->Open(); });
    add("remote.advancedSelect", QStringLiteral("高级文件选择.."),
        QStringLiteral("按条件选择已列出的文件和目录"), [this] {
            // Advanced selection works only in style 0, because AdvancedSelect selects in the tree
            // view alone.
            if (logic_->View().Style() != 0) {
                prompts_->InfoBox("高级文件选择功能只能在新型树视图(高级视图)中使用。", "提示");
                return;
            }
            if (logic_->RequireConnection())
                OpenFileSelect(false);
        });
    add("remote.highlight", QStringLiteral("配置文件名高亮条件..."), QStringLiteral("设置要高亮显示的文件名"),
        [this] { OpenFileSelect(true); });
    TActionSpec toggle{QStringLiteral("remote.highlightToggle"), QStringLiteral("启用高亮显示"),
                       QStringLiteral("打开或关闭文件名高亮显示"), [this] {
                           // Flips the option and repaints all three viewports so the highlight
                           // shows or goes at once.
                           logic_->Options().IsEnableHighLight = !logic_->Options().IsEnableHighLight;
                           for (RemoteTreeView* v : {treeView_, folderTree_, fileList_})
                               v->viewport()->update();
                       }};
    toggle.Checked = [this] { return logic_->Options().IsEnableHighLight; };
    actions.Add(toggle);
    // Each bookmark number gets a set item and a go item; kRowBookmarkCount bounds both this loop
    // and the menus built from them.
    for (int n = 0; n < kRowBookmarkCount; ++n) {
        TActionSpec set{QStringLiteral("remote.bookmarkSet%1").arg(n),
                        QStringLiteral("标签%1  Ctrl+Shift+%1").arg(n), QString(),
                        [this, n] { BookmarkKey(VisibleFileView()->ViewId(), n, true); }};
        // Checked while bookmark n exists in the tree view's tree; the go item below shares this
        // same lambda.
        set.Checked = [this, n] { return FindRowBookmark(logic_->View().TreeView(), n) != nullptr; };
        actions.Add(set);
        TActionSpec go{QStringLiteral("remote.bookmarkGo%1").arg(n), QStringLiteral("标签%1  Ctrl+%1").arg(n),
                       QString(), [this, n] { BookmarkKey(VisibleFileView()->ViewId(), n, false); }};
        go.Checked = set.Checked;
        actions.Add(go);
    }
}

void TRemotePane::FillToolMenu(QMenu* menu) {
    if (!actions_)
        return;
    actions_->Fill(menu, {"-", "remote.find", "remote.advancedSelect", "-", "remote.highlight",
                          "remote.highlightToggle"});
    QStringList set, go;
    for (int n = 0; n < kRowBookmarkCount; ++n) {
        set << QStringLiteral("remote.bookmarkSet%1").arg(n);
        // Built in the same order as the items were registered, so both submenus list numbers from
        // 0 up.
        go << QStringLiteral("remote.bookmarkGo%1").arg(n);
    }
    actions_->Fill(menu->addMenu(QStringLiteral("标记标签")), set);
    actions_->Fill(menu->addMenu(QStringLiteral("定位标签")), go);
}

// --- context menu ----------------------------------------------------------------------------

QMenu* TRemotePane::BuildContextMenu(int viewId) {
    // Hover bars are hidden before the menu opens, so no bar is left over a row while the menu is
    // up.
    for (TSleekBar* bar : {treeSleek_, listSleek_})
        if (bar)
            bar->HideBar(); // the hover target is forgotten
    RemoteTreeView* v = ViewWidget(viewId);
    const bool connected = logic_->Session().IsConnected();
    // Commands on rows need a connection and at least one selected or focused row.
    const bool selection = connected && (!v->SelectedNodes().empty() || v->FocusedNode());
    auto* menu = new QMenu(v);
    menu->setObjectName(QStringLiteral("remoteContextMenu"));
    // Menu items stand in for the window's commands: they trigger them, with the enabled state
    // this view has now, so that the toolbar's buttons are left as they are.
    const auto item = [&](QMenu* into, const char* id, bool enabled, bool visible = true) {
        QAction* command = actions_->Find(QString::fromLatin1(id));
        if (!command || !visible)
            return;
        QAction* a = into->addAction(command->text());
        a->setObjectName(command->objectName());
        a->setStatusTip(command->statusTip());
        a->setCheckable(command->isCheckable());
        a->setChecked(command->isChecked());
        a->setEnabled(enabled && command->isEnabled());
        // With the command as context, the forwarding connection ends if the command is destroyed.
        connect(a, &QAction::triggered, command, [command] { command->trigger(); });
    };
    const bool folderTree = viewId == kFolderTree, fileList = viewId == kFileList;
    item(menu, "transfer.download", selection);
    item(menu, "transfer.downloadTo", selection);
    item(menu, "transfer.open", selection, !folderTree);
    item(menu, "transfer.edit", selection, !folderTree);
    menu->addSeparator();
    // In the file list, refresh acts on the listed folder and needs only a connection; in the
    // other views it needs rows.
    item(menu, "remote.refresh", fileList ? connected : selection);
    item(menu, "fileops.delete", selection);
    item(menu, "fileops.rename", selection);
    item(menu, "fileops.newFolder", connected);
    item(menu, "fileops.newFile", connected);
    item(menu, "fileops.move", selection);
    item(menu, "fileops.attributes", selection);
    item(menu, "fileops.refreshTrees", selection);
    QMenu* more = menu->addMenu(QStringLiteral("更多"));
    more->setEnabled(selection);
    item(more, "fileops.copyName", selection);
    item(more, "fileops.copyPath", selection);
    item(more, "fileops.copyUrl", selection);
    // If none of the three copy commands exists, the empty submenu is removed.
    if (more->isEmpty())
        menu->removeAction(more->menuAction());
    item(menu, "fileops.paste", connected);
    menu->addSeparator();
    // Up is hidden in the tree view, and in the file list it is disabled at the root or when no
    // path is listed.
    item(menu, "remote.up",
         connected &&
             !(fileList && (logic_->View().ListViewPath.empty() || logic_->View().ListViewPath == "/")),
         !(viewId == kTreeView));
    // The expand submenu is left out of the file list, which is flat.
    if (!fileList) {
        QMenu* expand = menu->addMenu(QStringLiteral("展开/折叠"));
        expand->setEnabled(selection);
        item(expand, "remote.expandNext", selection);
        item(expand, "remote.expandAll", selection);
    }
    menu->addSeparator();
    item(menu, "remote.selectAll", true);
    item(menu, "remote.invertSelection", true);
    item(menu, "remote.advancedSelect", connected);
    item(menu, "remote.find", true);
    QMenu* set = menu->addMenu(QStringLiteral("标记标签"));
    QMenu* go = menu->addMenu(QStringLiteral("定位标签"));
    for (int n = 0; n < kRowBookmarkCount; ++n) {
        // The temporary byte array lives until the end of the full expression, which covers the
        // call.
        item(set, QStringLiteral("remote.bookmarkSet%1").arg(n).toLatin1().constData(), connected);
        item(go, QStringLiteral("remote.bookmarkGo%1").arg(n).toLatin1().constData(), connected);
    }
    // The last item switches to the style not on show.
    menu->addSeparator();
    // The other style's item.
    item(menu, logic_->View().Style() == 0 ? "view.style1" : "view.style0", true);
    return menu;
}

// --- hover bar -------------------------------------------------------------------------------

void TRemotePane::RunSleekAction(RemoteTreeView* v, TRemoteNode* row, int action) {
    if (!row)
        return;
    // The path is worked out before any action, since both Refresh and the commands rely on the
    // row as given.
    const std::string path = logic_->View().PathOf(v->ViewId(), row);
    if (action == kSleekRefresh) {
        // Refreshing a folder lists the folder itself; refreshing a file lists its parent folder.
        if (logic_->RequireConnection())
            logic_->View().ListDirectory(row->IsFolder() ? path : ParentRemotePath(path, false));
        return;
    }
    if (action == kSleekClose) {
        // Only after a yes is the option turned off and both bars hidden.
        if (!prompts_->AskYesNo("你确定要关闭滑动菜单吗？\r\n\r\n若以后需要重新启用滑动菜单，可以在“选项”->"
                                "“滑动菜单”中进行配置",
                                "询问"))
            return;
        logic_->Options().IsEnableSleekMenu = false;
        treeSleek_->HideBar();
        listSleek_->HideBar();
        return;
    }
    // The commands work on the focused row of the focused view: the row becomes both.
    v->setFocus();
    // Focus and selection move to the row first, because the triggered command works on the
    // focused view's focused row.
    v->FocusNode(row, true);
    if (QAction* command = actions_->Find(QString::fromLatin1(SleekCommand(action))))
        command->trigger();
}

// --- row bookmarks ---------------------------------------------------------------------------

void TRemotePane::BookmarkKey(int viewId, int number, bool set) {
    TRemoteView& view = logic_->View();
    if (set) {
        RemoteTreeView* v = ViewWidget(viewId);
        // Bookmarks are never set from the folder tree, and a view with no focused row sets
        // nothing.
        if (viewId == kFolderTree || !v->FocusedNode())
            return;
        view.SetRowBookmark(viewId, v->FocusedNode(), number);
        // After a set, the items' checked states and hints are refreshed and the viewport is
        // redrawn to show the mark.
        UpdateBookmarkItems();
        v->viewport()->update();
        return;
    }
    view.GotoRowBookmark(viewId, number);
}

void TRemotePane::UpdateBookmarkItems() {
    if (!actions_)
        return;
    // Update refreshes the checked states; each number's hint then goes to both of its items.
    actions_->Update();
    for (int n = 0; n < kRowBookmarkCount; ++n) {
        const QString hint = Q(RowBookmarkHint(logic_->View().TreeView(), n))
                                 .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& id :
             {QStringLiteral("remote.bookmarkSet%1").arg(n), QStringLiteral("remote.bookmarkGo%1").arg(n)})
            if (QAction* a = actions_->Find(id)) {
                a->setStatusTip(hint);
                a->setToolTip(hint.toHtmlEscaped());
            }
    }
}

// --- events: bookmark keys and moves by dragging ---------------------------------------------

bool TRemotePane::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // ShortcutOverride is accepted too, so the window's shortcuts do not take the Ctrl+digit and
    // the key arrives as a KeyPress; only that KeyPress runs the bookmark, so each key acts once.
    if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
        auto* v = qobject_cast<RemoteTreeView*>(watched);
        bool set = false;
        // Only a watched view passes qobject_cast; a viewport gives null here and its key events
        // pass through.
        const int digit = v ? BookmarkDigit(static_cast<QKeyEvent*>(event), set) : -1;
        if (digit < 0)
            return QWidget::eventFilter(watched, event);
        event->accept();
        if (type == QEvent::KeyPress)
            BookmarkKey(v->ViewId(), digit, set);
        return true;
    }
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return QWidget::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QString mime = QString::fromLatin1(RemoteTreeModel::kRemoteMime);
    // The watched object is a viewport, so its parent is the view the rows were dropped on.
    auto* target = qobject_cast<RemoteTreeView*>(static_cast<QWidget*>(watched)->parentWidget());
    auto* source = qobject_cast<RemoteTreeView*>(drop->source());
    if (!target || !drop->mimeData() || !drop->mimeData()->hasFormat(mime))
        return QWidget::eventFilter(watched, event); // local files: the upload handles them
    // Within one view, and from the file list to the folder tree.
    const bool allowed =
        source && (source == target || (source->ViewId() == kFileList && target->ViewId() == kFolderTree));
    // A drag is allowed within one view, or from the file list into the folder tree; every other
    // pairing is refused.
    if (!allowed) {
        drop->ignore();
        // True consumes a refused drag that came from a remote view; with no source the event goes
        // on to the viewport's own drop handling.
        return source != nullptr; // rows of a remote view dropped on another remote view: nothing
    }
    // Accepted as the copy the drag offers: the rows themselves stay where they are until the
    // server has moved the entries.
    drop->acceptProposedAction();
    // The row under the drop point is the target.
    if (type == QEvent::Drop)
        DropMove(target->ViewId(), RemoteTreeModel::NodeOf(target->indexAt(drop->position().toPoint())),
                 drop->mimeData()->data(mime));
    return true;
}

void TRemotePane::DropMove(int viewId, TRemoteNode* target, const QByteArray& dragged) {
    if (!logic_->RequireConnection())
        return;
    TTransferController* transfers = logic_->Transfers();
    // When a recursive walk is running, its operation name goes to RemoteDropRefusal with the
    // target; any text it returns is shown and stops the move.
    const std::string walk = transfers && transfers->Walk().Running()
                                 ? WalkOperationName(transfers->Walk().Operation())
                                 : std::string();
    const std::string refusal = RemoteDropRefusal(target, walk);
    if (!refusal.empty()) {
        prompts_->InfoBox(refusal, "提示");
        return;
    }
    const std::string targetPath = logic_->View().PathOf(viewId, target);
    std::vector<std::string> folders, files;
    // Each line is one character, a tab and an absolute path. Example: "D\t/a/b" is the folder
    // /a/b, and any other first character makes a file. Shorter lines, lines without the tab and
    // relative paths are skipped.
    for (const QByteArray& line : dragged.split('\n')) {
        if (line.size() < 3 || line[1] != '\t')
            continue;
        const std::string path = line.mid(2).toStdString();
        if (path.empty() || path[0] != '/')
            continue;
        (line[0] == 'D' ? folders : files).push_back(path);
    }
    const std::vector<std::string> moves = RemoteMoveSources(folders, files, targetPath);
    // An empty list from RemoteMoveSources ends the move with no prompt.
    if (moves.empty())
        return;
    // The confirmation is asked only when the option asks for it.
    if (logic_->Options().IsMoveServerFileConfirm &&
        !prompts_->AskYesNo("你确定要移动到<" + targetPath + ">吗？", "询问"))
        return;
    // One Rename call on the session for each source, with the target folder's path.
    for (const std::string& from : moves)
        logic_->Session().Rename(from, targetPath, 0);
}

// --- advanced selection and highlighting -----------------------------------------------------

void TRemotePane::OpenFileSelect(bool highlight) {
    QStringList folders;
    for (const TFolderListItem& item : logic_->View().FolderListItems())
        folders << Q(item.Path);
    dialogs_->Open<TfmFileSelect>([&](QWidget* parent) {
        TWindowOptions& o = logic_->Options();
        TFileSelectCondition initial;
        if (highlight) {
            // Highlighting starts from the stored highlight condition; selection starts with the
            // listed path as its root, or with no root when none is listed.
            initial = HighlightCondition(o);
        } else if (!logic_->View().ListViewPath.empty()) {
            initial.Roots = {logic_->View().ListViewPath};
        }
        auto* dialog = new TfmFileSelect(highlight ? TfmFileSelect::HighlightMode : TfmFileSelect::SelectMode,
                                         initial, folders, parent);
        if (highlight) {
            // The colour option is stored as 0x00BBGGRR.
            const int c = o.HighLightColor;
            dialog->SetHighlight(o.HighLightOption, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF),
                                 o.IsEnableHighLight);
        }
        // Accepting in select mode selects the matches; in highlight mode it stores the condition,
        // option, colour and on/off state, then refreshes the items and repaints every view.
        connect(dialog, &QDialog::accepted, this, [this, dialog, highlight] {
            if (!highlight) {
                AdvancedSelect(dialog->Condition());
                return;
            }
            TWindowOptions& options = logic_->Options();
            StoreHighlightCondition(dialog->Condition(), options);
            options.HighLightOption = dialog->HighlightOption();
            const QColor c = dialog->HighlightColor();
            // Example: red 0x12, green 0x34 and blue 0x56 are stored as 0x563412.
            options.HighLightColor = c.red() | (c.green() << 8) | (c.blue() << 16);
            options.IsEnableHighLight = dialog->HighlightEnabled();
            if (actions_)
                actions_->Update();
            for (RemoteTreeView* v : {treeView_, folderTree_, fileList_})
                v->viewport()->update();
        });
        return dialog;
    });
}

void TRemotePane::AdvancedSelect(const TFileSelectCondition& condition) {
    QItemSelection selection;
    for (TRemoteNode* node : SelectMatching(logic_->View().TreeView(), condition)) {
        // Matches come from the tree view's tree; any node without a valid index in the tree
        // view's model is skipped.
        const QModelIndex index = treeView_->Model()->IndexOf(node);
        if (index.isValid())
            selection.select(index, index);
    }
    // ClearAndSelect replaces the earlier selection, so only the matches stay selected.
    treeView_->selectionModel()->select(selection,
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

} // namespace tarnwick
