/*
 * Wires the task manager into the main window. The constructor builds the TTaskManage with an IP
 * location lookup, puts a TTaskPanel in a hidden bottom dock, and loads the saved tasks.
 * RegisterActions adds the "task.*" commands to the window's action table, and BuildMenus then
 * fills the "任务" menu, the panel's popup and a tool bar by those names; Install runs these three
 * steps in that order. The commands act on the panel's selected or focused task ids and ask
 * through UiPrompts before starting or removing tasks.
 */
#include "window/TTaskCommands.h"

#include <QDesktopServices>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QStorageInfo>
#include <QToolBar>
#include <QTreeView>
#include <QUrl>

#include "client/TRemoteNode.h"
#include "client/UiPrompts.h"
#include "common/StringUtils.h"
#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/connection/TConnectionFlow.h"
#include "mainwindow/remote/TRemoteView.h"
#include "mainwindow/ui/RemoteTreeView.h"
#include "mainwindow/ui/TLocalPane.h"
#include "mainwindow/ui/TTransferCommands.h"
#include "store/TStores.h"
#include "store/TTaskManageDatabase.h"
#include "tasks/TTaskManage.h"
#include "tasks/ui/TTaskPanel.h"
#include "tasks/ui/TfmNewTask.h"
#include "tools/iplocation/LookupIpLocation.h"
#include "widgets/ui/TActionTable.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick {

