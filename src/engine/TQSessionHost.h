#pragma once
// What a session's control thread, and the data connections it runs, may ask of the session: the
// hand-over to the main thread, the session log, the state the engine keeps, the queue operations,
// and the events. The session (TQFtpClient) implements it through a private member object; tests fake it.
//
// Every Fire* fires the session's event slot of that name on the main thread and waits for it (an
// empty slot is skipped); to fire later, put the call in Defer. The queue and the history are read
// and changed on the main thread only (inside OnMain or Defer), each change under the program's
// queue lock with its event.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "engine/TQQueueEntry.h"

namespace tarnwick {

class MainThread;
class TQListingLines;
class TQSRThread;
struct TQEngineState;

class TQSessionHost {
public:
    virtual ~TQSessionHost() = default;

    // ---- The hand-over to the main thread ----
    virtual MainThread& Main() const = 0;
    // Runs fn on the main thread and waits; what was deferred before runs first.
    virtual void OnMain(const std::function<void()>& fn) = 0;
    // Work whose answer nothing waits for: it runs on the main thread, in the order it was left,
    // at the start of the next OnMain or from one posted delivery (FlushDeferred).
    virtual void Defer(std::function<void()> fn) = 0;
    // Queues fn to run later on the main thread; skipped when the session is gone by then.
    virtual void PostToMain(std::function<void()> fn) = 0;
    // Any thread: what was deferred reaches the main thread soon. Called before a thread blocks.
    virtual void FlushDeferred() = 0;
    virtual bool HasDeferred() = 0;
    virtual void DeliverDeferred() = 0; // main thread
    // Any thread: the control thread's last step, once it reports Finished.
    virtual void ControlThreadEnded() = 0;
    // Main thread: thread is still the session's control thread (it was not stopped and replaced).
    virtual bool IsControlThread(const TQSRThread& thread) const = 0;

    // ---- The session log ----
    // From an engine thread the line is deferred.
    virtual void Log(const std::string& line) = 0;
    // Logs a failure of the engine or of an event handler; never throws.
    virtual void ReportError(const std::string& line) noexcept = 0;

    // ---- State and queue ----
    virtual TQEngineState& EngineState() = 0;
    virtual const std::deque<TQQueueEntry>& Queue() const = 0;
    virtual void InsertHead(const TQQueueEntry& entry) = 0;              // OnQueueChanged
    virtual void ReplaceEntry(int index, const TQQueueEntry& entry) = 0; // OnQueueChanged
    virtual TQQueueEntry RemoveHead(int code) = 0;                       // OnQueueHeadRemoved
    virtual void EraseEntry(int index) = 0;                              // OnQueueItemDeleted first
    virtual void ClearQueue() = 0;                                       // OnQueueCleared

    // ---- Events ----
    virtual void FireConnecting() = 0;
    virtual void FireConnect(bool success, int result) = 0;
    virtual void FireDisconnect() = 0;
    virtual void FireProxyConnecting() = 0;
    virtual void FireProxyConnected() = 0;
    virtual void FireProxyFailed() = 0;
    virtual void FireProxyNegotiated(bool success) = 0;
    virtual void FireTlsHandshakeStart() = 0;
    virtual void FireTlsHandshakeDone(bool& accept) = 0;
    virtual void FireTlsHandshakeFailed() = 0;
    virtual void FireLogin(bool success) = 0;
    virtual void FireBeforeCommand(const std::string& verb, bool& remove, bool& execute, int64_t tag,
                                   const std::string& params) = 0;
    virtual void FireLocalCommand(bool previousSuccess, std::string& text) = 0;
    virtual void FireCommandSent(const std::string& verb, int64_t tag, int code, bool success,
                                 const std::string& params) = 0;
    virtual void FireCommandWaiting(const std::string& verb, int seconds, const std::string& params) = 0;
    virtual void FireCommandDone(const std::string& verb, int64_t tag, int code, bool success,
                                 const std::string& params) = 0;
    virtual void FireListStart(const std::string& path) = 0;
    virtual void FireListProgress(int direction, int64_t bytes) = 0;
    virtual void FireListEnd(const std::string& path) = 0;
    virtual void FireListReceived(const TQListingLines& lines, const std::string& path) = 0;
    virtual void FireTransferStart(const std::string& remote, bool ok, int direction,
                                   const std::string& local, int64_t size, int64_t position) = 0;
    virtual void FireTransferProgress(int direction, int64_t bytes) = 0;
    virtual void FireTransferEnd(const std::string& remote, bool ok, int direction, const std::string& local,
                                 int64_t size, int64_t position) = 0;
    virtual void FireTransferFailed(const std::string& remote, int64_t size, int direction,
                                    const std::string& message, const std::string& local) = 0;
};

} // namespace tarnwick
