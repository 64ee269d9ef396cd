#pragma once
// The main window: it composes the address bar, the local and remote panes, the queue and
// message docks, the status bar and the tray icon, fills its menus and toolbars from the action
// table, and shuts the session down on close. Each feature's widgets implement that feature's
// surface (see TWindowSurfaces); the logic lives in TMainWindowLogic.
#include <QHash>
#include <QMainWindow>
#include <QTemporaryDir>
#include <memory>

#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/TWindowMessages.h"
#include "widgets/ui/TDialogOpener.h"

class QLabel;
class QComboBox;
class QLineEdit;
class QSystemTrayIcon;

namespace tarnwick {

class RemoteTreeView;
class TActionTable;
class TAddressBar;
class TBookmarkCommands;
class TConnectStores;
class TConnectionAdapter;
class TLayoutManager;
class TLocalPane;
class TMessagePaneView;
class TOptionsCommands;
class TQBalloonHint;
class TQFtpClient;
class TQProgressbar;
class TQtPrompts;
class TQueuePanel;
class TRemotePane;
class TStores;
class TTaskCommands;
struct TSnapshotDownload;
class TTransferCommands;
class TTransferStatusBar;

class TfmTarnwickMain final : public QMainWindow, private TWindowMessages {
    Q_OBJECT
public:
    // stores: the program's stores (configuration, favourites, sites); connectStores: what
    // connecting uses (backed by stores in the program, a fake in some tests). prompts: how the
    // window asks and tells the user; nullptr for its own dialogs (the screenshot command and the
    // tests answer without any).
    TfmTarnwickMain(TQFtpClient& session, TStores& stores, TConnectStores& connectStores,
                    UiPrompts* prompts = nullptr, QWidget* parent = nullptr);
    ~TfmTarnwickMain() override;

    TMainWindowLogic& Logic() { return *logic_; }
    // The window's own dialogs and notices, whatever prompts the logic was given.
    UiPrompts& DialogPrompts();
    TActionTable& Actions() { return *actions_; }
    TOptionsCommands& Options() { return *options_; }
    TTransferCommands& Transfers() { return *transfers_; }
    TTaskCommands* Tasks() const { return tasks_; }
    TBookmarkCommands& Bookmarks() { return *bookmarks_; }
    TLocalPane* LocalPane() const { return local_; }
    TLayoutManager* Layout() const { return layout_; }
    RemoteTreeView* TreeView() const;
    RemoteTreeView* FolderTree() const;
    RemoteTreeView* FileList() const;
    QComboBox* HostBox() const;
    QLineEdit* PortEdit() const;
    QLineEdit* UserEdit() const;
    QLineEdit* PasswordEdit() const;
    TMessagePaneView* MessagePane() const { return messagePane_; }
    QLabel* StatusPanel(int index) const;
    TQProgressbar* Progress() const;
    QLabel* PathLabel() const;
    bool TrayAvailable() const { return tray_ != nullptr; }
    // A fresh folder of this instance's temporary folder, for one operation.
    QString NewOperationFolder();
    // The folder the local view shows (downloads go there).
    QString CurrentLocalFolder() const;

    void SetRemoteViewStyle(int style);
    // Applies the display options again (after the options changed elsewhere); a queued call.
    void ApplyDisplayOptions() { ApplyOptions(); }

signals:
    // The close was accepted and the window has shut its session down: the program may end.
    void shutDownDone();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void AddSnapshotTasks(const std::vector<TSnapshotDownload>& files, int32_t owner, TSiteType type);
    void RegisterActions();
    void BuildMenus();
    void BuildTray();
    void ApplyOptions();
    void ShutDown();
    void Quit();
    void ShowFromTray();
    QWidget* ControlWidget(TUiControl control) const;
    void Notify(const QString& title, const QString& text, int icon);

    // TWindowMessages
    void Post(std::function<void()> fn) override;

    TQFtpClient& session_;
    TStores& stores_;
    TConnectStores& connectStores_;
    std::unique_ptr<TQtPrompts> dialogPrompts_;
    UiPrompts* prompts_ = nullptr;
    std::unique_ptr<TMainWindowLogic> logic_;
    std::unique_ptr<QTemporaryDir> tempDir_;
    TDialogOpener dialogs_;
    bool shutDown_ = false;
    QString banner_;
    QHash<QString, QWidget*> balloonTargets_; // help line -> the bar or label its item shows
    std::unique_ptr<TOptionsCommands> options_;

    TActionTable* actions_ = nullptr;
    TQBalloonHint* balloon_ = nullptr;
    TAddressBar* addressBar_ = nullptr;
    TLocalPane* local_ = nullptr;
    QMainWindow* localHost_ = nullptr;
    QMainWindow* remoteHost_ = nullptr;
    TLayoutManager* layout_ = nullptr;
    TRemotePane* remote_ = nullptr;
    TQueuePanel* queue_ = nullptr;
    TTransferCommands* transfers_ = nullptr;
    TBookmarkCommands* bookmarks_ = nullptr;
    TMessagePaneView* messagePane_ = nullptr;
    TTransferStatusBar* status_ = nullptr;
    TConnectionAdapter* connection_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    TTaskCommands* tasks_ = nullptr;
};

} // namespace tarnwick
