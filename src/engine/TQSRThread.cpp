#include "engine/TQSRThread.h"

#include <chrono>
#include <cstring>

#include <openssl/ssl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/Charset.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQConnector.h"
#include "engine/TQEngineState.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQSessionHost.h"
#include "engine/TQTlsContext.h"

namespace tarnwick {

namespace {
constexpr int kPollMs = 200;

// Reports the connector's steps as session events and state.
class SessionConnectorEvents : public TQConnectorEvents {
public:
    SessionConnectorEvents(TQSRThread& thread, bool isControl)
        : Thread(thread), Session(thread.Session), IsControl(isControl) {}
    void Connecting() override { Session.FireConnecting(); }
    void Connected(bool ok, int result) override {
        if (IsControl && ok)
            Thread.NoteServerAddress(); // before the event: owners look the location up in it
        Session.FireConnect(ok, result);
    }
    void ProxyConnecting() override { Session.FireProxyConnecting(); }
    void ProxyConnected() override { Session.FireProxyConnected(); }
    void ProxyFailed() override { Session.FireProxyFailed(); }
    void ProxyNegotiated(bool ok) override { Session.FireProxyNegotiated(ok); }
    void Log(const std::string& line) override { Session.Log(line); }
    void SpeedClass(uint8_t grade) override {
        if (IsControl)
            Thread.State.SpeedClass = grade;
    }
    void ConnectedState(bool connected) override {
        if (IsControl)
            Thread.State.Connected = connected;
    }

private:
    TQSRThread& Thread;
    TQSessionHost& Session;
    bool IsControl;
};
} // namespace

TQSRThread::TQSRThread(TQSessionHost& session, const TQFtpSettings& settings, uint16_t firstActivePort)
    : Session(session), State(session.EngineState()), ActivePort(firstActivePort),
      Settings(std::make_unique<TQFtpSettings>(settings)), Control(std::make_unique<TQSocket>()),
      Data(std::make_unique<TQSocket>()), Listen(std::make_unique<TQSocket>()) {
    WorkFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    InitDataState();
}

TQSRThread::~TQSRThread() {
    if (Worker.joinable())
        Worker.join();
    DataState.reset();
    if (WorkFd >= 0)
        ::close(WorkFd);
}

void TQSRThread::QueueGrew() {
    if (WorkFd >= 0 && IdleWait.load()) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(WorkFd, &one, sizeof one);
    }
}

const TQFtpSettings& TQSRThread::Cfg() const {
    return *Settings;
}

int64_t TQSRThread::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TQSRThread::Start() {
    Worker = std::thread([this] { Run(); });
}

void TQSRThread::RequestStop() {
    StopFlag = true;
    Wake();
    // Cancel also ends a host lookup or a connect under way, and every later connect attempt.
    std::lock_guard lock(SocketMutex);
    Control->Cancel();
    Data->Cancel();
    Listen->Cancel();
}

void TQSRThread::Join() {
    if (Worker.joinable())
        Worker.join();
}

void TQSRThread::Wake() {
    std::lock_guard lock(WakeMutex);
    WakeSet = true;
    WakeSignal.notify_all();
}

bool TQSRThread::Pause(int64_t milliseconds) {
    Session.FlushDeferred();
    std::unique_lock lock(WakeMutex);
    if (StopFlag)
        return false;
    WakeSet = false;
    WakeSignal.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(milliseconds, 0)),
                        [&] { return WakeSet || StopFlag.load(); });
    return !StopFlag;
}

void TQSRThread::ForceReady() {
    ForceReadySerial = Serial.load();
}

TQTlsVerifyResult TQSRThread::VerifyCopy() const {
    std::lock_guard lock(VerifyMutex);
    return Verify;
}

void TQSRThread::CloseSocket(TQSocket& socket) {
    std::lock_guard lock(SocketMutex);
    socket.Close();
    if (&socket == Control.get())
        State.ConnectedSinceMs = -1;
}

void TQSRThread::CloseDataAndListen() {
    CloseSocket(*Data);
    CloseSocket(*Listen);
}

