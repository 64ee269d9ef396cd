/*
 * The session object on the main thread. Its operations queue command entries in Pending under
 * QueueLock. Connect starts a TQSRThread that takes and runs them and reports back through the
 * host. Engine threads reach event handlers either synchronously through OnMain or queued through
 * Defer and FlushDeferred, and the queued ones are delivered in order before the next hand-over.
 * Alive guards handlers and posted work once destruction starts. EventDepth counts running
 * handlers, so that a stop requested from inside an event retires the thread instead of waiting
 * for it.
 */
#include "engine/TQFtpClient.h"
#include "engine/TQFtpClientHost.h"

#include <chrono>
#include <stdexcept>

#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQDataTransfer.h"
#include "engine/TQReplyValues.h"
#include "engine/TQSRThread.h"
#include "engine/TQSocket.h"

namespace tarnwick {

namespace {
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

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
        // EventDepth is lowered on every path, including both exception paths, so EndThread never
        // sees a stale depth.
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
    // The arguments are copied into the deferred call so that it never refers to the caller's
    // stack. The slot is held by reference, so it must outlive the call.
    Defer([this, &slot, args...]() mutable { Fire(slot, std::move(args)...); });
}

TQFtpClient::TQFtpClient(MainThread& main)
    : MainRef(main), host_(std::make_unique<Host>(*this)), Alive(std::make_shared<bool>(true)),
      AliveWeak(Alive) {}

TQFtpClient::~TQFtpClient() {
    // Reset first, so Fire skips every handler and posted lambdas find their token expired. Only
    // then are threads stopped and joined.
    Alive.reset();
    SignalWake();
    EndThread(false);
    for (auto& t : Retired) {
        t->RequestStop();
        Main().WaitServing([&] { return t->Finished(); });
        t->Join();
    }
    // Items left by the joined threads run here, but any event among them finds the session no
    // longer alive.
    DeliverDeferred();
    Retired.clear();
}

void TQFtpClient::OnMain(const std::function<void()>& fn) {
    if (MainRef.IsMainThread()) {
        fn();
        return;
    }
    // fn is captured by reference, so Invoke must have run it before OnMain returns.
    MainRef.Invoke([&] {
        ++HandOverDepth;
        try {
            // Log lines and other items this thread deferred are delivered before this event,
            // keeping their order.
            DeliverDeferred(); // what this thread left before comes first
            fn();
        } catch (...) {
            --HandOverDepth;
            throw;
        }
        --HandOverDepth;
    });
}

void TQFtpClient::PostToMain(std::function<void()> fn) {
    MainRef.Post([alive = AliveToken(), this, fn = std::move(fn)] {
        // An expired token means the session's destructor has begun, so this is not touched.
        if (alive.lock())
            RunHandedOver(fn, "< A posted event failed");
    });
}

void TQFtpClient::Log(const std::string& line) {
    if (MainRef.IsMainThread())
        Fire(OnLog, line);
    else
        FireLater(OnLog, line);
}

void TQFtpClient::Defer(std::function<void()> fn) {
    std::lock_guard lock(Deferred.Lock);
    Deferred.Items.push_back(std::move(fn));
}

bool TQFtpClient::HasDeferred() {
    std::lock_guard lock(Deferred.Lock);
    return !Deferred.Items.empty();
}

void TQFtpClient::FlushDeferred() {
    {
        std::lock_guard lock(Deferred.Lock);
        if (Deferred.Items.empty() || Deferred.Posted)
            return;
        // At most one delivery is posted at a time. The flag is cleared before delivering, so
        // items added meanwhile can post again.
        Deferred.Posted = true;
    }
    PostToMain([this] {
        {
            std::lock_guard lock(Deferred.Lock);
            Deferred.Posted = false;
        }
        DeliverDeferred();
    });
}

void TQFtpClient::DeliverDeferred() {
    // One item at a time: an item may itself lead here again (a handler that waits for a thread
    // serves its hand-overs), and the later items must still come after it.
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(Deferred.Lock);
            if (Deferred.Items.empty())
                return;
            fn = std::move(Deferred.Items.front());
            Deferred.Items.pop_front();
        }
        RunHandedOver(fn, "< A deferred event failed");
    }
}

