/*
 * Provides the local file pane. It has a toolbar, an editable path box with folder completion and
 * a history list, a report tree and an icon list (both over one LocalFileModel, held in a stack),
 * and a free-space label. GoTo is the only way to change folder: it checks the path and then
 * updates the shared model root, both views, the history, the path box, the free space and the
 * folderChanged signal. RegisterActions stores the action table, prompts, dialogs and hooks, adds
 * the "local.*" commands and builds the toolbar buttons. Each hook, when present, is used in place
 * of the window action with the matching id. An event filter on both viewports accepts only drags
 * that carry remote rows, and a drop is reported through remoteDropped.
 */
#include "mainwindow/ui/TLocalPane.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStackedWidget>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include "client/UiPrompts.h"
#include "mainwindow/local/ui/LocalFileModel.h"
#include "mainwindow/local/ui/TfmGotoLocalPath.h"
#include "mainwindow/local/ui/TfmLocalProperties.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

// A short helper that converts a std::string to a QString.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Opening a file that could run something needs a yes first: programs, scripts, desktop entries.
bool MayRunSomething(const QString& path) {
    // Returns true if the file's MIME type inherits any of the listed program, script,
    // desktop-entry or archive types. Otherwise it returns whether the file has the executable
    // bit.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    for (const char* kind : {"application/x-executable", "application/x-sharedlib",
                             "application/x-shellscript", "application/x-desktop", "application/x-msdownload",
                             "text/x-python", "application/x-perl", "application/javascript",
                             "application/x-java-archive", "application/vnd.microsoft.portable-executable"})
        if (type.inherits(QString::fromLatin1(kind)))
            return true;
    return QFileInfo(path).isExecutable();
}

// Index i of this table is the action id for the view type static_cast<TLocalViewType>(i), and
// RegisterActions uses the same index for the captions.
constexpr const char* kViewIds[] = {"local.view0", "local.view1", "local.view2", "local.view3"};

} // namespace

