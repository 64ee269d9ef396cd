/*
 * Turns the remote pane's file commands into menu actions and runs them. Each action reads the
 * focused view's selection, turns it into folder and file paths, and hands them to a
 * TFileOperations built in the constructor over the session, the transfer queue and the remote
 * tree. The object is also that TFileOperations' TFileOpsUi: it forwards the prompts, log lines
 * and balloons to the transfer UI, and it feeds the session's command-done events back in. Remote
 * paths go on the clipboard in a private MIME format, local ones as file URLs, and dialogs get
 * callbacks that call into the operations.
 */
#include "mainwindow/fileops/ui/TFileOpsCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMimeData>
#include <QSaveFile>
#include <QUrl>

#include "client/FileOpsText.h"
#include "client/RemoteDisplay.h"
#include "client/RemotePath.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/fileops/ui/TfmAttribute.h"
#include "mainwindow/fileops/ui/TfmChangePassword.h"
#include "mainwindow/fileops/ui/TfmMoveto.h"
#include "mainwindow/fileops/ui/TfmRenameOrMakeDir.h"
#include "mainwindow/fileops/ui/TfmViewClipboard.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TRemotePane.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

namespace {
// The program's own clipboard format: the CR LF lines of FileOpsText.
const char* const kClipboardMime = "application/x-tarnwick-remote-file";

// Goes through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
} // namespace

// Parented to the window, so Qt deletes it with the window. The session adapter is made before
// ops_ because ops_ is built over it, and ops_ receives this object as its TFileOpsUi. The
// subscription is stored in subscriptions_. Each finished command's verb, code, success flag and
// parameters reach ops_->CommandDone, and the int64_t argument is dropped.
TFileOpsCommands::TFileOpsCommands(QWidget* window, TMainWindowLogic& logic, TTransferUi& ui,
                                   TRemotePane& remote, TDialogOpener& dialogs,
                                   std::function<QString()> localFolder)
    : QObject(window), window_(window), logic_(logic), ui_(ui), remote_(remote), dialogs_(dialogs),
      localFolder_(std::move(localFolder)) {
    session_ = std::make_unique<TSessionFileOpsAdapter>(logic.Session());
    TTransferController& transfers = *logic.Transfers();
    TFileOpsUi& self = *this;
    ops_ = std::make_unique<TFileOperations>(*session_, self, transfers.Operations(), logic.View().TreeView(),
                                             transfers.Results(), logic.Options());
    subscriptions_.push_back(logic.Events().Subscribe(
        &TQFtpClient::OnCommandDone,
        [this](TQFtpClient&, const std::string& verb, int64_t, int code, bool ok, const std::string& params) {
            ops_->CommandDone(verb, code, ok, params);
        }));
}

TFileOpsCommands::~TFileOpsCommands() = default;

// Gives the context menu's order. Each name becomes an action id by adding the prefix "fileops.",
// so "rename" becomes "fileops.rename", the id that RegisterActions adds. A "-" passes through
// unprefixed and marks a separator.
QStringList TFileOpsCommands::MenuIds() {
    QStringList ids;
    for (const char* id : {"delete",
                           "deleteKnownTree",
                           "rename",
                           "move",
                           "newFolder",
                           "newFile",
                           "attributes",
                           "-",
                           "refreshTrees",
                           "refreshEmpty",
                           "refreshEmptyOwn",
                           "-",
                           "copy",
                           "paste",
                           "pasteLocal",
                           "copyName",
                           "copyPath",
                           "copyUrl",
                           "copySize",
                           "copyDate",
                           "copyAttributes",
                           "-",
                           "exportFile",
                           "exportClipboard",
                           "exportFoldersClipboard",
                           "-",
                           "viewClipboard",
                           "-",
                           "changePassword",
                           "-",
                           "addFavorite",
                           "addSite"})
        ids << (std::string(id) == "-" ? QStringLiteral("-")
                                       : QStringLiteral("fileops.") + QLatin1String(id));
    return ids;
}

