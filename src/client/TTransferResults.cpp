/*
 * Keeps the rows of failed transfers and refused names, and sends the retryable ones back to a
 * session. Add refuses a second row for a remote path already listed. Completed drops rows whose
 * transfer succeeded later. RetransferAll and Retransfer reconnect the session when it is down,
 * queue the retryable rows as Store or Retrieve, and then drop them. Add, Completed and both
 * re-transfers call Changed when it is set.
 */
#include "client/TTransferResults.h"

#include <algorithm>

#include "common/StringUtils.h"

namespace tarnwick {

bool TTransferResults::Add(int direction, const std::string& local, const std::string& remote, int64_t size,
                           const std::string& message) {
    // Only the remote path is compared, so an upload and a download of the same remote path share
    // one row, and the second one is refused.
    for (const auto& r : rows_)
        if (r.RemotePath == remote)
            return false;
    TTransferResult row;
    // Direction 1 gives kind 0 (upload); any other value, including the 2 from AddRefused, gives
    // kind 1.
    row.Kind = direction == 1 ? 0 : 1;
    row.LocalPath = local;
    row.RemotePath = remote;
    row.Size = size;
    row.Message = message;
    rows_.push_back(std::move(row));
    if (Changed)
        Changed();
    return true;
}

void TTransferResults::Completed(int direction, const std::string& remote) {
    const uint8_t kind = direction == 1 ? 0 : 1;
    const auto before = rows_.size();
    std::erase_if(rows_, [&](const TTransferResult& r) {
        // Refused rows have no local path, so they are never removed here.
        return r.Retryable() && r.Kind == kind && r.RemotePath == remote;
    });
    if (rows_.size() != before && Changed)
        Changed();
}

void TTransferResults::AddRefused(const std::string& remote, const std::string& message) {
    // The empty local path makes the row not retryable, so Queue later skips it.
    Add(2, std::string(), remote, 0, message);
}

std::string TTransferResults::Hint(int index) const {
    // A negative index becomes a huge size_t, so at() throws std::out_of_range as it does for any
    // index past the end.
    const TTransferResult& r = rows_.at(static_cast<size_t>(index));
    return std::string("操作: ") + (r.Kind == 0 ? "文件上传" : "文件下载") + "\r\n本地文件: " + r.LocalPath +
           "\r\n远程文件: " + r.RemotePath + "\r\n文件大小: " + FormatSize(r.Size) +
           "\r\n失败原因: " + r.Message;
}

void TTransferResults::Queue(TRetransferSession& session, const TTransferResult& row) {
    if (!row.Retryable())
        return;
    if (row.Kind == 0)
        session.Store(row.LocalPath, row.RemotePath, row.Size);
    else
        session.Retrieve(row.LocalPath, row.RemotePath, row.Size);
}

void TTransferResults::RetransferAll(TRetransferSession& session) {
    if (!session.IsConnected())
        session.Reconnect();
    // Every row leaves the list, and refused rows are dropped without being queued.
    const auto rows = std::move(rows_);
    rows_.clear();
    for (const auto& r : rows)
        Queue(session, r);
    if (Changed)
        Changed();
}

void TTransferResults::Retransfer(TRetransferSession& session, std::vector<int> indices) {
    if (!session.IsConnected())
        session.Reconnect();
    // Sorting and removing duplicates queues each row once. For example, {3,1,3} becomes {1,3}.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    for (int i : indices)
        if (i >= 0 && i < static_cast<int>(rows_.size()))
            Queue(session, rows_[static_cast<size_t>(i)]);
    // Erasing from the highest index down keeps the lower indices pointing at their rows.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it)
        if (*it >= 0 && *it < static_cast<int>(rows_.size()))
            rows_.erase(rows_.begin() + *it);
    if (Changed)
        Changed();
}

} // namespace tarnwick