TLocalPane::TLocalPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("localPane"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    bar_ = new QToolBar(QStringLiteral("本地工具栏"), this);
    bar_->setObjectName(QStringLiteral("localToolbar"));
    bar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar_->setIconSize(QSize(16, 16));
    layout->addWidget(bar_);

    path_ = new QComboBox(this);
    path_->setObjectName(QStringLiteral("localPath"));
    path_->setEditable(true);
    path_->setInsertPolicy(QComboBox::NoInsert);
    path_->setMaxVisibleItems(20);
    // Completion of folder names as they are typed.
    auto* folders = new QFileSystemModel(path_);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    folders->setRootPath(QDir::rootPath());
    auto* completer = new QCompleter(folders, path_);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    path_->setCompleter(completer);
    layout->addWidget(path_);

    model_ = new LocalFileModel(this);
    // The model is writable so that names can be edited in place, which RenameFocused and
    // NewFolder rely on.
    model_->setReadOnly(false); // in-place renaming
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    model_->setRootPath(QDir::rootPath());

    stack_ = new QStackedWidget(this);
    report_ = new QTreeView(stack_);
    report_->setObjectName(QStringLiteral("localView"));
    report_->setModel(model_);
    report_->setRootIsDecorated(false);
    report_->setItemsExpandable(false);
    report_->setSortingEnabled(true);
    report_->sortByColumn(kLocalColName, Qt::AscendingOrder);
    report_->setColumnWidth(kLocalColName, 180);
    report_->setColumnWidth(kLocalColSize, 80);
    report_->setColumnWidth(kLocalColType, 80);
    report_->header()->setSortIndicatorShown(true);
    icons_ = new QListView(stack_);
    icons_->setObjectName(QStringLiteral("localIconView"));
    icons_->setModel(model_);
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icons_)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Editing starts only through the edit key, so double click and Enter remain free for
        // activated.
        view->setEditTriggers(QAbstractItemView::EditKeyPressed); // a double click opens
        view->setDragEnabled(true);                               // local files as text/uri-list
        view->setDragDropMode(QAbstractItemView::DragOnly);
        // Drops on the viewports are handled entirely by eventFilter, which rejects anything that
        // is not a remote row.
        view->viewport()->setAcceptDrops(true); // remote rows only (see eventFilter)
        view->viewport()->installEventFilter(this);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            QMenu menu(this);
            FillContextMenu(&menu);
            menu.exec(view->viewport()->mapToGlobal(pos));
        });
        connect(view, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
            const QString path = model_->filePath(index);
            if (model_->isDir(index)) {
                GoTo(path);
                return;
            }
            // When a file looks runnable, the user must answer yes before it is opened. With no
            // prompts set, the file opens without asking.
            if (MayRunSomething(path) && prompts_ &&
                !prompts_->AskYesNo(
                    QStringLiteral("“%1”可能是程序或脚本，确定要打开吗?").arg(path).toStdString(), "询问"))
                return;
            QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        });
    }
    stack_->addWidget(report_);
    stack_->addWidget(icons_);
    layout->addWidget(stack_, 1);

    space_ = new QLabel(this);
    space_->setObjectName(QStringLiteral("localFreeSpace"));
    space_->setTextFormat(Qt::PlainText);
    layout->addWidget(space_);

    connect(path_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        std::string folder;
        // CheckTypedFolder returns an error message and, when that is empty, writes the folder to
        // open into folder. Either an error message or a failed GoTo shows a balloon; without a
        // message, the text says the folder does not exist.
        const std::string message = CheckTypedFolder(path_->currentText().toStdString(), folder);
        if (!message.empty() || !GoTo(Q(folder))) {
            // A single balloon is made on first use and found again as a child later.
            auto* balloon = findChild<TQBalloonHint*>();
            if (!balloon)
                balloon = new TQBalloonHint(this);
            balloon->ShowAt(path_, QStringLiteral("提示"),
                            message.empty() ? QStringLiteral("文件夹不存在。") : Q(message), kIconInfo);
        }
    });
    connect(path_, &QComboBox::activated, this, [this](int index) { GoTo(path_->itemText(index)); });
    // The pane starts in the report view on the home folder.
    SetViewType(TLocalViewType::Report);
    GoTo(QDir::homePath());
}

// Finds a QAction anywhere under the top-level window whose object name is id. Returns null when
// there is none, which callers treat as the command being unavailable.
QAction* TLocalPane::Window(const char* id) const {
    QWidget* top = window();
    return top ? top->findChild<QAction*>(QString::fromLatin1(id)) : nullptr;
}

