#pragma once
// The state of a session that its engine threads keep: flags and figures that cross threads
// (atomics), and the texts and lists that only the main thread touches. The session owns it and
// shows its owner read-only views (TQFtpClient::State and the text accessors); the control thread
// and its data connections reach it through the session's host (TQSessionHost::EngineState).
#include "common/Modes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "common/DateTime.h"
#include "engine/TQListing.h"
#include "engine/TQQueueEntry.h"
#include "engine/TQSessionState.h"
#include "engine/TQWireCharset.h"

namespace tarnwick {

struct TQEngineState {
    // ---- Any thread ----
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
    // Milliseconds of a steady clock since the control connection was made, -1 when not connected.
    std::atomic<int64_t> ConnectedSinceMs{-1};

    // ---- Any thread, set by the owner as well ----
    // The control thread switches it when one data mode fails; transfers force passive with a proxy.
    std::atomic<TDataConnectionMode> DataConnectionMode{TDataConnectionMode::Passive};
    std::atomic<int64_t> UploadSpeedLimit{0}; // KB/s, 0 = unlimited; applies at once
    std::atomic<int64_t> DownloadSpeedLimit{0};
    // Listings are also read into records (ParsedListing) while they arrive, for an owner that
    // wants records: the parse then runs while the server is still sending. Read at each listing.
    std::atomic<bool> ParseListingsAhead{false};

    // ---- Main thread only ----
    std::string CurrentDir;
    std::string SystemType;
    std::string TransferFile;
    std::vector<std::string> FeatureLines;
    TQListingLines ListingLines;
    // The records of ListingLines, read while the listing arrived: only when ParseListingsAhead
    // asked for them and the listing's bytes needed no decoding; else empty.
    std::optional<TQListing> ParsedListing;
    std::deque<TQQueueEntry> History; // the last 7 commands sent ("PORT" without its argument)
    static constexpr size_t kHistoryLimit = 7;

    void ClearListing() {
        ListingLines.clear();
        ParsedListing.reset();
    }
    void AddHistory(const TQQueueEntry& entry) {
        History.push_back(entry);
        while (History.size() > kHistoryLimit)
            History.pop_front();
    }
    TQSessionState Snapshot() const {
        TQSessionState s;
        s.Connected = Connected;
        s.Transferring = Transferring;
        s.Listing = Listing;
        s.Utf8Active = Utf8Active;
        s.ModeZActive = ModeZActive;
        s.RestSupported = RestSupported;
        s.SitePswdSupported = SitePswdSupported;
        s.SiteChmodSupported = SiteChmodSupported;
        s.RemoteFileTime = RemoteFileTime;
        s.RemoteFileSize = RemoteFileSize;
        s.CommandBytes = CommandBytes;
        s.ReplyBytes = ReplyBytes;
        s.UploadBytes = UploadBytes;
        s.DownloadBytes = DownloadBytes;
        s.TransferDirection = TransferDirection;
        s.LastCommandTag = LastCommandTag;
        s.SpeedClass = SpeedClass;
        return s;
    }
};

} // namespace tarnwick