void TQFtpClient::RunHandedOver(const std::function<void()>& fn, const char* failure) {
    ++HandOverDepth;
    try {
        // An exception is reported in the log and not passed on, so a failing item never stops the
        // items after it.
        fn();
    } catch (...) {
        ReportError(failure);
    }
    --HandOverDepth;
}

bool TQFtpClient::FiredByEngine() const {
    // Main-thread code counts as the engine's while it runs a hand-over from an engine thread.
    return !MainRef.IsMainThread() || HandOverDepth > 0;
}

void TQFtpClient::HandlerFailed(const char* what) noexcept {
    static thread_local bool reporting = false; // OnLog itself may be the handler that failed
    if (reporting)
        return;
    reporting = true;
    try {
        const std::string line = std::string("< An event handler failed: ") + (what ? what : "unknown error");
        // OnLog is called directly rather than through Fire, and an exception from it is
        // swallowed.
        if (OnLog)
            OnLog(*this, line);
    } catch (...) {
    }
    reporting = false;
}

void TQFtpClient::ReportError(const std::string& line) noexcept {
    try {
        // Any exception is swallowed, so the noexcept promise holds even when OnLog rethrows.
        Fire(OnLog, line);
    } catch (...) {
    }
}

// ---- Queue primitives ----

void TQFtpClient::Append(TQQueueEntry entry) {
    // The text is copied before the entry is moved into the queue. The thread is notified and the
    // event (0, index -1 for an append) fired only after the lock is released.
    const std::string text = entry.Text;
    {
        std::lock_guard lock(QueueLock());
        Pending.push_back(std::move(entry));
    }
    if (Thread)
        Thread->QueueGrew();
    Fire(OnQueueChanged, 0, text, -1);
}

void TQFtpClient::AddEntry(const TQQueueEntry& entry) {
    Append(entry);
}

void TQFtpClient::InsertEntry(int index, const TQQueueEntry& entry) {
    {
        std::lock_guard lock(QueueLock());
        // Out-of-range indexes are clamped: -3 becomes 0, and 10 with four pending entries becomes
        // 4.
        if (index < 0)
            index = 0;
        if (index > static_cast<int>(Pending.size()))
            index = static_cast<int>(Pending.size());
        Pending.insert(Pending.begin() + index, entry);
    }
    if (Thread)
        Thread->QueueGrew();
    Fire(OnQueueChanged, 1, entry.Text, index);
}

void TQFtpClient::InsertHead(const TQQueueEntry& entry) {
    InsertEntry(0, entry);
}

void TQFtpClient::ReplaceEntry(int index, const TQQueueEntry& entry) {
    {
        std::lock_guard lock(QueueLock());
        // An index outside the queue changes nothing and fires no event.
        if (index < 0 || index >= static_cast<int>(Pending.size()))
            return;
        Pending[index] = entry;
    }
    Fire(OnQueueChanged, 2, entry.Text, index);
}

TQQueueEntry TQFtpClient::RemoveHead(int code) {
    TQQueueEntry head;
    {
        std::lock_guard lock(QueueLock());
        // An empty queue gives a default entry and fires no event.
        if (Pending.empty())
            return head;
        head = std::move(Pending.front());
        Pending.pop_front();
    }
    Fire(OnQueueHeadRemoved, CommandVerb(head.Text), head.Tag, code, true, CommandParams(head.Text));
    return head;
}

void TQFtpClient::EraseEntry(int index) {
    const std::string text = Pending[index].Text;
    // The event fires while the entry is still in the queue.
    Fire(OnQueueItemDeleted, index, text);
    std::lock_guard lock(QueueLock());
    Pending.erase(Pending.begin() + index);
}

// ---- Queuing operations ----