void TQSRThread::MarkReady() {
    Ready = true;
    Timing = false;
}

void TQSRThread::RestartCommandTimer() {
    TimerStartMs = NowMs();
    Timing = true;
}

void TQSRThread::InsertHead(const TQQueueEntry& entry) {
    Session.OnMain([&] { Session.InsertHead(entry); });
}

void TQSRThread::InsertHeadText(const std::string& text) {
    InsertHead(TQQueueEntry::Command(text));
}

void TQSRThread::RemoveLastHistory(const std::string& verb) {
    Session.OnMain([&] {
        if (!State.History.empty() && CommandVerb(State.History.back().Text) == verb)
            State.History.pop_back();
    });
}

int TQSRThread::OpenConnection(TQSocket& socket, const std::string& host, uint16_t port, bool isControl) {
    TQProxySettings proxy;
    proxy.Type = Cfg().ProxyType;
    proxy.Host = Cfg().ProxyHost;
    proxy.Port = Cfg().ProxyPort;
    proxy.User = Cfg().ProxyUser;
    proxy.Password = Cfg().ProxyPassword;
    socket.SetReceiveTimeout(30000);
    if (isControl || proxy.Type != 0) {
        Session.FlushDeferred();
    } else {
        // A direct data connection is usually made at once: what was kept back goes along with the
        // next hand-over, and is delivered first only when the connect takes a while.
        socket.OnSlowConnect = [this] { Session.FlushDeferred(); };
    }
    SessionConnectorEvents events(*this, isControl);
    const int result = OpenSessionConnection(socket, host, port, proxy, isControl, events);
    socket.OnSlowConnect = nullptr;
    return result;
}

// ---- The connection loop ----

void TQSRThread::Run() {
    try {
        while (RunConnection()) {
        }
    } catch (const std::exception& e) {
        // Handler errors are caught where the events fire; this is anything else. The session ends
        // as after a lost connection.
        Session.ReportError(std::string("< Internal error, the connection is closed: ") + e.what());
    } catch (...) {
        Session.ReportError("< Internal error, the connection is closed.");
    }
    StopDataThreads();
    FlushTransferEnd(false);
    {
        std::lock_guard lock(SocketMutex);
        Data->ShutdownBoth();
        Listen->ShutdownBoth();
        Control->ShutdownBoth();
    }
    CloseSocket(*Data);
    CloseSocket(*Listen);
    CloseSocket(*Control);
    State.Connected = false;
    MarkReady();
    // The last event, and for a thread that ends on its own an empty queue right after it, in one
    // main-thread step.
    const bool ownEnd = !Stopping();
    Session.OnMain([&] {
        Session.FireDisconnect();
        if (ownEnd) {
            Session.ClearQueue();
            State.ClearListing();
            State.FeatureLines.clear();
        }
    });
    Reader.Clear();
    TQSessionHost& session = Session;
    Done = true;
    session.ControlThreadEnded();
}

