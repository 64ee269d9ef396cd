#pragma once
// One FTP session: the settings of a connection, the command queue, the control thread that owns
// the control connection, and the event slots through which the session reports everything.
//
// Threads: the owner calls every operation on the main thread (MainThread), and every event
// fires there. The control thread and the data threads hand each event and each queue access to
// the main thread and wait for it; they reach the session only through its host interface
// (TQSessionHost), which the session implements through a private member. The owner hands the settings over
// as one value (SetSettings); they are copied when Connect starts the control thread, so changing them later
// affects the next Connect, except the speed limits and the data connection mode, which apply at once. The
// owner reads the state through State() and the const accessors; only the engine writes it. The destructor
// stops the threads without calling any handler: an owner that wants the last events (the disconnect, a
// transfer's end) calls Reset first.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "engine/TQEngineState.h"
#include "engine/TQEventSlot.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQListing.h"
#include "engine/TQQueueEntry.h"
#include "engine/TQSessionHost.h"
#include "engine/TQSessionState.h"
#include "engine/TQWireCharset.h"

namespace tarnwick {

class MainThread;
class TQSRThread;
class TQFtpClient;
struct TQTlsVerifyResult;

// The handlers of the events. Every event gets the session first and fires on the main thread.
using TQEvent = std::function<void(TQFtpClient&)>;
using TQPathEvent = std::function<void(TQFtpClient&, const std::string& path)>;
using TQProgressEvent = std::function<void(TQFtpClient&, int direction, int64_t bytes)>;
using TQLogEvent = std::function<void(TQFtpClient&, const std::string& line)>;
using TQBoolEvent = std::function<void(TQFtpClient&, bool success)>;
using TQConnectEvent = std::function<void(TQFtpClient&, bool success, int result)>;
// The lines arrive in their lean form; a handler that takes std::vector<std::string> still works
// (the lines are then copied into strings for it).
using TQListReceivedEvent =
    std::function<void(TQFtpClient&, const TQListingLines& lines, const std::string& path)>;
// Transfer events name the file, never the connection's credentials: a listener that wants the
// server asks the session.
using TQTransferFailedEvent =
    std::function<void(TQFtpClient&, const std::string& remote, int64_t size, int direction,
                       const std::string& message, const std::string& local)>;
using TQTransferEvent = std::function<void(TQFtpClient&, const std::string& remote, bool ok, int direction,
                                           const std::string& local, int64_t size, int64_t position)>;
using TQAcceptEvent = std::function<void(TQFtpClient&, bool& accept)>;
using TQCommandEvent = std::function<void(TQFtpClient&, const std::string& verb, int64_t tag, int code,
                                          bool success, const std::string& params)>;
using TQQueueChangedEvent = std::function<void(TQFtpClient&, int kind, const std::string& text, int index)>;
using TQQueueItemDeletedEvent = std::function<void(TQFtpClient&, int index, const std::string& text)>;
using TQBeforeCommandEvent = std::function<void(TQFtpClient&, const std::string& verb, bool& remove,
                                                bool& execute, int64_t tag, const std::string& params)>;
using TQCommandWaitingEvent =
    std::function<void(TQFtpClient&, const std::string& verb, int seconds, const std::string& params)>;
using TQLocalCommandEvent = std::function<void(TQFtpClient&, bool previousSuccess, std::string& text)>;

class TQFtpClient {
public:
    // main: the hand-over used for every event; it must outlive the session.
    explicit TQFtpClient(MainThread& main);
    ~TQFtpClient();
    TQFtpClient(const TQFtpClient&) = delete;
    TQFtpClient& operator=(const TQFtpClient&) = delete;

    MainThread& Main() const { return MainRef; }

