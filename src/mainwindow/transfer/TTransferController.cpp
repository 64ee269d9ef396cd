/*
 * Connects the session's events to the window's transfer features: the queue panel rows, the
 * overwrite decision, the collected results and the tray notices. The constructor builds the
 * operations object and registers the local commands. Attach then subscribes handlers that capture
 * this, and Detach, also run by the destructor, drops those subscriptions. Completed commands move
 * a running recursive walk forward, and once the session is idle with no walk running they show
 * the results and reset the decision. Local commands may create or delete files only under the
 * instance's own temporary folder.
 */
#include "mainwindow/transfer/TTransferController.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "client/LocalTargetPath.h"
#include "common/DateTime.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"

namespace tarnwick {

namespace {
// Formats the current local time as "YYYY-MM-DD HH:MM:SS", with zero-padded fields, for the last
// line of the tray notices.
std::string NowText() {
    const DateTimeParts p = DecodeDateTime(Now());
    return Format("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second);
}
} // namespace

TTransferController::TTransferController(TQFtpClient& session, TTransferUi& ui, TRemoteTree& tree,
                                         const TWindowOptions& options, std::string tempRoot)
    : session_(session), ui_(ui), options_(options), tempRoot_(std::move(tempRoot)), adapter_(session) {
    // The four options are copied once, here; later changes to the window options reach the
    // transfers only through TransferOptions().
    transferOptions_.IsDownloadConfirm = options.IsDownloadConfirm;
    transferOptions_.IsUploadConfirm = options.IsUploadConfirm;
    transferOptions_.IsUploadHiddenFile = options.IsUploadHiddenFile;
    transferOptions_.EditFileMaxValue = options.EditFileMaxValue;
    // Built in the body, after every member it refers to has been initialised; the last argument
    // posts work to the session's main thread.
    operations_ = std::make_unique<TTransferOperations>(
        adapter_, prompts_, ui_, tree, decision_, transferOptions_,
        [&session](std::function<void()> fn) { session.Main().Post(std::move(fn)); });
    // The adapter reports when queue updates are suspended, and the queue panel follows that
    // state.
    adapter_.OnQueueUpdates = [this](bool suspended) {
        if (suspended)
            queue_.Suspend();
        else
            queue_.Resume();
    };
    adapter_.OnReconnect = [this] { ui_.Reconnect(); };
    RegisterLocalCommands();
}

TTransferController::~TTransferController() {
    Detach();
}

void TTransferController::Attach(TSessionEvents& events) {
    using S = TQFtpClient;
    subscriptions_.push_back(
        events.Subscribe(&S::OnQueueChanged, [this](S&, int kind, const std::string& text, int index) {
            queue_.Changed(kind, text, index);
        }));
    subscriptions_.push_back(events.Subscribe(&S::OnQueueCleared, [this](S&) { queue_.Cleared(); }));
    subscriptions_.push_back(
        events.Subscribe(&S::OnQueueHeadRemoved, [this](S&, const std::string&, int64_t, int, bool,
                                                        const std::string&) { queue_.HeadRemoved(); }));
    subscriptions_.push_back(events.Subscribe(
        &S::OnQueueItemDeleted, [this](S&, int index, const std::string&) { queue_.ItemDeleted(index); }));
    subscriptions_.push_back(
        events.Subscribe(&S::OnCommandSent, [this](S&, const std::string&, int64_t, int, bool,
                                                   const std::string&) { queue_.UpdateHeader(); }));
    subscriptions_.push_back(events.Subscribe(
        &S::OnCommandWaiting, [this](S& s, const std::string&, int seconds, const std::string&) {
            // Shows the seconds left before the command times out, clamped at zero: with a 30 s
            // timeout and 12 s waited it shows 18, and after 35 s it shows 0.
            if (options_.IsShowCommandTimeout)
                queue_.UpdateHeader(std::max(0, s.Settings().CommandTimeout - seconds));
        }));
    subscriptions_.push_back(events.Subscribe(
        &S::OnBeforeCommand, [this](S&, const std::string& verb, bool&, bool& execute, int64_t tag,
                                    const std::string&) { BeforeCommand(verb, execute, tag); }));
    subscriptions_.push_back(events.Subscribe(
        &S::OnTransferFailed,
        [this](S&, const std::string& remote, int64_t size, int direction, const std::string& message,
               const std::string& local) { TransferFailed(remote, size, direction, message, local); }));
    subscriptions_.push_back(
        events.Subscribe(&S::OnTransferStart, [this](S&, const std::string&, bool, int, const std::string&,
                                                     int64_t, int64_t) { queue_.UpdateHeader(); }));
    subscriptions_.push_back(
        events.Subscribe(&S::OnTransferEnd, [this](S&, const std::string& remote, bool ok, int direction,
                                                   const std::string&, int64_t, int64_t) {
            // Only a successful end settles the decision and records a completion; a failure
            // reaches the results through TransferFailed instead.
            if (ok) {
                decision_.TransferSettled();
                // The failure of a broken attempt is reported at once; the retry may still succeed.
                results_.Completed(direction, remote);
            }
            // Direction 1 is an upload and any other value a download; at most one 3-second
            // balloon appears per end, flagged as an error on failure.
            const bool up = direction == 1;
            if (up && ok && options_.IsFileUploadSuccessTip)
                ui_.TrayBalloon("文件上传成功", "文件<" + remote + ">上传成功\r\n" + NowText(), 3000, false);
            else if (up && !ok && options_.IsFileUploadFailureTip)
                ui_.TrayBalloon("文件上传失败", "文件<" + remote + ">上传失败\r\n" + NowText(), 3000, true);
            else if (!up && ok && options_.IsFileDownloadSuccessTip)
                ui_.TrayBalloon("文件下载成功", "文件<" + remote + ">下载成功\r\n" + NowText(), 3000, false);
            else if (!up && !ok && options_.IsFileDownloadFailureTip)
                ui_.TrayBalloon("文件下载失败", "文件<" + remote + ">下载失败\r\n" + NowText(), 3000, true);
        }));
    subscriptions_.push_back(
        events.Subscribe(&S::OnCommandDone, [this](S&, const std::string& verb, int64_t, int, bool ok,
                                                   const std::string& params) {
            // The header is refreshed before CommandDone runs, which may start the walk's next
            // pass.
            queue_.UpdateHeader();
            CommandDone(verb, ok, params);
        }));
    subscriptions_.push_back(events.Subscribe(&S::OnDisconnect, [this](S&) { Disconnected(); }));
    // A failed login leaves the decision as it was.
    subscriptions_.push_back(events.Subscribe(&S::OnLogin, [this](S&, bool ok) {
        if (ok)
            LoggedIn();
    }));
    // The local command registry's own subscription is kept with the others, so Detach drops it
    // too.
    subscriptions_.push_back(localCommands_.Attach(events));
}

void TTransferController::Detach() {
    subscriptions_.clear();
}

bool TTransferController::OwnTemporaryFile(const std::string& path) const {
    // False for an empty root, for a path outside the root, and for the root itself, so the folder
    // is never removed or truncated as if it were a file.
    return !tempRoot_.empty() && LocalPathStaysInside(tempRoot_, path) && path != tempRoot_;
}

void TTransferController::RegisterLocalCommands() {
    localCommands_.Register(TLocalCommand::OpenLocalFile,
                            [this](TQFtpClient&, bool ok, const std::string& path) {
                                if (ok)
                                    ui_.OpenLocalFile(path);
                            });
    localCommands_.Register(TLocalCommand::OpenEditor,
                            [this](TQFtpClient&, bool ok, const std::string& argument) {
                                if (!ok)
                                    return;
                                // The argument is "remote|local", split at the first bar; text
                                // without a bar opens nothing.
                                const size_t bar = argument.find('|');
                                if (bar == std::string::npos)
                                    return;
                                const std::string local = argument.substr(bar + 1);
                                ui_.OpenEditor(argument.substr(0, bar), local);
                                // The editor returns only after it closes, so the downloaded copy
                                // is removed after editing, and only when it is one of this
                                // instance's temporary files.
                                if (OwnTemporaryFile(local))
                                    std::remove(local.c_str());
                            });
    // Only this instance's own temporary files are ever created or deleted by a queued text.
    localCommands_.Register(TLocalCommand::DeleteLocalFile,
                            [this](TQFtpClient&, bool, const std::string& path) {
                                if (OwnTemporaryFile(path))
                                    std::remove(path.c_str());
                            });
    localCommands_.Register(
        TLocalCommand::CreateEmptyFile, [this](TQFtpClient&, bool, const std::string& path) {
            if (!OwnTemporaryFile(path))
                return;
            // O_NOFOLLOW makes the open fail on a symbolic link, and O_TRUNC empties an existing
            // file; a failed open is ignored.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0)
                ::close(fd);
        });
}

void TTransferController::Prompts::NameRefused(const std::string& remotePath, const std::string& component,
                                               const std::string& reason) {
    // Both paths go through PrintableName before being logged or stored; the window is told last,
    // after the log line and the result row exist.
    const std::string why = "名称 \"" + PrintableName(component) + "\" " + reason;
    c_.ui_.Log("< 跳过 " + PrintableName(remotePath) + ": " + why);
    c_.results_.AddRefused(remotePath, why);
    c_.ui_.NameRefused(remotePath, component, reason);
}

void TTransferController::BeforeCommand(const std::string& verb, bool& execute, int64_t tag) {
    // The decision may clear execute, which stops the command from running.
    decision_.BeforeCommand(adapter_, ui_, verb, tag, execute);
}

void TTransferController::TransferFailed(const std::string& remote, int64_t size, int direction,
                                         const std::string& message, const std::string& local) {
    // Trim removes surrounding whitespace from the server message before the message is stored
    // with the failed transfer.
    results_.Add(direction, local, remote, size, Trim(message));
}

void TTransferController::ShowResultsIfDue() {
    // Results appear only after everything has stopped: no walk, connected, idle, something to
    // show, and the window not already visible.
    if (!Walk().Running() && session_.IsConnected() && session_.IsIdle() && !results_.Empty() &&
        !ui_.TransferResultsVisible())
        ui_.ShowTransferResults();
}

void TTransferController::CommandDone(const std::string& verb, bool ok, const std::string& params) {
    if (!ok) {
        // The remote path is the text before the first '|', or all of params when there is no bar.
        const std::string remote = params.substr(0, params.find('|'));
        if (verb == "RETR" && options_.IsFileDownloadFailureTip)
            ui_.TrayBalloon("文件下载失败", "下载文件<" + remote + ">失败\r\n可能无权限下载\r\n" + NowText(),
                            3000, true);
        else if (verb == "STOR" && options_.IsFileUploadFailureTip)
            ui_.TrayBalloon("文件上传失败", "上传文件<" + remote + ">失败\r\n可能无权限上传\r\n" + NowText(),
                            3000, true);
    }
    // Both checks use the same idle state; if Continue ends the walk at once, the second block
    // shows the results in this same call.
    const bool settled = session_.IsConnected() && session_.IsIdle();
    if (Walk().Running() && settled)
        Walk().Continue();
    if (!Walk().Running() && settled) {
        ShowResultsIfDue();
        // The decision is reset only after the results are shown, so it applies to the whole
        // batch.
        decision_.Reset();
    }
}

void TTransferController::Disconnected() {
    operations_->Disconnected();
    // Results are kept while their window is open, so the person can still read them after the
    // connection drops.
    if (!ui_.TransferResultsVisible())
        results_.Clear();
}

void TTransferController::StopAll() {
    if (!session_.IsConnected())
        return;
    // When nothing is running the person is told so, and no confirmation is asked.
    if (!Walk().Running() && session_.IsIdle() && !operations_->Scanning()) {
        ui_.Info("没有任何操作需要停止。", "提示");
        return;
    }
    if (!ui_.AskYesNo("你真的要停止全部操作吗?", "询问"))
        return;
    // Pending operations stop first, then the queue is cleared, so no new command starts while the
    // current transfer is aborted.
    operations_->StopAll();
    session_.ClearQueue();
    if (session_.State().Transferring)
        session_.RequestAbort(true);
    ShowResultsIfDue();
}

void TTransferController::AbortTransfer() {
    if (!session_.State().Transferring)
        return;
    // The confirmation is asked only when the option is set; otherwise the abort follows at once.
    if (options_.IsAbortFileTipUser && !ui_.AskYesNo("你确定要终止当前文件传输吗?", "询问"))
        return;
    session_.RequestAbort(true);
}

} // namespace tarnwick
