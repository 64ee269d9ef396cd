#pragma once
// The rows of the window "命令处理结果": transfers that finally failed, and remote names that could
// not become local names, kept for another attempt ("重传", "全部重传").
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnwick {

struct TTransferResult {
    uint8_t Kind = 1; // 0 upload, 1 download
    std::string LocalPath;
    std::string RemotePath;
    int64_t Size = 0;
    std::string Message;
    int32_t Icon = 0; // 0: not looked up yet
    // A row without a local path reports a name that was refused; it is never transferred again.
    bool Retryable() const { return !LocalPath.empty(); }
};

// What a re-transfer queues.
class TRetransferSession {
public:
    virtual ~TRetransferSession() = default;
    virtual bool IsConnected() = 0;
    // Not connected: reset as a user disconnect, log in again and list the initial folder.
    virtual void Reconnect() = 0;
    virtual void Retrieve(const std::string& local, const std::string& remote, int64_t size) = 0;
    virtual void Store(const std::string& local, const std::string& remote, int64_t size) = 0;
};

class TTransferResults {
public:
    // OnTransferFailed: direction 1 upload, 2 download. False when the remote path is listed already.
    bool Add(int direction, const std::string& local, const std::string& remote, int64_t size,
             const std::string& message);
    // A remote name refused as a local name.
    void AddRefused(const std::string& remote, const std::string& message);
    // The transfer of remote completed after all (the session queued it again after a broken
    // connection, or it was sent again): its row goes. Direction as in Add.
    void Completed(int direction, const std::string& remote);

    const std::vector<TTransferResult>& Rows() const { return rows_; }
    bool Empty() const { return rows_.empty(); }
    void Clear() { rows_.clear(); }
    std::string Hint(int row) const;

    // "全部重传" and "重传" (rows by index); the rows leave the list either way.
    void RetransferAll(TRetransferSession& session);
    void Retransfer(TRetransferSession& session, std::vector<int> rows);

    std::function<void()> Changed; // rows added or removed

private:
    void Queue(TRetransferSession& session, const TTransferResult& row);
    std::vector<TTransferResult> rows_;
};

} // namespace tarnwick