    // ---- Settings ----
    // The owner hands the settings over as one value; Connect copies them for the connection's
    // threads (Active), so a later SetSettings affects the next Connect. The queuing operations
    // read them as they are now (the proxy type, listing by changing the folder).
    void SetSettings(TQFtpSettings settings) { Config = std::move(settings); }
    const TQFtpSettings& Settings() const { return Config; }
    // The settings copied at the last Connect (what the connection's threads read).
    const TQFtpSettings& Active() const { return Snapshot; }
    // Settings that apply at once, during a connection. The control thread switches the data
    // connection mode when one mode fails; transfers force passive mode with a proxy.
    void SetDataConnectionMode(TDataConnectionMode mode) { St.DataConnectionMode = mode; }
    TDataConnectionMode DataConnectionMode() const { return St.DataConnectionMode; }
    void SetUploadSpeedLimit(int64_t kbPerSecond) { St.UploadSpeedLimit = kbPerSecond; } // 0 = unlimited
    void SetDownloadSpeedLimit(int64_t kbPerSecond) { St.DownloadSpeedLimit = kbPerSecond; }
    int64_t UploadSpeedLimit() const { return St.UploadSpeedLimit; }
    int64_t DownloadSpeedLimit() const { return St.DownloadSpeedLimit; }
    // Any thread. Listings are also read into records (ParsedListing) while they arrive, for an
    // owner that wants records: the parse then runs while the server is still sending. Read at each
    // listing.
    void SetParseListingsAhead(bool parse) { St.ParseListingsAhead = parse; }

    // ---- State, as the engine keeps it (read-only) ----
    // Any thread: the flags and figures at this moment.
    TQSessionState State() const { return St.Snapshot(); }
    // Main thread only.
    const std::string& CurrentDir() const { return St.CurrentDir; }
    const std::string& SystemType() const { return St.SystemType; }
    const std::string& TransferFile() const { return St.TransferFile; }
    const std::vector<std::string>& FeatureLines() const { return St.FeatureLines; }
    const TQListingLines& ListingLines() const { return St.ListingLines; }
    // The records of ListingLines, read while the listing arrived: only when ParseListingsAhead
    // asked for them and the listing's bytes needed no decoding; else empty.
    const std::optional<TQListing>& ParsedListing() const { return St.ParsedListing; }
    // Hands the records over (ParsedListing is empty afterwards).
    std::optional<TQListing> TakeParsedListing();
    void ClearListing() { St.ClearListing(); }
    // The encoding of names and replies on this connection, chosen once per Connect.
    const TQWireCharset& Charset() const { return St.Charset; }

    // ---- Queue and History (main thread only) ----
    const std::deque<TQQueueEntry>& Queue() const { return Pending; }
    // The last 7 commands sent ("PORT" without its argument).
    const std::deque<TQQueueEntry>& History() const { return St.History; }

    // ---- Queuing operations (main thread) ----
    void List(const std::string& path, int64_t tag);
    void Retrieve(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                  bool withSize, bool resume, int64_t size);
    void Store(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm, bool withSize,
               int64_t size);
    void DeleteFile(const std::string& path, int64_t tag);
    void MakeDir(const std::string& path, int64_t tag);
    void RemoveDir(const std::string& path, int64_t tag);
    void ChangeDir(const std::string& path, int64_t tag);
    void PrintDir(int64_t tag);
    void RenameRaw(const std::string& from, const std::string& to, int64_t tag);
    void Rename(const std::string& from, const std::string& toDir, int64_t tag);
    void Chmod(const std::string& path, const std::string& mode, int64_t tag);
    void ChangePassword(const std::string& oldPassword, const std::string& newPassword, int64_t tag);
    void AddCommand(const std::string& text, int64_t tag);
    void InsertCommand(int index, const std::string& text, int64_t tag);
    // Raises std::runtime_error("Custom Command format error.") unless text begins with a digit.
    void AddLocalCommand(const std::string& text, int64_t tag);
    // Structured entries (transfers keep remote, local and size apart).
    void AddEntry(const TQQueueEntry& entry);
    void InsertEntry(int index, const TQQueueEntry& entry);

    // ---- Other operations (main thread) ----
    // Connects with the settings last handed over (SetSettings).
    void Connect(bool loginOnly = false);
    // Ends the control thread and clears the queue and the lists. Called from inside one of this
    // session's events it does not wait: the thread is told to stop and is joined later.
    void Reset();
    void ClearQueue();
    void DeleteQueueCommand(int index);           // raises "DeleteQueueCommand Error." off the main thread
    std::string GetQueueCommand(int index) const; // raises "DeleteQueueCommand Error." off the main thread
    bool QueueHasLogin() const; // raises "GetIsQueueHaveCommandHead Error." off the main thread
    void StopDataThreads();
    void RequestAbort(bool flag);
    bool IsIdle() const;
    bool IsConnected() const;
    int64_t ConnectTime() const;
    bool HasControlThread() const { return Thread != nullptr; }