// The number passed to CopyText picks the field: 0 name, 1 path, 2 URL, 3 size, 4 date, 5
// attributes. Only delete, rename, new folder and attributes get shortcuts.
void TFileOpsCommands::RegisterActions(TActionTable& actions) {
    // The commands stay enabled: without a connection they say "你还没有登录服务器。".
    actions.Add({QStringLiteral("fileops.delete"), QStringLiteral("删除(&D)"),
                 QStringLiteral("删除所选远程文件和目录"), [this] { Delete(); }, QIcon(),
                 QKeySequence(Qt::Key_Delete)});
    actions.Add({QStringLiteral("fileops.deleteKnownTree"), QStringLiteral("删除树上全部"),
                 QStringLiteral("删除所选文件和目录树上已列出的全部内容"), [this] { DeleteKnownTree(); }});
    actions.Add({QStringLiteral("fileops.rename"), QStringLiteral("重命名(&R)"),
                 QStringLiteral("重命名所选文件或目录"), [this] { Rename(); }, QIcon(),
                 QKeySequence(Qt::Key_F2)});
    actions.Add({QStringLiteral("fileops.move"), QStringLiteral("移动(&M)"),
                 QStringLiteral("把所选文件和目录移动到另一个文件夹"), [this] { Move(); }});
    actions.Add({QStringLiteral("fileops.newFolder"), QStringLiteral("新建文件夹(&N)"),
                 QStringLiteral("在当前远程目录下新建文件夹"), [this] { NewFolder(false); }, QIcon(),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)});
    actions.Add({QStringLiteral("fileops.newFile"), QStringLiteral("新建文件"),
                 QStringLiteral("在当前远程目录下新建空文件"), [this] { NewFolder(true); }});
    actions.Add({QStringLiteral("fileops.attributes"), QStringLiteral("属性(&A)"),
                 QStringLiteral("查看和修改所选文件和目录的权限"), [this] { Attributes(); }, QIcon(),
                 QKeySequence(Qt::ALT | Qt::Key_Return)});
    actions.Add({QStringLiteral("fileops.refreshTrees"), QStringLiteral("全部被选目录及子文件夹"),
                 QStringLiteral("从服务器刷新所选目录的全部子目录"), [this] { RefreshTrees(); }});
    // The two empty-folder entries differ only in the flag that RefreshEmptyFolders receives.
    // Neither one checks the connection here.
    actions.Add({QStringLiteral("fileops.refreshEmpty"), QStringLiteral("被选目录的空子文件夹(及其子)"),
                 QStringLiteral("从服务器刷新所选目录下的空目录及其子目录"), [this] {
                     std::vector<std::string> folders, files;
                     Collect(folders, files);
                     ops_->RefreshEmptyFolders(folders, true);
                 }});
    actions.Add({QStringLiteral("fileops.refreshEmptyOwn"), QStringLiteral("被选目录的空子文件夹(仅自己)"),
                 QStringLiteral("从服务器刷新所选目录下的空目录"), [this] {
                     std::vector<std::string> folders, files;
                     Collect(folders, files);
                     ops_->RefreshEmptyFolders(folders, false);
                 }});
    actions.Add({QStringLiteral("fileops.copySize"), QStringLiteral("复制文件大小"),
                 QStringLiteral("复制文件大小"), [this] { CopyText(3); }});
    actions.Add({QStringLiteral("fileops.copyDate"), QStringLiteral("复制日期"), QStringLiteral("复制日期"),
                 [this] { CopyText(4); }});
    actions.Add({QStringLiteral("fileops.copyAttributes"), QStringLiteral("复制属性"),
                 QStringLiteral("复制属性"), [this] { CopyText(5); }});
    actions.Add({QStringLiteral("fileops.copy"), QStringLiteral("复制"),
                 QStringLiteral("复制所选远程文件和目录"), [this] { CopyEntries(); }});
    actions.Add({QStringLiteral("fileops.paste"), QStringLiteral("粘贴"),
                 QStringLiteral("把复制的本地文件和目录上传到远程当前目录"), [this] { PasteRemote(); }});
    actions.Add({QStringLiteral("fileops.pasteLocal"), QStringLiteral("粘贴到本地"),
                 QStringLiteral("把复制的远程文件和目录下载到本地当前文件夹"), [this] { PasteLocal(); }});
    // Needs a connection and also the stores from SetFavorites; without the stores it returns
    // silently. The changed callback runs only when AddConnectionToFavorites reports a new entry,
    // so an already stored favourite does not refresh the menus.
    actions.Add({QStringLiteral("fileops.addFavorite"), QStringLiteral("导入站点到本地收藏夹"),
                 QStringLiteral("把当前连接的站点加入本地收藏夹"), [this] {
                     TQFtpClient& s = logic_.Session();
                     if (!s.IsConnected()) {
                         Info("你还没有登录服务器。", "提示");
                         return;
                     }
                     if (!stores_)
                         return;
                     bool added = false;
                     Info(AddConnectionToFavorites(*stores_, s.Settings().Host, s.Settings().Port,
                                                   s.Settings().UserName, s.Settings().Password, added),
                          "提示");
                     if (added && favoritesChanged_)
                         favoritesChanged_();
                 }});
    actions.Add({QStringLiteral("fileops.addSite"), QStringLiteral("导入站点到站点管理器"),
                 QStringLiteral("把当前连接的站点加入站点管理器"), [this] { AddSite(); }});
    actions.Add({QStringLiteral("fileops.changePassword"), QStringLiteral("修改服务器登录密码..."),
                 QStringLiteral("修改当前登录帐号的密码（需要服务器支持）"), [this] { ChangePassword(); }});
    actions.Add({QStringLiteral("fileops.viewClipboard"), QStringLiteral("查看剪贴板..."),
                 QStringLiteral("查看剪贴板中的内容"), [this] { ViewClipboard(TargetFolder()); }});
    actions.Add({QStringLiteral("fileops.copyName"), QStringLiteral("复制名称"), QStringLiteral("复制名称"),
                 [this] { CopyText(0); }});
    actions.Add({QStringLiteral("fileops.copyPath"), QStringLiteral("复制路径"), QStringLiteral("复制路径"),
                 [this] { CopyText(1); }});
    actions.Add({QStringLiteral("fileops.copyUrl"), QStringLiteral("复制URL"), QStringLiteral("复制URL"),
                 [this] { CopyText(2); }});
    actions.Add({QStringLiteral("fileops.exportFile"), QStringLiteral("导出到文件..."),
                 QStringLiteral("把目录树导出到文本文件"), [this] { ExportTree(true, false); }});
    actions.Add({QStringLiteral("fileops.exportClipboard"), QStringLiteral("导出到剪贴板"),
                 QStringLiteral("把目录树复制到剪贴板"), [this] { ExportTree(false, false); }});
    actions.Add({QStringLiteral("fileops.exportFoldersClipboard"), QStringLiteral("仅导出文件夹到剪贴板"),
                 QStringLiteral("只把目录复制到剪贴板"), [this] { ExportTree(false, true); }});
}