namespace {
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

TTaskCommands* TTaskCommands::Install(TfmTarnwickMain& window, TStores& stores, TQFtpClient& session,
                                      UiPrompts& prompts) {
    // The window is the QObject parent, so it owns the returned object.
    auto* c = new TTaskCommands(window, stores, session, prompts);
    c->RegisterActions();
    c->BuildMenus();
    return c;
}

TTaskCommands::TTaskCommands(TfmTarnwickMain& window, TStores& stores, TQFtpClient& session,
                             UiPrompts& prompts)
    : QObject(&window), window_(window), stores_(stores), session_(session), prompts_(prompts) {
    manager_ = std::make_unique<TTaskManage>(session.Main(), stores.Tasks.get(), *stores.Config);
    manager_->LocationLookup = [](const std::string& address) { return LookupIpLocation(address); };
    dock_ = new QDockWidget(QStringLiteral("任务管理"), &window);
    dock_->setObjectName(QStringLiteral("taskDock"));
    TTaskPanel::Hooks hooks;
    // The panel's hooks send notices, messages and questions through prompts_, the same object the
    // commands use. Notice shows a tray balloon with a 3000 ms timeout.
    hooks.Notice = [this](const QString& title, const QString& text) {
        prompts_.TrayBalloon(title.toStdString(), text.toStdString(), 3000, 1);
    };
    hooks.Message = [this](const QString& text, const QString& title) {
        prompts_.InfoBox(text.toStdString(), title.toStdString());
    };
    hooks.Ask = [this](const QString& text, const QString& title) {
        return prompts_.AskYesNo(text.toStdString(), title.toStdString());
    };
    hooks.ShowPanel = [this] { ShowPanel(); };
    panel_ = new TTaskPanel(*manager_, std::move(hooks), dock_);
    dock_->setWidget(panel_);
    // Below the queue and the messages, the whole width: the list has many columns.
    window.addDockWidget(Qt::BottomDockWidgetArea, dock_, Qt::Vertical);
    dock_->setMinimumHeight(160);
    // The dock starts hidden; task.manage or ShowPanel reveals it.
    dock_->hide();
    manager_->LoadTasks();
    // Activating a task restarts it only when it is disconnected or completed; tasks in any other
    // state are ignored. The user is asked first, because a completed task transfers again from
    // the start.
    connect(panel_, &TTaskPanel::taskActivated, this, [this](int id) {
        const TTaskData* t = manager_->FindTask(id);
        if (!t || (t->Status != TaskDisconnected && t->Status != TaskCompleted))
            return;
        if (Ask(QStringLiteral("你确定要启动此任务吗？\n\n注意: [已完成任务]重新启动将重新开始传输"),
                QStringLiteral("提示")))
            manager_->StartTask(id, 0);
    });
    // The enabled states of the task commands depend on the selection, so they are refreshed on
    // every change.
    connect(panel_, &TTaskPanel::selectionChanged, this, [this] { window_.Actions().Update(); });
}

TTaskCommands::~TTaskCommands() {
    // The sessions end and the list is saved before the panel goes.
    manager_->SetSurface(nullptr);
    manager_.reset();
}

void TTaskCommands::ShowPanel() {
    dock_->show();
    dock_->raise();
    panel_->List()->setFocus();
    window_.Actions().Update();
}

bool TTaskCommands::Ask(const QString& text, const QString& title) {
    return prompts_.AskYesNo(text.toStdString(), title.toStdString());
}

// Passing ask as false skips the confirmation. A selected id is started only if it exists, is not
// running, and is disconnected, completed, or failed in download, upload or login; other selected
// tasks are left as they are.
void TTaskCommands::StartSelected(bool ask) {
    if (ask &&
        !Ask(QStringLiteral("你确定要启动被选择的任务吗？\n\n注意: [已完成任务]重新启动将重新开始传输"),
             QStringLiteral("询问")))
        return;
    for (int id : panel_->SelectedTaskIds()) {
        const TTaskData* t = manager_->FindTask(id);
        if (t && !manager_->IsRunning(id) &&
            (t->Status == TaskDisconnected || t->Status == TaskCompleted || t->Status == TaskDownloadFailed ||
             t->Status == TaskUploadFailed || t->Status == TaskLoginFailed))
            manager_->StartTask(id, 0);
    }
}

// Stops each selected task that exists and is not completed.
void TTaskCommands::StopSelected() {
    for (int id : panel_->SelectedTaskIds()) {
        const TTaskData* t = manager_->FindTask(id);
        if (t && t->Status != TaskCompleted)
            manager_->StopTask(id, true);
    }
}

// withFiles also deletes the local files and picks which question is asked; passing ask as false
// removes without confirming.
void TTaskCommands::RemoveSelected(bool withFiles, bool ask) {
    if (ask && !Ask(withFiles ? QStringLiteral("你确定要移除被选择的任务, 同时删除本地文件吗？")
                              : QStringLiteral("你确定要移除被选择的任务吗？"),
                    QStringLiteral("询问")))
        return;
    for (int id : panel_->SelectedTaskIds())
        manager_->RemoveTask(id, withFiles);
}

// Selections are read from the focused view among the tree, folder tree and file list; the tree is
// used when none has focus, and the last focused one wins. Folders are skipped, and each file is
// added with its path and size. The login copies the current session's settings, so the tasks go
// to the server now connected.
void TTaskCommands::AddDownloadsFromRemoteView(const QString& folder, bool ask) {
    (void)ask;
    std::vector<TRemoteTaskFile> files;
    RemoteTreeView* views[] = {window_.TreeView(), window_.FolderTree(), window_.FileList()};
    int viewIndex = 0;
    for (int i = 0; i < 3; ++i)
        if (views[i] && views[i]->hasFocus())
            viewIndex = i;
    RemoteTreeView* view = views[viewIndex];
    if (!view)
        return;
    for (TRemoteNode* node : view->SelectedNodes()) {
        if (!node || node->IsFolder())
            continue;
        // PathOf gets the same view index, so the path is built for the view the node came from.
        files.push_back({window_.Logic().View().PathOf(viewIndex, node), node->Attr.Size});
    }
    TTaskLogin login;
    const TQFtpSettings& c = session_.Settings();
    login.Host = c.Host;
    login.Port = c.Port;
    login.UserName = c.UserName;
    login.Password = c.Password;
    login.PasswordType = c.OtpMode;
    login.ProxyID = c.ProxyProfile;
    login.SecurityMode = c.SecurityMode;
    manager_->AddDownloadTasks(files, folder.toStdString(), login);
}

void TTaskCommands::OpenNewTask(int direction, int propertiesOf) {
    // While the modal dialog runs, newTaskOpen_ stops a repeated command from opening a second
    // one.
    if (newTaskOpen_)
        return;
    newTaskOpen_ = true;
    TfmNewTask dialog(*manager_, *stores_.Config, &window_);
    // A positive propertiesOf shows that task's properties; 0 opens an empty dialog for the given
    // direction.
    if (propertiesOf > 0)
        dialog.ShowProperties(propertiesOf);
    else
        dialog.NewTask(direction);
    dialog.exec();
    newTaskOpen_ = false;
}

void TTaskCommands::RegisterActions() {
    TActionTable& t = window_.Actions();
    auto selected = [this] { return !panel_->SelectedTaskIds().empty(); };
    auto focusedTask = [this] { return manager_->FindTask(panel_->FocusedTaskId()); };
    t.Add({QStringLiteral("task.manage"),
           QStringLiteral("任务管理"),
           QStringLiteral("显示或隐藏任务管理"),
           [this] {
               // Toggles the dock; the trailing lambda reports whether the dock is visible.
               if (dock_->isVisible())
                   dock_->hide();
               else
                   ShowPanel();
               window_.Actions().Update();
           },
           window_.style()->standardIcon(QStyle::SP_FileDialogListView),
           QKeySequence(),
           {},
           [this] { return dock_->isVisible(); }});
    // task.new opens the same download dialog as task.newDownload.
    t.Add({QStringLiteral("task.new"), QStringLiteral("新建任务"), QStringLiteral("新建一个下载或上传任务"),
           [this] { OpenNewTask(TaskDownload); }, window_.style()->standardIcon(QStyle::SP_FileIcon)});
    t.Add({QStringLiteral("task.newDownload"), QStringLiteral("新建下载任务"),
           QStringLiteral("新建一个下载任务"), [this] { OpenNewTask(TaskDownload); }});
    t.Add({QStringLiteral("task.newUpload"), QStringLiteral("新建上传任务"),
           QStringLiteral("新建一个上传任务"), [this] { OpenNewTask(TaskUpload); }});
    t.Add({QStringLiteral("task.properties"), QStringLiteral("属性(&A)"), QStringLiteral("查看任务属性"),
           [this] {
               // Properties need a focused task; an id of 0 is treated as none.
               if (const int id = panel_->FocusedTaskId())
                   OpenNewTask(0, id);
           },
           QIcon(), QKeySequence(), [focusedTask] { return focusedTask() != nullptr; }});
    t.Add({QStringLiteral("task.start"), QStringLiteral("启动任务"), QStringLiteral("启动被选择的任务"),
           [this] { StartSelected(true); }, window_.style()->standardIcon(QStyle::SP_MediaPlay),
           QKeySequence(), selected});
    t.Add({QStringLiteral("task.stop"), QStringLiteral("停止任务"), QStringLiteral("停止被选择的任务"),
           [this] { StopSelected(); }, window_.style()->standardIcon(QStyle::SP_MediaStop), QKeySequence(),
           selected});
    t.Add({QStringLiteral("task.noLimit"), QStringLiteral("不限制速度"),
           QStringLiteral("被选择的任务不限制速度"),
           [this] { manager_->SetTaskSpeedLimit(panel_->SelectedTaskIds(), 0); }, QIcon(), QKeySequence(),
           selected});
    t.Add({QStringLiteral("task.speedLimit"), QStringLiteral("速度限制(单位: KB/S)..."),
           QStringLiteral("限制被选择的任务的速度"),
           [this] {
               bool ok = false;
               // The limit is in KB/s, from 0 to 100000 in steps of 10. It starts at 0, the value
               // task.noLimit sets.
               const int v =
                   QInputDialog::getInt(&window_, QStringLiteral("速度限制"),
                                        QStringLiteral("速度限制(单位: KB/S)"), 0, 0, 100000, 10, &ok);
               if (ok)
                   manager_->SetTaskSpeedLimit(panel_->SelectedTaskIds(), v);
           },
           QIcon(), QKeySequence(), selected});
    t.Add({QStringLiteral("task.remove"), QStringLiteral("移除任务"),
           QStringLiteral("从列表中移除被选择的任务"), [this] { RemoveSelected(false, true); },
           window_.style()->standardIcon(QStyle::SP_TrashIcon), QKeySequence(), selected});
    t.Add({QStringLiteral("task.removeWithFile"), QStringLiteral("移除任务和文件"),
           QStringLiteral("移除被选择的任务并删除本地文件"), [this] { RemoveSelected(true, true); }, QIcon(),
           QKeySequence(), selected});
    t.Add({QStringLiteral("task.removeAsk"), QStringLiteral("移除任务"), QStringLiteral("移除已选任务"),
           [this] {
               // Three-way choice: Yes removes the tasks and their local files with no second
               // question, No calls RemoveSelected(false, true), and any other answer does
               // nothing.
               QMessageBox box(
                   QMessageBox::Question, QStringLiteral("询问"),
                   QStringLiteral("你确定要移除已选任务并删除本地文件吗？\n\n按“是”同时删除本地文件\n"
                                  "按“否”仅从列表中移除任务"),
                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, &window_);
               const int answer = box.exec();
               if (answer == QMessageBox::Yes)
                   RemoveSelected(true, false);
               else if (answer == QMessageBox::No)
                   RemoveSelected(false, true);
           },
           window_.style()->standardIcon(QStyle::SP_TrashIcon), QKeySequence(), selected});
    // The two arrays line up by index. f is both the filter passed to RemoveCompletedTasks and the
    // index of the menu text, and TaskRemoveFilterText(f) names the filter in the question.
    const char* const filters[] = {"task.removeDoneDownloads", "task.removeDoneUploads",
                                   "task.removeDoneAll"};
    const char* const filterTexts[] = {"已完成的下载任务", "已完成的上传任务", "全部已完成的任务"};
    for (int f = 0; f < 3; ++f)
        t.Add({QString::fromLatin1(filters[f]), QString::fromUtf8(filterTexts[f]), QString(), [this, f] {
                   if (Ask(QStringLiteral("你确定要移除已完成的") + Q(TaskRemoveFilterText(f)) +
                               QStringLiteral("任务？"),
                           QStringLiteral("询问")))
                       manager_->RemoveCompletedTasks(f);
               }});
    t.Add({QStringLiteral("task.expand"), QStringLiteral("展开全部"), QString(),
           [this] { panel_->ExpandAll(true); }});
    t.Add({QStringLiteral("task.collapse"), QStringLiteral("折叠全部"), QString(),
           [this] { panel_->ExpandAll(false); }});
    t.Add({QStringLiteral("task.openFile"), QStringLiteral("打开文件"),
           QStringLiteral("打开已完成任务的本地文件"),
           [this, focusedTask] {
               const TTaskData* d = focusedTask();
               if (!d || d->Status != TaskCompleted)
                   return;
               // If a completed task's file was moved or deleted, a notice naming the path is
               // shown instead of an attempt to open it.
               if (!QFileInfo::exists(Q(d->LocalPath))) {
                   prompts_.InfoBox("[" + d->LocalPath + "]文件不存在.", "提示");
                   return;
               }
               window_.Transfers().OpenLocalFile(d->LocalPath);
           },
           QIcon(), QKeySequence(),
           [focusedTask] {
               const TTaskData* d = focusedTask();
               return d && d->Status == TaskCompleted;
           }});
    t.Add({QStringLiteral("task.openDir"), QStringLiteral("打开所在文件夹"),
           QStringLiteral("打开任务文件所在的文件夹"),
           [focusedTask] {
               // Opens the folder of the local path whether or not the file itself still exists.
               if (const TTaskData* d = focusedTask())
                   QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(Q(d->LocalPath)).absolutePath()));
           },
           QIcon(), QKeySequence(), [focusedTask] { return focusedTask() != nullptr; }});
    t.Add({QStringLiteral("task.diskSpace"), QStringLiteral("查看磁盘空间"),
           QStringLiteral("查看任务文件所在磁盘的空间"),
           [this, focusedTask] {
               const TTaskData* d = focusedTask();
               if (!d)
                   return;
               QString dir = QFileInfo(Q(d->LocalPath)).absolutePath();
               // Walks up to the nearest existing ancestor so that QStorageInfo gets an existing
               // path. For /data/new/sub/file where only /data exists, the loop stops at /data.
               // The size check stops at a one-character path such as "/".
               while (!QFileInfo::exists(dir) && dir.size() > 1)
                   dir = QFileInfo(dir).absolutePath();
               const QStorageInfo s(dir);
               prompts_.InfoBox(
                   QStringLiteral("%1盘总空间: %2,剩余空间: %3")
                       .arg(s.displayName(), Q(FormatSize(s.bytesTotal())), Q(FormatSize(s.bytesAvailable())))
                       .toStdString(),
                   "提示");
           },
           QIcon(), QKeySequence(), [focusedTask] { return focusedTask() != nullptr; }});
    t.Add(
        {QStringLiteral("task.browse"), QStringLiteral("浏览FTP服务器"),
         QStringLiteral("在主界面浏览任务所在的FTP服务器"),
         [this, focusedTask] {
             const TTaskData* d = focusedTask();
             if (!d ||
                 !Ask(QStringLiteral(
                          "如果你将浏览的站点仅支持同一IP登录一次并且你正在从此站点传输文件,\n那么你有可能将"
                          "登录失败,\n从这里浏览的站点为临时站点不能保存快照和书签."
                          "\n\n你还要继续浏览此FTP服务器吗?"),
                      QStringLiteral("友情提示")))
                 return;
             // The task's own login becomes a temporary connection with no stored site, which is
             // why the question warns that snapshots and bookmarks can't be saved. The security
             // mode is set only when the task has one.
             TTemporaryConnect c;
             c.SiteType = TSiteType::None;
             c.Host = d->Host;
             c.Port = d->Port;
             c.User = d->UserName;
             c.Password = d->Password;
             c.ProxyId = d->ProxyID;
             c.OtpMode = d->PasswordType;
             c.WarnIfSame = false;
             if (d->SecurityMode != TSecurityMode::None)
                 c.SecurityMode = d->SecurityMode;
             window_.Logic().Flow().ConnectTemporary(c);
         },
         QIcon(), QKeySequence(), [focusedTask] { return focusedTask() != nullptr; }});
    t.Add({QStringLiteral("task.download"), QStringLiteral("添加到任务中下载(多线程)"),
           QStringLiteral("把选择的远程文件添加到任务中下载"),
           [this] {
               // The dialog starts in the local pane's folder; an empty result means it was
               // cancelled.
               const QString folder = QFileDialog::getExistingDirectory(
                   &window_, QStringLiteral("请选择任务保存路径"), window_.CurrentLocalFolder());
               if (!folder.isEmpty())
                   AddDownloadsFromRemoteView(folder, true);
           },
           QIcon(), QKeySequence(), [this] { return session_.IsConnected(); }});
    t.Add({QStringLiteral("task.upload"), QStringLiteral("添加到任务中上传(多线程)"),
           QStringLiteral("把选择的本地文件添加到任务中上传"),
           [this] {
               // Uploads go to the session's current remote folder. Only files are taken, and
               // folders in the local selection are dropped.
               const std::string folder = session_.CurrentDir();
               if (folder.empty() || !window_.LocalPane())
                   return;
               QStringList files;
               for (const QString& p : window_.LocalPane()->SelectedPaths())
                   if (QFileInfo(p).isFile())
                       files << p;
               if (files.isEmpty())
                   return;
               if (!Ask(QStringLiteral("你确定要做为任务上传到目标路径: <") + Q(folder) +
                            QStringLiteral(">吗?"),
                        QStringLiteral("上传任务询问")))
                   return;
               // Answering "no" here still adds the tasks; it only leaves them stopped.
               const bool start = Ask(QStringLiteral("添加的任务是否立即启动？\n\n上传目录: ") + Q(folder),
                                      QStringLiteral("提示"));
               const TQFtpSettings& c = session_.Settings();
               // Filled in the same field order that AddDownloadsFromRemoteView sets by name:
               // host, port, user, password, OTP mode, proxy and security mode.
               TTaskLogin login{c.Host,    c.Port,         c.UserName,    c.Password,
                                c.OtpMode, c.ProxyProfile, c.SecurityMode};
               // Joins folder and file name with exactly one slash: "/up" or "/up/" with "a.txt"
               // both give "/up/a.txt". folder was checked non-empty above, so back() is valid.
               const std::string base = folder.back() == '/' ? folder : folder + "/";
               for (const QString& f : files) {
                   const int id = manager_->AddTask(
                       login, TaskUpload, base + QFileInfo(f).fileName().toStdString(), f.toStdString());
                   // Only ids above 0 are started.
                   if (id > 0 && start)
                       manager_->StartTask(id, 0);
               }
           },
           QIcon(), QKeySequence(), [this] { return session_.IsConnected(); }});
    t.Add({QStringLiteral("task.compress"), QStringLiteral("压缩任务数据库"),
           QStringLiteral("回收被删除任务的空间"), [this] {
               if (!Ask(QStringLiteral("压缩任务数据库可以回收被删除任务的空间并重建索引,你确定要压缩吗?"),
                        QStringLiteral("询问")))
                   return;
               // Tasks are saved before compacting, so the database holds the current list. A
               // missing store or a false result from Compress shows no message.
               manager_->SaveTasks();
               if (stores_.Tasks && stores_.Tasks->Compress())
                   prompts_.InfoBox("任务数据库压缩成功。", "提示");
           }});
    // The tray's "查看任务" shows the window and the panel.
    if (QAction* view = t.Get(QStringLiteral("tray.tasks")))
        connect(view, &QAction::triggered, this, [this] { ShowPanel(); });
}

