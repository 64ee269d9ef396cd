/*
 * Runs a download, upload, delete or chmod through TTransferOperations without a window, and turns
 * the session's events into progress and a list of failures. Counting sits between the operations
 * and the session adapter and records every queued Retrieve or Store by remote path, so that
 * transfer events can mark it done or failed. Run subscribes to the session, calls the start
 * function, sets the fixed overwrite answer, and runs the main loop until the session is idle with
 * no walk or scan left, or the connection is gone. Only after the subscriptions end are the failed
 * outcomes collected.
 */
#include "client/TTreeTransfer.h"

#include <filesystem>
#include <map>

#include "client/LocalTargetPath.h"
#include "client/RemotePath.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQListingParser.h"
#include "session/TSessionEvents.h"

namespace tarnwick {

// Forwards each call to the adapter. Retrieve and Store count the file first, and Store also
// remembers its local path so that a failed upload is reported by its local path.
class TTreeTransfer::Counting final : public TTransferSession {
public:
    Counting(TSessionTransferAdapter& inner, TTreeTransferProgress& progress)
        : inner_(inner), progress_(progress) {}
    bool IsConnected() override { return inner_.IsConnected(); }
    bool IsIdle() override { return inner_.IsIdle(); }
    void Retrieve(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                  bool withSize, bool resume, int64_t size) override {
        Count(remote, size);
        inner_.Retrieve(local, remote, tag, withMdtm, withSize, resume, size);
    }
    void Store(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm, bool withSize,
               int64_t size) override {
        Count(remote, size);
        Locals[remote] = local;
        inner_.Store(local, remote, tag, withMdtm, withSize, size);
    }
    void MakeDir(const std::string& path) override { inner_.MakeDir(path); }
    void RemoveDir(const std::string& path) override { inner_.RemoveDir(path); }
    void DeleteFile(const std::string& path) override { inner_.DeleteFile(path); }
    void Chmod(const std::string& path, const std::string& mode) override { inner_.Chmod(path, mode); }
    void List(const std::string& path) override { inner_.List(path); }
    void AddLocalCommand(const std::string& text) override { inner_.AddLocalCommand(text); }
    void QueueUpdates(bool suspended) override { inner_.QueueUpdates(suspended); }