void TQFtpClient::List(const std::string& path, int64_t tag) {
    // With any proxy type, data connections are switched to passive for this and later commands.
    if (Config.ProxyType != 0)
        St.DataConnectionMode = TDataConnectionMode::Passive;
    const std::string p = Trim(path);
    if (p.empty())
        Append(TQQueueEntry::Command("PWD"));
    // With "/pub" this queues CWD /pub, PWD, PASV and "LIST -al", the listing then running in the
    // changed directory. An empty path queues PWD, the data command and the listing.
    if (Config.ListByChangeDir && !p.empty()) {
        Append(TQQueueEntry::Command("CWD " + p));
        Append(TQQueueEntry::Command("PWD"));
    }
    Append(TQQueueEntry::Command(St.DataConnectionMode == TDataConnectionMode::Passive ? "PASV" : "PORT"));
    if (Config.ListByChangeDir)
        Append(TQQueueEntry::Command("LIST -al", tag));
    else
        Append(TQQueueEntry::Command(p.empty() ? std::string("LIST") : "LIST " + p, tag));
}

void TQFtpClient::Retrieve(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                           bool withSize, bool resume, int64_t size) {
    if (Config.ProxyType != 0)
        St.DataConnectionMode = TDataConnectionMode::Passive;
    if (withMdtm)
        Append(TQQueueEntry::Command("MDTM " + remote, tag));
    if (withSize)
        Append(TQQueueEntry::Command("SIZE " + remote, tag));
    Append(
        TQQueueEntry::Command(St.DataConnectionMode == TDataConnectionMode::Passive ? "PASV" : "PORT", tag));
    if (resume) {
        // The offset is the local size at queue time; a missing file gives "REST 0".
        const int64_t n = GetLocalFileSize(local);
        Append(TQQueueEntry::Command("REST " + std::to_string(n < 0 ? 0 : n), tag));
    }
    // When SIZE is queued, the entry's size stays unknown (-1) instead of the size passed in.
    Append(TQQueueEntry::Transfer("RETR", remote, local, withSize ? -1 : size, tag));
}

void TQFtpClient::Store(const std::string& local, const std::string& remote, int64_t tag, bool withMdtm,
                        bool withSize, int64_t size) {
    if (Config.ProxyType != 0)
        St.DataConnectionMode = TDataConnectionMode::Passive;
    if (withMdtm)
        Append(TQQueueEntry::Command("MDTM " + remote, tag));
    if (withSize)
        Append(TQQueueEntry::Command("SIZE " + remote, tag));
    Append(
        TQQueueEntry::Command(St.DataConnectionMode == TDataConnectionMode::Passive ? "PASV" : "PORT", tag));
    // The REST 0 is queued only together with SIZE.
    if (withSize)
        Append(TQQueueEntry::Command("REST 0", tag));
    Append(TQQueueEntry::Transfer("STOR", remote, local, size, tag));
}

void TQFtpClient::DeleteFile(const std::string& path, int64_t tag) {
    Append(TQQueueEntry::Command("DELE " + path, tag));
}

void TQFtpClient::MakeDir(const std::string& path, int64_t tag) {
    std::string p = path;
    // Only "/" is cut: on Unix servers a trailing backslash belongs to the name.
    if (p.size() > 1 && p.back() == '/')
        p.pop_back();
    Append(TQQueueEntry::Command("MKD " + p, tag));
}

void TQFtpClient::RemoveDir(const std::string& path, int64_t tag) {
    Append(TQQueueEntry::Command("RMD " + path, tag));
}

void TQFtpClient::ChangeDir(const std::string& path, int64_t tag) {
    Append(TQQueueEntry::Command(path.empty() ? std::string("CWD /") : "CWD " + path, tag));
}

void TQFtpClient::PrintDir(int64_t tag) {
    Append(TQQueueEntry::Command("PWD", tag));
}

void TQFtpClient::RenameRaw(const std::string& from, const std::string& to, int64_t tag) {
    // Renaming the root is ignored. The RNFR entry carries no tag, so only the RNTO entry reports
    // under the caller's tag.
    if (from == "/")
        return;
    Append(TQQueueEntry::Command("RNFR " + from));
    Append(TQQueueEntry::Command("RNTO " + to, tag));
}

void TQFtpClient::Rename(const std::string& from, const std::string& toDir, int64_t tag) {
    if (from == "/")
        return;
    std::string name;
    size_t end = from.size();
    // Trailing slashes are skipped: "/a/b/" moved into "/c" gives the name "b" and the target
    // "/c/b".
    while (end > 0 && from[end - 1] == '/')
        --end;
    const auto slash = from.rfind('/', end == 0 ? 0 : end - 1);
    name = from.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1));
    std::string to = toDir;
    if (to.empty() || to.back() != '/')
        to += '/';
    RenameRaw(from, to + name, tag);
}