// The stores are held by pointer, not owned, and must outlive this object. Until this is called,
// the add-favourite action does nothing.
void TFileOpsCommands::SetFavorites(TConnectStores& stores, std::function<void()> changed) {
    stores_ = &stores;
    favoritesChanged_ = std::move(changed);
}

// Focus decides first, checked in the order file list, folder tree, tree view. If none of them has
// focus, view style 1 means the file list and any other style means the tree view.
int TFileOpsCommands::FocusedView() const {
    if (remote_.FileList()->hasFocus())
        return kFileList;
    if (remote_.FolderTree()->hasFocus())
        return kFolderTree;
    if (remote_.TreeView()->hasFocus())
        return kTreeView;
    return logic_.View().Style() == 1 ? kFileList : kTreeView;
}

std::vector<TRemoteNode*> TFileOpsCommands::Selection(int view) const {
    return remote_.ViewWidget(view)->SelectedNodes();
}

// The selection comes from the same view whose kind is passed on, so the paths are built the way
// that view lays out its nodes.
void TFileOpsCommands::Collect(std::vector<std::string>& folders, std::vector<std::string>& files) const {
    const int view = FocusedView();
    logic_.View().CollectSelection(view, Selection(view), folders, files);
}

// An empty list path becomes the root "/".
std::string TFileOpsCommands::TargetFolder() const {
    return logic_.View().ListViewPath.empty() ? std::string("/") : logic_.View().ListViewPath;
}