    static int ReplyCode(const std::string& text);
    static TDateTime ParseMdtm(const std::string& text); // UTC date-time of "YYYYMMDDhhmmss", 0 when invalid
    static TDateTime UtcToLocal(TDateTime utc);          // with daylight saving
    static int64_t GetLocalFileSize(const std::string& path);
    // 1 upload, 2 download, 0 none (index -1).
    int FindTransferInQueue(int start, int count, std::string& local, std::string& remote, int& index) const;

    std::string CipherName() const;
    int CipherBits() const;
    std::string PeerSubject() const;
    std::string PeerIssuer() const;
    std::string PeerSubjectCN() const;
    std::string PeerIssuerCN() const;
    void CertificateFields(bool subject, std::string& L, std::string& OU, std::string& O,
                           std::string& emailAddress, std::string& CN, std::string& C, std::string& ST) const;
    // The verification of the control connection's certificate (chain and host name), captured
    // right after the handshake; OnTlsHandshakeDone handlers read it.
    TQTlsVerifyResult TlsVerifyResult() const;
    std::string LocalAddress() const;
    std::string PeerAddress() const;
    // The server's address: the control connection's peer, or through a proxy the server's own
    // address (the proxy is the peer then). Empty when not connected or unknown.
    std::string ServerAddress() const;
    static std::string WinsockErrorText(int code);

    // ---- Events, in slot order ----
    // Read by the engine, which fires them; filled only by the session's dispatcher
    // (session/TSessionEvents), through which every listener subscribes.
    TQEventSlot<TQPathEvent> OnListStart;
    TQEventSlot<TQPathEvent> OnListEnd;
    TQEventSlot<TQProgressEvent> OnTransferProgress;
    TQEventSlot<TQProgressEvent> OnListProgress;
    TQEventSlot<TQLogEvent> OnLog;
    TQEventSlot<TQBoolEvent> OnLogin;
    TQEventSlot<TQConnectEvent> OnConnect;
    TQEventSlot<TQEvent> OnConnecting;
    TQEventSlot<TQEvent> OnDisconnect;
    TQEventSlot<TQListReceivedEvent> OnListReceived;
    TQEventSlot<TQTransferFailedEvent> OnTransferFailed;
    TQEventSlot<TQTransferEvent> OnTransferStart;
    TQEventSlot<TQTransferEvent> OnTransferEnd;
    TQEventSlot<TQEvent> OnTlsHandshakeStart;
    // accept comes in as the verdict of the certificate check (TlsVerifyResult().Valid()); the
    // handler may set it either way. Without a handler a certificate that fails the check is refused.
    TQEventSlot<TQAcceptEvent> OnTlsHandshakeDone;
    TQEventSlot<TQEvent> OnTlsHandshakeFailed;
    TQEventSlot<TQEvent> OnProxyConnecting;
    TQEventSlot<TQEvent> OnProxyConnected;
    TQEventSlot<TQEvent> OnProxyFailed;
    TQEventSlot<TQBoolEvent> OnProxyNegotiated;
    TQEventSlot<TQCommandEvent> OnCommandDone;
    TQEventSlot<TQCommandEvent> OnCommandSent;       // code: of the previous reply; success: of the send
    TQEventSlot<TQQueueChangedEvent> OnQueueChanged; // kind 0 appended (index -1), 1 inserted, 2 replaced
    TQEventSlot<TQEvent> OnQueueCleared;
    TQEventSlot<TQCommandEvent> OnQueueHeadRemoved;
    TQEventSlot<TQQueueItemDeletedEvent> OnQueueItemDeleted;
    TQEventSlot<TQBeforeCommandEvent> OnBeforeCommand;
    TQEventSlot<TQCommandWaitingEvent> OnCommandWaiting;
    TQEventSlot<TQLocalCommandEvent> OnLocalCommand;

private:
    // ---- What the control thread asks of the session, through its host (TQSessionHost) ----
    // The host is a member object rather than a base: the control thread calls it virtually, and a
    // base would have its dispatch table rewritten while a derived session is being destroyed,
    // before this class's destructor has stopped the thread.
    class Host;