bool TQSRThread::RunConnection() {
    // 1. A fresh connection.
    Session.OnMain([&] {
        State.History.clear();
        State.SystemType.clear();
    });
    LastCommand = TQQueueEntry();
    MarkReady();
    Control->TlsActive = false;
    Data->TlsActive = false;
    // The encoding chosen on an earlier connection of this Connect stays: queued names were read
    // in it. OPTS UTF8 ON is sent again at the re-login when the settings ask for it.
    ModeCopy = Cfg().SecurityMode;
    ControlTls = false;
    ProtPrivate = false;
    ProtRefused = false;
    ControlFingerprint.clear();
    FeatListsUtf8 = false;
    FeatAnswered = false;
    AmbiguousSend = false;
    Abandoned = 0;
    Reader.Clear();
    ConnectAttemptsLeft = Cfg().ReconnectCount;
    PassiveAttemptsLeft = Cfg().DataRetryCount;
    OnConnectionStart();
    if (ModeCopy != TSecurityMode::None && !Tls) {
        Tls = std::make_unique<TQTlsContext>(Cfg().SslMethod, Cfg().MinTlsVersion);
        if (Tls->IsValid() && !Cfg().ExtraCaFile.empty() &&
            SSL_CTX_load_verify_locations(Tls->Handle(), Cfg().ExtraCaFile.c_str(), nullptr) != 1)
            Session.Log("< Cannot read the CA file " + Cfg().ExtraCaFile);
    }

    bool connected = false;
    // 2. Start delay.
    if (Cfg().StartDelay > 0 && !Pause(int64_t(Cfg().StartDelay) * 1000))
        CloseSocket(*Control);
    else if (!Stopping()) {
        // 3. Connect, with the further attempts.
        for (;;) {
            Control->ConnectTimeout = Cfg().ConnectTimeout;
            Control->SslMethod = Cfg().SslMethod;
            LastResult = OpenConnection(*Control, Cfg().Host, Cfg().Port, true);
            if (LastResult == 0) {
                connected = true;
                State.ConnectedSinceMs = NowMs();
                break;
            }
            const int err = Control->LastError();
            State.Connected = false;
            Session.Log("< " + WinsockErrorText(err));
            CloseSocket(*Control);
            if (Stopping() || ConnectAttemptsLeft <= 0)
                break;
            Session.Log(Format("< 还将会重连 %d 次", ConnectAttemptsLeft));
            if (Cfg().ReconnectDelay >= 1) {
                Session.Log(Format("< %s, %lld秒之后重连",
                                   FormatDateTime("yyyy-mm-dd hh:nn:ss", Now()).c_str(),
                                   static_cast<long long>(Cfg().ReconnectDelay / 1000)));
                if (!Pause(Cfg().ReconnectDelay))
                    break;
            }
            --ConnectAttemptsLeft;
        }
    }

    if (connected) {
        // 4. Implicit TLS right after the TCP connect.
        if (ModeCopy == TSecurityMode::Implicit) {
            if (!HandshakeControl()) {
                CloseSocket(*Control);
                State.Connected = false;
                connected = false;
            } else {
                ControlTls = true;
            }
        }
    }
    if (connected) {
        // 5. The welcome reply.
        if (!ReadWelcome()) {
            ++WelcomeFailures;
            if (WelcomeFailures >= Cfg().WelcomeFailLimit)
                CloseSocket(*Control);
            State.Connected = false;
            if (Cfg().ClosedReconnectDelay != 0 && !Stopping()) {
                Session.Log(Format("< 连接已关闭, %d秒后重连,请稍后...", Cfg().ClosedReconnectDelay));
                if (!Pause(int64_t(Cfg().ClosedReconnectDelay) * 1000))
                    CloseSocket(*Control);
            }
        } else {
            WelcomeFailures = 0;
            // 6. From now on the control socket is polled.
            Control->SetReceiveTimeout(kPollMs);
            CommandLoop();
        }
    }

    // 9. End of the pass. A transfer under way did not finish: its data thread ends here, and it is
    // reported as not done (whatever its data looked like, the final reply never came).
    Reader.Clear();
    StopDataThreads();
    Session.OnMain([&] {
        State.ClearListing();
        State.FeatureLines.clear();
    });
    // A command that was sent and never answered (login commands are reported through OnLogin).
    const bool unanswered = !Ready && !Reported && !Stopping() && !CurrentVerb.empty() &&
                            CurrentVerb != "USER" && CurrentVerb != "PASS";
    if (Stopping() || !Cfg().AutoReconnect || Control->Handle < 0 || SessionIdle()) {
        if (LoginPending && !Stopping()) {
            // The server closed the connection in the middle of the login (some close after a few
            // refused passwords): the login has failed.
            LoginPending = false;
            Session.FireLogin(false);
        }
        if (unanswered)
            ReportUnanswered("the connection was lost before the server answered");
        FlushTransferEnd(false);
        return false;
    }
    CloseDataAndListen();
    CloseSocket(*Control);
    Control->TlsActive = false;
    Data->TlsActive = false;
    State.Connected = false;
    Session.OnMain([&] { State.SystemType.clear(); });
    // The command that was under way when the connection went is queued again, after the login;
    // when its retries are used up it has failed. A command whose every attempt loses the
    // connection is counted apart: the retry counters of most verbs are reset by each successful
    // login command, and such a server would otherwise be reconnected to for ever.
    if (!Ready) {
        bool queued = false;
        if (unanswered) {
            const std::string key = CurrentKey();
            LostTries = key == LostKey ? LostTries + 1 : 1;
            LostKey = key;
            if (LostTries <= std::max(1, Cfg().RetryLimit))
                queued = RetryGroup();
        } else {
            queued = RetryGroup();
        }
        if (!queued && unanswered) {
            LostKey.clear();
            LostTries = 0;
            ReportUnanswered("the connection was lost before the server answered; no retries are left");
        }
    }
    FlushTransferEnd(false);
    Relogin();
    Session.Log("< Reconnecting...");
    return true;
}