// The filtered output is not used here.
void TFileOpsCommands::Delete() {
    std::vector<std::string> folders, files, filtered;
    Collect(folders, files);
    ops_->DeleteItems(folders, files, true, true, filtered);
}

void TFileOpsCommands::DeleteKnownTree() {
    std::vector<std::string> folders, files;
    Collect(folders, files);
    ops_->DeleteKnownTree(folders, files);
}

// Ad entries are never renamed. In the tree views, neither is the entry named "/" whose parent has
// no parent, and a path of "/" from any view is refused as well. The callback captures the path by
// value, so it does not need the node or these locals when the dialog confirms.
void TFileOpsCommands::Rename() {
    const int view = FocusedView();
    TRemoteNode* node = remote_.ViewWidget(view)->FocusedNode();
    if (!node || node->Attr.Kind == kFileKindAd ||
        (view != kFileList && node->Attr.Name == "/" && !node->Parent->Parent))
        return;
    const std::string path = logic_.View().PathOf(view, node);
    if (path == "/")
        return;
    dialogs_.Open<TfmRenameOrMakeDir>([&](QWidget* parent) {
        return new TfmRenameOrMakeDir(
            TfmRenameOrMakeDir::Rename, Q(node->Attr.Name),
            [this, path](const std::string& name, bool) { return ops_->Rename(path, name); }, parent);
    });
}

// The dialog shows the target folder's last name, or "/" when LastName gives nothing. Both
// commands share the dialog and the callback: for a file it calls NewFile, which also gets the
// dialog's edit flag, and otherwise MakeDir.
void TFileOpsCommands::NewFolder(bool file) {
    const std::string folder = TargetFolder();
    const std::string last = LastName(folder).empty() ? std::string("/") : LastName(folder);
    dialogs_.Open<TfmRenameOrMakeDir>([&](QWidget* parent) {
        return new TfmRenameOrMakeDir(
            file ? TfmRenameOrMakeDir::NewFile : TfmRenameOrMakeDir::NewFolder, Q(last),
            [this, folder, file](const std::string& name, bool edit) {
                return file ? ops_->NewFile(folder, name, edit) : ops_->MakeDir(folder, name);
            },
            parent);
    });
}

// Nothing happens without a selection. The caption counts what moves: 2 folders and 3 files give
// the third form with 2 and 3, while files alone or folders alone give the shorter forms. The
// folder list is taken before the dialog opens, and the paths are copied into the callback.
void TFileOpsCommands::Move() {
    std::vector<std::string> folders, files;
    Collect(folders, files);
    if (folders.empty() && files.empty())
        return;
    QString caption = folders.empty() ? QStringLiteral("移动(%1个文件)").arg(files.size())
                      : files.empty()
                          ? QStringLiteral("移动(%1个文件夹)").arg(folders.size())
                          : QStringLiteral("移动(%1个文件夹,%2个文件)").arg(folders.size()).arg(files.size());
    const auto items = logic_.View().FolderListItems();
    dialogs_.Open<TfmMoveto>([&](QWidget* parent) {
        return new TfmMoveto(
            caption, items,
            [this, folders, files](const std::string& target) { return ops_->Move(folders, files, target); },
            parent);
    });
}