    void OnMain(const std::function<void()>& fn);
    void Defer(std::function<void()> fn);
    void PostToMain(std::function<void()> fn);
    void FlushDeferred();
    bool HasDeferred();
    void DeliverDeferred();
    void ControlThreadEnded();
    bool IsControlThread(const TQSRThread& thread) const { return Thread.get() == &thread; }
    void Log(const std::string& line);
    void ReportError(const std::string& line) noexcept;
    TQEngineState& EngineState() { return St; }
    void InsertHead(const TQQueueEntry& entry);
    void ReplaceEntry(int index, const TQQueueEntry& entry);
    TQQueueEntry RemoveHead(int code);
    void EraseEntry(int index);
    void FireConnecting();
    void FireConnect(bool success, int result);
    void FireDisconnect();
    void FireProxyConnecting();
    void FireProxyConnected();
    void FireProxyFailed();
    void FireProxyNegotiated(bool success);
    void FireTlsHandshakeStart();
    void FireTlsHandshakeDone(bool& accept);
    void FireTlsHandshakeFailed();
    void FireLogin(bool success);
    void FireBeforeCommand(const std::string& verb, bool& remove, bool& execute, int64_t tag,
                           const std::string& params);
    void FireLocalCommand(bool previousSuccess, std::string& text);
    void FireCommandSent(const std::string& verb, int64_t tag, int code, bool success,
                         const std::string& params);
    void FireCommandWaiting(const std::string& verb, int seconds, const std::string& params);
    void FireCommandDone(const std::string& verb, int64_t tag, int code, bool success,
                         const std::string& params);
    void FireListStart(const std::string& path);
    void FireListProgress(int direction, int64_t bytes);
    void FireListEnd(const std::string& path);
    void FireListReceived(const TQListingLines& lines, const std::string& path);
    void FireTransferStart(const std::string& remote, bool ok, int direction, const std::string& local,
                           int64_t size, int64_t position);
    void FireTransferProgress(int direction, int64_t bytes);
    void FireTransferEnd(const std::string& remote, bool ok, int direction, const std::string& local,
                         int64_t size, int64_t position);
    void FireTransferFailed(const std::string& remote, int64_t size, int direction,
                            const std::string& message, const std::string& local);

    // Fires an event slot on the main thread and waits for it; an empty slot is skipped.
    template <typename Slot, typename... Args> void Fire(const Slot& slot, Args&&... args);
    // Fire, deferred: the arguments are copied; the slot is read when the event fires.
    template <typename Slot, typename... Args> void FireLater(const Slot& slot, Args... args);
    // Runs fn as part of a hand-over of an engine thread; an exception is reported in the log.
    void RunHandedOver(const std::function<void()>& fn, const char* failure);
    // Wakes the control thread's bounded waits (they end at once when the thread is stopping).
    void SignalWake();
    void EndThread(bool clearAfter);
    void ReapRetired();
    std::weak_ptr<bool> AliveToken() const;
    void Append(TQQueueEntry entry);
    int EventDepth = 0;    // > 0 while one of this session's events runs (main thread)
    int HandOverDepth = 0; // > 0 while work handed over by an engine thread runs (main thread)
    void HandlerFailed(const char* what) noexcept;
    bool FiredByEngine() const; // called off the main thread, or inside work an engine thread handed over

    MainThread& MainRef;
    std::unique_ptr<Host> host_; // goes after the threads that use it
    struct DeferredWork {
        std::mutex Lock;
        std::deque<std::function<void()>> Items;
        bool Posted = false; // a delivery is queued on the main thread
    };
    DeferredWork Deferred;
    TQFtpSettings Config;   // the owner's
    TQFtpSettings Snapshot; // taken at Connect
    TQEngineState St;
    std::deque<TQQueueEntry> Pending; // the queue
    std::unique_ptr<TQSRThread> Thread;
    std::vector<std::unique_ptr<TQSRThread>> Retired; // stopped inside an event, joined later
    std::shared_ptr<bool> Alive;
    // Taken once: engine threads read it while the destructor lets Alive go.
    const std::weak_ptr<bool> AliveWeak;
};

} // namespace tarnwick