void TTaskCommands::BuildMenus() {
    TActionTable& t = window_.Actions();
    // Each Fill takes names registered in RegisterActions, with "-" between groups.
    QMenu* menu = window_.menuBar()->addMenu(QStringLiteral("任务"));
    t.Fill(menu, {"task.manage", "-", "task.newDownload", "task.newUpload", "-", "task.download",
                  "task.upload", "-", "task.start", "task.stop", "task.remove", "task.removeWithFile"});
    t.Fill(menu->addMenu(QStringLiteral("移除已完成的任务")),
           {"task.removeDoneDownloads", "task.removeDoneUploads", "task.removeDoneAll"});
    t.Fill(menu, {"-", "task.compress"});

    // The popup is parented to the panel and refreshes enabled states on aboutToShow, so its items
    // match the focused and selected tasks when it opens.
    popup_ = new QMenu(panel_);
    popup_->setObjectName(QStringLiteral("pmTaskManage"));
    t.Fill(popup_, {"task.start", "task.stop", "-", "task.newDownload", "task.newUpload", "-", "task.remove",
                    "task.removeWithFile"});
    t.Fill(popup_->addMenu(QStringLiteral("移除已完成的任务")),
           {"task.removeDoneDownloads", "task.removeDoneUploads", "task.removeDoneAll"});
    t.Fill(popup_,
           {"-", "task.noLimit", "task.speedLimit", "-", "task.expand", "task.collapse", "-", "task.openFile",
            "task.openDir", "task.diskSpace", "task.browse", "-", "task.properties"});
    connect(popup_, &QMenu::aboutToShow, this, [this] { window_.Actions().Update(); });
    panel_->SetPopupMenu(popup_);

    QToolBar* bar = window_.addToolBar(QStringLiteral("任务工具栏"));
    bar->setObjectName(QStringLiteral("taskToolbar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The tool bar uses task.removeAsk, the three-way remove question, while the menus offer the
    // two remove commands separately.
    t.Fill(bar, {"task.manage", "task.new", "task.start", "task.stop", "task.removeAsk"});
}

} // namespace tarnwick
