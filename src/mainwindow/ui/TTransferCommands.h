#pragma once
// The transfer feature's widgets and commands: download, upload, open, stop all and abort in the
// action table, the overwrite question and the result window, dropped files, and opening a
// downloaded copy with the desktop's handler. It is the window side of TTransferController.
#include <QObject>
#include <functional>

#include "mainwindow/transfer/TTransferController.h"

class QWidget;

namespace tarnwick {

class TActionTable;
struct TRemoteNode;
class TDialogOpener;
class TLocalPane;
class TMainWindowLogic;
class TRemotePane;
class TfmTransferResult;
class UiPrompts;

class TTransferCommands final : public QObject, public TTransferUi {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QString()> NewOperationFolder;
        std::function<void(std::function<void()>)> Post;
        std::function<void(const QString& title, const QString& text, int icon)> Notify;
    };
    TTransferCommands(QWidget* window, TMainWindowLogic& logic, UiPrompts& prompts, TLocalPane& local,
                      TRemotePane& remote, TDialogOpener& dialogs, Hooks hooks);

    void RegisterActions(TActionTable& actions);
    // Remote views accept local files dropped on them (from the local view or the desktop).
    void AcceptDrops(QWidget* remoteView);

    void Download();
    void Upload();
    void OpenFiles();
    // A double click on a remote file: download it into the local view's folder.
    void DownloadFile(TRemoteNode* node);

    // Tests answer the overwrite question here instead of the dialog.
    std::function<TOverwriteAnswer(const TOverwriteQuestion&)> OverwriteHook;
    TfmTransferResult* ResultWindow() const { return results_; }

    // TTransferUi
    TOverwriteAnswer AskOverwrite(const TOverwriteQuestion& question) override;
    void Info(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool AskOkCancel(const std::string& text, const std::string& caption) override;
    void NameRefused(const std::string&, const std::string&, const std::string&) override {}
    void RecordHistory(int type, const std::string& target, const std::vector<std::string>& folders,
                       const std::vector<std::string>& files) override {
        if (HistoryRecorder)
            HistoryRecorder(type, target, folders, files);
    }
    // Where the history of the window's operations goes (set by the history feature).
    std::function<void(int, const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&)>
        HistoryRecorder;
    std::string NewOperationFolder() override;
    void UploadItemsEnabled(bool enabled) override;
    void WalkCompleted(TWalkOperation operation) override;
    void Log(const std::string& line) override;
    void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs, bool error) override;
    void ShowTransferResults() override;
    bool TransferResultsVisible() override;
    void OpenLocalFile(const std::string& path) override;
    void OpenEditor(const std::string& remotePath, const std::string& localPath) override;
    void Reconnect() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TTransferController& Controller();
    int FocusedView() const;
    bool DropOnRemote(QWidget* viewport, QEvent* event);

    QWidget* window_;
    TMainWindowLogic& logic_;
    UiPrompts& prompts_;
    TLocalPane& local_;
    TRemotePane& remote_;
    TDialogOpener& dialogs_;
    Hooks hooks_;
    TActionTable* actions_ = nullptr;
    TfmTransferResult* results_ = nullptr;
    int lastRemoteView_ = 0;
};

} // namespace tarnwick
