/*
 * Turns the overwrite answer in force into edits of the session queue as each queued command comes
 * up. Under an "all" answer, MDTM and sometimes SIZE are skipped. At PORT or PASV the transfer
 * found behind the head is asked about or decided, then gets a REST inserted or removed, or is
 * dropped. value_ keeps the last answer, and an "all" answer is reused without asking. decided_
 * remembers the transfer let through, so the same transfer queued again passes untouched.
 */
#include "client/TOverwriteDecision.h"

#include "common/StringUtils.h"

namespace tarnwick {

namespace {
bool IsDataVerb(const std::string& verb) {
    return verb == "PORT" || verb == "PASV";
}
bool IsAll(TOverwriteAnswer a) {
    // The three "all" answers are the values 3 to 5.
    return static_cast<uint8_t>(a) >= 3;
}
// Kind, remote and local path joined by newlines identify one transfer, so the same pair of files
// in the other direction gives a different key.
std::string TransferKey(int kind, const std::string& local, const std::string& remote) {
    return std::to_string(kind) + "\n" + remote + "\n" + local;
}
} // namespace

void TOverwriteDecision::SkipTransfer(TOverwriteQueue& queue, bool& execute) {
    // Everything between the data command and its transfer goes, the transfer too; the queue
    // may hold nothing matching (a hand-edited queue), so stop at its end.
    while (queue.QueueSize() > 1) {
        const std::string text = queue.QueueText(1);
        const bool transfer = StartsWithNoCase(text, "STOR") || StartsWithNoCase(text, "RETR");
        // Index 0 is the head being decided: it is not deleted here but skipped through execute.
        queue.DeleteEntry(1);
        if (transfer)
            break;
    }
    execute = false;
}

void TOverwriteDecision::BeforeCommand(TOverwriteQueue& queue, TOverwriteAsker& asker,
                                       const std::string& verb, int64_t tag, bool& execute) {
    // Temporary-copy downloads leave execute and the stored state alone, so they run as queued.
    if (IsDataVerb(verb) && tag == kTagTemporaryCopy)
        return;
    if (verb == "MDTM") {
        if (IsAll(value_))
            execute = false; // the date only matters for the question
        return;
    }
    std::string local, remote;
    int index = -1;
    if (verb == "SIZE") {
        // Only OverwriteAll and SkipAll can make the size useless; ResumeAll needs it for the REST
        // offset.
        if (value_ != TOverwriteAnswer::OverwriteAll && value_ != TOverwriteAnswer::SkipAll)
            return;
        const int kind = queue.FindTransfer(0, 4, local, remote, index);
        if (kind != 0 && !decided_.empty() && TransferKey(kind, local, remote) == decided_)
            return; // a retry: the session needs the size to resume
        // An upload under OverwriteAll never needs the remote size, and a download under SkipAll
        // onto a non-empty local file will be dropped anyway; a missing local file gives -1, so
        // its size is still asked.
        if (kind == 1 && value_ == TOverwriteAnswer::OverwriteAll)
            execute = false;
        else if (kind == 2 && value_ == TOverwriteAnswer::SkipAll && queue.LocalFileSize(local) > 0)
            execute = false;
        return;
    }
    if (!IsDataVerb(verb))
        return;
    const int kind = queue.FindTransfer(0, 3, local, remote, index);
    if (kind == 0)
        return;
    const std::string key = TransferKey(kind, local, remote);
    if (key == decided_)
        return; // the session queued the same transfer again after a break
    decided_.clear();
    const bool download = kind == 2;
    const int64_t localSize = queue.LocalFileSize(local);
    const int64_t remoteSize = queue.RemoteFileSize();
    // x is the destination's size: the local file for a download, the remote file for an upload.
    const int64_t x = download ? localSize : remoteSize;

    if (!IsAll(value_)) {
        // Only an existing non-empty destination is asked about; otherwise this transfer counts as
        // Overwrite.
        if (x > 0) {
            TOverwriteQuestion q;
            q.Download = download;
            q.RemotePath = remote;
            q.LocalPath = local;
            q.LocalSize = localSize;
            q.LocalTime = queue.LocalFileTime(local);
            q.RemoteSize = remoteSize;
            q.RemoteTime = queue.RemoteFileTime();
            value_ = asker.AskOverwrite(q);
            // Answers beyond the six buttons count as Skip.
            if (static_cast<uint8_t>(value_) > 5)
                value_ = TOverwriteAnswer::Skip;
        } else {
            value_ = TOverwriteAnswer::Overwrite;
        }
    }

    // Removing a REST that follows the head makes the transfer start from byte 0.
    auto overwrite = [&] {
        if (queue.QueueSize() > 1 && StartsWithNoCase(queue.QueueText(1), "REST"))
            queue.DeleteEntry(1);
    };
    switch (value_) {
    case TOverwriteAnswer::Resume:
    case TOverwriteAnswer::ResumeAll:
        // A destination as long as the source leaves nothing to resume, so the transfer is
        // dropped. A 500-byte download onto 500 local bytes is skipped; onto 200 bytes it gets
        // "REST 200" right after the head, unless a REST already stands there.
        if (download ? localSize >= remoteSize : remoteSize >= localSize) {
            SkipTransfer(queue, execute);
        } else if (x > 0) {
            if (queue.QueueSize() < 2 || !StartsWithNoCase(queue.QueueText(1), "REST"))
                queue.InsertEntry(1, "REST " + std::to_string(x));
        } else {
            overwrite();
        }
        break;
    case TOverwriteAnswer::Skip:
        SkipTransfer(queue, execute);
        break;
    case TOverwriteAnswer::SkipAll:
        // SkipAll skips only over an existing destination; a new file is still transferred.
        if (x > 0)
            SkipTransfer(queue, execute);
        else
            overwrite();
        break;
    case TOverwriteAnswer::Overwrite:
    case TOverwriteAnswer::OverwriteAll:
        overwrite();
        break;
    }
    // Only a transfer that goes ahead is recorded; after a skip, decided_ stays cleared.
    if (execute)
        decided_ = key;
}

} // namespace tarnwick
