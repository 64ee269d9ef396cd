/*
 * Keeps the queue panel's rows as their displayed text and reports changes to a listener. While
 * suspended it collects them instead: appends that follow on from one another merge into one
 * pending range, and anything else becomes a pending reset. The outermost Resume reports that
 * range or the reset, plus the header. Each change rewrites the header, which is reported only
 * when its text differs.
 */
#include "mainwindow/queue/TQueueList.h"

#include "common/StringUtils.h"

namespace tarnwick {

std::string QueueDisplayText(const std::string& text) {
    if (StartsWithNoCase(text, "SITE PSWD"))
        return "SITE PSWD <***> <***>";
    if (StartsWithNoCase(text, "PASS"))
        return "PASS <*********>";
    return text;
}

void TQueueList::Inserted(int first, int count) {
    if (suspended_ == 0) {
        if (listener_)
            listener_->QueueRowsInserted(first, count);
        return;
    }
    // Appends at rows 5 and then 6 during a suspension give first 5, count 2. An append anywhere
    // other than row 7 next turns the batch into a reset.
    if (!pendingReset_ && pendingCount_ == 0) {
        pendingFirst_ = first;
        pendingCount_ = count;
    } else if (!pendingReset_ && first == pendingFirst_ + pendingCount_) {
        pendingCount_ += count;
    } else {
        pendingReset_ = true;
    }
}

void TQueueList::Mixed() {
    if (suspended_ > 0)
        pendingReset_ = true;
}

void TQueueList::Changed(int kind, const std::string& text, int index) {
    const std::string shown = QueueDisplayText(text);
    // An insert at or past the end is treated as an append, so it can join a pending range.
    if (kind == 0 || (kind == 1 && index >= RowCount())) {
        rows_.push_back(shown);
        Inserted(RowCount() - 1, 1);
    } else if (kind == 1) {
        // A negative index inserts at the front.
        if (index < 0)
            index = 0;
        rows_.insert(rows_.begin() + index, shown);
        if (suspended_ > 0)
            Mixed();
        else if (listener_)
            listener_->QueueRowsInserted(index, 1);
    } else if (kind == 2) {
        // A replace outside the rows is ignored, and the header is not rewritten.
        if (index < 0 || index >= RowCount())
            return;
        rows_[static_cast<size_t>(index)] = shown;
        if (suspended_ > 0)
            Mixed();
        else if (listener_)
            listener_->QueueRowChanged(index);
    }
    UpdateHeader();
}

void TQueueList::HeadRemoved() {
    ItemDeleted(0);
}

void TQueueList::ItemDeleted(int index) {
    if (index >= 0 && index < RowCount()) {
        rows_.erase(rows_.begin() + index);
        if (suspended_ > 0)
            Mixed();
        else if (listener_)
            listener_->QueueRowsRemoved(index, 1);
    }
    UpdateHeader();
}

void TQueueList::Cleared() {
    const int n = RowCount();
    rows_.clear();
    if (suspended_ > 0)
        Mixed();
    else if (n > 0 && listener_)
        listener_->QueueRowsRemoved(0, n);
    UpdateHeader();
}

void TQueueList::UpdateHeader(int secondsLeft) {
    std::string header = secondsLeft >= 0 ? Format("队列(%d, 命令超时%d秒)", RowCount(), secondsLeft)
                                          : Format("队列(%d)", RowCount());
    // The listener hears only real changes of the text. While suspended, header_ changes silently
    // and Resume reports the header anyway.
    if (header == header_)
        return;
    header_ = std::move(header);
    if (suspended_ == 0 && listener_)
        listener_->QueueHeaderChanged();
}

void TQueueList::Resume() {
    // Only the outermost Resume reports anything. A Resume without a Suspend does nothing.
    if (suspended_ == 0 || --suspended_ > 0)
        return;
    if (listener_) {
        if (pendingReset_)
            listener_->QueueReset();
        else if (pendingCount_ > 0)
            listener_->QueueRowsInserted(pendingFirst_, pendingCount_);
        listener_->QueueHeaderChanged();
    }
    // The pending state is reset even without a listener, so the next batch starts empty.
    pendingReset_ = false;
    pendingFirst_ = -1;
    pendingCount_ = 0;
}

} // namespace tarnwick
