/*
 * Connects the transfer operations of TTransferController to the main window. It registers the
 * transfer commands in the action table, turns the selection of the focused remote view or of the
 * local pane into download, upload and open requests, and uploads local files dropped on a remote
 * view through an event filter on that view's viewport. It also implements TTransferUi, so the
 * controller's questions, messages, log lines, notifications and result window reach the user
 * through the window's prompts, dialogs and hooks. UploadItemsEnabled does nothing until
 * RegisterActions has run, and a drop reaches DropOnRemote only on views passed to AcceptDrops.
 */
#include "mainwindow/ui/TTransferCommands.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStyle>
#include <QUrl>
#include <QWidget>

#include "client/RemotePath.h"
#include "client/UiPrompts.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TLocalPane.h"
#include "mainwindow/ui/TRemotePane.h"
#include "mainwindow/ui/TfmFileConfirmedDlg.h"
#include "mainwindow/ui/TfmTransferResult.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Opening a file that could run something needs a yes first: programs, scripts, desktop entries.
bool MayRunSomething(const QString& path) {
    // The shared MIME database judges the file by name and content, and inherits also matches
    // subtypes, so a type declared as a subclass of one of these kinds counts as well.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* kind :
         {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
          "application/x-desktop", "application/x-msdownload", "application/x-ms-dos-executable",
          "text/x-python", "application/x-perl", "application/javascript", "application/x-java-archive",
          "application/vnd.microsoft.portable-executable"})
        if (type.inherits(QString::fromLatin1(kind)))
            return true;
    // A file of none of these types still counts when its permission bits make it executable.
    return QFileInfo(path).isExecutable();
}
} // namespace

// Parented to the window, so the window deletes this object; the drop connection below uses this
// as its context, so Qt drops it when this object is destroyed.
TTransferCommands::TTransferCommands(QWidget* window, TMainWindowLogic& logic, UiPrompts& prompts,
                                     TLocalPane& local, TRemotePane& remote, TDialogOpener& dialogs,
                                     Hooks hooks)
    : QObject(window), window_(window), logic_(logic), prompts_(prompts), local_(local), remote_(remote),
      dialogs_(dialogs), hooks_(std::move(hooks)) {
    // Remote rows dragged onto the local view: downloaded into its folder, asked first.
    connect(&local_, &TLocalPane::remoteDropped, this,
            [this](const QStringList& folders, const QStringList& files) {
                // f and d take the dropped files and folders; filtered is filled by DownloadItems
                // and is not read here.
                std::vector<std::string> f, d, filtered;
                for (const QString& p : files)
                    f.push_back(p.toStdString());
                for (const QString& p : folders)
                    d.push_back(p.toStdString());
                const std::string target = local_.Folder().toStdString();
                // History is recorded only when DownloadItems reports true, and it records the
                // lists as dropped (d and f).
                if (Controller().Operations().DownloadItems(d, f, true, true, true, true, target, filtered))
                    RecordHistory(kHistoryDownload, target, d, f);
            });
}

// Dereferences the controller held by the logic without a check, so Transfers() must be set before
// any command runs.
TTransferController& TTransferCommands::Controller() {
    return *logic_.Transfers();
}

// Keyboard focus picks the remote view a command acts on, checked in the order file list, folder
// tree, tree view; when none of them has focus, lastRemoteView_ is used.
int TTransferCommands::FocusedView() const {
    if (remote_.FileList()->hasFocus())
        return kFileList;
    if (remote_.FolderTree()->hasFocus())
        return kFolderTree;
    if (remote_.TreeView()->hasFocus())
        return kTreeView;
    return lastRemoteView_;
}

