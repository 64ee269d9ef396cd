/*
 * Implements TQSessionHost entirely on the caller's thread. OnMain, Defer and PostToMain call the
 * function at once, so the deferred-work methods have nothing to flush or deliver and report
 * nothing pending. The queue methods edit the public Entries deque directly, and like every Fire
 * callback they append one formatted line to Events, so a test can compare the whole sequence of
 * effects with an expected list. Log and ReportError both collect into Logged, and EngineState
 * hands out the public State, so a test can set up the engine state before driving the code and
 * read it back afterwards.
 */
#pragma once
// A host for a control thread's members without a session or a server: the test is the main
// thread, so every hand-over runs at once; the queue lives here, and every event is written down
// as one line ("CommandDone MKD 0 ok", "QueueItemDeleted 1 RNTO /b", ...).
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/MainThread.h"
#include "engine/TQEngineState.h"
#include "engine/TQSessionHost.h"

namespace tarnwick::test {

class FakeSessionHost final : public TQSessionHost {
public:
    // It is public, so a test can prepare the state before a call and check it afterwards.
    TQEngineState State;
    std::deque<TQQueueEntry> Entries;
    std::vector<std::string> Events;
    std::vector<std::string> Logged;

    // Returns a non-const reference from a const method, which is possible only because loop_ is
    // mutable.
    MainThread& Main() const override { return loop_; }
    // The hand-overs run fn synchronously before returning, so code that queues work sees its
    // effects by the time the call comes back.
    void OnMain(const std::function<void()>& fn) override { fn(); }
    void Defer(std::function<void()> fn) override { fn(); }
    void PostToMain(std::function<void()> fn) override { fn(); }
    // Nothing is ever deferred, so these three have no work and HasDeferred always answers false.
    void FlushDeferred() override {}
    bool HasDeferred() override { return false; }
    void DeliverDeferred() override {}
    void ControlThreadEnded() override {}
    // Every thread counts as the control thread, so paths guarded for the control thread always
    // run here.
    bool IsControlThread(const TQSRThread&) const override { return true; }
    void Log(const std::string& line) override { Logged.push_back(line); }
    void ReportError(const std::string& line) noexcept override { Logged.push_back(line); }
    TQEngineState& EngineState() override { return State; }

    const std::deque<TQQueueEntry>& Queue() const override { return Entries; }
    // Queue changes are written with a kind number: 1 for an insertion at the head, 2 for a
    // replaced entry.
    void InsertHead(const TQQueueEntry& entry) override {
        Entries.push_front(entry);
        Note("QueueChanged 1 " + entry.Text);
    }
    // deque::operator[] does no bounds check, so the index must lie inside Entries.
    void ReplaceEntry(int index, const TQQueueEntry& entry) override {
        Entries[static_cast<size_t>(index)] = entry;
        Note("QueueChanged 2 " + entry.Text);
    }
    // Entries must not be empty. The removed head is returned to the caller and written down with
    // the code it was removed with.
    TQQueueEntry RemoveHead(int code) override {
        TQQueueEntry head = Entries.front();
        Entries.pop_front();
        Note("QueueHeadRemoved " + head.Text + " " + std::to_string(code));
        return head;
    }
    // The event is noted before the erase because it reads the entry's text, which is gone
    // afterwards.
    void EraseEntry(int index) override {
        Note("QueueItemDeleted " + std::to_string(index) + " " + Entries[static_cast<size_t>(index)].Text);
        Entries.erase(Entries.begin() + index);
    }
    void ClearQueue() override {
        Entries.clear();
        Note("QueueCleared");
    }

    void FireConnecting() override { Note("Connecting"); }
    void FireConnect(bool success, int result) override {
        Note("Connect " + Ok(success) + " " + std::to_string(result));
    }
    void FireDisconnect() override { Note("Disconnect"); }
    void FireProxyConnecting() override { Note("ProxyConnecting"); }
    void FireProxyConnected() override { Note("ProxyConnected"); }
    void FireProxyFailed() override { Note("ProxyFailed"); }
    void FireProxyNegotiated(bool success) override { Note("ProxyNegotiated " + Ok(success)); }
    void FireTlsHandshakeStart() override { Note("TlsHandshakeStart"); }
    // The flag is only reported and never changed, so the caller's own accept decision stands.
    void FireTlsHandshakeDone(bool& accept) override { Note("TlsHandshakeDone " + Ok(accept)); }
    void FireTlsHandshakeFailed() override { Note("TlsHandshakeFailed"); }
    void FireLogin(bool success) override { Note("Login " + Ok(success)); }
    // The remove and execute flags are left as the caller set them, so each command goes on by the
    // caller's default.
    void FireBeforeCommand(const std::string& verb, bool&, bool&, int64_t, const std::string&) override {
        Note("BeforeCommand " + verb);
    }
    // The text is left untouched, so this host never turns a local command into a server command.
    void FireLocalCommand(bool, std::string& text) override { Note("LocalCommand " + text); }
    void FireCommandSent(const std::string& verb, int64_t, int code, bool success,
                         const std::string&) override {
        Note("CommandSent " + verb + " " + std::to_string(code) + " " + Ok(success));
    }
    void FireCommandWaiting(const std::string& verb, int seconds, const std::string&) override {
        Note("CommandWaiting " + verb + " " + std::to_string(seconds));
    }
    void FireCommandDone(const std::string& verb, int64_t, int code, bool success,
                         const std::string&) override {
        Note("CommandDone " + verb + " " + std::to_string(code) + " " + Ok(success));
    }
    void FireListStart(const std::string& path) override { Note("ListStart " + path); }
    void FireListProgress(int, int64_t bytes) override { Note("ListProgress " + std::to_string(bytes)); }
    void FireListEnd(const std::string& path) override { Note("ListEnd " + path); }
    // Only the number of lines is written down, not their content.
    void FireListReceived(const TQListingLines& lines, const std::string& path) override {
        Note("ListReceived " + path + " " + std::to_string(lines.size()));
    }
    void FireTransferStart(const std::string& remote, bool, int, const std::string&, int64_t,
                           int64_t) override {
        Note("TransferStart " + remote);
    }
    void FireTransferProgress(int, int64_t bytes) override {
        Note("TransferProgress " + std::to_string(bytes));
    }
    void FireTransferEnd(const std::string& remote, bool ok, int, const std::string&, int64_t,
                         int64_t) override {
        Note("TransferEnd " + remote + " " + Ok(ok));
    }
    void FireTransferFailed(const std::string& remote, int64_t, int, const std::string& message,
                            const std::string&) override {
        Note("TransferFailed " + remote + " " + message);
    }

private:
    // Turns success flags into the words "ok" or "failed", so event lines read like the expected
    // strings in the tests.
    static std::string Ok(bool ok) { return ok ? "ok" : "failed"; }
    void Note(const std::string& line) { Events.push_back(line); }
    // It is mutable so that the const Main() can return it as a non-const reference.
    mutable MainLoop loop_;
};

} // namespace tarnwick::test
