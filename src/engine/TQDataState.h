#pragma once
// The state the data connections of one control thread share: the data threads themselves, the
// worker that runs downloads and uploads, and the TQDataHost those threads report through. Every
// event goes to the main thread: progress posted and coalesced (the last figures always before the
// end), the others delivered with the control thread's next hand-over or waited for. Used by
// TQSRThreadData.cpp only.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/MainThread.h"
#include "engine/TQDataTransfer.h"
#include "engine/TQEngineState.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQGetDirThread.h"
#include "engine/TQRetrThread.h"
#include "engine/TQSRThread.h"
#include "engine/TQSessionHost.h"
#include "engine/TQStorThread.h"

namespace tarnwick {

class TQDataState final : public TQDataHost {
public:
    explicit TQDataState(TQSRThread& thread) : T(thread), S(thread.Session), E(thread.State) {}

    TQSRThread& T;
    TQSessionHost& S;
    TQEngineState& E; // the session's state
    // Runs the download and upload threads' bodies; declared first, so that it goes last.
    TQDataWorker Workers;

    std::mutex Lock; // the thread objects, between the main and the control thread
    std::shared_ptr<TQGetDirThread> ListThread;
    std::shared_ptr<TQRetrThread> RetrThread;
    std::shared_ptr<TQStorThread> StorThread;
    std::vector<std::shared_ptr<TQDataThread>> Retired; // stopped inside one of their own events
    std::atomic<int> EventsRunning{0};
    std::mutex FileLock;
    std::string PendingFile; // TransferFile to show from the next transfer event on

    // Transfer progress is posted, not waited for: the data thread leaves its latest figures here
    // and queues one delivery at a time, at most every kProgressInterval. Figures that arrive
    // meanwhile replace the waiting ones. Every other transfer event delivers what is left first,
    // so that the last progress always comes before the end. Shared with the queued delivery,
    // which may run after this state has gone.
    // A listing's byte count goes the same way, through a slot of its own.
    struct ProgressSlot {
        explicit ProgressSlot(bool listing) : Listing(listing) {}
        const bool Listing; // OnListProgress, else OnTransferProgress
        std::mutex Lock;
        bool Pending = false; // figures not delivered yet
        bool Posted = false;  // a delivery is queued on the main thread
        int Direction = 0;
        int64_t Position = 0;
        std::chrono::steady_clock::time_point LastPosted{};
    };
    static constexpr std::chrono::milliseconds kProgressInterval{200};
    std::shared_ptr<ProgressSlot> Progress = std::make_shared<ProgressSlot>(false);
    std::shared_ptr<ProgressSlot> ListFigures = std::make_shared<ProgressSlot>(true);

    // Fires the waiting figures, if any (through the session's hand-over when off the main thread).
    static void DeliverProgress(TQSessionHost& session, ProgressSlot& slot) {
        int direction = 0;
        int64_t position = 0;
        {
            std::lock_guard<std::mutex> g(slot.Lock);
            if (!slot.Pending)
                return;
            slot.Pending = false;
            direction = slot.Direction;
            position = slot.Position;
        }
        if (slot.Listing)
            session.FireListProgress(direction, position);
        else
            session.FireTransferProgress(direction, position);
    }

    std::string TakeTransferFile() { // any thread: what TransferFile shows from the next event on
        std::lock_guard<std::mutex> g(FileLock);
        return PendingFile;
    }
    // The server never reached our active-mode listen socket: its final reply (an error, or even a
    // 226) ends the command, and the group is queued again. Control thread only.
    bool RetryAfterFinal = false;
    std::mutex EndLock;
    std::condition_variable EndSignal;
    uint64_t Ends = 0; // data threads that finished their data (under EndLock)

    // Small transfers end within moments: waiting for that here lets the final reply be read at
    // once, where the polling tick would add its latency to every file. Long transfers go back to
    // the command loop after the bound (aborts are handled there).
    void WaitBriefly(uint64_t endsBefore) {
        std::unique_lock<std::mutex> g(EndLock);
        EndSignal.wait_for(g, std::chrono::milliseconds(50), [&] { return Ends != endsBefore; });
    }
    // Until the data thread under way has finished its data (DataThreadEnded), at most ms.
    void WaitForEnd(std::chrono::milliseconds ms) {
        std::unique_lock<std::mutex> g(EndLock);
        EndSignal.wait_for(g, ms, [&] { return !E.Transferring.load(); });
    }
    uint64_t EndCount() {
        std::lock_guard<std::mutex> g(EndLock);
        return Ends;
    }
    struct EndRecord {
        TQTransferEntry Entry;
        uint8_t Direction = 0;
        bool Ok = false;
        int64_t Position = 0;
        bool Valid = false;
    };
    std::mutex PendingEndLock;
    EndRecord PendingEnd; // left by the last download or upload thread, not fired yet

    // Downloads that ended short of their announced size, by remote|local: how often they were
    // queued again. A server that keeps cutting the file short must end in a reported failure.
    std::map<std::string, int> ShortRetries;