bool TQSRThread::ReadWelcome() {
    Control->SetReceiveTimeout(kPollMs);
    const int64_t deadline = NowMs() + int64_t(Cfg().WelcomeTimeout) * 1000;
    Ready = false; // the welcome is the reply we wait for
    for (;;) {
        if (Stopping())
            return false;
        const auto r = ReadReply();
        if (r == TQReadResult::Failed)
            return false;
        if (r == TQReadResult::Reply) {
            Ready = true;
            return true;
        }
        if (NowMs() > deadline) {
            Session.Log(Format("< No welcome from the server within %d seconds.", Cfg().WelcomeTimeout));
            Ready = true;
            return false;
        }
    }
}

bool TQSRThread::SessionIdle() {
    bool idle = false;
    Session.OnMain([&] { idle = Session.Queue().empty(); });
    return idle && Ready && !State.Transferring && !State.Listing;
}

// ---- The command loop ----

bool TQSRThread::CommandLoop() {
    while (!Stopping()) {
        // The owner deleted the last entry while a command waited: its reply is no longer awaited.
        const uint64_t forced = ForceReadySerial.exchange(0);
        if (forced != 0 && forced == Serial && !Ready && !FinishDeferred) {
            MarkReady();
            Reported = true;
            ++Abandoned;
        }
        // a. Quit when idle.
        if (Cfg().QuitWhenIdle && SessionIdle())
            return false;
        // b. Send the head (its first main-thread step also delivers the previous command's end).
        if ((Ready || FinishDeferred) && !State.Transferring) {
            // From the look at the queue on, a new entry wakes the idle wait below.
            IdleWait = true;
            HeadConsumed = false;
            if (!SendHead())
                return false;
            if (!Ready)
                IdleWait = false;
            if (Stopping())
                return false;
            // The head left the queue without a command going out (a skipped check, a local
            // command): the next entry is sent now, not after the idle wait.
            if (Ready && HeadConsumed)
                continue;
        } else if (FinishDeferred) {
            Session.OnMain([] {});
            FinishDeferred = false;
        }
        // c. An abort request.
        if (State.AbortRequested) {
            State.AbortRequested = false;
            if (CurrentVerb == "RETR" || (CurrentVerb == "STOR" && LastReplyCode / 100 == 1)) {
                LastCommand = Current;
                InsertHeadText("ABOR");
                if (!Ready)
                    ++Abandoned; // the transfer's own final reply comes before the ABOR's
                MarkReady();
                State.Transferring = false;
                continue;
            }
        }
        // d. Read a reply.
        const auto r = ReadReply();
        if (r == TQReadResult::Nothing) {
            if (Ready || !Timing)
                continue;
            const int seconds = static_cast<int>((NowMs() - TimerStartMs) / 1000);
            Session.FireCommandWaiting(CurrentVerb, seconds, CurrentParams);
            if (seconds <= Cfg().CommandTimeout)
                continue;
            CommandTimedOut();
            return false;
        }
        if (r == TQReadResult::Failed) {
            if (CurrentVerb == "USER" || CurrentVerb == "PASS")
                CloseSocket(*Control);
            return false;
        }
        // e. A complete reply.
        if (Ready) {
            // Nothing is outstanding: a notice of the server. Only a closing one matters.
            if (LastReplyCode == 421)
                return false;
            continue;
        }
        switch (Dispatch(LastReplyCode)) {
        case TQReplyAction::Wait:
            break;
        case TQReplyAction::LeaveLoop:
            return false;
        case TQReplyAction::Finish:
            FinishCommand();
            break;
        }
    }
    return false;
}

