#pragma once
// One FTP session: the settings of a connection, the command queue, the control thread that owns
// the control connection, and the event slots through which the session reports everything.
//
// Threads: the owner calls every operation on the main thread (MainThread), and every event
// fires there. The control thread and the data threads hand each event and each queue access to
// the main thread and wait for it. Settings are copied when Connect starts the control thread;
// changing them later affects the next Connect, except the two speed limits, which apply at once.
// The destructor stops the threads without calling any handler: an owner that wants the last
// events (the disconnect, a transfer's end) calls Reset first.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "engine/TQEventSlot.h"
#include "engine/TQListing.h"
#include "engine/TQQueueEntry.h"
#include "engine/TQWireCharset.h"

namespace tarnwick {

class MainThread;
class TQSRThread;
class TQFtpClient;
struct TQTlsVerifyResult;

// The settings of a session (public fields; set them before Connect).
struct TQFtpSettings {
    std::string Host;
    uint16_t Port = 0;
    std::string UserName;
    std::string Password;
    uint8_t TransferType = 0; // 0 binary ("TYPE I"), 1 ASCII ("TYPE A")
    uint8_t ProxyType = 0;    // 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP
    std::string ProxyHost;
    uint16_t ProxyPort = 0;
    std::string ProxyUser;
    std::string ProxyPassword;
    int32_t ProxyProfile = -1; // kept for the owner
    uint8_t SecurityMode = 0;  // 0 plain, 1 "AUTH SSL", 2 implicit TLS, 3 "AUTH TLS"
    uint8_t SslMethod = 0;     // stored numbering 0-3; every value negotiates TLS >= MinTlsVersion
    bool UseModeZ = false;
    uint8_t Utf8Mode = 0; // 0 never, 1 when FEAT lists UTF8, 2 always send "OPTS UTF8 ON"
    // The code page of servers that do not use UTF-8 (an iconv name). With Utf8Mode 0, and with 1
    // when the server does not list UTF8, the server's own bytes choose between the two.
    std::string LegacyCharset = "GBK";
    bool ListByChangeDir = false;
    bool SendClnt = false;
    bool SendFeat = false;
    int ConnectTimeout = 15;     // seconds
    int DataConnectTimeout = 15; // seconds
    int AcceptTimeout = 15;      // seconds
    int CommandTimeout = 45;     // seconds; also the deadline of a reply that arrives in pieces
    int DataReadTimeout = 120;   // seconds
    int ReconnectCount = 3;
    int64_t ReconnectDelay = 10000; // milliseconds
    int DataRetryCount = 3;
    int RetryLimit = 5;
    int StartDelay = 0;           // seconds
    int ClosedReconnectDelay = 8; // seconds
    int WelcomeFailLimit = 10;
    int WelcomeTimeout = 60; // seconds to wait for the welcome reply
    bool AutoReconnect = false;
    bool QuitWhenIdle = false;
    bool UsePeerAddressForPassive = false;
    uint16_t PortRangeLow = 0;
    uint16_t PortRangeHigh = 0;
    bool RandomPortInRange = false;
    bool ShareTransferFiles = false;
    bool ResumeOnRetry = true;
    uint8_t UploadNameCase = 0; // 0 keep, 1 upper, 2 lower, 3 capitalised
    uint8_t DownloadNameCase = 0;
    uint8_t OtpMode = 0; // 0 plain password, 1 one-time password with MD4, 2 with MD5
    // In the explicit TLS modes a refused AUTH ends the login, unless this allows going on in clear.
    bool AllowPlainFallback = false;
    int MinTlsVersion = 0x0303;                    // TLS 1.2
    int64_t MaxListingBytes = 256ll * 1024 * 1024; // a longer listing is a failure
    std::string ExtraCaFile; // a further CA file trusted besides the system store (tests, private CAs)
};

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

class TQFtpClient : public TQFtpSettings {
public:
    // main: the hand-over used for every event; it must outlive the session.
    explicit TQFtpClient(MainThread& main);
    ~TQFtpClient();
    TQFtpClient(const TQFtpClient&) = delete;
    TQFtpClient& operator=(const TQFtpClient&) = delete;

