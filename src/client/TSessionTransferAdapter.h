#pragma once
// The engine session behind the transfer logic's small interfaces: queueing, the queue edits of
// the overwrite decision, and re-transfers.
#include <functional>

#include "client/TOverwriteDecision.h"
#include "client/TTransferOperations.h"
#include "client/TTransferResults.h"

namespace tarnwick {

class TQFtpClient;

class TSessionTransferAdapter final : public TTransferSession,
                                      public TOverwriteQueue,
                                      public TRetransferSession {
public:
    explicit TSessionTransferAdapter(TQFtpClient& session) : session_(session) {}

    // Called around the queueing of a whole batch (the queue view holds its repainting).
    std::function<void(bool suspended)> OnQueueUpdates;
    // Re-transfers while not connected: log in again first.
    std::function<void()> OnReconnect;

    // TTransferSession
    bool IsConnected() override;
    bool IsIdle() override;
    void Retrieve(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                  bool withSize, bool resume, int64_t size) override;
    void Store(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm, bool withSize,
               int64_t size) override;
    void MakeDir(const std::string& path) override;
    void RemoveDir(const std::string& path) override;
    void DeleteFile(const std::string& path) override;
    void Chmod(const std::string& path, const std::string& mode) override;
    void List(const std::string& path) override;
    void AddLocalCommand(const std::string& text) override;
    void QueueUpdates(bool suspended) override;

    // TOverwriteQueue
    int FindTransfer(int start, int count, std::string& local, std::string& remote, int& index) override;
    int QueueSize() override;
    std::string QueueText(int index) override;
    void DeleteEntry(int index) override;
    void InsertEntry(int index, const std::string& text) override;
    int64_t RemoteFileSize() override;
    TDateTime RemoteFileTime() override;
    int64_t LocalFileSize(const std::string& path) override;
    TDateTime LocalFileTime(const std::string& path) override;

    // TRetransferSession
    void Reconnect() override;
    void Retrieve(const std::string& local, const std::string& remote, int64_t size) override;
    void Store(const std::string& local, const std::string& remote, int64_t size) override;

private:
    TQFtpClient& session_;
};

} // namespace tarnwick
