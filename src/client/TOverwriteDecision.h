#pragma once
// What happens to a transfer whose destination already exists. The session asks before sending each
// queue head; when a transfer's data connection is about to open, the decision in force (or the
// person's answer to the question) turns into queue edits: a "REST" inserted or removed, or the
// whole transfer dropped. The "all" answers also save the MDTM/SIZE exchanges they make useless.
#include <cstdint>
#include <string>

#include "common/DateTime.h"

namespace tarnwick {

// Values of OverwriteDecision, as stored and as the six buttons of the question answer.
enum class TOverwriteAnswer : uint8_t {
    Overwrite = 0,
    Resume = 1,
    Skip = 2,
    OverwriteAll = 3,
    ResumeAll = 4,
    SkipAll = 5,
};

// Queue tags: downloads of temporary copies for open and edit always overwrite without asking.
enum : int64_t { kTagTemporaryCopy = 2 };

// What the question shows.
struct TOverwriteQuestion {
    bool Download = false;
    std::string RemotePath;
    std::string LocalPath;
    TDateTime LocalTime = 0;
    int64_t LocalSize = -1;
    TDateTime RemoteTime = 0; // 0: unknown
    int64_t RemoteSize = 0;
    // "续传(&R)" makes sense only when the destination is shorter than the source.
    bool ResumePossible() const { return Download ? LocalSize < RemoteSize : RemoteSize < LocalSize; }
};

// The session's queue and state as the decision sees them (the engine in the window, fakes in tests).
class TOverwriteQueue {
public:
    virtual ~TOverwriteQueue() = default;
    // 1 upload, 2 download, 0 none; index of the transfer entry.
    virtual int FindTransfer(int start, int count, std::string& local, std::string& remote, int& index) = 0;
    virtual int QueueSize() = 0;
    virtual std::string QueueText(int index) = 0;
    virtual void DeleteEntry(int index) = 0;
    virtual void InsertEntry(int index, const std::string& text) = 0;
    virtual int64_t RemoteFileSize() = 0;
    virtual TDateTime RemoteFileTime() = 0;
    virtual int64_t LocalFileSize(const std::string& path) = 0; // -1 when missing
    virtual TDateTime LocalFileTime(const std::string& path) = 0;
};

class TOverwriteAsker {
public:
    virtual ~TOverwriteAsker() = default;
    virtual TOverwriteAnswer AskOverwrite(const TOverwriteQuestion& question) = 0;
};

class TOverwriteDecision {
public:
    TOverwriteAnswer Value() const { return value_; }
    void Set(TOverwriteAnswer value) { value_ = value; }
    // Back to "ask for each file": after login, when a transfer operation starts on an idle
    // session, and after each command that leaves the session idle without a walk running.
    void Reset() {
        value_ = TOverwriteAnswer::Overwrite;
        decided_.clear();
    }
    // The last decided transfer completed: the same file queued again later is a new transfer and
    // is asked about again. (A failure is not an end: the session may still queue it again.)
    void TransferSettled() { decided_.clear(); }

    // The session's question before it sends a queue head. execute false skips the head.
    void BeforeCommand(TOverwriteQueue& queue, TOverwriteAsker& asker, const std::string& verb, int64_t tag,
                       bool& execute);

private:
    void SkipTransfer(TOverwriteQueue& queue, bool& execute);
    TOverwriteAnswer value_ = TOverwriteAnswer::Overwrite;
    // The transfer allowed to run last, until it settles. When the session queues it again after a
    // broken connection, the partial file is its own work: nothing is asked or changed, so the
    // session's resume entries stay and a "skip" answer cannot leave the partial file behind.
    std::string decided_;
};

} // namespace tarnwick