void TLocalPane::RegisterActions(TActionTable& actions, UiPrompts& prompts, TDialogOpener& dialogs,
                                 Hooks hooks) {
    actions_ = &actions;
    prompts_ = &prompts;
    dialogs_ = &dialogs;
    hooks_ = std::move(hooks);
    QStyle* st = style();
    const auto add = [&](const char* id, const QString& text, const QString& help, std::function<void()> run,
                         QIcon icon = QIcon()) {
        // The local actions are added with an empty shortcut.
        return actions.Add({QString::fromLatin1(id), text, help, std::move(run), icon, QKeySequence()});
    };
    add(
        "local.up", QStringLiteral("上级目录"), QStringLiteral("打开本地上级目录"), [this] { GoUp(); },
        st->standardIcon(QStyle::SP_FileDialogToParent));
    add(
        "local.goto", QStringLiteral("手动定位路径"), QStringLiteral("输入一个本地路径并打开"),
        [this] { ShowGotoDialog(); }, st->standardIcon(QStyle::SP_DirLinkIcon));
    add(
        "local.root", QStringLiteral("根目录"), QStringLiteral("打开当前文件夹所在卷的根目录"),
        [this] { GoRoot(); }, st->standardIcon(QStyle::SP_DriveHDIcon));
    add(
        "local.refresh", QStringLiteral("刷新"), QStringLiteral("刷新本地文件列表"), [this] { Refresh(); },
        st->standardIcon(QStyle::SP_BrowserReload));
    // The local upload command only triggers the window's "transfer.upload" action, and does
    // nothing if that action is missing.
    add("local.upload", QStringLiteral("上传"), QStringLiteral("把本地所选文件和目录上传到远程当前目录"),
        [this] {
            if (QAction* upload = Window("transfer.upload"))
                upload->trigger();
        });
    add("local.delete", QStringLiteral("删除(&D)"), QStringLiteral("把所选文件和文件夹移到回收站"),
        [this] { DeleteSelection(); });
    add("local.rename", QStringLiteral("重命名(&R)"), QStringLiteral("修改所选项目的名称"),
        [this] { RenameFocused(); });
    add("local.newFolder", QStringLiteral("新建文件夹(&N)"), QStringLiteral("在当前文件夹中新建一个文件夹"),
        [this] { NewFolder(); });
    add("local.copy", QStringLiteral("复制"), QStringLiteral("复制所选文件到剪贴板"),
        [this] { CopySelection(); });
    add("local.paste", QStringLiteral("粘贴"), QStringLiteral("把剪贴板中的远程文件下载到当前文件夹"),
        [this] {
            // The Paste hook gets the current folder. Without the hook, the folder is passed as
            // the data of the window's paste action before triggering it.
            if (hooks_.Paste) {
                hooks_.Paste(folder_);
            } else if (QAction* paste = Window("fileops.pasteLocal")) {
                paste->setData(folder_);
                paste->trigger();
            }
        });
    add("local.copyPath", QStringLiteral("复制本地路径"), QStringLiteral("把当前文件夹的路径复制到剪贴板"),
        [this] { CopyFolderPath(); });
    add("local.selectAll", QStringLiteral("全选"), QStringLiteral("选择全部文件和文件夹"),
        [this] { SelectAll(); });
    add("local.properties", QStringLiteral("属性(&A)"), QStringLiteral("显示所选项目的属性"),
        [this] { ShowProperties(); });
    add("local.bookmark", QStringLiteral("标记书签(&B)..."), QStringLiteral("把当前文件夹加入书签"), [this] {
        if (hooks_.AddBookmark)
            hooks_.AddBookmark(QDir(folder_).dirName(), folder_);
        else if (QAction* a = Window("bookmarks.addLocal")) {
            a->setData(folder_);
            a->trigger();
        }
    });
    add("local.favoriteAdd", QStringLiteral("< 添加(&A)"), QStringLiteral("把当前文件夹加入个人收藏夹"),
        [this] { AddFavorite(); });
    static const char* const kViewTexts[] = {"大图标", "小图标", "列表", "详细信息"};
    // The four view actions are placed in one QActionGroup, so they are exclusive. Each is checked
    // when viewType_ equals its index.
    auto* group = new QActionGroup(this);
    for (int i = 0; i < 4; ++i) {
        TActionSpec spec{QString::fromLatin1(kViewIds[i]), QString::fromUtf8(kViewTexts[i]),
                         QStringLiteral("本地视图显示为") + QString::fromUtf8(kViewTexts[i]),
                         [this, i] { SetViewType(static_cast<TLocalViewType>(i)); }};
        spec.Checked = [this, i] { return static_cast<int>(viewType_) == i; };
        group->addAction(actions.Add(spec));
    }

    // The pane's own tool bar.
    actions.Fill(bar_, {"local.up"});
    auto* bookmark = new QToolButton(bar_);
    bookmark->setObjectName(QStringLiteral("localBookmarkButton"));
    bookmark->setText(QStringLiteral("书签"));
    bookmark->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bookmark->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
    // Clicking the main part of the button adds a bookmark; its arrow opens the menu.
    bookmark->setPopupMode(QToolButton::MenuButtonPopup);
    bookmarkButton_ = bookmark;
    // A menu given earlier through SetBookmarkMenu is used. Otherwise the pane's own menu is
    // created and filled each time before it opens.
    if (externalBookmarkMenu_) {
        bookmark->setMenu(externalBookmarkMenu_);
    } else {
        bookmarkMenu_ = new QMenu(bookmark);
        bookmark->setMenu(bookmarkMenu_);
        connect(bookmarkMenu_, &QMenu::aboutToShow, this, [this] { FillBookmarkMenu(); });
    }
    connect(bookmark, &QToolButton::clicked, this,
            [this] { actions_->Get(QStringLiteral("local.bookmark"))->trigger(); });
    bar_->addWidget(bookmark);
    actions.Fill(bar_, {"local.goto", "local.root", "local.refresh"});
    favoritesButton_ = new QToolButton(bar_);
    favoritesButton_->setObjectName(QStringLiteral("localFavorites"));
    favoritesButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    favoritesButton_->setIcon(st->standardIcon(QStyle::SP_DirHomeIcon));
    favoritesButton_->setPopupMode(QToolButton::InstantPopup);
    favoritesMenu_ = new QMenu(favoritesButton_);
    favoritesButton_->setMenu(favoritesMenu_);
    connect(favoritesMenu_, &QMenu::aboutToShow, this, [this] { FillFavoritesMenu(); });
    bar_->addWidget(favoritesButton_);
    // The favourites are loaded only when a file is named, and the button shows the favourites'
    // caption.
    if (!hooks_.FavoritesFile.isEmpty())
        favorites_.Load(hooks_.FavoritesFile.toStdString());
    favoritesButton_->setText(Q(favorites_.Caption()));
    if (model_ && hooks_.DateFormat)
        model_->SetDateFormat(hooks_.DateFormat);
}

