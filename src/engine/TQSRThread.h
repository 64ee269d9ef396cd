#pragma once
// The control thread of a session: connects (directly or through a proxy), logs in, takes the
// session's queue head by head, sends each command, reads and dispatches the replies, retries,
// reconnects, and starts the data threads. It knows the session only as its host (TQSessionHost):
// every queue access and every event goes through the host to the main thread, and the state the
// engine keeps is the host's TQEngineState.
//
// The data-connection verbs (PASV, PORT, LIST, RETR, STOR, REST, ABOR) are handled by the members
// in the "data connections" section below, defined in TQSRThreadData.cpp; the sending of the
// queue's head (SendHead and what it calls) is in TQSRThreadSend.cpp; the reply dispatch table and
// the handlers of the other verbs in TQSRThreadReply.cpp; the login, TLS on the control connection,
// the retries and the re-login in TQSRThreadLogin.cpp.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/Modes.h"
#include "engine/TQQueueEntry.h"
#include "engine/TQReplyReader.h"
#include "engine/TQSocket.h"

namespace tarnwick {

class TQSessionHost;
struct TQEngineState;
struct TQFtpSettings;
class TQTlsContext;
class TQDataState; // the data connections' own state (TQDataState.h)
struct TQDataStateDeleter {
    void operator()(TQDataState* state) const;
};

// What a reply handler decides.
enum class TQReplyAction {
    Wait,      // keep waiting for a further reply to the same command
    Finish,    // the command is finished (Success tells how)
    LeaveLoop, // the connection is given up (lost, refused, fatal)
};

// The outcome of ReadReply.
enum class TQReadResult {
    Reply,   // a complete reply (ReplyText, LastReplyCode)
    Nothing, // no complete reply within the polling tick
    Failed,  // the connection failed or was closed (logged)
};

class TQSRThread {
public:
    // settings: copied, the thread keeps its own (a later Connect may change the session's while a
    // thread stopped from inside an event is still ending).
    TQSRThread(TQSessionHost& session, const TQFtpSettings& settings, uint16_t firstActivePort);
    ~TQSRThread(); // the thread must have ended (Join)
    TQSRThread(const TQSRThread&) = delete;
    TQSRThread& operator=(const TQSRThread&) = delete;

    void Start();
    // Any thread: asks the thread to end; wakes its waits and its blocked socket calls.
    void RequestStop();
    bool Finished() const { return Done.load(); }
    void Join(); // after Finished()
    // Main thread: the owner deleted the last queue entry while command serial was waiting.
    void ForceReady();
    bool IsReady() const { return Ready.load(); }
    // Any thread: ends the current bounded wait (start delay, reconnect delays, pauses) at once.
    void Wake();
    // Main thread: the queue got a new entry; an idle thread waiting for the server looks at once.
    void QueueGrew();
    // The certificate check of the control connection, captured after its handshake.
    TQTlsVerifyResult VerifyCopy() const;

    TQSessionHost& Session;
    TQEngineState& State;             // the session's, written by this thread and its data threads
    const TQFtpSettings& Cfg() const; // the settings as they were at Connect
    bool Stopping() const { return StopFlag.load(); }

    // ---- Sockets and TLS (used by this thread and the data connections) ----
    TQSocket& ControlSocket() { return *Control; }
    TQSocket& DataSocket() { return *Data; }
    TQSocket& ListenSocket() { return *Listen; }
    const TQSocket& ControlSocket() const { return *Control; }
    TQTlsContext* TlsContext() { return Tls.get(); } // null for plain sessions
    TSecurityMode ModeCopy = TSecurityMode::None;    // SecurityMode of this connection
    bool ControlTls = false;  // the control connection is encrypted (AUTH accepted or implicit)
    bool ProtPrivate = false; // "PROT P" was accepted on an encrypted control connection
    // "PROT P" was refused on an encrypted control connection: without AllowPlainFallback every data
    // command fails, since its data would go in clear.
    bool ProtRefused = false;
    // SHA-256 of the certificate the control connection presented (and the user accepted): every
    // TLS data connection must present the same one.
    std::string ControlFingerprint;

    // ---- The command being executed ----
    TQQueueEntry Current;      // its queue entry (transfers carry Remote, Local and Size)
    std::string CurrentVerb;   // upper-cased first word
    std::string CurrentParams; // the text after the first blank
    TQQueueEntry LastCommand;  // the previous finished command
    int LastReplyCode = -1;
    int LastResult = 0;
    bool Success = false;
    std::string ReplyText;            // the last complete reply, lines ended with CR LF
    bool TransferFailedFired = false; // OnTransferFailed fired for the current command

