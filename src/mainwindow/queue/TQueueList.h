#pragma once
// The rows of the panel "执行队列": one per entry of the session's queue, as shown (passwords
// masked), with the column header. Changes are reported in batches: a walk queues a whole tree
// level at once, and the view must see one insertion for it, not one reset per row.
#include <deque>
#include <string>
#include <vector>

namespace tarnwick {

// What a queue entry looks like in the panel: "PASS" and "SITE PSWD" never show their arguments.
std::string QueueDisplayText(const std::string& text);

class TQueueListListener {
public:
    virtual ~TQueueListListener() = default;
    virtual void QueueRowsInserted(int first, int count) = 0;
    virtual void QueueRowsRemoved(int first, int count) = 0;
    virtual void QueueRowChanged(int row) = 0;
    virtual void QueueReset() = 0; // after a batch that mixed changes
    virtual void QueueHeaderChanged() = 0;
};

class TQueueList {
public:
    void SetListener(TQueueListListener* listener) { listener_ = listener; }

    // The session's queue events (kind 0 append, 1 insert, 2 replace).
    void Changed(int kind, const std::string& text, int index);
    void HeadRemoved();
    void ItemDeleted(int index);
    void Cleared();
    // Rewrites the header ("队列(%d)"); with secondsLeft >= 0 the command time-out is shown too.
    void UpdateHeader(int secondsLeft = -1);

    // Batches: between Suspend and Resume the listener hears nothing; Resume reports what
    // happened as one insertion when only rows were appended, else as one reset. Nested.
    void Suspend() { ++suspended_; }
    void Resume();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    const std::string& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
    const std::string& Hint(int row) const { return Row(row); } // the hint is the text as shown
    const std::string& Header() const { return header_; }

private:
    void Inserted(int first, int count);
    void Mixed();

    std::deque<std::string> rows_; // the head goes at every file
    std::string header_ = "队列(0)";
    TQueueListListener* listener_ = nullptr;
    int suspended_ = 0;
    int pendingFirst_ = -1; // appended rows waiting to be reported
    int pendingCount_ = 0;
    bool pendingReset_ = false;
};

} // namespace tarnwick