void TLocalPane::SetBookmarkMenu(QMenu* menu) {
    externalBookmarkMenu_ = menu;
    // If the button does not exist yet, the menu is only remembered for RegisterActions. Otherwise
    // it replaces the pane's own menu, which is deleted (deleting null is allowed).
    if (!bookmarkButton_)
        return; // taken when the button is made
    bookmarkButton_->setMenu(menu);
    delete bookmarkMenu_;
    bookmarkMenu_ = nullptr;
}

void TLocalPane::FillBookmarkMenu() {
    bookmarkMenu_->clear();
    QAction* add = bookmarkMenu_->addAction(QStringLiteral("添加书签..."), this, [this] {
        actions_->Get(QStringLiteral("local.bookmark"))->trigger();
    });
    // Adding a bookmark is enabled when the hook exists or the window has "bookmarks.addLocal".
    // Managing bookmarks needs the window's "bookmarks.manager".
    add->setEnabled(hooks_.AddBookmark || Window("bookmarks.addLocal"));
    QAction* manage = Window("bookmarks.manager");
    QAction* item = bookmarkMenu_->addAction(QStringLiteral("管理书签..."), this, [manage] {
        if (manage)
            manage->trigger();
    });
    item->setEnabled(manage != nullptr);
}

void TLocalPane::FillFavoritesMenu() {
    favoritesMenu_->clear();
    for (const std::string& f : favorites_.Items()) {
        // Each item keeps its path. If the folder no longer exists, GoTo fails and an info box
        // says so.
        QAction* a = favoritesMenu_->addAction(Q(f), this, [this, f] {
            if (!GoTo(Q(f)) && prompts_)
                prompts_->InfoBox("文件夹不存在。", "提示");
        });
        a->setToolTip(Q(f));
    }
    if (!favorites_.Items().empty())
        favoritesMenu_->addSeparator();
    // The add or remove item is chosen from the current folder when the menu is filled. Any change
    // is saved right away if a favourites file is set, and the caption is updated.
    const bool present = favorites_.Contains(folder_.toStdString());
    favoritesMenu_->addAction(present ? QStringLiteral("< 删除(&D)") : QStringLiteral("< 添加(&A)"), this,
                              [this, present] {
                                  if (present)
                                      favorites_.Remove(folder_.toStdString());
                                  else
                                      favorites_.Add(folder_.toStdString());
                                  if (!hooks_.FavoritesFile.isEmpty())
                                      favorites_.Save(hooks_.FavoritesFile.toStdString());
                                  favoritesButton_->setText(Q(favorites_.Caption()));
                              });
    QAction* clear = favoritesMenu_->addAction(QStringLiteral("清空(&C)"), this, [this] {
        if (prompts_ && !prompts_->AskYesNo("请确定要清空个人收藏夹吗?", "询问"))
            return;
        favorites_.Clear();
        if (!hooks_.FavoritesFile.isEmpty())
            favorites_.Save(hooks_.FavoritesFile.toStdString());
        favoritesButton_->setText(Q(favorites_.Caption()));
    });
    clear->setEnabled(!favorites_.Items().empty());
}