    // ---- Data-connection state ----
    std::string PassiveHost;
    uint16_t PassivePort = 0;
    uint16_t ActivePort = 0;
    std::string LastDataCommand; // "PASV" or "PORT", whichever was sent last
    int64_t RestOffset = 0;
    int HereMisses = 0; // small downloads in a row whose data connection the server kept open
    int PassiveAttemptsLeft = 0;

    // What a reply to the command under way (ReplyText, code) means for it, as the handler of its
    // verb decides; the handler also makes the reply's changes (state, queue, retries).
    TQReplyAction Dispatch(int code);

    // ---- Primitives for the handlers ----
    void MarkReady();
    void MarkBusy() { Ready = false; }
    // Command timing: data threads stop it while they run and restart it when they end.
    void RestartCommandTimer();
    void StopCommandTimer() { Timing = false; }
    // Waits on the wake-up event; false when the thread is stopping (or was woken to stop).
    bool Pause(int64_t milliseconds);
    // Queue the failed command group again (the retry table), on the main thread. false when nothing
    // was queued (the retries are used up, or the table queues nothing for it).
    bool RetryGroup();
    void InsertHead(const TQQueueEntry& entry);
    void InsertHeadText(const std::string& text);
    // Removes the last History entry when its verb is verb (e.g. "PORT" before switching to PASV).
    void RemoveLastHistory(const std::string& verb);
    // Opens a connection on socket to host:port, through the session's proxy when there is one.
    int OpenConnection(TQSocket& socket, const std::string& host, uint16_t port, bool isControl);
    // Sends text (CR LF appended, converted for the wire) outside the queue and reads replies up
    // to the first one that is not preliminary (1xx). Returns its code, -1 on failure.
    int SendCommandAndWait(const std::string& text, std::string& reply);
    // Sends one command line; logText is what the log shows ("" = text). False on failure (logged).
    bool SendLine(const std::string& text, const std::string& logText = std::string());
    // Lets the reply's bytes choose the connection's encoding (when nothing has), then decodes it.
    void DecodeReply(TQReply& reply);
    // FEAT outside the queue, for the encoding of a name sent before the choice.
    void AskFeatForNames();
    // Reads at most one complete reply within one polling tick.
    TQReadResult ReadReply();
    void CloseDataAndListen();
    // Puts the login commands in front of the queue (after a reconnect), on the main thread.
    void Relogin();
    // Closes a socket of this thread; safe against RequestStop shutting it down from another thread.
    void CloseSocket(TQSocket& socket);
    static int64_t NowMs();

    // ---- Data connections: defined in TQSRThreadData.cpp ----
    void InitDataState();     // once, from the constructor
    void OnConnectionStart(); // at the start of each connection pass
    // Before sending PASV, PORT, LIST, RETR, STOR or REST: may rewrite the text sent (wireText
    // starts as the command line; for RETR/STOR "RETR " + Current.Remote) and the queue head.
    // False: the command is not sent and is finished as failed (the handler logged why).
    bool PrepareDataCommand(std::string& wireText);
    TQReplyAction HandlePasvReply(int code);
    TQReplyAction HandlePortReply(int code);
    TQReplyAction HandleListReply(int code);
    TQReplyAction HandleRetrReply(int code);
    TQReplyAction HandleStorReply(int code);
    TQReplyAction HandleRestReply(int code);
    TQReplyAction HandleAborReply(int code);
    // Ends and frees the listing, download and upload threads (each waits for its end). Called on
    // the main thread (serving Invoke while waiting) and on this thread.
    void StopDataThreads();
    bool DataThreadsRunning() const;
    // Waits until every data thread has ended (before a command is finished).
    void WaitForDataThreads();
    // Waits at most ms for the data thread under way to finish its data (control thread).
    void WaitForDataEnd(int ms);
    // Fires the OnTransferEnd that the last download or upload thread left behind. A transfer
    // succeeded only when its data ended well and finalOk says its final reply confirmed it.
    void FlushTransferEnd(bool finalOk);
    // The command under way was never answered (the connection went, or the reply never came) and
    // will not be tried again: its owner hears that it failed. Transfers also report OnTransferFailed.
    void ReportUnanswered(const std::string& why);
    // OnTransferFailed for the transfer under way (once per sent command).
    void FailCurrentTransfer(const std::string& message);
    // The address of the server (not of a proxy): what the owner shows the location of.
    std::string ServerAddress() const;
    void NoteServerAddress(); // once the control connection stands
    std::unique_ptr<TQDataState, TQDataStateDeleter> DataState;

private:
    void Run();
    bool RunConnection(); // one pass of the connection loop; false: leave the outer loop
    bool CommandLoop();   // false: the connection was lost (the pass ends)
    bool SendHead();      // false: the send failed
    bool SendCurrent(const TQQueueEntry& head); // the part of SendHead after OnBeforeCommand
    // ---- Replies: the dispatch table and the handlers of the verbs without a data connection
    // (TQSRThreadReply.cpp); the login and AUTH (TQSRThreadLogin.cpp) ----
    using ReplyHandler = TQReplyAction (TQSRThread::*)(int code);
    static ReplyHandler HandlerFor(const std::string& verb);
    TQReplyAction Finished(bool ok); // Finish, with Success = ok
    TQReplyAction Retried();         // the group is queued again; Finish as failed
    TQReplyAction HandleLogin(int code);
    TQReplyAction HandleAuth(int code);
    TQReplyAction HandleTypeReply(int code);
    TQReplyAction HandleSystReply(int code);
    TQReplyAction HandlePathReply(int code); // MKD, DELE, RMD, CWD, RNTO
    TQReplyAction HandleRnfrReply(int code);
    TQReplyAction HandleFeatReply(int code);
    TQReplyAction HandleOptsReply(int code);
    TQReplyAction HandleModeReply(int code);
    TQReplyAction HandlePwdReply(int code);
    TQReplyAction HandleProtectionReply(int code); // PBSZ, PROT
    TQReplyAction HandleSiteReply(int code);
    TQReplyAction HandleMdtmReply(int code);
    TQReplyAction HandleSizeReply(int code);
    TQReplyAction HandleOtherReply(int code);
    bool HandshakeControl();
    bool CommandTimedOut(); // leaves the loop
    void FinishCommand();
    bool SessionIdle();
    bool ReadWelcome();
    void FireCommandDone();
    void FailEntry(const std::string& reason);
    std::string MaskForLog(const std::string& text) const;

