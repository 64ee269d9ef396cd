#pragma once
// The operations that fill the session's queue with transfers: downloads of remote selections
// into a local folder (folders through the recursive walk), uploads of local selections into a
// remote folder (folders through the disk scanner), and temporary copies for open and edit.
// The session, the questions and the history are reached through small interfaces, so that the
// window, tarnwick-cli and the tests drive the same checks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/TDiskScanner.h"
#include "client/TOverwriteDecision.h"
#include "client/TRecursiveWalk.h"
#include "store/THistoryMng.h" // the history types

namespace tarnwick {

class TRemoteTree;

// The session as the operations use it.
class TTransferSession {
public:
    virtual ~TTransferSession() = default;
    virtual bool IsConnected() = 0;
    virtual bool IsIdle() = 0;
    virtual void Retrieve(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                          bool withSize, bool resume, int64_t size) = 0;
    virtual void Store(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                       bool withSize, int64_t size) = 0;
    virtual void MakeDir(const std::string& path) = 0;
    virtual void RemoveDir(const std::string& path) = 0;
    virtual void DeleteFile(const std::string& path) = 0;
    virtual void Chmod(const std::string& path, const std::string& mode) = 0;
    virtual void List(const std::string& path) = 0;
    virtual void AddLocalCommand(const std::string& text) = 0;
    virtual void QueueUpdates(bool suspended) = 0;
};

// Questions and notices.
class TTransferPrompts {
public:
    virtual ~TTransferPrompts() = default;
    virtual void Info(const std::string& text, const std::string& caption) = 0;
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    virtual bool AskOkCancel(const std::string& text, const std::string& caption) = 0;
    // A remote name that cannot become a local name was skipped: logged and shown among the
    // failed transfers.
    virtual void NameRefused(const std::string& remotePath, const std::string& component,
                             const std::string& reason) = 0;
};

// The window's other parts that the operations call.
class TTransferHost {
public:
    virtual ~TTransferHost() = default;
    // Stores a history entry (kept for the bookmarks-and-history feature; may do nothing).
    virtual void RecordHistory(int type, const std::string& target, const std::vector<std::string>& folders,
                               const std::vector<std::string>& files) = 0;
    // A fresh private folder for one open or edit; empty when none can be made.
    virtual std::string NewOperationFolder() = 0;
    // The upload items are disabled while the scanner runs.
    virtual void UploadItemsEnabled(bool enabled) = 0;
    // A walk ended ("停止全部" or its last pass): refill the folder list and the like.
    virtual void WalkCompleted(TWalkOperation operation) = 0;
    virtual void Log(const std::string& line) = 0;
};

struct TTransferOptions {
    bool IsDownloadConfirm = true;
    bool IsUploadConfirm = true;
    bool IsUploadHiddenFile = false;
    bool IsUploadFollowLinks = false; // symbolic links to files are uploaded as the files
    int32_t EditFileMaxValue = 1024;  // KB
};

struct TRemoteFile {
    std::string Path;
    int64_t Size = -1;
};

// Drops every entry lying inside one of the folders (a folder counts as inside itself only when
// listed twice); the dropped entries go to filteredOut. remote: "/" separated, else local paths.
void FilterNestedPaths(std::vector<std::string>& folders, std::vector<std::string>& files,
                       std::vector<std::string>& filteredOut);

class TTransferOperations final : private TWalkHost, private TDiskScannerListener {
public:
    TTransferOperations(TTransferSession& session, TTransferPrompts& prompts, TTransferHost& host,
                        TRemoteTree& tree, TOverwriteDecision& decision, const TTransferOptions& options,
                        TDiskScanner::Post post);
    ~TTransferOperations() override;

    TRecursiveWalk& Walk() { return walk_; }
    bool Scanning() const { return scanner_.Running(); }

    bool DownloadItems(std::vector<std::string> folders, std::vector<std::string> files, bool withMdtm,
                       bool requireConnection, bool confirm, bool resume, const std::string& localTarget,
                       std::vector<std::string>& filteredOut);
    // The selection of a remote view: with confirmation and resume, and a history entry.
    bool DownloadSelection(const std::vector<std::string>& folders, const std::vector<std::string>& files,
                           const std::string& localTarget);

    bool UploadItems(std::vector<std::string> files, std::vector<std::string> folders, bool recordHistory,
                     bool withMdtm, bool requireConnection, bool filtered, bool withSize,
                     const std::string& remoteTarget);
    bool UploadSelection(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                         bool withSize, const std::string& remoteTarget, bool withMdtm, bool filtered);

    void OpenRemoteFiles(const std::vector<TRemoteFile>& files);
    void EditRemoteFiles(const std::vector<TRemoteFile>& files);

    // "停止全部": ends the scanner and the walk (with its completion action).
    void StopAll();
    // A disconnect: the walk ends without its completion action.
    void Disconnected();

    // The mode text of a chmod walk, and the hooks of the walk operations owned elsewhere
    // (filtered delete, used space, server search).
    std::string ChmodMode;
    std::function<bool(const TWalkEntry&)> FilteredDeleteMatch;
    std::function<void(TWalkOperation, const TWalkEntry&)> OtherWalkEntry;

private:
    // TWalkHost
    bool IsConnected() override;
    void List(const std::string& path) override;
    void RemoveDir(const std::string& path) override;
    void ChmodFolder(const std::string& path) override;
    void QueueUpdates(bool suspended) override;
    bool WalkEntry(TWalkOperation operation, const std::string& parameter, const TWalkEntry& entry) override;
    void WalkCompleted(TWalkOperation operation) override;
    void WalkTooDeep(const std::string& path) override;
    // TDiskScannerListener
    void ScanFolder(const std::string& root, const std::string& folder) override;
    void ScanFile(const std::string& root, const std::string& path, int64_t size) override;
    void ScanSkippedLink(const std::string& root, const std::string& path) override;
    void ScanDone(int unreadable) override;

    bool EnsureLocalTarget(const std::string& target);
    void QueueUploads(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                      const std::string& target, bool withMdtm, bool withSize);
    void TemporaryCopies(const std::vector<TRemoteFile>& files, bool edit);

    TTransferSession& session_;
    TTransferPrompts& prompts_;
    TTransferHost& host_;
    TOverwriteDecision& decision_;
    const TTransferOptions& options_;
    TRecursiveWalk walk_;
    TDiskScanner scanner_;
    // The running upload scan.
    std::string uploadTarget_;
    bool uploadWithMdtm_ = true;
    bool uploadWithSize_ = true;
};

} // namespace tarnwick