void TTransferCommands::RegisterActions(TActionTable& actions) {
    // Only a pointer is kept, not ownership; UploadItemsEnabled reaches the upload action through
    // it later.
    actions_ = &actions;
    QStyle* st = window_->style();
    // The commands stay enabled: run without a connection they say "你还没有登录服务器。".
    actions.Add({QStringLiteral("transfer.download"), QStringLiteral("下载"),
                 QStringLiteral("把所选远程文件和目录下载到本地当前文件夹"), [this] { Download(); },
                 st->standardIcon(QStyle::SP_ArrowDown), QKeySequence()});
    actions.Add({QStringLiteral("transfer.downloadTo"), QStringLiteral("下载到指定本地文件夹..."),
                 QStringLiteral("选择保存路径后下载所选远程文件和目录"),
                 [this] {
                     // Cancelling the folder dialog gives an empty string, and then nothing is
                     // downloaded.
                     const QString folder = QFileDialog::getExistingDirectory(
                         window_, QStringLiteral("请选择下载保存路径"), local_.Folder());
                     if (folder.isEmpty())
                         return;
                     const int view = FocusedView();
                     std::vector<std::string> folders, files;
                     logic_.View().CollectSelection(view, remote_.TreeView()->SelectedNodes(), folders,
                                                    files);
                     Controller().Operations().DownloadSelection(folders, files, folder.toStdString());
                 },
                 QIcon(), QKeySequence()});
    actions.Add({QStringLiteral("transfer.upload"), QStringLiteral("上传"),
                 QStringLiteral("把本地所选文件和目录上传到远程当前目录"), [this] { Upload(); },
                 st->standardIcon(QStyle::SP_ArrowUp), QKeySequence()});
    actions.Add({QStringLiteral("transfer.open"), QStringLiteral("打开"),
                 QStringLiteral("下载后用默认程序打开所选文件"), [this] { OpenFiles(); }, QIcon(),
                 QKeySequence()});
    actions.Add({QStringLiteral("transfer.stopAll"), QStringLiteral("停止全部"),
                 QStringLiteral("停止全部操作"), [this] { Controller().StopAll(); },
                 st->standardIcon(QStyle::SP_BrowserStop), QKeySequence()});
    // Abort is the only command here given an extra predicate, which reads the session's
    // Transferring state.
    actions.Add({QStringLiteral("transfer.abort"), QStringLiteral("终止传输"),
                 QStringLiteral("终止当前文件传输"), [this] { Controller().AbortTransfer(); },
                 st->standardIcon(QStyle::SP_DialogCancelButton), QKeySequence(),
                 [this] { return logic_.Session().State().Transferring; }});
    actions.Add({QStringLiteral("transfer.results"), QStringLiteral("命令处理结果"),
                 QStringLiteral("显示失败的传输"), [this] { ShowTransferResults(); }});
}

void TTransferCommands::Download() {
    const int view = FocusedView();
    // The widget and the view id come from the same focus test, so the selected nodes and the path
    // rules both belong to one view; any id other than file list or folder tree falls to the tree
    // view.
    RemoteTreeView* v = view == kFileList     ? remote_.FileList()
                        : view == kFolderTree ? remote_.FolderTree()
                                              : remote_.TreeView();
    std::vector<std::string> folders, files;
    logic_.View().CollectSelection(view, v->SelectedNodes(), folders, files);
    Controller().Operations().DownloadSelection(folders, files, local_.Folder().toStdString());
}

void TTransferCommands::Upload() {
    std::vector<std::string> files, folders;
    // Each path is sorted by QFileInfo::isDir: directories go to folders, and everything else,
    // including a path that no longer exists, goes to files.
    for (const QString& p : local_.SelectedPaths())
        (QFileInfo(p).isDir() ? folders : files).push_back(p.toStdString());
    // The target falls back from the file list's path to the session's current directory and then
    // to the root; e.g. with both empty, the upload goes to "/".
    const std::string target =
        logic_.View().ListViewPath.empty() ? logic_.Session().CurrentDir() : logic_.View().ListViewPath;
    Controller().Operations().UploadSelection(files, folders, true, target.empty() ? "/" : target, true,
                                              false);
}

void TTransferCommands::OpenFiles() {
    const int view = FocusedView();
    RemoteTreeView* v = view == kFileList     ? remote_.FileList()
                        : view == kFolderTree ? remote_.FolderTree()
                                              : remote_.TreeView();
    std::vector<TRemoteFile> files;
    // Only plain files pass. Null nodes, folders, other kinds and names flagged as cut are
    // dropped, and each kept file carries its listed size.
    for (TRemoteNode* node : v->SelectedNodes())
        if (node && node->Attr.Kind == kFileKindFile && !(node->Attr.Flags & kFileFlagNameCut))
            files.push_back({logic_.View().PathOf(view, node), node->Attr.Size});
    Controller().Operations().OpenRemoteFiles(files);
}