void TQFtpClient::Chmod(const std::string& path, const std::string& mode, int64_t tag) {
    Append(TQQueueEntry::Command("SITE CHMOD " + mode + " " + path, tag));
}

void TQFtpClient::ChangePassword(const std::string& oldPassword, const std::string& newPassword,
                                 int64_t tag) {
    Append(TQQueueEntry::Command("SITE PSWD " + oldPassword + " " + newPassword, tag));
}

void TQFtpClient::AddCommand(const std::string& text, int64_t tag) {
    Append(TQQueueEntry::Command(text, tag));
}

void TQFtpClient::InsertCommand(int index, const std::string& text, int64_t tag) {
    InsertEntry(index, TQQueueEntry::Command(text, tag));
}

void TQFtpClient::AddLocalCommand(const std::string& text, int64_t tag) {
    // Only texts that begin with a digit are accepted; anything else throws before being queued.
    if (text.empty() || !IsDigitChar(text[0]))
        throw std::runtime_error("Custom Command format error.");
    Append(TQQueueEntry::Command(text, tag));
}

// ---- Other operations ----

void TQFtpClient::Connect(bool loginOnly) {
    // Any previous thread is stopped and joined first, so the new one starts from an empty queue
    // and a cleared state.
    EndThread(false);
    St.SystemType.clear();
    ClearQueue();
    ClearListing();
    St.FeatureLines.clear();
    St.History.clear();

    const TQFtpSettings& c = Config;
    // The security commands come first (AUTH then PBSZ, or PBSZ alone for implicit TLS), then
    // USER. PROT P is always last.
    if (c.SecurityMode == TSecurityMode::AuthSsl) {
        Append(TQQueueEntry::Command("AUTH SSL"));
        Append(TQQueueEntry::Command("PBSZ 0"));
    } else if (c.SecurityMode == TSecurityMode::Implicit) {
        Append(TQQueueEntry::Command("PBSZ 0"));
    } else if (c.SecurityMode == TSecurityMode::AuthTls) {
        Append(TQQueueEntry::Command("AUTH TLS"));
        Append(TQQueueEntry::Command("PBSZ 0"));
    }
    Append(TQQueueEntry::Command("USER " + c.UserName));
    if (!loginOnly) {
        Append(TQQueueEntry::Command("SYST"));
        if (c.SendClnt)
            Append(TQQueueEntry::Command("CLNT Tarnwick"));
        if (c.SendFeat)
            Append(TQQueueEntry::Command("FEAT"));
        if (c.Utf8Mode == TUtf8Mode::Always)
            Append(TQQueueEntry::Command("OPTS UTF8 ON"));
        if (c.UseModeZ)
            Append(TQQueueEntry::Command("MODE Z"));
        Append(TQQueueEntry::Command(c.TransferType == TTransferType::Ascii ? "TYPE A" : "TYPE I"));
        Append(TQQueueEntry::Command("REST 0"));
    }
    if (IsTls(c.SecurityMode))
        Append(TQQueueEntry::Command("PROT P"));

    St.TransferDirection = 0;
    St.TransferFile.clear();
    St.ModeZActive = false;
    St.RestSupported = false;
    St.SiteChmodSupported = false;
    St.SitePswdSupported = false;
    St.Charset.Reset(c.LegacyCharset, &St.Utf8Active);
    St.RemoteFileSize = 0;
    St.CommandBytes = 0;
    St.ReplyBytes = 0;
    St.UploadBytes = 0;
    St.DownloadBytes = 0;
    St.Transferring = false;
    St.Listing = false;
    St.AbortRequested = false;

    // The thread works on this copy, so changes to Config after Connect do not reach it.
    Snapshot = Config;
    // Active-mode ports start at a random place in the range.
    const uint16_t low = std::min(Snapshot.PortRangeLow, Snapshot.PortRangeHigh),
                   high = std::max(Snapshot.PortRangeLow, Snapshot.PortRangeHigh);
    const auto seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // With limits 50000 and 50009 the span is 10, so first is 50000 plus seed modulo 10. Limits
    // given in reverse order are swapped by min and max.
    const uint16_t first = static_cast<uint16_t>(low + seed % (static_cast<uint64_t>(high - low) + 1));
    // The thread starts with no retries counted and no login attempts made.
    Thread = std::make_unique<TQSRThread>(*host_, Snapshot, first);
    Thread->Start();
}

