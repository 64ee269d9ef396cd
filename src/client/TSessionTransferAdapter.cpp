/*
 * Each call of the transfer, overwrite-queue and re-transfer interfaces is passed on to one engine
 * session. Most one-argument session calls get 0 as their extra argument. Queue-update and
 * reconnect requests go out through the two std::function hooks, and nothing happens while a hook
 * is empty. FindTransfer rewrites the local name the engine reports, and the file-time and
 * file-size queries read the local disk or the session's last reported remote values.
 */
#include "client/TSessionTransferAdapter.h"

#include <sys/stat.h>

#include "engine/TQDataTransfer.h"
#include "engine/TQFtpClient.h"

namespace tarnwick {

bool TSessionTransferAdapter::IsConnected() {
    return session_.IsConnected();
}
bool TSessionTransferAdapter::IsIdle() {
    return session_.IsIdle();
}
void TSessionTransferAdapter::Retrieve(const std::string& local, const std::string& remote, int64_t tag,
                                       bool withMdtm, bool withSize, bool resume, int64_t size) {
    session_.Retrieve(local, remote, tag, withMdtm, withSize, resume, size);
}
void TSessionTransferAdapter::Store(const std::string& local, const std::string& remote, int64_t tag,
                                    bool withMdtm, bool withSize, int64_t size) {
    session_.Store(local, remote, tag, withMdtm, withSize, size);
}
void TSessionTransferAdapter::MakeDir(const std::string& path) {
    session_.MakeDir(path, 0);
}
void TSessionTransferAdapter::RemoveDir(const std::string& path) {
    session_.RemoveDir(path, 0);
}
void TSessionTransferAdapter::DeleteFile(const std::string& path) {
    session_.DeleteFile(path, 0);
}
void TSessionTransferAdapter::Chmod(const std::string& path, const std::string& mode) {
    session_.Chmod(path, mode, 0);
}
void TSessionTransferAdapter::List(const std::string& path) {
    session_.List(path, 0);
}
void TSessionTransferAdapter::AddLocalCommand(const std::string& text) {
    session_.AddLocalCommand(text, 0);
}
// An unset hook makes the batch bracket a no-op; the queue is still filled.
void TSessionTransferAdapter::QueueUpdates(bool suspended) {
    if (OnQueueUpdates)
        OnQueueUpdates(suspended);
}

int TSessionTransferAdapter::FindTransfer(int start, int count, std::string& local, std::string& remote,
                                          int& index) {
    // The engine's names are passed back unchanged unless the result is 2 and a local name was
    // found.
    const int kind = session_.FindTransferInQueue(start, count, local, remote, index);
    // A download lands where the engine writes it, after its own clean-up of the name; the
    // question is about that file.
    if (kind == 2 && !local.empty())
        local = ApplyNameCase(CleanLocalFileName(local), session_.Active().DownloadNameCase);
    return kind;
}
int TSessionTransferAdapter::QueueSize() {
    return static_cast<int>(session_.Queue.size());
}
std::string TSessionTransferAdapter::QueueText(int index) {
    return session_.GetQueueCommand(index);
}
void TSessionTransferAdapter::DeleteEntry(int index) {
    session_.DeleteQueueCommand(index);
}
void TSessionTransferAdapter::InsertEntry(int index, const std::string& text) {
    // The new command takes the tag of the entry it pushes down. At or past the end there is no
    // such entry, so the tag is 0: with 3 entries, index 3 gets 0.
    const int64_t tag = index < QueueSize() ? session_.Queue[static_cast<size_t>(index)].Tag : 0;
    session_.InsertCommand(index, text, tag);
}
int64_t TSessionTransferAdapter::RemoteFileSize() {
    return session_.RemoteFileSize;
}
TDateTime TSessionTransferAdapter::RemoteFileTime() {
    return session_.RemoteFileTime;
}
int64_t TSessionTransferAdapter::LocalFileSize(const std::string& path) {
    // An empty path gives -1 without asking the engine.
    return path.empty() ? -1 : TQFtpClient::GetLocalFileSize(path);
}
TDateTime TSessionTransferAdapter::LocalFileTime(const std::string& path) {
    struct stat st {};
    // Both an empty path and a failed stat give 0 rather than an error.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return 0;
    return DateTimeFromUnix(st.st_mtime);
}

void TSessionTransferAdapter::Reconnect() {
    if (OnReconnect)
        OnReconnect();
}
// The re-transfer forms always use tag 0 and ask for modification time and size, and a Retrieve
// always resumes.
void TSessionTransferAdapter::Retrieve(const std::string& local, const std::string& remote, int64_t size) {
    session_.Retrieve(local, remote, 0, true, true, true, size);
}
void TSessionTransferAdapter::Store(const std::string& local, const std::string& remote, int64_t size) {
    session_.Store(local, remote, 0, true, true, size);
}

} // namespace tarnwick
