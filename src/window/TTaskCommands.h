#pragma once
// The task part of the main window: the task manager, its panel as a dock, the "task.*"
// commands with their menu and toolbar, and the tray's "查看任务". Installed by one call from the
// window's set-up.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QDockWidget;
class QMenu;

namespace tarnwick {

class TActionTable;
class TfmTarnwickMain;
class TQFtpClient;
class TStores;
class TTaskManage;
class TTaskPanel;
class UiPrompts;

class TTaskCommands final : public QObject {
    Q_OBJECT
public:
    // prompts: how the window asks and tells (questions, notices, the tray balloon).
    static TTaskCommands* Install(TfmTarnwickMain& window, TStores& stores, TQFtpClient& session,
                                  UiPrompts& prompts);
    ~TTaskCommands() override;

    TTaskManage& Manager() { return *manager_; }
    TTaskPanel* Panel() const { return panel_; }
    QDockWidget* Dock() const { return dock_; }
    void ShowPanel();

    // The commands (also what the menus run), for the tests.
    void StartSelected(bool ask);
    void StopSelected();
    void RemoveSelected(bool withFiles, bool ask);
    void AddDownloadsFromRemoteView(const QString& folder, bool ask);
    void OpenNewTask(int direction, int propertiesOf = 0);

private:
    TTaskCommands(TfmTarnwickMain& window, TStores& stores, TQFtpClient& session, UiPrompts& prompts);
    void RegisterActions();
    void BuildMenus();
    bool Ask(const QString& text, const QString& title);

    TfmTarnwickMain& window_;
    TStores& stores_;
    TQFtpClient& session_;
    UiPrompts& prompts_;
    std::unique_ptr<TTaskManage> manager_;
    TTaskPanel* panel_ = nullptr;
    QDockWidget* dock_ = nullptr;
    QMenu* popup_ = nullptr;
    bool newTaskOpen_ = false;
};

} // namespace tarnwick