void TLocalPane::AddFavorite() {
    // The list is saved only when Add returns true and a favourites file is set. The caption is
    // updated in any case once the button exists.
    if (favorites_.Add(folder_.toStdString()) && !hooks_.FavoritesFile.isEmpty())
        favorites_.Save(hooks_.FavoritesFile.toStdString());
    if (favoritesButton_)
        favoritesButton_->setText(Q(favorites_.Caption()));
}

bool TLocalPane::GoTo(const QString& folder) {
    const QFileInfo info(folder);
    // Empty, relative or non-folder paths are rejected without any change and return false.
    if (folder.isEmpty() || !info.isDir() || !info.isAbsolute())
        return false;
    // The stored folder is absolute and cleaned; for example "/home/a/../b/" becomes "/home/b".
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    const QModelIndex root = model_->setRootPath(folder_);
    report_->setRootIndex(root);
    icons_->setRootIndex(root);
    history_.Add(folder_.toStdString());
    {
        // The combo box's signals are blocked while it is rebuilt from the history and set to show
        // folder_.
        const QSignalBlocker block(path_);
        path_->clear();
        for (const std::string& h : history_.Items())
            path_->addItem(style()->standardIcon(QStyle::SP_DirIcon), Q(h));
        path_->setCurrentIndex(0);
        path_->setEditText(folder_);
    }
    UpdateFreeSpace();
    emit folderChanged(folder_);
    return true;
}

QString TLocalPane::Folder() const {
    return folder_;
}

QAbstractItemView* TLocalPane::View() const {
    // The report tree is used for Report and the icon list for every other view type.
    return viewType_ == TLocalViewType::Report ? static_cast<QAbstractItemView*>(report_)
                                               : static_cast<QAbstractItemView*>(icons_);
}

QStringList TLocalPane::SelectedPaths() const {
    QStringList paths;
    QAbstractItemView* view = View();
    // selectedIndexes returns one index per selected cell, so only column 0 is kept. For example,
    // two selected rows in a four-column report give eight indexes but two paths.
    for (const QModelIndex& index : view->selectionModel()->selectedIndexes())
        if (index.column() == 0)
            paths << model_->filePath(index);
    return paths;
}