void TQFtpClient::EndThread(bool clearAfter) {
    if (Thread) {
        Thread->RequestStop();
        // EventDepth above zero means this runs inside one of this session's handlers.
        if (EventDepth > 0) {
            // Called from inside one of our own events: the thread waits for that event to return,
            // so waiting for it here would never end. It is joined once it has ended.
            Retired.push_back(std::move(Thread));
        } else {
            TQSRThread* t = Thread.get();
            MainRef.WaitServing([t] { return t->Finished(); });
            t->Join();
            DeliverDeferred(); // its last events (they may refer to it), before the owner goes on
            Thread.reset();
        }
    }
    if (clearAfter) {
        // Only with clearAfter are the queue, history, listing and features cleared; Connect does
        // its own clearing.
        ClearQueue();
        St.History.clear();
        ClearListing();
        St.FeatureLines.clear();
    }
}

void TQFtpClient::ReapRetired() {
    // A finished thread left its last work in one hand-over before it ended; what may still wait
    // here (it refers to the thread) goes before the thread does.
    if (EventDepth == 0)
        DeliverDeferred();
    for (auto it = Retired.begin(); it != Retired.end();) {
        // A thread is joined only once it has finished and no event is running. The others wait
        // for a later call.
        if ((*it)->Finished() && EventDepth == 0) {
            (*it)->Join();
            it = Retired.erase(it);
        } else {
            ++it;
        }
    }
}

std::weak_ptr<bool> TQFtpClient::AliveToken() const {
    return AliveWeak;
}

void TQFtpClient::Reset() {
    SignalWake();
    EndThread(true);
}

void TQFtpClient::ClearQueue() {
    {
        std::lock_guard lock(QueueLock());
        Pending.clear();
    }
    // OnQueueCleared fires even when the queue was already empty.
    Fire(OnQueueCleared);
}

void TQFtpClient::DeleteQueueCommand(int index) {
    // Only the main thread may call this.
    if (!MainRef.IsMainThread())
        throw std::runtime_error("DeleteQueueCommand Error.");
    if (index < 0 || index >= static_cast<int>(Pending.size()))
        return;
    const std::string text = Pending[index].Text;
    Fire(OnQueueItemDeleted, index, text);
    bool empty = false;
    {
        std::lock_guard lock(QueueLock());
        // Checked again, because the handler fired just before may have changed the queue.
        if (index < static_cast<int>(Pending.size()))
            Pending.erase(Pending.begin() + index);
        empty = Pending.empty();
    }
    if (empty) {
        // When the queue empties, a thread that is not ready is forced ready. OnCommandDone then
        // reports the deleted verb with tag 0, code 0 and success.
        if (Thread && !Thread->IsReady())
            Thread->ForceReady();
        Fire(OnCommandDone, CommandVerb(text), int64_t(0), 0, true, CommandParams(text));
    }
}

std::string TQFtpClient::GetQueueCommand(int index) const {
    if (!MainRef.IsMainThread())
        throw std::runtime_error("DeleteQueueCommand Error.");
    if (index < 0 || index >= static_cast<int>(Pending.size()))
        return {};
    return Pending[index].Text;
}

bool TQFtpClient::QueueHasLogin() const {
    if (!MainRef.IsMainThread())
        throw std::runtime_error("GetIsQueueHaveCommandHead Error.");
    // Only the first 21 entries are searched for a USER command.
    const size_t n = std::min<size_t>(Pending.size(), 21);
    for (size_t i = 0; i < n; ++i)
        if (StartsWithNoCase(Pending[i].Text, "USER"))
            return true;
    return false;
}

void TQFtpClient::StopDataThreads() {
    if (Thread)
        Thread->StopDataThreads();
}

void TQFtpClient::RequestAbort(bool flag) {
    // A request made while nothing is transferring is dropped.
    if (St.Transferring)
        St.AbortRequested = flag;
}