void TTransferCommands::DownloadFile(TRemoteNode* node) {
    // A name a stored snapshot had to cut or change names no file on the server.
    if (!node || node->Attr.Kind != kFileKindFile || (node->Attr.Flags & kFileFlagNameCut))
        return;
    // The node's root shows which view's tree it belongs to. The first view whose tree has that
    // top builds the path; a root that is the top of none of the three trees downloads nothing.
    const TRemoteNode* top = node;
    while (top->Parent)
        top = top->Parent;
    for (int view : {kTreeView, kFolderTree, kFileList}) {
        if (logic_.View().Tree(view).Top() != top)
            continue;
        std::vector<std::string> filtered;
        // A single file with no folders goes into the local pane's folder; filtered is not read.
        Controller().Operations().DownloadItems({}, {logic_.View().PathOf(view, node)}, true, true, true,
                                                true, local_.Folder().toStdString(), filtered);
        return;
    }
}

void TTransferCommands::AcceptDrops(QWidget* remoteView) {
    // Only item views are handled. The filter goes on the viewport because an item view's drag and
    // drop events arrive there, and DropOnRemote later finds the view as the viewport's parent.
    if (auto* view = qobject_cast<QAbstractItemView*>(remoteView)) {
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }
}

bool TTransferCommands::eventFilter(QObject* watched, QEvent* event) {
    // DropOnRemote returns true on every path, so the view's own drag handling never sees these
    // three event types.
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop)
        return DropOnRemote(qobject_cast<QWidget*>(watched), event);
    return QObject::eventFilter(watched, event);
}

bool TTransferCommands::DropOnRemote(QWidget* viewport, QEvent* event) {
    // The cast relies on eventFilter passing only the three drag types, whose Qt event classes all
    // derive from QDropEvent.
    auto* drop = static_cast<QDropEvent*>(event);
    const QMimeData* mime = drop->mimeData();
    // Only local files: a URL of anything else is not uploaded.
    QStringList paths;
    if (mime && mime->hasUrls())
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths << url.toLocalFile();
    // Without any local file the event is ignored, so the drop is shown as refused, yet it still
    // counts as handled.
    if (paths.isEmpty()) {
        event->ignore();
        return true;
    }
    // Enter and move only accept the proposed action; everything below runs once, on the drop
    // itself.
    if (event->type() != QEvent::Drop) {
        drop->acceptProposedAction();
        return true;
    }
    drop->acceptProposedAction();
    auto* view = qobject_cast<RemoteTreeView*>(viewport ? viewport->parentWidget() : nullptr);
    // The drop is accepted before the connection check, so a drop made while disconnected ends
    // with the message and uploads nothing.
    if (!logic_.Session().IsConnected()) {
        prompts_.InfoBox("你还没有登录服务器。", "提示");
        return true;
    }
    std::string target;
    // The file list uploads into its listed path. A tree view uploads into the folder under the
    // cursor, or into the parent path of a file under it. A drop on empty tree space is refused
    // with a message.
    if (view && view->ViewId() == kFileList) {
        target = logic_.View().ListViewPath;
    } else if (view) {
        TRemoteNode* node = RemoteTreeModel::NodeOf(view->indexAt(drop->position().toPoint()));
        if (!node) {
            prompts_.InfoBox("请拖放到一个目标节点上。", "提示");
            return true;
        }
        const std::string path = logic_.View().PathOf(view->ViewId(), node);
        target = node->IsFolder() ? path : ParentRemotePath(path, false);
    }
    // The target is also empty when the viewport's parent is not a RemoteTreeView or ListViewPath
    // is empty.
    if (target.empty())
        target.push_back('/'); // the root (an assignment of "/" here trips a false -Wrestrict of GCC 12)
    // With upload confirmation on, a No ends the drop without uploading; the question shows the
    // resolved target.
    if (logic_.Options().IsUploadConfirm &&
        !prompts_.AskYesNo("目标路径: " + target + "\r\n\r\n你确定要把拖入文件或目录<上传>吗?", "询问"))
        return true;
    std::vector<std::string> files, folders;
    for (const QString& p : paths)
        (QFileInfo(p).isFile() ? files : folders).push_back(p.toStdString());
    Controller().Operations().UploadItems(files, folders, true, true, true, false, true, target);
    return true;
}