void TLocalPane::SetViewType(TLocalViewType type) {
    viewType_ = type;
    // The three icon types only set up the list view. Report changes no list settings and just
    // shows the tree.
    switch (type) {
    case TLocalViewType::LargeIcons:
        icons_->setViewMode(QListView::IconMode);
        icons_->setIconSize(QSize(48, 48));
        icons_->setGridSize(QSize(96, 80));
        break;
    case TLocalViewType::SmallIcons:
        icons_->setViewMode(QListView::IconMode);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(QSize(150, 24));
        break;
    case TLocalViewType::List:
        icons_->setViewMode(QListView::ListMode);
        icons_->setIconSize(QSize(16, 16));
        icons_->setGridSize(QSize());
        icons_->setFlow(QListView::TopToBottom);
        icons_->setWrapping(true);
        break;
    case TLocalViewType::Report:
        break;
    }
    if (type != TLocalViewType::Report) {
        icons_->setMovement(QListView::Static);
        icons_->setResizeMode(QListView::Adjust);
        icons_->setWordWrap(true);
        icons_->setDragEnabled(true);
        icons_->setDragDropMode(QAbstractItemView::DragOnly);
    }
    stack_->setCurrentWidget(type == TLocalViewType::Report ? static_cast<QWidget*>(report_) : icons_);
    // The action table is updated so the group shows the new view as checked. Before
    // RegisterActions, actions_ is null and this step is skipped.
    if (actions_)
        actions_->Update();
}

void TLocalPane::GoUp() {
    std::string parent, left;
    // ParentFolder returns the parent and the name of the folder being left. Nothing happens if
    // there is no parent or GoTo fails.
    if (!ParentFolder(folder_.toStdString(), parent, left) || !GoTo(Q(parent)))
        return;
    // The folder just left is selected once the model has listed the parent.
    const QString name = Q(left);
    const auto select = [this, name] {
        const QModelIndex root = View()->rootIndex();
        for (int row = 0; row < model_->rowCount(root); ++row) {
            const QModelIndex index = model_->index(row, 0, root);
            // Names are compared without regard to case.
            if (model_->fileName(index).compare(name, Qt::CaseInsensitive) == 0) {
                View()->setCurrentIndex(index);
                View()->scrollTo(index);
                return true;
            }
        }
        return false;
    };
    // QFileSystemModel lists folders asynchronously, so the parent may not be listed yet. A
    // one-time connection waits for the load of the current folder, selects the row, and then
    // removes and frees itself.
    if (!select()) {
        auto* conn = new QMetaObject::Connection;
        *conn = connect(model_, &QFileSystemModel::directoryLoaded, this,
                        [select, conn, this](const QString& loaded) {
                            if (loaded != folder_)
                                return;
                            select();
                            disconnect(*conn);
                            delete conn;
                        });
    }
}

void TLocalPane::GoRoot() {
    // The root of the volume holding the folder is used, falling back to the file system root if
    // QStorageInfo returns none.
    const QString root = QStorageInfo(folder_).rootPath();
    GoTo(root.isEmpty() ? QDir::rootPath() : root);
}

void TLocalPane::Refresh() {
    // Listing the folder again picks up what the watcher may have missed.
    model_->setRootPath(QString());
    // GoTo sets the root path again, which makes the model relist the folder. It also adds the
    // folder to the history again.
    GoTo(folder_);
}

void TLocalPane::ShowGotoDialog() {
    if (!dialogs_)
        return;
    dialogs_->Open<TfmGotoLocalPath>([this](QWidget* parent) {
        // The dialog opens folders through GoTo and gets its true or false result.
        return new TfmGotoLocalPath(parent, folder_, [this](const QString& f) { return GoTo(f); });
    });
}