    // Outcome per remote path: 0 pending, 1 done, -1 failed.
    std::map<std::string, int> Outcome;
    std::map<std::string, std::string> Reason;
    std::map<std::string, std::string> Locals;

private:
    void Count(const std::string& remote, int64_t size) {
        // The emplace succeeds only the first time a remote path is seen, so a file queued again
        // does not raise the totals twice. A size of zero or less adds no bytes.
        if (Outcome.emplace(remote, 0).second) {
            ++progress_.FilesTotal;
            if (size > 0)
                progress_.BytesTotal += size;
        }
    }
    TSessionTransferAdapter& inner_;
    TTreeTransferProgress& progress_;
};

// adapter_ is declared before counting_, and counting_ is built in the body. The operations get
// counting_ rather than the adapter, so every queued transfer passes through the count.
// Confirmations are off so that no question is asked, and deferred work is posted to the main
// loop.
TTreeTransfer::TTreeTransfer(TSessionEvents& events, MainLoop& loop, TOverwriteAnswer answer)
    : events_(events), session_(events.Session()), loop_(loop), answer_(answer), adapter_(session_) {
    counting_ = std::make_unique<Counting>(adapter_, progress_);
    options_.IsDownloadConfirm = false;
    options_.IsUploadConfirm = false;
    options_.IsUploadHiddenFile = true; // a command line names what it means
    // The prompt and host interfaces are this object's own private bases.
    TTransferPrompts& prompts = *this;
    TTransferHost& host = *this;
    operations_ = std::make_unique<TTransferOperations>(
        *counting_, prompts, host, tree_, decision_, options_,
        [&loop](std::function<void()> fn) { loop.Post(std::move(fn)); });
}

TTreeTransfer::~TTreeTransfer() = default;

void TTreeTransfer::NameRefused(const std::string& remotePath, const std::string& component,
                                const std::string& reason) {
    Failures.push_back({remotePath, "名称 \"" + PrintableName(component) + "\" " + reason});
}

bool TTreeTransfer::Run(const std::function<bool()>& start) {
    TQFtpClient& s = session_;
    // The run listens to the session until it is over.
    using S = TQFtpClient;
    std::vector<TSubscription> listening;
    const auto began = std::chrono::steady_clock::now();
    // doneBytes sums the finished transfers. currentBase is the start position of the current
    // transfer, which is above zero on a resume.
    int64_t doneBytes = 0, currentBase = 0;
    listening.push_back(events_.Subscribe(
        &S::OnListReceived, [this](S&, const std::vector<std::string>& lines, const std::string& raw) {
            std::vector<TFileAttr> entries;
            // An empty raw path stands for the root. A listing that does not parse, or a path the
            // tree cannot hold, is ignored.
            const std::string path = raw.empty() ? std::string("/") : NormalizeListPath(raw);
            if (ParseListing(lines, entries))
                if (TRemoteNode* node = tree_.EnsurePath(path))
                    tree_.FillFolder(node, entries, true);
        }));
    listening.push_back(
        events_.Subscribe(&S::OnBeforeCommand, [this](S&, const std::string& verb, bool&, bool& execute,
                                                      int64_t tag, const std::string&) {
            // execute is passed by reference, so the decision can hold a command back.
            decision_.BeforeCommand(adapter_, *this, verb, tag, execute);
        }));
    auto report = [&] {
        progress_.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (OnProgress)
            OnProgress(progress_);
    };
    listening.push_back(
        events_.Subscribe(&S::OnTransferStart, [&](S&, const std::string&, bool, int, const std::string&,
                                                   int64_t, int64_t position) {
            currentBase = position;
            progress_.Bytes = doneBytes + position;
            report();
        }));
    listening.push_back(events_.Subscribe(&S::OnTransferProgress, [&](S&, int, int64_t position) {
        progress_.Bytes = doneBytes + position;
        report();
    }));
    listening.push_back(
        events_.Subscribe(&S::OnTransferEnd, [&](S&, const std::string& remote, bool ok, int,
                                                 const std::string&, int64_t, int64_t position) {
            if (ok)
                decision_.TransferSettled();
            // The larger of end and start position is counted. For example, a resume from 500 that
            // ends reporting 0 still adds 500.
            doneBytes += std::max<int64_t>(position, currentBase);
            progress_.Bytes = doneBytes;
            auto it = counting_->Outcome.find(remote);
            if (it != counting_->Outcome.end()) {
                // A file that succeeds after failing counts as done, and one that fails after
                // succeeding stops counting, so each path counts at most once.
                if (ok && it->second != 1)
                    ++progress_.FilesDone;
                else if (!ok && it->second == 1)
                    --progress_.FilesDone;
                it->second = ok ? 1 : -1;
            }
            report();
        }));
    listening.push_back(
        events_.Subscribe(&S::OnTransferFailed, [&](S&, const std::string& remote, int64_t, int,
                                                    const std::string& message, const std::string&) {
            // operator[] also creates entries for paths that Counting never saw; these do not
            // raise FilesTotal.
            counting_->Outcome[remote] = -1;
            counting_->Reason[remote] = Trim(message);
        }));

    // A folder that cannot be listed is a failure of the run as well (a MKD of a folder that
    // exists already is not).
    listening.push_back(
        events_.Subscribe(&S::OnCommandDone, [this](S&, const std::string& verb, int64_t, int code, bool ok,
                                                    const std::string& params) {
            // Failures of other verbs, such as MKD, are not recorded.
            if (!ok && verb == "LIST")
                Failures.push_back({params, verb + " " + std::to_string(code)});
            else if (!ok && (verb == "DELE" || verb == "RMD"))
                Failures.push_back({params, verb + " " + std::to_string(code)});
            else if (!ok && verb == "SITE" && StartsWithNoCase(params, "CHMOD ")) {
                // The search starts at offset 6, just past "CHMOD ", so it finds the space after
                // the mode. For example, "CHMOD 755 /a b" finds 9 and gives the path "/a b".
                // Without that space the whole params string is kept.
                const size_t path = params.find(' ', 6); // "CHMOD mode path"
                Failures.push_back({path == std::string::npos ? params : params.substr(path + 1),
                                    "SITE CHMOD " + std::to_string(code)});
            }
        }));

    bool ok = start();
    decision_.Set(answer_);
    if (ok) {
        // Ends when the control thread or the connection is gone, and waits while the session is
        // busy or scanning. Otherwise it advances a running walk one step per idle pass, and ends
        // when nothing is left.
        loop_.RunUntil([&] {
            if (!s.HasControlThread() || !s.IsConnected())
                return true;
            if (!s.IsIdle() || operations_->Scanning())
                return false;
            if (operations_->Walk().Running()) {
                operations_->Walk().Continue();
                return false;
            }
            return true;
        });
    }
    // A walk or scan still running here means the loop ended on a lost connection; the failure
    // carries an empty path.
    if (operations_->Walk().Running() || operations_->Scanning()) {
        operations_->Disconnected();
        Failures.push_back({"", "连接已断开"});
    }
    // The handlers capture doneBytes, currentBase and report by reference, so they must stop
    // before these locals go out of scope.
    listening.clear();

    // A transfer skipped by the decision never started: it is neither done nor failed.
    for (const auto& [remote, outcome] : counting_->Outcome) {
        if (outcome != -1)
            continue;
        // Uploads are reported by their local path and downloads by their remote path; an empty
        // reason becomes "传输失败".
        auto local = counting_->Locals.find(remote);
        auto why = counting_->Reason.find(remote);
        Failures.push_back(
            {local != counting_->Locals.end() ? local->second : remote,
             why != counting_->Reason.end() && !why->second.empty() ? why->second : "传输失败"});
    }
    // Any failure counts, including listing failures and a lost connection, and so does a start
    // that returned false.
    return ok && Failures.empty();
}

bool TTreeTransfer::Download(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                             const std::string& target) {
    return Run([&] {
        std::vector<std::string> filtered;
        // The root folders get their local folders at once, so that empty ones exist too.
        for (const std::string& folder : folders) {
            // Each root folder's local folder is made from its last name. Creation errors are
            // swallowed in ec.
            const TLocalPathResult local = BuildLocalPath(target, {LastName(NormalizeListPath(folder))});
            std::error_code ec;
            // A folder whose last name is empty creates nothing here.
            if (local.Ok && !LastName(NormalizeListPath(folder)).empty())
                std::filesystem::create_directories(local.Path, ec);
        }
        // Downloads resume only when the fixed answer is ResumeAll.
        return operations_->DownloadItems(folders, files, false, true, false,
                                          answer_ == TOverwriteAnswer::ResumeAll, target, filtered);
    });
}

bool TTreeTransfer::Upload(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                           const std::string& target) {
    return Run(
        [&] { return operations_->UploadItems(files, folders, false, false, true, false, true, target); });
}

bool TTreeTransfer::Delete(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    return Run([&] {
        // Plain files are deleted directly, last one first, before any folder walk.
        for (auto it = files.rbegin(); it != files.rend(); ++it)
            counting_->DeleteFile(*it);
        if (folders.empty())
            return !files.empty();
        return operations_->Walk().RecursiveRemoteWalk(folders, TWalkOperation::DeleteAll, true, "");
    });
}

bool TTreeTransfer::Chmod(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                          const std::string& mode) {
    return Run([&] {
        for (const std::string& f : files)
            counting_->Chmod(f, mode);
        // The folders themselves change last, when the walk has been through them.
        operations_->ChmodMode = mode;
        if (folders.empty())
            return !files.empty();
        return operations_->Walk().RecursiveRemoteWalk(folders, TWalkOperation::Chmod, true, "");
    });
}

} // namespace tarnwick
