/*
 * Adapts the session to the TQSessionHost interface that its control thread works against. Host
 * holds only a reference to one TQFtpClient and keeps no state of its own. Each override is a
 * one-line call to the session member of the same name, with the same arguments. Any ordering or
 * locking those calls need is therefore the session's. The reference is bound once, so a Host must
 * not be used after its session is destroyed.
 */
#pragma once
// Private to TQFtpClient.cpp: the session's host (TQSessionHost) for its control thread, a member
// object that forwards every call to the session's own private member of that name.
#include <functional>
#include <string>

#include "engine/TQFtpClient.h"
#include "engine/TQSessionHost.h"

namespace tarnwick {

// The session as its control thread sees it: every call goes to the session's own private member.
class TQFtpClient::Host final : public TQSessionHost {
public:
    // Binds to the session for life: the reference cannot be reseated, and the session must
    // outlive this object.
    explicit Host(TQFtpClient& session) : session_(session) {}

    MainThread& Main() const override { return session_.Main(); }
    void OnMain(const std::function<void()>& fn) override { session_.OnMain(fn); }
    // Defer and PostToMain take the function by value and move it on, so the closure is not copied
    // again on its way to the session; OnMain passes its const reference straight through.
    void Defer(std::function<void()> fn) override { session_.Defer(std::move(fn)); }
    void PostToMain(std::function<void()> fn) override { session_.PostToMain(std::move(fn)); }
    void FlushDeferred() override { session_.FlushDeferred(); }
    bool HasDeferred() override { return session_.HasDeferred(); }
    void DeliverDeferred() override { session_.DeliverDeferred(); }
    void ControlThreadEnded() override { session_.ControlThreadEnded(); }
    bool IsControlThread(const TQSRThread& thread) const override { return session_.IsControlThread(thread); }
    void Log(const std::string& line) override { session_.Log(line); }
    // Declared noexcept: if the session's ReportError let an exception out, it could not pass
    // through here and std::terminate would be called.
    void ReportError(const std::string& line) noexcept override { session_.ReportError(line); }
    TQEngineState& EngineState() override { return session_.EngineState(); }
    // Returns a reference into the session's own queue, not a copy, so it reflects later changes
    // made through InsertHead, ReplaceEntry, RemoveHead, EraseEntry or ClearQueue.
    const std::deque<TQQueueEntry>& Queue() const override { return session_.Queue(); }
    void InsertHead(const TQQueueEntry& entry) override { session_.InsertHead(entry); }
    void ReplaceEntry(int index, const TQQueueEntry& entry) override { session_.ReplaceEntry(index, entry); }
    // The removed entry comes back by value, so the caller still has it after it has left the
    // queue.
    TQQueueEntry RemoveHead(int code) override { return session_.RemoveHead(code); }
    void EraseEntry(int index) override { session_.EraseEntry(index); }
    void ClearQueue() override { session_.ClearQueue(); }
    void FireConnecting() override { session_.FireConnecting(); }
    void FireConnect(bool success, int result) override { session_.FireConnect(success, result); }
    void FireDisconnect() override { session_.FireDisconnect(); }
    void FireProxyConnecting() override { session_.FireProxyConnecting(); }
    void FireProxyConnected() override { session_.FireProxyConnected(); }
    void FireProxyFailed() override { session_.FireProxyFailed(); }
    void FireProxyNegotiated(bool success) override { session_.FireProxyNegotiated(success); }
    void FireTlsHandshakeStart() override { session_.FireTlsHandshakeStart(); }
    // accept is an in-out flag: the session's handler sees the caller's value, and any change it
    // makes reaches the caller through the same reference.
    void FireTlsHandshakeDone(bool& accept) override { session_.FireTlsHandshakeDone(accept); }
    void FireTlsHandshakeFailed() override { session_.FireTlsHandshakeFailed(); }
    void FireLogin(bool success) override { session_.FireLogin(success); }
    // remove and execute are passed by reference in the same way, so the session's decision about
    // the queued command comes back to the caller in them.
    void FireBeforeCommand(const std::string& verb, bool& remove, bool& execute, int64_t tag,
                           const std::string& params) override {
        session_.FireBeforeCommand(verb, remove, execute, tag, params);
    }
    // text is a non-const reference, so the session may rewrite the local command's text before
    // the caller uses it.
    void FireLocalCommand(bool previousSuccess, std::string& text) override {
        session_.FireLocalCommand(previousSuccess, text);
    }
    void FireCommandSent(const std::string& verb, int64_t tag, int code, bool success,
                         const std::string& params) override {
        session_.FireCommandSent(verb, tag, code, success, params);
    }
    void FireCommandWaiting(const std::string& verb, int seconds, const std::string& params) override {
        session_.FireCommandWaiting(verb, seconds, params);
    }
    void FireCommandDone(const std::string& verb, int64_t tag, int code, bool success,
                         const std::string& params) override {
        session_.FireCommandDone(verb, tag, code, success, params);
    }
    void FireListStart(const std::string& path) override { session_.FireListStart(path); }
    void FireListProgress(int direction, int64_t bytes) override {
        session_.FireListProgress(direction, bytes);
    }
    void FireListEnd(const std::string& path) override { session_.FireListEnd(path); }
    void FireListReceived(const TQListingLines& lines, const std::string& path) override {
        session_.FireListReceived(lines, path);
    }
    void FireTransferStart(const std::string& remote, bool ok, int direction, const std::string& local,
                           int64_t size, int64_t position) override {
        session_.FireTransferStart(remote, ok, direction, local, size, position);
    }
    void FireTransferProgress(int direction, int64_t bytes) override {
        session_.FireTransferProgress(direction, bytes);
    }
    void FireTransferEnd(const std::string& remote, bool ok, int direction, const std::string& local,
                         int64_t size, int64_t position) override {
        session_.FireTransferEnd(remote, ok, direction, local, size, position);
    }
    void FireTransferFailed(const std::string& remote, int64_t size, int direction,
                            const std::string& message, const std::string& local) override {
        session_.FireTransferFailed(remote, size, direction, message, local);
    }

private:
    // Being a reference member, it also makes Host not copy-assignable.
    TQFtpClient& session_;
};

} // namespace tarnwick