bool TLocalPane::FolderEmpty() const {
    // Hidden and system entries count, so a folder holding only hidden files is not empty.
    return QDir(folder_).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

void TLocalPane::NewFolder() {
    std::vector<std::string> names;
    // The existing names, hidden ones included, go to NewFolderName so it can choose a name not
    // already used.
    for (const QString& n : QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        names.push_back(n.toStdString());
    const QString name = Q(NewFolderName(names));
    // The folder is created under the current view's root. On success it is made current and its
    // name is opened for editing straight away.
    const QModelIndex index = model_->mkdir(View()->rootIndex(), name);
    if (!index.isValid()) {
        if (prompts_)
            prompts_->InfoBox("无法在此文件夹中新建文件夹。", "提示");
        return;
    }
    View()->setCurrentIndex(index);
    View()->edit(index);
}

void TLocalPane::DeleteSelection() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    // Asks for confirmation with the number of items unless no prompts are set. Each item is moved
    // to the trash on its own, and any that fail are listed together afterwards.
    if (prompts_ &&
        !prompts_->AskYesNo(
            QStringLiteral("确定要把所选的 %1 个项目移到回收站吗?").arg(paths.size()).toStdString(), "询问"))
        return;
    QStringList failed;
    for (const QString& p : paths)
        if (!QFile::moveToTrash(p))
            failed << p;
    if (!failed.isEmpty() && prompts_)
        prompts_->InfoBox(
            (QStringLiteral("以下项目无法移到回收站:\n") + failed.join(QLatin1Char('\n'))).toStdString(),
            "提示");
    // The folder is relisted whether or not every item was moved.
    Refresh();
}

void TLocalPane::RenameFocused() {
    const QModelIndex index = View()->currentIndex();
    // Editing starts on the name column whatever column is current.
    if (index.isValid())
        View()->edit(index.siblingAtColumn(0));
}

void TLocalPane::ShowProperties() {
    QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    auto* dialog =
        new TfmLocalProperties(window(), paths.first(), hooks_.DateFormat ? hooks_.DateFormat() : 0);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void TLocalPane::CopySelection() {
    const QStringList paths = SelectedPaths();
    if (paths.isEmpty())
        return;
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls << QUrl::fromLocalFile(p);
    // The clipboard gets both file URLs and the paths as newline-separated text.
    mime->setUrls(urls);
    mime->setText(paths.join(QLatin1Char('\n')));
    QApplication::clipboard()->setMimeData(mime);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The wait cursor is shown for 100 ms only as feedback; the copy itself is already done.
    QTimer::singleShot(100, this, [] { QApplication::restoreOverrideCursor(); });
}

void TLocalPane::CopyFolderPath() {
    QApplication::clipboard()->setText(folder_);
}

void TLocalPane::SelectAll() {
    View()->selectAll();
}

void TLocalPane::FillContextMenu(QMenu* menu) {
    TLocalMenuInput in;
    in.CurrentSiteType = hooks_.CurrentSiteType ? hooks_.CurrentSiteType() : TSiteType::None;
    in.FolderEmpty = FolderEmpty();
    in.HasSelection = !SelectedPaths().isEmpty();
    in.Connected = hooks_.Connected && hooks_.Connected();
    QAction* windowPaste = Window("fileops.pasteLocal");
    // The CanPaste hook decides whether the clipboard holds remote entries. Without it, the
    // enabled state of the window's paste action is used.
    in.ClipboardHasRemoteEntries =
        hooks_.CanPaste ? hooks_.CanPaste() : (windowPaste && windowPaste->isEnabled());
    // LocalMenuState turns the input into the enabled state of each item.
    const TLocalMenuState s = LocalMenuState(in);
    TActionTable& t = *actions_;
    const auto item = [&](const char* id, bool enabled) {
        QAction* a = t.Get(QString::fromLatin1(id));
        // The enabled state set here stays on the shared action after the menu closes.
        a->setEnabled(enabled);
        menu->addAction(a);
    };
    // Commands of other parts of the window, when they are there.
    const auto other = [&](const char* id, const QString& text, bool enabled) {
        QAction* a = Window(id);
        if (a) {
            // A window action is enabled only if the menu state allows it and it is already
            // enabled. If the action is missing, a disabled item with the given text takes its
            // place.
            a->setEnabled(enabled && a->isEnabled());
            menu->addAction(a);
        } else {
            menu->addAction(text)->setEnabled(false);
        }
    };
    item("local.upload", s.Upload);
    other("transfer.uploadAdvanced", QStringLiteral("上传(高级)"), s.UploadAdvanced);
    if (s.HistoryVisible)
        other("history.uploadHistory", QStringLiteral("历史操作"), s.History);
    menu->addSeparator();
    item("local.delete", s.Delete);
    item("local.rename", s.Rename);
    item("local.newFolder", true);
    menu->addSeparator();
    item("local.copy", s.Copy);
    item("local.paste", s.Paste);
    item("local.copyPath", true);
    menu->addSeparator();
    other("cases.newUploadCase", QStringLiteral("生成上传方案..."), true);
    QMenu* shell = menu->addMenu(QStringLiteral("资源管理器菜单..."));
    shell->setEnabled(s.ShellMenu && in.HasSelection);
    // The shell submenu acts on the first selected item. Opening a folder goes to it; opening a
    // file asks for confirmation as a double click does.
    if (in.HasSelection) {
        const QString first = SelectedPaths().first();
        shell->addAction(QStringLiteral("打开"), this, [this, first] {
            if (QFileInfo(first).isDir()) {
                GoTo(first);
                return;
            }
            if (MayRunSomething(first) && prompts_ &&
                !prompts_->AskYesNo(
                    QStringLiteral("“%1”可能是程序或脚本，确定要打开吗?").arg(first).toStdString(), "询问"))
                return;
            QDesktopServices::openUrl(QUrl::fromLocalFile(first));
        });
        shell->addAction(QStringLiteral("用文件管理器打开所在文件夹"), this,
                         [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder_)); });
        shell->addSeparator();
        for (const char* id : {"local.copy", "local.delete", "local.rename", "local.properties"})
            shell->addAction(t.Get(QString::fromLatin1(id)));
    }
    menu->addSeparator();
    item("local.selectAll", s.SelectAll);
    item("local.refresh", s.Refresh);
    QMenu* arrange = menu->addMenu(QStringLiteral("排列图标"));
    arrange->setEnabled(s.Arrange);
    // The arrange submenu holds the four view actions, so the check mark follows viewType_.
    t.Fill(arrange, {kViewIds[0], kViewIds[1], kViewIds[2], kViewIds[3]});
    menu->addSeparator();
    item("local.bookmark", hooks_.AddBookmark || Window("bookmarks.addLocal"));
    item("local.properties", s.Properties);
}

