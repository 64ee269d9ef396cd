// The data connections of the control thread: PASV, PORT, LIST, RETR, STOR, REST and ABOR, and the
// data threads they start. Handlers run on the control thread; StopDataThreads also on the main
// thread. Data threads report through TQDataState, which hands every event to the main thread
// (progress posted, the others waited for).
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include <unistd.h>

#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQActivePort.h"
#include "engine/TQDataState.h"
#include "engine/TQDataTransfer.h"
#include "engine/TQEngineState.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQGetDirThread.h"
#include "engine/TQPassiveReply.h"
#include "engine/TQRetrThread.h"
#include "engine/TQSRThread.h"
#include "engine/TQSessionHost.h"
#include "engine/TQSocket.h"
#include "engine/TQStorThread.h"

namespace tarnwick {

void TQDataStateDeleter::operator()(TQDataState* state) const {
    delete state;
}

namespace {

const char* TlsWord(TSecurityMode mode) {
    return mode == TSecurityMode::AuthTls ? "TLS" : "SSL";
}

bool Is1xx(int code) {
    return code >= 100 && code < 200;
}
bool Is2xx(int code) {
    return code >= 200 && code < 300;
}
bool Is3xx(int code) {
    return code >= 300 && code < 400;
}

TQTransferEntry EntryOf(const TQQueueEntry& q, const std::string& params) {
    TQTransferEntry e;
    if (q.IsTransfer) {
        e.Remote = q.Remote;
        e.Local = q.Local;
        e.Size = q.Size;
    } else if (!SplitTransferText(params, e)) {
        e.Remote = params; // a bare "RETR name" typed by a user: no local side
    }
    return e;
}

// While a data thread runs, the final reply usually arrives before the thread has finished, and
// is held back until it has: a short polling tick picks it up as soon as the thread ends instead
// of up to a whole tick later (which dominated transfers of many small files).
constexpr int64_t kPollMs = 200;
constexpr int64_t kTransferPollMs = 5;
void TransferPolling(TQSRThread& t, bool fast) {
    t.ControlSocket().SetReceiveTimeout(fast ? kTransferPollMs : kPollMs);
}

// The size most servers announce in the preliminary reply: "150 Opening BINARY mode data
// connection for x (4096 bytes)." -1 when it names none.
int64_t SizeFromOpeningReply(const std::string& reply) {
    const size_t end = reply.rfind(" bytes)");
    if (end == std::string::npos)
        return -1;
    const size_t open = reply.rfind('(', end);
    if (open == std::string::npos)
        return -1;
    return ParseRestOffset(std::string_view(reply).substr(open + 1, end - open - 1));
}

// Replaces the failed data-connection command by the other mode: the next command is sent in its
// place, before the transfer that follows.
void DataConnectionFallback(TQSRThread& t, const std::string& verb) {
    t.RemoveLastHistory(verb == "PASV" ? "PORT" : "PASV");
    t.InsertHeadText(verb);
}

} // namespace

void TQSRThread::InitDataState() {
    DataState.reset(new TQDataState(*this));
}

void TQSRThread::OnConnectionStart() {
    PassiveAttemptsLeft = Cfg().DataRetryCount;
    LastDataCommand.clear();
}

// ---- Sending ----

bool TQSRThread::PrepareDataCommand(std::string& wireText) {
    TQDataState& st = *DataState;
    if (ProtRefused && CurrentVerb != "REST") {
        // Asked for protected data on an encrypted connection, the server refused PROT P: nothing may
        // go in clear unless the user allowed it.
        Session.Log("< The server refused to protect data connections (PROT P); " + CurrentVerb +
                    " is not sent, since its data would go unencrypted (plain fallback is not allowed).");
        if ((CurrentVerb == "RETR" || CurrentVerb == "STOR") &&
            (Current.IsTransfer || !Current.Local.empty())) {
            TransferFailedFired = false; // this command was never sent: nothing reported it yet
            FailCurrentTransfer("服务器拒绝加密数据连接 (PROT P)");
        }
        return false;
    }
    if (CurrentVerb == "PORT") {
        StopDataThreads();
        // The listen socket is bound on the address of the control connection, so that only the
        // interface the server talks to is open, and the port is taken by binding the real socket.
        const std::string local = ControlSocket().LocalAddress();
        uint16_t port = 0;
        if (Cfg().PortRangeLow == 0 && Cfg().PortRangeHigh == 0) {
            // No range configured: any free port the system hands out.
            if (ListenSocket().CreateAndBind(local, 0) == 0)
                port = ListenSocket().LocalPort();
        } else {
            port =
                ChooseActivePort(Cfg().PortRangeLow, Cfg().PortRangeHigh, Cfg().RandomPortInRange, ActivePort,
                                 [&](uint16_t p) { return ListenSocket().CreateAndBind(local, p) == 0; });
        }
        const std::string arg = port == 0 ? std::string() : BuildPortArgument(local, port);
        if (arg.empty() || ListenSocket().Listen(3) != 0) {
            // No port could be opened: this command goes out as "PASV" instead, before the transfer
            // that follows it.
            ListenSocket().Close();
            Session.Log("< No local port of the active-mode range could be opened; using passive mode.");
            Current = TQQueueEntry::Command("PASV", Current.Tag);
            CurrentVerb = "PASV";
            CurrentParams.clear();
            Session.OnMain([&] {
                if (!Session.Queue().empty())
                    Session.ReplaceEntry(0, Current);
            });
            State.DataConnectionMode = TDataConnectionMode::Passive;
            wireText = "PASV";
            return true;
        }
        wireText = "PORT " + arg;
        return true;
    }
    if (CurrentVerb == "REST") {
        // A REST before a download asks for the size of the local file as it is now, whatever the
        // entry was queued with (the file may have grown in an earlier attempt).
        std::string text;
        Session.OnMain([&] {
            const auto& queue = Session.Queue();
            if (queue.size() < 2 || CommandVerb(queue[1].Text) != "RETR")
                return;
            const TQTransferEntry next = EntryOf(queue[1], CommandParams(queue[1].Text));
            const std::string local = ApplyNameCase(CleanLocalFileName(next.Local), Cfg().DownloadNameCase);
            text = RestTextForDownload(LocalFileSize(local));
            if (text != queue[0].Text) {
                TQQueueEntry head = queue[0];
                head.Text = text;
                Session.ReplaceEntry(0, head);
            }
        });
        if (!text.empty()) {
            wireText = text;
            CurrentParams = CommandParams(text);
            Current.Text = text;
        }
        return true;
    }
    if (CurrentVerb == "RETR" || CurrentVerb == "STOR") {
        const TQTransferEntry e = EntryOf(Current, CurrentParams);
        std::string remote = e.Remote;
        if (CurrentVerb == "STOR")
            remote = ApplyNameCase(remote, Cfg().UploadNameCase);
        wireText = CurrentVerb + " " + remote;
        State.DataFlowed = false;
        (void)st;
        return true;
    }
    return true;
}

// ---- PASV and PORT ----

TQReplyAction TQSRThread::HandlePasvReply(int code) {
    StopDataThreads();
    if ((Is2xx(code) && code != 227) || Is1xx(code) || Is3xx(code))
        return TQReplyAction::Wait;
    const bool proxy = Cfg().ProxyType != 0;
    if (code == 227) {
        TQPassiveAddress a;
        int result = -1;
        const std::string peer = ControlSocket().PeerAddress();
        if (!ParsePassiveReply(ReplyText, a)) {
            Session.Log("< The PASV reply holds no valid address.");
        } else {
            PassiveHost = a.Host;
            PassivePort = a.Port;
            std::string target = a.Host;
            if (proxy) {
                // Through a proxy the data connection is tunnelled to the server we logged in to.
                target = Cfg().Host;
            } else if (Cfg().UsePeerAddressForPassive) {
                target = peer;
            } else if (a.Host != peer && !peer.empty()) {
                // A server (or anyone on the way) must not make us connect to another host.
                Session.Log("< PASV named " + a.Host + ", which is not the server's address; connecting to " +
                            peer + " instead.");
                target = peer;
            }
            DataSocket().ConnectTimeout = Cfg().DataConnectTimeout;
            result = OpenConnection(DataSocket(), target, a.Port, false);
        }
        if (result == 0) {
            Success = true;
        } else {
            Session.Log("< " + WinsockErrorText(DataSocket().LastError()));
            CloseDataAndListen();
            if (Stopping())
                return TQReplyAction::LeaveLoop;
            if (PassiveAttemptsLeft > 0) {
                --PassiveAttemptsLeft;
                MarkReady();
                RetryGroup();
                Success = false;
                return TQReplyAction::Finish;
            }
            if (!proxy)
                DataConnectionFallback(*this, "PORT");
        }
        PassiveAttemptsLeft = Cfg().DataRetryCount;
        State.DataConnectionMode = TDataConnectionMode::Passive;
        return TQReplyAction::Finish;
    }
    if (code == 500) {
        Pause(1000);
        RetryGroup();
        return TQReplyAction::Finish;
    }
    if (!proxy)
        DataConnectionFallback(*this, "PORT");
    return TQReplyAction::Finish;
}

TQReplyAction TQSRThread::HandlePortReply(int code) {
    if ((Is2xx(code) && code != 200) || Is1xx(code) || Is3xx(code))
        return TQReplyAction::Wait;
    if (code == 200) {
        Success = true;
        State.DataConnectionMode = TDataConnectionMode::Active;
        return TQReplyAction::Finish;
    }
    if (code == 500 || code == 501 || code == 530) {
        Pause(1000);
        RetryGroup();
        return TQReplyAction::Finish;
    }
    ListenSocket().Close();
    DataConnectionFallback(*this, "PASV");
    return TQReplyAction::Finish;
}

// ---- The common steps of a preliminary reply to LIST, RETR and STOR ----

// Accepts the server's connection (active mode) and shakes hands (PROT P). false: no usable data
// connection; the caller decides what follows.
static bool OpenDataForTransfer(TQSRThread& t, bool& retry) {
    retry = false;
    if (t.LastDataCommand == "PORT") {
        // Only the server we talk to may connect: a connection from anyone else is closed and we
        // keep waiting for the server, up to AcceptTimeout in all.
        const std::string expected = t.ControlSocket().PeerAddress();
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(std::max(1, t.Cfg().AcceptTimeout));
        int handle = -1;
        while (!t.Stopping()) {
            const auto left =
                std::chrono::duration_cast<std::chrono::seconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                break;
            std::string from;
            const int h =
                t.ListenSocket().AcceptWithTimeout(from, static_cast<int>(std::min<int64_t>(left, 1)));
            if (h < 0)
                continue;
            if (from == expected) {
                handle = h;
                break;
            }
            ::close(h);
            t.Session.Log("< Refused a data connection from " + from + " (not the server).");
        }
        if (handle < 0) {
            t.Session.Log("< The server did not open the data connection in time.");
            t.CloseDataAndListen();
            retry = true;
            return false;
        }
        t.DataSocket().Adopt(handle);
        t.State.DataConnectionMode = TDataConnectionMode::Active;
    }
    if (t.ProtPrivate && t.TlsContext()) {
        const char* word = TlsWord(t.ModeCopy);
        t.Session.Log(std::string("< ") + word + " shaking hands with the server...");
        t.Session.FireTlsHandshakeStart();
        if (!StartDataTls(t.DataSocket(), t.ControlSocket(), *t.TlsContext(), t.Cfg().Host)) {
            t.Session.Log(std::string("< ") + word + " Handshake failure...");
            // Never move file data in clear, or the server's TLS bytes into the file.
            t.CloseDataAndListen();
            return false;
        }
        // The data connection must reach the server whose certificate the control connection showed
        // (and the user accepted), not whoever answered the data port first.
        const std::string fingerprint = t.DataSocket().PeerFingerprint();
        if (fingerprint.empty() || fingerprint != t.ControlFingerprint) {
            t.Session.Log("< The data connection presented another certificate than the control "
                          "connection; the transfer is stopped.");
            t.CloseDataAndListen();
            return false;
        }
        t.Session.Log(std::string("< ") + word + " Shook hands with success...");
    }
    return true;
}

static TQDataSettings SettingsFor(TQSRThread& t, bool listing = false) {
    TQDataSettings s;
    const auto& c = t.Cfg();
    s.DataReadTimeoutSeconds = c.DataReadTimeout;
    s.ShareTransferFiles = c.ShareTransferFiles;
    s.UploadNameCase = c.UploadNameCase;
    s.DownloadNameCase = c.DownloadNameCase;
    s.ModeZ = c.UseModeZ && t.State.ModeZActive;
    s.Utf8 = t.State.Utf8Active;
    s.Charset = &t.State.Charset;
    s.Binary = c.TransferType == TTransferType::Binary;
    s.ListingCap = c.MaxListingBytes;
    s.ParseAhead = listing && t.State.ParseListingsAhead.load();
    if (listing)
        t.Session.OnMain([&] { s.CurrentDir = t.State.CurrentDir; });
    return s;
}

// ---- LIST ----

TQReplyAction TQSRThread::HandleListReply(int code) {
    TQDataState& st = *DataState;
    if ((Is2xx(code) && code != 226) || Is3xx(code))
        return TQReplyAction::Wait;
    if (Is1xx(code)) {
        State.ListComplete = false;
        st.RetryAfterFinal = false;
        bool retry = false;
        if (!OpenDataForTransfer(*this, retry)) {
            // The server's final reply follows either way; it is awaited so that it is not taken
            // for the reply of the next command. A missed active connection retries the group then.
            st.RetryAfterFinal = retry;
            return TQReplyAction::Wait;
        }
        StopDataThreads();
        Session.OnMain([&] { State.ClearListing(); });
        State.Listing = true;
        State.Transferring = true;
        StopCommandTimer();
        auto thread =
            std::make_shared<TQGetDirThread>(st, DataSocket(), &ListenSocket(), SettingsFor(*this, true));
        TQGetDirThread* raw = thread.get();
        {
            std::lock_guard<std::mutex> g(st.Lock);
            st.ListThread = std::move(thread);
        }
        const uint64_t ends = st.EndCount();
        raw->Start();
        MarkBusy();
        TransferPolling(*this, true);
        st.WaitBriefly(ends);
        return TQReplyAction::Wait;
    }
    TransferPolling(*this, false);
    if (st.RetryAfterFinal) {
        st.RetryAfterFinal = false;
        StopDataThreads();
        CloseDataAndListen();
        RetryGroup();
        return TQReplyAction::Finish;
    }
    if (code == 226) {
        WaitForDataThreads();
        {
            std::lock_guard<std::mutex> g(st.Lock);
            State.ListComplete = st.ListThread && st.ListThread->Finished() && st.ListThread->Complete();
        }
        Success = true;
        if (State.ListComplete) {
            std::string dir;
            Session.OnMain([&] { dir = State.CurrentDir; });
            Session.OnMain([&] { Session.FireListReceived(State.ListingLines, dir); });
        } else {
            Success = false;
            RetryGroup();
        }
        return TQReplyAction::Finish;
    }
    StopDataThreads();
    CloseDataAndListen();
    if (code == 425 || code == 426 || code == 500 || code == 501 || code == 502)
        RetryGroup();
    return TQReplyAction::Finish;
}

// ---- RETR and STOR ----

// A small download that the server has already sent in full, its end included, is written on the
// control thread: every byte waits in the socket, so nothing can block on the network, and handing
// it to the data worker and back costs two thread wake-ups, more than such a file itself. A server
// that keeps its data connections open a while after the data (or a slow link) misses the brief
// wait a few times in a row, and the session then stops asking. Over TLS the server's end waits
// for ours (the close_notify exchange), so such data is never here in full before we act.
static bool TakeHere(TQSRThread& t, const TQTransferEntry& e) {
    constexpr int64_t kHereBytes = 64 << 10; // fits in a socket's first receive window
    constexpr int kHereWaitMs = 5;
    constexpr int kHereMisses = 3;
    if (e.Size < 0 || e.Size > kHereBytes || t.HereMisses >= kHereMisses || t.DataSocket().TlsActive ||
        t.State.DownloadSpeedLimit.load() > 0)
        return false;
    const int64_t queued = t.DataSocket().QueuedOnceSent(kHereWaitMs);
    if (queued < 0) {
        ++t.HereMisses;
        return false;
    }
    t.HereMisses = 0;
    return queued <= 2 * kHereBytes; // more than announced: the worker takes it
}

static TQReplyAction HandleTransferReply(TQSRThread& t, int code, bool upload) {
    TQDataState& st = *t.DataState;
    TQSessionHost& s = t.Session;
    TQEngineState& state = t.State;
    const uint8_t direction = upload ? kDirectionUpload : kDirectionDownload;
    const TQTransferEntry entry = EntryOf(t.Current, t.CurrentParams);
    auto& complete = upload ? state.StoreComplete : state.RetrComplete;

    if ((Is2xx(code) && code != 226) || Is3xx(code))
        return TQReplyAction::Wait;
    if (Is1xx(code)) {
        complete = false;
        st.RetryAfterFinal = false;
        bool retry = false;
        if (!OpenDataForTransfer(t, retry)) {
            st.RetryAfterFinal = retry;
            return TQReplyAction::Wait;
        }
        t.StopDataThreads();
        st.FlushEnd(false); // a transfer that was given up earlier and never heard of again
        // Resuming: the command before this one was an accepted REST.
        const bool resume = StartsWithNoCase(t.LastCommand.Text, "REST") && state.RestSupported;
        state.Transferring = true;
        t.StopCommandTimer();
        const uint64_t ends = st.EndCount();
        TQTransferEntry e = entry;
        if (upload) {
            auto thread = std::make_shared<TQStorThread>(
                st, t.DataSocket(), &t.ListenSocket(), SettingsFor(t), e, resume, resume ? t.RestOffset : 0);
            TQStorThread* raw = thread.get();
            {
                std::lock_guard<std::mutex> g(st.Lock);
                st.StorThread = std::move(thread);
            }
            raw->Start(&st.Workers);
        } else {
            if (e.Size < 0 && state.RemoteFileSize > 0) {
                // Only a SIZE of this very file counts: RemoteFileSize may still hold the answer
                // about another file asked for earlier.
                bool asked = false;
                s.OnMain([&] {
                    const size_t n = state.History.size();
                    for (size_t i = n > 5 ? n - 5 : 0; i < n; ++i)
                        asked = asked || state.History[i].Text == "SIZE " + e.Remote;
                });
                if (asked)
                    e.Size = state.RemoteFileSize;
            }
            if (e.Size < 0)
                e.Size = SizeFromOpeningReply(t.ReplyText);
            auto thread = std::make_shared<TQRetrThread>(st, t.DataSocket(), &t.ListenSocket(),
                                                         SettingsFor(t), e, resume);
            TQRetrThread* raw = thread.get();
            {
                std::lock_guard<std::mutex> g(st.Lock);
                st.RetrThread = std::move(thread);
            }
            if (TakeHere(t, e))
                raw->RunHere();
            else
                raw->Start(&st.Workers);
        }
        t.MarkBusy();
        TransferPolling(t, true);
        st.WaitBriefly(ends);
        return TQReplyAction::Wait;
    }
    TransferPolling(t, false);
    if (st.RetryAfterFinal) {
        st.RetryAfterFinal = false;
        t.StopDataThreads();
        t.CloseDataAndListen();
        st.FlushEnd(false);
        t.RetryGroup();
        return TQReplyAction::Finish;
    }
    if (code == 226 || (Is2xx(code))) {
        t.WaitForDataThreads();
        bool done = false, ok = false;
        int64_t position = 0, expected = entry.Size;
        {
            std::lock_guard<std::mutex> g(st.Lock);
            TQDataThread* d = upload ? static_cast<TQDataThread*>(st.StorThread.get()) : st.RetrThread.get();
            if (d && d->Finished()) {
                done = d->Complete();
                ok = d->Ok();
                position = d->Position();
            }
            if (!upload && st.RetrThread)
                expected = st.RetrThread->Entry().Size;
        }
        // done: the data ended normally (or the local side failed, which no retry mends); ok: no
        // failure. Only both, with the final reply, make a transfer that succeeded.
        bool finished = done;
        const std::string key = entry.Remote + "|" + entry.Local;
        if (done && ok && !upload &&
            IsShortDownload(t.Cfg().TransferType == TTransferType::Binary, expected, position)) {
            // The server ended the file early and still said 226: the download is not complete.
            finished = false;
            const int tries = ++st.ShortRetries[key];
            s.Log(Format("< The download ended at %lld of %lld bytes.", static_cast<long long>(position),
                         static_cast<long long>(expected)));
            if (tries > std::max(1, t.Cfg().RetryLimit)) {
                st.ShortRetries.erase(key);
                st.FailOnce(entry, direction, "文件不完整");
                t.Success = false;
                complete = false;
                st.FlushEnd(false);
                return TQReplyAction::Finish;
            }
        }
        complete = finished;
        t.Success = finished && ok;
        if (finished) {
            st.ShortRetries.erase(key);
        } else if (!t.RetryGroup() && (t.Current.IsTransfer || !entry.Local.empty())) {
            st.FailOnce(entry, direction, "传输未完成");
        }
        st.FlushEnd(t.Success);
        return TQReplyAction::Finish;
    }
    if (code == 500 || code == 501) {
        t.StopDataThreads();
        t.CloseDataAndListen();
        st.FlushEnd(false);
        t.RetryGroup();
        return TQReplyAction::Finish;
    }
    // 4xx and 502-599: the server refused or broke the transfer; reported, not retried.
    t.StopDataThreads();
    t.CloseDataAndListen();
    if (t.Current.IsTransfer || !entry.Local.empty())
        st.FailOnce(entry, direction, Trim(t.ReplyText));
    st.FlushEnd(false);
    {
        std::lock_guard<std::mutex> g(st.Lock);
        if (!upload)
            st.RetrThread.reset();
    }
    t.Success = false;
    return TQReplyAction::Finish;
}

TQReplyAction TQSRThread::HandleRetrReply(int code) {
    return HandleTransferReply(*this, code, false);
}
TQReplyAction TQSRThread::HandleStorReply(int code) {
    return HandleTransferReply(*this, code, true);
}

// ---- REST and ABOR ----

TQReplyAction TQSRThread::HandleRestReply(int code) {
    if (Is2xx(code) || Is1xx(code))
        return TQReplyAction::Wait;
    if (Is3xx(code)) {
        Success = true;
        const int64_t offset = ParseRestOffset(CurrentParams);
        RestOffset = offset < 0 ? 0 : offset;
        State.RestSupported = true;
        return TQReplyAction::Finish;
    }
    if (code == 500 || code == 501) {
        if (State.RestSupported)
            RetryGroup();
        return TQReplyAction::Finish;
    }
    State.RestSupported = false;
    return TQReplyAction::Finish;
}

TQReplyAction TQSRThread::HandleAborReply(int code) {
    if (Is3xx(code))
        return TQReplyAction::Wait;
    TransferPolling(*this, false);
    StopDataThreads();
    CloseDataAndListen();
    DataState->FlushEnd(false);
    if (Is2xx(code)) {
        Session.OnMain([&] { RetryCounters[0] = 0; });
        Success = true;
    } else if (code == 500 || code == 501) {
        InsertHeadText("ABOR");
    }
    return TQReplyAction::Finish;
}

// ---- The data threads ----

void TQSRThread::FlushTransferEnd(bool finalOk) {
    DataState->FlushEnd(finalOk);
}

void TQSRThread::FailCurrentTransfer(const std::string& message) {
    const uint8_t direction = CurrentVerb == "STOR" ? kDirectionUpload : kDirectionDownload;
    DataState->FailOnce(EntryOf(Current, CurrentParams), direction, message);
}

void TQSRThread::StopDataThreads() {
    TQDataState& st = *DataState;
    std::vector<std::shared_ptr<TQDataThread>> threads;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        if (st.ListThread)
            threads.push_back(std::move(st.ListThread));
        if (st.RetrThread)
            threads.push_back(std::move(st.RetrThread));
        if (st.StorThread)
            threads.push_back(std::move(st.StorThread));
        for (auto it = st.Retired.begin(); it != st.Retired.end();) {
            if ((*it)->Finished()) {
                threads.push_back(std::move(*it));
                it = st.Retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    const bool onMain = Session.Main().IsMainThread();
    for (auto& d : threads) {
        d->RequestStop();
        if (onMain) {
            if (st.EventsRunning > 0 && !d->Finished()) {
                // Stopped from inside one of its own events: it waits for that event to return, so
                // it is joined later.
                std::lock_guard<std::mutex> g(st.Lock);
                st.Retired.push_back(std::move(d));
                continue;
            }
            TQDataThread* raw = d.get();
            Session.Main().WaitServing([raw] { return raw->Finished(); });
        }
        d->Join();
    }
}

bool TQSRThread::DataThreadsRunning() const {
    TQDataState& st = *DataState;
    std::lock_guard<std::mutex> g(st.Lock);
    return (st.ListThread && !st.ListThread->Finished()) || (st.RetrThread && !st.RetrThread->Finished()) ||
           (st.StorThread && !st.StorThread->Finished()) || !st.Retired.empty();
}

void TQSRThread::WaitForDataThreads() {
    TQDataState& st = *DataState;
    std::vector<std::shared_ptr<TQDataThread>> running;
    {
        std::lock_guard<std::mutex> g(st.Lock);
        if (st.ListThread)
            running.push_back(st.ListThread);
        if (st.RetrThread)
            running.push_back(st.RetrThread);
        if (st.StorThread)
            running.push_back(st.StorThread);
    }
    const bool onMain = Session.Main().IsMainThread();
    for (auto& d : running) {
        if (onMain) {
            TQDataThread* raw = d.get();
            Session.Main().WaitServing([raw] { return raw->Finished(); });
        }
        d->Join();
    }
}

void TQSRThread::WaitForDataEnd(int ms) {
    DataState->WaitForEnd(std::chrono::milliseconds(ms));
}

} // namespace tarnwick