bool TQFtpClient::IsIdle() const {
    if (!Pending.empty())
        return false;
    // A queue that is not empty always means busy. A missing or finished thread means idle;
    // otherwise the thread must be ready and neither transferring nor listing.
    if (!Thread || Thread->Finished())
        return true;
    return Thread->IsReady() && !St.Transferring && !St.Listing;
}

int64_t TQFtpClient::ConnectTime() const {
    const int64_t since = St.ConnectedSinceMs.load();
    if (since < 0)
        return -1;
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    // Whole seconds, rounded down: 2999 ms gives 2.
    return (now - since) / 1000;
}

bool TQFtpClient::IsConnected() const {
    // Relies on ConnectedSinceMs staying -1 while there is no control connection.
    return ConnectTime() >= 0;
}

int TQFtpClient::ReplyCode(const std::string& text) {
    return ReplyCodeOf(text);
}

TDateTime TQFtpClient::ParseMdtm(const std::string& text) {
    return ParseMdtmTime(text);
}

TDateTime TQFtpClient::UtcToLocal(TDateTime utc) {
    return UtcToLocalTime(utc);
}

int64_t TQFtpClient::GetLocalFileSize(const std::string& path) {
    return LocalFileSize(path);
}

int TQFtpClient::FindTransferInQueue(int start, int count, std::string& local, std::string& remote,
                                     int& index) const {
    index = -1;
    if (count < 1)
        return 0;
    // Scans from max(start, 0) up to start + count, capped at the queue size. So start -2 with
    // count 5 looks at entries 0 to 2 only.
    for (int i = std::max(start, 0); i < start + count && i < static_cast<int>(Pending.size()); ++i) {
        const auto& e = Pending[i];
        const bool stor = StartsWithNoCase(e.Text, "STOR"), retr = StartsWithNoCase(e.Text, "RETR");
        if (!stor && !retr)
            continue;
        if (e.IsTransfer) {
            local = e.Local;
            remote = e.Remote;
        } else {
            remote = CommandParams(e.Text);
            local.clear();
        }
        index = i;
        // 1 for STOR, 2 for RETR; 0, with index -1, when none is found.
        return stor ? 1 : 2;
    }
    return 0;
}

// ---- TLS and addresses of the control connection ----

#define TQ_CONTROL_GETTER(type, name, fallback)                                                              \
    type TQFtpClient::name() const {                                                                         \
        return Thread ? Thread->ControlSocket().name() : fallback;                                           \
    }
// Each getter reads the control socket of the current thread and returns the fallback when there
// is no thread.
TQ_CONTROL_GETTER(std::string, CipherName, std::string())
TQ_CONTROL_GETTER(int, CipherBits, 0)
TQ_CONTROL_GETTER(std::string, PeerSubject, std::string())
TQ_CONTROL_GETTER(std::string, PeerIssuer, std::string())
TQ_CONTROL_GETTER(std::string, PeerSubjectCN, std::string())
TQ_CONTROL_GETTER(std::string, PeerIssuerCN, std::string())
TQ_CONTROL_GETTER(std::string, LocalAddress, std::string())
TQ_CONTROL_GETTER(std::string, PeerAddress, std::string())

std::string TQFtpClient::ServerAddress() const {
    return Thread ? Thread->ServerAddress() : std::string();
}
#undef TQ_CONTROL_GETTER

void TQFtpClient::CertificateFields(bool subject, std::string& L, std::string& OU, std::string& O,
                                    std::string& emailAddress, std::string& CN, std::string& C,
                                    std::string& ST) const {
    if (Thread)
        Thread->ControlSocket().CertificateFields(subject, L, OU, O, emailAddress, CN, C, ST);
}

TQTlsVerifyResult TQFtpClient::TlsVerifyResult() const {
    return Thread ? Thread->VerifyCopy() : TQTlsVerifyResult{};
}

std::string TQFtpClient::WinsockErrorText(int code) {
    return tarnwick::WinsockErrorText(code);
}

// ---- Wake-up event ----

void TQFtpClient::SignalWake() {
    if (Thread)
        Thread->Wake();
    for (auto& t : Retired)
        t->Wake();
}

// ---- Host of the control thread ----