void TLocalPane::UpdateFreeSpace() {
    QStorageInfo volume(folder_);
    // If no volume is found for the folder, the label is cleared. A volume with no display name is
    // shown by its root path.
    if (!volume.isValid()) {
        space_->clear();
        return;
    }
    QString name = volume.displayName();
    if (name.isEmpty())
        name = volume.rootPath();
    space_->setText(Q(FreeSpaceText(name.toStdString(), volume.bytesTotal(), volume.bytesAvailable())));
}

bool TLocalPane::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // Only drag events on the two viewports are handled here; every other event passes through.
    if ((watched != report_->viewport() && watched != icons_->viewport()) ||
        (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop))
        return QWidget::eventFilter(watched, event);
    auto* drop = static_cast<QDropEvent*>(event);
    const QString mime = QString::fromLatin1(RemoteTreeModel::kRemoteMime);
    // A drag without remote rows is ignored and still consumed, so the views never take local
    // drops.
    if (!drop->mimeData() || !drop->mimeData()->hasFormat(mime)) {
        event->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // Drag-enter and drag-move are only accepted; the rows are read only on the drop.
    if (type != QEvent::Drop)
        return true;
    QStringList folders, files;
    for (const QByteArray& line : drop->mimeData()->data(mime).split('\n')) {
        // Each line is a type letter, a tab and a UTF-8 name. Lines shorter than three bytes or
        // without the tab are skipped, 'D' marks a folder and any other letter a file. For
        // example, "D\tdocs" goes to folders and "F\ta.txt" to files.
        if (line.size() < 3 || line[1] != '\t')
            continue;
        (line[0] == 'D' ? folders : files) << QString::fromUtf8(line.mid(2));
    }
    // remoteDropped is emitted only when at least one line was read.
    if (!folders.isEmpty() || !files.isEmpty())
        emit remoteDropped(folders, files);
    return true;
}

} // namespace tarnwick