    MainThread& Main() const { return MainRef; }

    // ---- Settings that are not plain fields ----
    // The control thread switches it when one data mode fails; transfers force 0 with a proxy.
    std::atomic<uint8_t> DataConnectionMode{0}; // 0 passive, 1 active
    std::atomic<int64_t> UploadSpeedLimit{0};   // KB/s, 0 = unlimited; applies at once
    std::atomic<int64_t> DownloadSpeedLimit{0};
    void* UserData = nullptr; // free for the owner
    int64_t LastDone = 0;     // free for the owner
    void SetConnectTimeout(int seconds) { ConnectTimeout = seconds; }
    void SetDataConnectTimeout(int seconds) { DataConnectTimeout = seconds; }
    void SetSslMethod(uint8_t method) { SslMethod = method; }

    // ---- State written by the engine ----
    std::atomic<bool> Connected{false};
    std::atomic<bool> Transferring{false};
    std::atomic<bool> Listing{false};
    std::atomic<bool> AbortRequested{false};
    std::atomic<bool> SitePswdSupported{false};
    std::atomic<bool> SiteChmodSupported{false};
    std::atomic<bool> Utf8Active{false}; // names and replies are UTF-8 (mirrors Charset)
    // The encoding of names and replies on this connection, chosen once per Connect.
    TQWireCharset Charset;
    std::atomic<bool> ModeZActive{false};
    std::atomic<bool> RestSupported{false};
    std::atomic<TDateTime> RemoteFileTime{0};
    std::atomic<int64_t> RemoteFileSize{0};
    std::atomic<uint64_t> CommandBytes{0}, ReplyBytes{0}, UploadBytes{0}, DownloadBytes{0};
    std::atomic<int> TransferDirection{0}; // 1 upload, 2 download, 0 none
    std::atomic<int64_t> LastCommandTag{0};
    std::atomic<uint8_t> SpeedClass{0};
    // Completion flags of the data threads, and whether the current transfer moved data.
    std::atomic<bool> ListComplete{false}, RetrComplete{false}, StoreComplete{false}, DataFlowed{false};
    // Texts of the state: written and read on the main thread only.
    std::string CurrentDir;
    std::string SystemType;
    std::string TransferFile;
    std::vector<std::string> FeatureLines;
    TQListingLines ListingLines;
    // The records of ListingLines, read while the listing arrived: only when ParseListingsAhead
    // asked for them and the listing's bytes needed no decoding; else empty.
    std::optional<TQListing> ParsedListing;
    // Any thread. Listings are also read into records (ParsedListing) while they arrive, for an owner that
    // wants records: the parse then runs while the server is still sending. Read at each listing.
    std::atomic<bool> ParseListingsAhead{false};
    void ClearListing() {
        ListingLines.clear();
        ParsedListing.reset();
    }

    // ---- Queue and History (main thread only) ----
    std::deque<TQQueueEntry> Queue;
    std::deque<TQQueueEntry> History; // the last 7 commands sent ("PORT" without its argument)
    static constexpr size_t kHistoryLimit = 7;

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