// The selection is read once, so the counts and the sample agree. The counts cover every collected
// folder and file. Name, size, attributes and time describe only the first selected node that is a
// plain file or directory, and a date of 0 leaves the time blank. If no such node exists, those
// fields keep their defaults.
void TFileOpsCommands::Attributes() {
    const int view = FocusedView();
    const auto selected = Selection(view);
    std::vector<std::string> folders, files;
    logic_.View().CollectSelection(view, selected, folders, files);
    if (folders.empty() && files.empty())
        return;
    TAttributeInfo info;
    info.Folders = static_cast<int>(folders.size());
    info.Files = static_cast<int>(files.size());
    info.Server = Q(logic_.Session().Settings().Host);
    for (TRemoteNode* n : selected) {
        if (!n || (n->Attr.Kind != kFileKindFile && n->Attr.Kind != kFileKindDirectory))
            continue;
        info.Name = Q(n->Attr.Name);
        info.FirstIsFolder = n->IsFolder();
        info.Size = n->Attr.Size;
        info.AttributeText = Q(n->Attr.AttributeText);
        info.Time = n->Attr.Date == 0
                        ? QString()
                        : Q(Trim(FormatRemoteDate(n->Attr.Date, logic_.Options().ServerDateTimeFormat)));
        break;
    }
    dialogs_.Open<TfmAttribute>([&](QWidget* parent) {
        return new TfmAttribute(
            info,
            [this, folders, files](const std::string& mode, bool recursive) {
                ops_->ApplyAttributes(folders, files, mode, recursive);
            },
            parent);
    });
}

// The selection is collected first. Without a connection the command then ends silently, unlike
// the commands that show the not-logged-in notice.
void TFileOpsCommands::RefreshTrees() {
    std::vector<std::string> folders, files;
    Collect(folders, files);
    if (!logic_.Session().IsConnected())
        return;
    ops_->RefreshTrees(folders);
}

// Ads and a missing focus copy nothing. Path and URL start from the same path. The URL case then
// needs a connection, asks whether to include the login, and builds the address from the session's
// host, port, user and password and the active security mode. The plain-text password notice
// appears at most once per object, and never for an "anonymous" user, compared case-insensitively.
void TFileOpsCommands::CopyText(int what) {
    const int view = FocusedView();
    TRemoteNode* node = remote_.ViewWidget(view)->FocusedNode();
    if (!node || node->Attr.Kind == kFileKindAd)
        return;
    const std::string path = logic_.View().PathOf(view, node);
    std::string text = what == 0   ? node->Attr.Name
                       : what == 3 ? std::to_string(node->Attr.Size)
                       : what == 4
                           ? Trim(FormatRemoteDate(node->Attr.Date, logic_.Options().ServerDateTimeFormat))
                       : what == 5 ? node->Attr.AttributeText
                                   : path;
    if (what == 2) {
        TQFtpClient& s = logic_.Session();
        if (!s.IsConnected()) {
            Info("你还没有登录服务器。", "提示");
            return;
        }
        const bool withLogin = AskYesNo("是否需要复制用户名和密码？", "询问");
        // The password then lies on the clipboard in clear text: said once per run.
        const TQFtpSettings& login = s.Settings();
        if (withLogin && !EqualsNoCase(login.UserName, "anonymous") && !urlPasswordWarned_) {
            urlPasswordWarned_ = true;
            Info("复制的URL中包含明文密码，其他程序可以读取剪贴板，请注意保密。", "提示");
        }
        text = BuildFtpUrl(login.Host, login.UserName, login.Password, withLogin, login.Port, path,
                           s.Active().SecurityMode);
    }
    QApplication::clipboard()->setText(Q(text));
}