void TQSRThread::FinishCommand() {
    LastCommand = Current;
    WaitForDataThreads();
    if (Reported)
        return;
    Reported = true;
    const bool ok = Success;
    const std::string verb = CurrentVerb, params = CurrentParams;
    const int64_t tag = Current.Tag;
    const int code = LastReplyCode;
    // Ready and the event in one step on the main thread, so that an owner never sees the session
    // idle before it has heard that the command is done. Deferred: the next head is read in the
    // same round trip (SendHead), and nothing here needs the owner's answer.
    if (ok && CurrentKey() == LostKey) {
        LostKey.clear();
        LostTries = 0;
    }
    Session.Defer([this, ok, verb, tag, code, params] {
        if (ok)
            RetryCounters[RetryCounterIndex(verb)] = 0;
        MarkReady();
        Session.FireCommandDone(verb, tag, code, ok, params);
    });
    FinishDeferred = true;
    State.LastCommandTag = 0;
}

std::string TQSRThread::CurrentKey() const {
    return std::to_string(Current.Tag) + " " + Current.Text + "|" + Current.Remote;
}

void TQSRThread::ReportUnanswered(const std::string& why) {
    Success = false;
    Reported = true;
    const std::string verb = CurrentVerb, params = CurrentParams;
    const int64_t tag = Current.Tag;
    const int code = LastReplyCode < 0 ? 0 : LastReplyCode;
    Session.Log("< " + verb + " failed: " + why + ".");
    if ((verb == "RETR" || verb == "STOR") && (Current.IsTransfer || !Current.Local.empty()))
        FailCurrentTransfer("传输未完成: 连接已断开");
    FlushTransferEnd(false); // the transfer's end before the command's: owners stop at the latter
    Session.OnMain([&] {
        MarkReady();
        Session.FireCommandDone(verb, tag, code, false, params);
    });
    State.LastCommandTag = 0;
}

void TQSRThread::NoteServerAddress() {
    // Through a proxy the socket's peer is the proxy: the server is the host we tunnelled to.
    std::string address;
    if (Cfg().ProxyType == 0) {
        address = Control->PeerAddress();
    } else {
        int code = 0;
        address = Control->ResolveCancellable(Cfg().Host, code);
    }
    std::lock_guard lock(ServerAddressMutex);
    ServerAddressText = address;
}

std::string TQSRThread::ServerAddress() const {
    std::lock_guard lock(ServerAddressMutex);
    return ServerAddressText;
}

// ---- Reading replies ----