    // ---- TQDataHost ----
    // Deferred: the control thread delivers it with its next hand-over, or posts it before it waits.
    void Log(const std::string& line) override { S.Log(line); }
    void ListStart(const std::string& path) override {
        Restart(*ListFigures);
        Fire([&] { S.FireListStart(path); });
    }
    void ListProgress(int64_t bytes) override {
        if (Note(*ListFigures, 2, bytes))
            PostProgress(ListFigures);
    }
    void ListEnd(const std::string& path) override {
        Fire([&] {
            DeliverProgress(S, *ListFigures);
            S.FireListEnd(path);
        });
    }
    void SetListing(TQListingLines lines, std::optional<TQListing> parsed) override {
        S.OnMain([&] {
            E.ListingLines = std::move(lines);
            E.ParsedListing = std::move(parsed);
        });
    }
    // TransferFile is applied inside the hand-over of the event that follows, so that a small file
    // costs one main-thread round trip less at its start and at its end. Nothing waits for the
    // owner here: the start is deferred (in order with everything else) and the data moves on; the
    // first progress delivery takes it along, or the control thread's next hand-over.
    void TransferStart(const TQTransferEntry& e, uint8_t direction, int64_t position) override {
        // The first figures wait one interval like the later ones, or until the thread would block
        // (BeforeWait): a small file's end brings them along with no delivery of its own.
        Restart(*Progress);
        // The figures of the transfer before went out with its end, which comes earlier; the
        // figures waiting now are this transfer's own and follow its start.
        S.Defer([this, e, direction, position, file = TakeTransferFile()] {
            E.TransferFile = file;
            S.FireTransferStart(e.Remote, true, int(direction), e.Local, e.Size, position);
        });
    }
    void TransferProgress(uint8_t direction, int64_t position) override {
        if (Note(*Progress, int(direction), position))
            PostProgress(Progress);
    }
    void BeforeWait() override {
        for (const auto& slot : {Progress, ListFigures}) {
            {
                std::lock_guard<std::mutex> g(slot->Lock);
                if (!slot->Pending || slot->Posted)
                    continue;
                slot->Posted = true;
                slot->LastPosted = std::chrono::steady_clock::now();
            }
            PostProgress(slot);
        }
    }
    // Leaves the figures in the slot; true when a delivery is to be posted for them now.
    static bool Note(ProgressSlot& slot, int direction, int64_t position) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> g(slot.Lock);
        slot.Pending = true;
        slot.Direction = direction;
        slot.Position = position;
        if (slot.Posted || now - slot.LastPosted < kProgressInterval)
            return false;
        slot.Posted = true;
        slot.LastPosted = now;
        return true;
    }
    static void Restart(ProgressSlot& slot) {
        std::lock_guard<std::mutex> g(slot.Lock);
        slot.LastPosted = std::chrono::steady_clock::now();
    }
    void PostProgress(const std::shared_ptr<ProgressSlot>& figures) {
        S.PostToMain([slot = figures, session = &S] {
            {
                std::lock_guard<std::mutex> g(slot->Lock);
                slot->Posted = false;
            }
            session->DeliverDeferred(); // the transfer's start comes before its figures
            DeliverProgress(*session, *slot);
        });
    }
    // The end of a transfer's data is not its success: the control thread fires OnTransferEnd once
    // the final reply has come (or the connection has gone), through FlushTransferEnd.
    void TransferEnd(const TQTransferEntry& e, uint8_t direction, bool ok, int64_t position) override {
        std::lock_guard<std::mutex> g(PendingEndLock);
        PendingEnd = EndRecord{e, direction, ok, position, true};
    }
    void FlushEnd(bool finalOk) {
        EndRecord end;
        {
            std::lock_guard<std::mutex> g(PendingEndLock);
            end = PendingEnd;
            PendingEnd.Valid = false;
        }
        if (!end.Valid)
            return;
        const bool ok = end.Ok && finalOk;
        // Deferred like the command's end that follows it, and delivered in the same round trip.
        S.Defer([this, end, ok, file = TakeTransferFile()] {
            DeliverProgress(S, *Progress);
            E.TransferFile = file;
            S.FireTransferEnd(end.Entry.Remote, ok, int(end.Direction), end.Entry.Local, end.Entry.Size,
                              end.Position);
        });
    }
    void ThreadFinished() override { S.Main().WakeServing(); }
    void TransferFailed(const TQTransferEntry& e, uint8_t direction, const std::string& message) override {
        FailOnce(e, direction, message);
    }
    void SetTransferState(uint8_t direction, const std::string& remote) override {
        E.TransferDirection = direction;
        std::lock_guard<std::mutex> g(FileLock);
        PendingFile = remote;
    }
    void AddReplyBytes(int64_t n) override { E.ReplyBytes += static_cast<uint64_t>(n); }
    void AddDownloadBytes(int64_t n) override { E.DownloadBytes += static_cast<uint64_t>(n); }
    void AddUploadBytes(int64_t n) override { E.UploadBytes += static_cast<uint64_t>(n); }
    void SetDataFlowed() override { E.DataFlowed = true; }
    int64_t DownloadLimit() override { return E.DownloadSpeedLimit.load(); }
    int64_t UploadLimit() override { return E.UploadSpeedLimit.load(); }
    void DataThreadEnded(bool listing) override {
        E.Transferring = false;
        if (listing)
            E.Listing = false;
        T.RestartCommandTimer();
        {
            std::lock_guard<std::mutex> g(EndLock);
            ++Ends;
        }
        EndSignal.notify_all();
    }

    // OnTransferFailed fires at most once per sent command, whichever thread notices first; the
    // check runs on the main thread, which serialises the two.
    void FailOnce(const TQTransferEntry& e, uint8_t direction, const std::string& message) {
        Fire([&] {
            DeliverProgress(S, *Progress);
            if (T.TransferFailedFired)
                return;
            T.TransferFailedFired = true;
            S.FireTransferFailed(e.Remote, e.Size, int(direction), message, e.Local);
        });
    }

private:
    template <typename Fn> void Fire(Fn&& fn) {
        ++EventsRunning;
        try {
            fn();
        } catch (...) {
            --EventsRunning;
            throw;
        }
        --EventsRunning;
    }
};

} // namespace tarnwick
