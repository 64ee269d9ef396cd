#pragma once
// Transfers of files and whole folder trees on a session without a window (tarnwick-cli, tests):
// the same walk, scanner, name checks and overwrite decision as the window, with a fixed answer
// in place of the question, and every file's outcome read from the session's transfer events.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/TOverwriteDecision.h"
#include "client/TRemoteTree.h"
#include "client/TSessionTransferAdapter.h"
#include "client/TTransferOperations.h"

namespace tarnwick {

class MainLoop;
class TQFtpClient;
class TSessionEvents;

struct TTreeTransferProgress {
    int FilesDone = 0;
    int FilesTotal = 0;
    int64_t Bytes = 0;      // transferred so far, all files
    int64_t BytesTotal = 0; // known sizes of the queued files
    double Seconds = 0;
};

struct TTreeTransferFailure {
    std::string Path; // remote path of a download, local path of an upload
    std::string Reason;
};

class TTreeTransfer final : private TTransferPrompts, private TTransferHost, private TOverwriteAsker {
public:
    // Listens to the session through its dispatcher while a run lasts.
    TTreeTransfer(TSessionEvents& events, MainLoop& loop, TOverwriteAnswer answer);
    ~TTreeTransfer() override;

    // Folders and files into the local folder target (created when missing).
    bool Download(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                  const std::string& target);
    // Local folders and files into the remote folder target.
    bool Upload(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                const std::string& target);

    // Whole remote trees deleted (files first, each folder after its subfolders) or given a mode,
    // walked as the window walks them; every refused command is a failure.
    bool Delete(const std::vector<std::string>& folders, const std::vector<std::string>& files);
    bool Chmod(const std::vector<std::string>& folders, const std::vector<std::string>& files,
               const std::string& mode);

    // Uploads take symbolic links to files as those files (else each link is left out and named in
    // Messages).
    void FollowLinks(bool follow) { options_.IsUploadFollowLinks = follow; }

    std::vector<TTreeTransferFailure> Failures;
    std::vector<std::string> Messages; // refusals of the operations ("本地路径不是有效路径。" ...)
    std::function<void(const TTreeTransferProgress&)> OnProgress;
    const TTreeTransferProgress& Progress() const { return progress_; }

private:
    // Counts the transfers the operations queue.
    class Counting;
    bool Run(const std::function<bool()>& start);

    // TTransferPrompts
    void Info(const std::string& text, const std::string&) override { Messages.push_back(text); }
    bool AskYesNo(const std::string&, const std::string&) override { return true; }
    bool AskOkCancel(const std::string&, const std::string&) override { return true; }
    void NameRefused(const std::string& remotePath, const std::string& component,
                     const std::string& reason) override;
    // TTransferHost
    void RecordHistory(int, const std::string&, const std::vector<std::string>&,
                       const std::vector<std::string>&) override {}
    std::string NewOperationFolder() override { return {}; }
    void UploadItemsEnabled(bool) override {}
    void WalkCompleted(TWalkOperation) override {}
    void Log(const std::string& line) override { Messages.push_back(line); }
    // TOverwriteAsker
    TOverwriteAnswer AskOverwrite(const TOverwriteQuestion&) override { return answer_; }

    TSessionEvents& events_;
    TQFtpClient& session_;
    MainLoop& loop_;
    TOverwriteAnswer answer_;
    TRemoteTree tree_;
    TSessionTransferAdapter adapter_;
    std::unique_ptr<Counting> counting_;
    TOverwriteDecision decision_;
    TTransferOptions options_;
    std::unique_ptr<TTransferOperations> operations_;
    TTreeTransferProgress progress_;
};

} // namespace tarnwick
