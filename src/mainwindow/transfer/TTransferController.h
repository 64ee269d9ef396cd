#pragma once
// Everything the window does around the session's queue for transfers: the queue panel's rows,
// the overwrite decision before each data connection, the end of each completed command (notices,
// the walk's next pass, the result window, resetting the decision), failed transfers collected
// for another attempt, the local commands of open and edit, "停止全部" and the abort button.
// No toolkit: the window implements TTransferUi, the tests fake it.
#include <memory>
#include <string>
#include <vector>

#include "client/TOverwriteDecision.h"
#include "client/TSessionTransferAdapter.h"
#include "client/TTransferOperations.h"
#include "client/TTransferResults.h"
#include "mainwindow/TWindowOptions.h"
#include "mainwindow/queue/TQueueList.h"
#include "session/TLocalCommands.h"
#include "session/TSessionEvents.h"

namespace tarnwick {

class TRemoteTree;

class TTransferUi : public TOverwriteAsker, public TTransferPrompts, public TTransferHost {
public:
    virtual void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs,
                             bool error) = 0;
    // Show the result window later (after the current event), when it is hidden.
    virtual void ShowTransferResults() = 0;
    virtual bool TransferResultsVisible() = 0;
    // "00004": open a downloaded copy with the desktop's handler (the window checks what it is).
    virtual void OpenLocalFile(const std::string& path) = 0;
    // "00002": the remote editor on a downloaded copy; returns when it closed.
    virtual void OpenEditor(const std::string& remotePath, const std::string& localPath) = 0;
    // Re-transfers while not connected: reset as a user disconnect and log in again.
    virtual void Reconnect() = 0;
};

class TTransferController {
public:
    // tree: the remote tree the walk works on (the tree view's); tempRoot: the instance's own
    // temporary folder, the only place the local commands create or delete files.
    TTransferController(TQFtpClient& session, TTransferUi& ui, TRemoteTree& tree,
                        const TWindowOptions& options, std::string tempRoot);
    ~TTransferController();

    void Attach(TSessionEvents& events);
    void Detach();

    TQueueList& Queue() { return queue_; }
    TTransferResults& Results() { return results_; }
    TOverwriteDecision& Decision() { return decision_; }
    TTransferOperations& Operations() { return *operations_; }
    TRecursiveWalk& Walk() { return operations_->Walk(); }
    TSessionTransferAdapter& Adapter() { return adapter_; }
    TTransferOptions& TransferOptions() { return transferOptions_; }

    // "停止全部" and the abort button.
    void StopAll();
    void AbortTransfer();
    // After a successful login.
    void LoggedIn() { decision_.Reset(); }

    // The session's events (public for the tests that drive them without a server).
    void CommandDone(const std::string& verb, bool ok, const std::string& params);
    void BeforeCommand(const std::string& verb, bool& execute, int64_t tag);
    void TransferFailed(const std::string& remote, int64_t size, int direction, const std::string& message,
                        const std::string& local);
    void Disconnected();

private:
    void RegisterLocalCommands();
    bool OwnTemporaryFile(const std::string& path) const;
    void ShowResultsIfDue();

    // Refused names become result rows and log lines before the window hears of them.
    class Prompts final : public TTransferPrompts {
    public:
        explicit Prompts(TTransferController& c) : c_(c) {}
        void Info(const std::string& text, const std::string& caption) override {
            c_.ui_.Info(text, caption);
        }
        bool AskYesNo(const std::string& text, const std::string& caption) override {
            return c_.ui_.AskYesNo(text, caption);
        }
        bool AskOkCancel(const std::string& text, const std::string& caption) override {
            return c_.ui_.AskOkCancel(text, caption);
        }
        void NameRefused(const std::string& remotePath, const std::string& component,
                         const std::string& reason) override;

    private:
        TTransferController& c_;
    };

    TQFtpClient& session_;
    TTransferUi& ui_;
    Prompts prompts_{*this};
    const TWindowOptions& options_;
    std::string tempRoot_;
    TTransferOptions transferOptions_;
    TSessionTransferAdapter adapter_;
    TOverwriteDecision decision_;
    TQueueList queue_;
    TTransferResults results_;
    std::unique_ptr<TTransferOperations> operations_;
    TLocalCommandRegistry localCommands_;
    std::vector<TSubscription> subscriptions_;
};

} // namespace tarnwick