// Only the program's own format is set, so other programs see no text. Qt's clipboard takes
// ownership of the new QMimeData.
void TFileOpsCommands::CopyEntries() {
    std::vector<std::string> folders, files;
    Collect(folders, files);
    if (folders.empty() && files.empty())
        return;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kClipboardMime),
                  QByteArray::fromStdString(EncodeRemoteClipboard(folders, files)));
    QApplication::clipboard()->setMimeData(data);
}

// Takes the local files and folders that another program copied as URLs. URLs that are not local,
// and paths that are neither a folder nor a file, are skipped; the rest are made absolute.
// Everything is uploaded to the current remote folder.
void TFileOpsCommands::PasteRemote() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    std::vector<std::string> files, folders;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls()) {
            if (!url.isLocalFile())
                continue;
            const QFileInfo info(url.toLocalFile());
            if (info.isDir())
                folders.push_back(info.absoluteFilePath().toStdString());
            else if (info.isFile())
                files.push_back(info.absoluteFilePath().toStdString());
        }
    if (files.empty() && folders.empty()) {
        // A picture or a text is shown first and uploaded as a file from there.
        if (data && (data->hasImage() || data->hasText()))
            ViewClipboard(TargetFolder());
        else
            Info("剪贴版格式无效，请重新复制。", "提示");
        return;
    }
    logic_.Transfers()->Operations().UploadItems(files, folders, true, true, true, false, true,
                                                 TargetFolder());
}

// Only the program's own format counts. Lines that DecodeRemoteClipboard refuses are counted and
// logged, and if no lines remain the invalid-format notice is shown. Without a local-folder
// callback the target is an empty string.
void TFileOpsCommands::PasteLocal() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QString mime = QString::fromLatin1(kClipboardMime);
    if (!data || !data->hasFormat(mime)) {
        Info("剪贴版格式无效，请重新复制。", "提示");
        return;
    }
    // Any program can put this format on the clipboard: only well-formed lines are taken, and the
    // download builds every local name through the same checks as any other download.
    int refused = 0;
    std::vector<std::string> folders, files, filtered;
    for (const TClipboardEntry& e : DecodeRemoteClipboard(data->data(mime).toStdString(), &refused))
        (e.Folder ? folders : files).push_back(e.Path);
    if (refused > 0)
        Log("< 剪贴板中有 " + std::to_string(refused) + " 行无效内容，已忽略");
    if (folders.empty() && files.empty()) {
        Info("剪贴版格式无效，请重新复制。", "提示");
        return;
    }
    const std::string target = localFolder_ ? localFolder_().toStdString() : std::string();
    logic_.Transfers()->Operations().DownloadItems(folders, files, true, true, true, false, target, filtered);
}

// In the tree view the export starts at the focused node itself. In the other views that node's
// path is looked up in the tree, and nothing is exported if the tree has no such node. A name
// without ".txt", checked in any letter case, gets it appended. QSaveFile replaces the target only
// on commit, so a failed open, write or commit leaves any old file unchanged and shows a notice.
void TFileOpsCommands::ExportTree(bool toFile, bool foldersOnly) {
    const int view = FocusedView();
    TRemoteNode* node = remote_.ViewWidget(view)->FocusedNode();
    if (!node)
        return;
    TRemoteTree& tree = logic_.View().TreeView();
    TRemoteNode* start = view == kTreeView ? node : tree.FindNode(logic_.View().PathOf(view, node));
    if (!start)
        return;
    const std::string text = tarnwick::ExportTree(tree, start, foldersOnly);
    if (!toFile) {
        QApplication::clipboard()->setText(Q(text));
        return;
    }
    QString name = QFileDialog::getSaveFileName(window_, QStringLiteral("导出目录树"), QString(),
                                                QStringLiteral("文本文件(*.txt)"));
    if (name.isEmpty())
        return;
    if (!name.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
        name += QStringLiteral(".txt");
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !out.commit())
        Info("无法写入文件 " + name.toStdString(), "提示");
}