    // This thread's own copy of the settings: a later Connect may change the session's while a
    // thread stopped from inside an event is still ending.
    std::unique_ptr<const TQFtpSettings> Settings;
    std::unique_ptr<TQSocket> Control, Data, Listen;
    mutable std::mutex SocketMutex;    // socket close versus shutdown from another thread
    int WorkFd = -1;                   // an eventfd: QueueGrew wakes the idle wait in ReadReply
    std::atomic<bool> IdleWait{false}; // between a look at the queue and the end of the idle wait
    std::mutex WakeMutex;
    std::condition_variable WakeSignal;
    bool WakeSet = false;
    mutable std::mutex VerifyMutex;
    TQTlsVerifyResult Verify;
    std::unique_ptr<TQTlsContext> Tls;
    TQReplyReader Reader;
    std::thread Worker;
    std::atomic<bool> StopFlag{false};
    std::atomic<bool> Done{false};
    std::atomic<bool> Ready{true};
    std::atomic<bool> Timing{false};
    std::atomic<int64_t> TimerStartMs{0};
    std::atomic<uint64_t> Serial{0}; // of the command sent last
    std::atomic<uint64_t> ForceReadySerial{0};
    int Abandoned = 0;     // commands given up while their final reply was still due
    bool Reported = false; // OnCommandDone fired for the current command
    // The current command's end (Ready and OnCommandDone) waits in the session's deferred work: the
    // next SendHead delivers it in its own main-thread step.
    bool FinishDeferred = false;
    bool HeadConsumed = false; // SendHead took the head off the queue (whether or not it sent it)
    bool FeatListsUtf8 = false;
    bool FeatAnswered = false;  // a FEAT reply came on this connection
    bool AmbiguousSend = false; // the last command carried non-ASCII text before the encoding was chosen
    int WelcomeFailures = 0;
    // USER was sent and the login has not been reported yet: a connection lost meanwhile ends the
    // login, and the owner must hear that the login failed.
    bool LoginPending = false;
    int ConnectAttemptsLeft = 0;
    bool LostControl = false; // the control socket was closed on purpose (no reconnect)
    std::string LostKey;      // the command whose attempts lost the connection, and how often in a row
    int LostTries = 0;
    std::string CurrentKey() const;
    mutable std::mutex ServerAddressMutex;
    std::string ServerAddressText;
    // Retry counters: 0 general, then CWD 1 ... MDTM 13; USER and PASS attempts apart. Main thread
    // only (inside the hand-overs), like the history they go with.
    std::array<int, 14> RetryCounters{};
    int UserAttempts = 0;
    int PassAttempts = 0;
    static int RetryCounterIndex(const std::string& verb);
};

} // namespace tarnwick