// ---- TTransferUi ----------------------------------------------------------------------------------

TOverwriteAnswer TTransferCommands::AskOverwrite(const TOverwriteQuestion& question) {
    // With the hook set, no dialog is built and the window is neither raised nor alerted.
    if (OverwriteHook)
        return OverwriteHook(question);
    // The session waits for this answer: a modal question.
    window_->raise();
    // Raising, activating and alerting makes the question visible even when the window lies behind
    // others; exec then blocks this call in a local event loop until an answer closes the dialog.
    window_->activateWindow();
    QApplication::alert(window_);
    TfmFileConfirmedDlg dialog(question, logic_.Options(), window_);
    dialog.exec();
    return dialog.Answer();
}

void TTransferCommands::Info(const std::string& text, const std::string& caption) {
    prompts_.InfoBox(text, caption);
}
bool TTransferCommands::AskYesNo(const std::string& text, const std::string& caption) {
    return prompts_.AskYesNo(text, caption);
}
bool TTransferCommands::AskOkCancel(const std::string& text, const std::string& caption) {
    return prompts_.AskYesNo(text, caption);
}
std::string TTransferCommands::NewOperationFolder() {
    // Empty when no hook is set.
    return hooks_.NewOperationFolder ? hooks_.NewOperationFolder().toStdString() : std::string();
}
void TTransferCommands::UploadItemsEnabled(bool enabled) {
    // Before RegisterActions has run, or when the table has no upload action, the call changes
    // nothing.
    if (!actions_)
        return;
    if (QAction* a = actions_->Get(QStringLiteral("transfer.upload")))
        a->setEnabled(enabled);
}
void TTransferCommands::WalkCompleted(TWalkOperation) {
    // The remote pane refreshes its folder list after every walk, whatever the operation was.
    remote_.FolderListChanged();
}
void TTransferCommands::Log(const std::string& line) {
    logic_.Surfaces().Log.AppendLog(line, TLogColour::Blue, false);
}
void TTransferCommands::TrayBalloon(const std::string& title, const std::string& text, int, bool error) {
    // The timeout is dropped, Windows line breaks become plain newlines, and the error flag picks
    // the icon; without a Notify hook nothing is shown.
    if (hooks_.Notify)
        hooks_.Notify(Q(title), Q(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                      error ? kIconError : kIconInfo);
}

void TTransferCommands::ShowTransferResults() {
    // Shown after the current event has returned, never inside it.
    hooks_.Post([this] {
        // The check runs inside the posted call, so two requests made before it runs still open a
        // single window. results_ is cleared by the destroyed signal that WA_DeleteOnClose leads
        // to when the window closes, and an empty result list opens nothing.
        if (results_ || Controller().Results().Empty())
            return;
        results_ = new TfmTransferResult(Controller().Results(), Controller().Adapter(), prompts_, window_);
        results_->setAttribute(Qt::WA_DeleteOnClose);
        connect(results_, &QObject::destroyed, this, [this] { results_ = nullptr; });
        // open() shows the window as window-modal and returns at once, unlike exec in
        // AskOverwrite.
        results_->open();
    });
}

bool TTransferCommands::TransferResultsVisible() {
    return results_ && results_->isVisible();
}

void TTransferCommands::OpenLocalFile(const std::string& path) {
    const QString file = Q(path);
    // A file that looks runnable needs a Yes; any other file goes straight to the desktop's
    // handler for its file URL.
    if (MayRunSomething(file) &&
        !prompts_.AskYesNo("文件 " + path + " 可能是程序或脚本, 打开它可能会运行它。\r\n\r\n你确定要打开吗?",
                           "询问"))
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TTransferCommands::OpenEditor(const std::string&, const std::string&) {
    // The remote editor is a tool of its own; until it is there the copy is only downloaded.
}

void TTransferCommands::Reconnect() {
    // UserDisconnect is set only around Reset and cleared before Connect. The listing then starts
    // again at the initial remote directory, or at the root when none is set.
    logic_.State().UserDisconnect = true;
    logic_.Session().Reset();
    logic_.State().UserDisconnect = false;
    logic_.Session().Connect();
    logic_.View().ListDirectory(logic_.State().InitialRemoteDir.empty() ? "/"
                                                                        : logic_.State().InitialRemoteDir);
}

} // namespace tarnwick
