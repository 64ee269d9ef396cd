#pragma once
// The main window: menus, toolbars, the address bar, the remote views, a local file view, the
// execution queue, the message pane, the status bar with the transfer display, the timers and
// the tray icon. Its logic lives in TMainWindowLogic; this class only shows it and implements
// the logic's surface and prompts.
#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>

#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/TWindowSurfaces.h"
#include "mainwindow/UiPrompts.h"

class QAction;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QTreeView;

namespace tarnwick {

class QueueModel;
class RemoteTreeView;
class TConnectStores;
class TMessagePaneView;
class TQBalloonHint;
class TQFtpClient;
class TQProgressbar;
class TStores;

class TfmTarnwickMain final : public QMainWindow,
                              private TLogSurface,
                              private TTransferSurface,
                              private TRemoteSurface,
                              private TRemoteLabels,
                              private TConnectionSurface,
                              private TQueueSurface,
                              private TWindowMessages,
                              private UiPrompts {
    Q_OBJECT
public:
    // stores: the program's stores (configuration, favourites, sites); connectStores: what
    // connecting uses (backed by stores in the program, a fake in some tests).
    TfmTarnwickMain(TQFtpClient& session, TStores& stores, TConnectStores& connectStores,
                    QWidget* parent = nullptr);
    ~TfmTarnwickMain() override;

    TMainWindowLogic& Logic() { return *logic_; }
    RemoteTreeView* TreeView() const { return treeView_; }
    RemoteTreeView* FolderTree() const { return folderTree_; }
    RemoteTreeView* FileList() const { return fileList_; }
    QComboBox* HostBox() const { return hostBox_; }
    QLineEdit* PortEdit() const { return portEdit_; }
    QLineEdit* UserEdit() const { return userEdit_; }
    QLineEdit* PasswordEdit() const { return passwordEdit_; }
    TMessagePaneView* MessagePane() const { return messagePane_; }
    QLabel* StatusPanel(int index) const;
    TQProgressbar* Progress() const { return progress_; }
    QLabel* PathLabel() const { return pathLabel_; }
    bool TrayAvailable() const { return tray_ != nullptr; }
    // A fresh folder of this instance's temporary folder, for one operation.
    QString NewOperationFolder();
    // The folder the local view shows (downloads go there).
    QString CurrentLocalFolder() const;

    // Tests and the screenshot command: prompts answered without dialogs.
    void SetPromptsUnattended(bool on) { unattended_ = on; }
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
    void BuildActions();
    void BuildCentral();
    void BuildDocks();
    void BuildStatusBar();
    void BuildTray();
    void ApplyOptions();
    void QuickConnect();
    void ConnectHostListEntry(int index);
    RemoteTreeView* VisibleFileView() const;
    RemoteTreeView* ViewWidget(int view) const;
    void RefreshCommand();
    void SelectByExtension(const QString& extension);
    void ShutDown();
    QAction* Item(class QMenu* menu, const QString& text, const QString& help, std::function<void()> slot);
    QWidget* ControlWidget(TUiControl control) const;
    void Notify(const QString& title, const QString& text, int icon);

    // The feature surfaces
    void AppendLog(const std::string& line, TLogColour colour, bool bold) override;
    void SetStatusPanel(int panel, const std::string& text) override;
    void ShowStatusIcon(int panel, bool shown) override;
    void SetProgress(int64_t maximum, int64_t position, int64_t firstSegment,
                     const std::string& caption) override;
    void SetWindowTitle(const std::string& title) override;
    void SetSpeedTimer(bool on) override;
    void SetAnimationTimer(bool on) override;
    void SetKeepAliveTimer(bool on, int intervalMs) override;
    void SetTrafficLabel(const std::string& text) override;
    void SetSelectionLabel(const std::string& text) override;
    void SetPathLabel(const std::string& path) override;
    void SetQueueHeader(const std::string& text) override;
    void QueueChanged() override;
    void ClearAddressBoxes() override;
    void RefillHostList() override;
    void RefillFavoritesMenu() override;
    void SetStoredSiteItemsEnabled(bool enabled) override;
    void SetHistoryMenuText(const std::string& text) override;
    void SetSiteMenus(bool loggedIn) override;
    void LocalGoTo(const std::string& folder) override;
    void SetAdRowsMode(bool notConnected) override;
    void FocusNode(int view, TRemoteNode* node, bool select) override;
    void SetExpanded(int view, TRemoteNode* node, bool expanded) override;
    void FolderListChanged() override;
    void RowMarkWidthChanged(int width) override;
    void RootChanged() override;
    void HidePathHint() override;
    void ListingProgress(const std::string& folder, int64_t bytes) override;
    void ClearTransferResultsIfHidden() override;
    void Post(std::function<void()> fn) override;

    // UiPrompts
    void InfoBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                        const std::string& title) override;
    void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs, int icon) override;
    bool CertificateDialog(const TCertificateView& certificate) override;
    bool ReloginDialog(TReloginData& data) override;
    bool AskText(TTextQuestion question, const std::string& caption, const std::string& prompt,
                 std::string& text) override;

    TQFtpClient& session_;
    TStores& stores_;
    TConnectStores& connectStores_;
    std::unique_ptr<TMainWindowLogic> logic_;
    std::unique_ptr<QTemporaryDir> tempDir_;
    bool unattended_ = false;
    bool shutDown_ = false;
    QString banner_;
    QHash<QString, QWidget*> balloonTargets_; // help line -> the bar or label its item shows

    // Address bar
    QComboBox* hostBox_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* userEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLabel* anonymousLabel_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    class QToolBar* addressBar_ = nullptr;
    // Remote pane
    RemoteTreeView* treeView_ = nullptr;
    RemoteTreeView* folderTree_ = nullptr;
    RemoteTreeView* fileList_ = nullptr;
    QStackedWidget* remoteStack_ = nullptr;
    QComboBox* dirList_ = nullptr;
    QLabel* pathLabel_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QLabel* trafficLabel_ = nullptr;
    // Local pane
    QFileSystemModel* localModel_ = nullptr;
    QTreeView* localView_ = nullptr;
    QLineEdit* localPath_ = nullptr;
    // Docks
    TMessagePaneView* messagePane_ = nullptr;
    QueueModel* queueModel_ = nullptr;
    QTreeView* queueView_ = nullptr;
    // Status bar
    QLabel* panels_[8] = {};
    TQProgressbar* progress_ = nullptr;
    // Timers, tray, balloon
    QTimer* speedTimer_ = nullptr;
    QTimer* animationTimer_ = nullptr;
    QTimer* keepAliveTimer_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    TQBalloonHint* balloon_ = nullptr;
    // Actions whose state changes
    QAction* actStyle0_ = nullptr;
    QAction* actStyle1_ = nullptr;
    QAction* actFolderTree_ = nullptr;
    QAction* actDisconnect_ = nullptr;
    QAction* actSnapshot_ = nullptr;
    QAction* actServerBookmarks_ = nullptr;
    class QMenu* historyMenu_ = nullptr;
    class QMenu* favoritesMenu_ = nullptr;
};

} // namespace tarnwick