// Only the connection is checked here; the old and new passwords go straight from the dialog to
// ChangePassword.
void TFileOpsCommands::ChangePassword() {
    if (!logic_.Session().IsConnected()) {
        Info("你还没有登录服务器。", "提示");
        return;
    }
    dialogs_.Open<TfmChangePassword>([&](QWidget* parent) {
        return new TfmChangePassword(
            [this](const std::string& oldPassword, const std::string& newPassword) {
                ops_->ChangePassword(oldPassword, newPassword);
            },
            parent);
    });
}

// The uploader's callbacks capture the folder by value, so later uploads from the dialog go to the
// folder that was current when it opened. The dialog gets the clipboard's current data along with
// this program's format name.
void TFileOpsCommands::ViewClipboard(const std::string& folder) {
    TfmViewClipboard::Uploader uploader;
    uploader.Upload = [this, folder](const std::vector<std::string>& files,
                                     const std::vector<std::string>& folders) {
        logic_.Transfers()->Operations().UploadItems(files, folders, true, true, true, false, true, folder);
    };
    uploader.TempFolder = [this] { return NewOperationFolder(); };
    uploader.Info = [this](const std::string& text) { Info(text, "提示"); };
    dialogs_.Open<TfmViewClipboard>([&](QWidget* parent) {
        return new TfmViewClipboard(QApplication::clipboard()->mimeData(),
                                    QString::fromLatin1(kClipboardMime), std::move(uploader), parent);
    });
}

// Copies the live login into a site record. A proxy type of 0 becomes proxy id -1, and any other
// type keeps the proxy profile number. Without a site store nothing happens, and the added flag is
// not used afterwards.
void TFileOpsCommands::AddSite() {
    TQFtpClient& s = logic_.Session();
    if (!s.IsConnected()) {
        Info("你还没有登录服务器。", "提示");
        return;
    }
    if (!sites_)
        return;
    TConnectionSite c;
    const TQFtpSettings& login = s.Settings();
    c.Host = login.Host;
    c.Port = login.Port;
    c.User = login.UserName;
    c.Password = login.Password;
    c.SecurityMode = login.SecurityMode;
    c.ProxyId = login.ProxyType == 0 ? -1 : login.ProxyProfile;
    bool added = false;
    Info(AddConnectionToSites(*sites_, c, added), "提示");
}

// --- TFileOpsUi -------------------------------------------------------------------------------

void TFileOpsCommands::Info(const std::string& text, const std::string& caption) {
    // Each TFileOpsUi call that ops_ makes is forwarded unchanged to the transfer UI.
    ui_.Info(text, caption);
}
bool TFileOpsCommands::AskYesNo(const std::string& text, const std::string& caption) {
    return ui_.AskYesNo(text, caption);
}
bool TFileOpsCommands::AskOkCancel(const std::string& text, const std::string& caption) {
    return ui_.AskOkCancel(text, caption);
}
void TFileOpsCommands::TrayBalloon(const std::string& title, const std::string& text, int timeoutMs,
                                   bool error) {
    ui_.TrayBalloon(title, text, timeoutMs, error);
}
void TFileOpsCommands::Log(const std::string& line) {
    ui_.Log(line);
}
std::string TFileOpsCommands::NewOperationFolder() {
    return ui_.NewOperationFolder();
}
// The results panel opens only when transfers exist, the session is idle, no walk is running and
// the panel is still hidden. Results added while work continues therefore do not pop it up.
void TFileOpsCommands::ResultsAdded() {
    TTransferController* t = logic_.Transfers();
    if (t && logic_.Session().IsIdle() && !t->Walk().Running() && !ui_.TransferResultsVisible())
        ui_.ShowTransferResults();
}

} // namespace tarnwick