    // ---- For the engine's threads ----
    // Fires an event slot on the main thread and waits for it; an empty slot is skipped.
    template <typename Slot, typename... Args> void Fire(const Slot& slot, Args&&... args);
    // From an engine thread the line is deferred (see Defer).
    void Log(const std::string& line);
    // Runs fn on the main thread and waits.
    void OnMain(const std::function<void()>& fn);
    // Queues fn to run later on the main thread as work handed over by an engine thread (a
    // handler's exception is logged there); skipped when the session is gone by then.
    void PostToMain(std::function<void()> fn);
    // Work whose answer nothing waits for (log lines, a command's sent and done events, history):
    // an engine thread leaves it here instead of handing it over at once. The main thread runs it
    // in the order it was left, at the start of the next OnMain of an engine thread or from one
    // posted delivery (FlushDeferred), so that the owner sees every event in the same order as if
    // each had been handed over on its own, and a whole command costs one round trip.
    void Defer(std::function<void()> fn);
    // Fire, deferred: the arguments are copied; the slot is read when the event fires.
    template <typename Slot, typename... Args> void FireLater(const Slot& slot, Args... args);
    // Any thread: what was deferred reaches the main thread soon (one posted delivery at a time).
    // Engine threads call it before they block.
    void FlushDeferred();
    bool HasDeferred();
    // Main thread: runs what was deferred, oldest first.
    void DeliverDeferred();
    // Runs fn as part of a hand-over of an engine thread; an exception is reported in the log.
    void RunHandedOver(const std::function<void()>& fn, const char* failure);
    // Logs a failure of the engine or of an event handler; never throws.
    void ReportError(const std::string& line) noexcept;
    // The settings copied at Connect (what the threads read).
    const TQFtpSettings& Active() const { return Snapshot; }
    // Wakes the control thread's bounded waits (they end at once when the thread is stopping).
    void SignalWake();
    // Milliseconds of a steady clock since the control connection was made, -1 when not connected.
    std::atomic<int64_t> ConnectedSinceMs{-1};
    TQSRThread* ControlThread() const { return Thread.get(); }
    // Retry counters: 0 general, then CWD 1 ... MDTM 13; USER and PASS attempts apart.
    std::array<int, 14> RetryCounters{};
    int UserAttempts = 0;
    int PassAttempts = 0;
    static int RetryCounterIndex(const std::string& verb);
    // Queue changes made by the threads (main thread, under the queue lock, with their events).
    void InsertHead(const TQQueueEntry& entry);
    void ReplaceEntry(int index, const TQQueueEntry& entry);
    TQQueueEntry RemoveHead(int code, bool fireEvent = true);
    void AddHistory(const TQQueueEntry& entry);

private:
    void EndThread(bool clearAfter);
    void ReapRetired();
    std::weak_ptr<bool> AliveToken() const;
    friend class TQSRThread;
    void Append(TQQueueEntry entry);
    int EventDepth = 0;    // > 0 while one of this session's events runs (main thread)
    int HandOverDepth = 0; // > 0 while work handed over by an engine thread runs (main thread)
    void HandlerFailed(const char* what) noexcept;
    bool FiredByEngine() const; // called off the main thread, or inside work an engine thread handed over

    MainThread& MainRef;
    struct DeferredWork {
        std::mutex Lock;
        std::deque<std::function<void()>> Items;
        bool Posted = false; // a delivery is queued on the main thread
    };
    DeferredWork Deferred;
    TQFtpSettings Snapshot;
    std::unique_ptr<TQSRThread> Thread;
    std::vector<std::unique_ptr<TQSRThread>> Retired; // stopped inside an event, joined later
    std::shared_ptr<bool> Alive;
};

template <typename Slot, typename... Args> void TQFtpClient::Fire(const Slot& slot, Args&&... args) {
    // An event that an engine thread fires has nobody to take a handler's exception back: it is
    // reported in the session log and the session goes on. Events of the owner's own calls on the
    // main thread let it rise to the owner as before.
    const bool fromEngine = FiredByEngine();
    OnMain([&] {
        // Once the session is being destroyed no handler is called: the owner that destroys it may
        // already have lost the members its handlers use.
        if (!slot || !Alive)
            return;
        ++EventDepth;
        try {
            slot(*this, std::forward<Args>(args)...);
        } catch (const std::exception& e) {
            --EventDepth;
            if (!fromEngine)
                throw;
            HandlerFailed(e.what());
            return;
        } catch (...) {
            --EventDepth;
            if (!fromEngine)
                throw;
            HandlerFailed(nullptr);
            return;
        }
        --EventDepth;
    });
}

template <typename Slot, typename... Args> void TQFtpClient::FireLater(const Slot& slot, Args... args) {
    Defer([this, &slot, args...]() mutable { Fire(slot, std::move(args)...); });
}

} // namespace tarnwick