void TQFtpClient::ControlThreadEnded() {
    MainRef.Wake();
    // A thread stopped from inside one of the session's events is joined from here.
    MainRef.Post([alive = AliveToken(), this] {
        if (alive.lock())
            ReapRetired();
    });
}

std::optional<TQListing> TQFtpClient::TakeParsedListing() {
    std::optional<TQListing> records = std::move(St.ParsedListing);
    // A moved-from optional can still hold a value, so reset leaves ParsedListing empty.
    St.ParsedListing.reset();
    return records;
}

void TQFtpClient::FireConnecting() {
    Fire(OnConnecting);
}
void TQFtpClient::FireConnect(bool success, int result) {
    Fire(OnConnect, success, result);
}
void TQFtpClient::FireDisconnect() {
    Fire(OnDisconnect);
}
void TQFtpClient::FireProxyConnecting() {
    Fire(OnProxyConnecting);
}
void TQFtpClient::FireProxyConnected() {
    Fire(OnProxyConnected);
}
void TQFtpClient::FireProxyFailed() {
    Fire(OnProxyFailed);
}
void TQFtpClient::FireProxyNegotiated(bool success) {
    Fire(OnProxyNegotiated, success);
}
void TQFtpClient::FireTlsHandshakeStart() {
    Fire(OnTlsHandshakeStart);
}
void TQFtpClient::FireTlsHandshakeDone(bool& accept) {
    // accept goes on as an lvalue, so a handler that takes it by reference can change the caller's
    // decision.
    Fire(OnTlsHandshakeDone, accept);
}
void TQFtpClient::FireTlsHandshakeFailed() {
    Fire(OnTlsHandshakeFailed);
}
void TQFtpClient::FireLogin(bool success) {
    Fire(OnLogin, success);
}
void TQFtpClient::FireBeforeCommand(const std::string& verb, bool& remove, bool& execute, int64_t tag,
                                    const std::string& params) {
    // remove and execute are passed by reference, so handlers can set them for the caller.
    Fire(OnBeforeCommand, verb, remove, execute, tag, params);
}
void TQFtpClient::FireLocalCommand(bool previousSuccess, std::string& text) {
    // text goes on by reference, so a handler can rewrite the local command before it is used.
    Fire(OnLocalCommand, previousSuccess, text);
}
void TQFtpClient::FireCommandSent(const std::string& verb, int64_t tag, int code, bool success,
                                  const std::string& params) {
    Fire(OnCommandSent, verb, tag, code, success, params);
}
void TQFtpClient::FireCommandWaiting(const std::string& verb, int seconds, const std::string& params) {
    Fire(OnCommandWaiting, verb, seconds, params);
}
void TQFtpClient::FireCommandDone(const std::string& verb, int64_t tag, int code, bool success,
                                  const std::string& params) {
    Fire(OnCommandDone, verb, tag, code, success, params);
}
void TQFtpClient::FireListStart(const std::string& path) {
    Fire(OnListStart, path);
}
void TQFtpClient::FireListProgress(int direction, int64_t bytes) {
    Fire(OnListProgress, direction, bytes);
}
void TQFtpClient::FireListEnd(const std::string& path) {
    Fire(OnListEnd, path);
}
void TQFtpClient::FireListReceived(const TQListingLines& lines, const std::string& path) {
    Fire(OnListReceived, lines, path);
}
void TQFtpClient::FireTransferStart(const std::string& remote, bool ok, int direction,
                                    const std::string& local, int64_t size, int64_t position) {
    Fire(OnTransferStart, remote, ok, direction, local, size, position);
}
void TQFtpClient::FireTransferProgress(int direction, int64_t bytes) {
    Fire(OnTransferProgress, direction, bytes);
}
void TQFtpClient::FireTransferEnd(const std::string& remote, bool ok, int direction, const std::string& local,
                                  int64_t size, int64_t position) {
    Fire(OnTransferEnd, remote, ok, direction, local, size, position);
}
void TQFtpClient::FireTransferFailed(const std::string& remote, int64_t size, int direction,
                                     const std::string& message, const std::string& local) {
    Fire(OnTransferFailed, remote, size, direction, message, local);
}

} // namespace tarnwick