TQReadResult TQSRThread::ReadReply() {
    for (;;) {
        // A reply that is already here goes first; a 226 waits while its data thread still runs.
        if (Reader.PeekCode() == 226 && State.Transferring) {
            // The whole reply is here: what it waits for is the data thread (which signals its end),
            // not the socket, whose receive timeout would add a scheduler tick to every listing.
            WaitForDataEnd(TQSocket::kBriefWaitMs);
            if (State.Transferring && Session.HasDeferred())
                Session.FlushDeferred();
            return TQReadResult::Nothing;
        }
        if (auto reply = Reader.TakeRaw()) {
            DecodeReply(*reply);
            std::string log;
            for (const auto& line : reply->Lines)
                log += (log.empty() ? "< " : "\n< ") + line;
            Session.Log(log);
            if (Abandoned > 0) {
                // The late reply of a command that was given up: it answers nothing we sent now.
                if (reply->Code >= 200)
                    --Abandoned;
                continue;
            }
            ReplyText = reply->Text();
            LastReplyCode = reply->Code;
            return TQReadResult::Reply;
        }
        // Nothing the owner should see may wait long behind a blocking read: a reply that comes at
        // once takes it along in the next command's hand-over, else it is posted.
        if (Session.HasDeferred() && Control->WaitReadable(-1, TQSocket::kBriefWaitMs) == 0)
            Session.FlushDeferred();
        if (Ready && IdleWait && !State.Transferring) {
            // Nothing is outstanding: wait for the server or for a new queue entry, whichever first.
            const int w = Control->WaitReadable(WorkFd, Cfg().IdlePollMs);
            IdleWait = false;
            if (w == 0 || w == 2) {
                uint64_t count = 0;
                [[maybe_unused]] const auto r = ::read(WorkFd, &count, sizeof count);
                return TQReadResult::Nothing;
            }
        }
        char buffer[10240];
        const int n = Control->Receive(buffer, sizeof buffer);
        if (n > 0) {
            State.ReplyBytes += static_cast<uint64_t>(n);
            Reader.Feed(std::string_view(buffer, static_cast<size_t>(n)), NowMs());
            if (Reader.Overflowed()) {
                Session.Log("< The server's reply is too long; the connection is given up.");
                State.Connected = false;
                LastReplyCode = -1;
                return TQReadResult::Failed;
            }
            if (Reader.PeekCode() >= 0)
                continue;
        } else if (n == 0) {
            Session.Log("< Connection has been gracefully closed.");
            State.Connected = false;
            LastReplyCode = -1;
            return TQReadResult::Failed;
        } else {
            const int err = Control->LastError();
            if (err != kErrTimedOut) {
                if (!Stopping())
                    Session.Log("< " + WinsockErrorText(err) +
                                Format("(Winsock error occur. Error code = %d)", err));
                State.Connected = false;
                LastReplyCode = -1;
                return TQReadResult::Failed;
            }
        }
        // Servers that trickle bytes without ever finishing a reply must not hold the thread.
        if (Reader.Expired(NowMs(), int64_t(Cfg().CommandTimeout) * 1000)) {
            Session.Log(Format("< The reply did not complete within %d seconds.", Cfg().CommandTimeout));
            State.Connected = false;
            LastReplyCode = -1;
            return TQReadResult::Failed;
        }
        return TQReadResult::Nothing;
    }
}

void TQSRThread::DecodeReply(TQReply& reply) {
    if (!AmbiguousSend && !State.Charset.Decided()) {
        std::string bytes;
        for (const auto& line : reply.Lines)
            bytes += line + "\n";
        if (State.Charset.DecideFrom(bytes))
            Session.Log(State.Charset.Utf8() ? "! File names are UTF-8 (the server's reply is)."
                                             : "! File names are in " + State.Charset.Legacy() +
                                                   " (the server's reply is not UTF-8).");
    }
    for (auto& line : reply.Lines)
        line = State.Charset.Decode(line);
}

int TQSRThread::SendCommandAndWait(const std::string& text, std::string& reply) {
    if (!SendLine(text))
        return -1;
    const int64_t deadline = NowMs() + int64_t(Cfg().CommandTimeout) * 1000;
    while (!Stopping() && NowMs() <= deadline) {
        const auto r = ReadReply();
        if (r == TQReadResult::Failed)
            return -1;
        if (r == TQReadResult::Reply && LastReplyCode >= 200) {
            reply = ReplyText;
            return LastReplyCode;
        }
    }
    return -1;
}

bool TQSRThread::CommandTimedOut() {
    Session.OnMain([&] {
        if (State.History.empty())
            return;
        auto& last = State.History.back();
        const std::string verb = CommandVerb(last.Text);
        if (verb == "PASV") {
            if (Cfg().ProxyType != 0)
                return;
            State.DataConnectionMode = TDataConnectionMode::Active;
            last = TQQueueEntry::Command("PORT", last.Tag);
        } else if (verb == "PORT") {
            State.DataConnectionMode = TDataConnectionMode::Passive;
            last = TQQueueEntry::Command("PASV", last.Tag);
        }
    });
    Session.Log(Format("< No reply within %d seconds; the connection is given up.", Cfg().CommandTimeout));
    return false;
}

} // namespace tarnwick
