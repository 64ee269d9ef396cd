#pragma once
// Pieces shared by the control thread's data-connection handling and the three data threads:
// transfer entries, local name rules, resume rules, and the narrow interface through which a data
// thread reports to its session.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TQListing.h"

namespace tarnwick {

class TQSocket;
class TQWireCharset;
class TQTlsContext;

enum : uint8_t { kDirectionUpload = 1, kDirectionDownload = 2 };

// A download or upload entry. The three parts are kept apart: a remote name may contain "|", quotes
// or anything else a Unix file name may, and must never choose the local path.
struct TQTransferEntry {
    std::string Remote;
    std::string Local;
    int64_t Size = -1; // -1 = unknown
    // "remote|local|size": the joined form for display, history and event parameters.
    std::string Joined() const;
};

// Reads the joined form for entries that carry no structured fields (typed by a user, or stored by an
// older version): the size is the text after the last "|" and the local path the text between the
// last two; the remote name keeps every other "|". false without two separators or with a bad size.
bool SplitTransferText(std::string_view parameters, TQTransferEntry& out);

// The file-name part of a path is the text after its last "/".
// Downloads: the seven characters : * ? " < > | of the local file name become "_".
std::string CleanLocalFileName(const std::string& localPath);
// 0 keep, 1 upper case, 2 lower case, 3 lower case with a capital first letter (ASCII letters).
std::string ApplyNameCase(const std::string& path, uint8_t mode);

// The size of a local file; -1 when it is missing or a folder.
int64_t LocalFileSize(const std::string& path);
// The "REST" that goes before a "RETR": the local file's size (a missing file counts as 0).
std::string RestTextForDownload(int64_t localSize);
// The offset of a "REST n" parameter; -1 when it is not a non-negative decimal number.
int64_t ParseRestOffset(std::string_view parameters);

// A binary download that ended below the size the server announced is incomplete, even when the
// server closed the data connection normally and answered 226.
bool IsShortDownload(bool binary, int64_t expectedSize, int64_t position);

// Resuming a transfer that is queued again after it already moved data: "REST 0" goes into the
// history just before the transfer entry (and for an upload "SIZE remote" before the data-connection
// entry), so that the retried group asks for the offset again. history is oldest first and keeps at
// most maxLength entries. Returns true when it changed anything.
bool InsertResumeEntries(std::vector<std::string>& history, bool upload, const std::string& remote,
                         size_t maxLength = 7);

// What a data thread needs of its session, captured when the thread starts.
struct TQDataSettings {
    int64_t DataReadTimeoutSeconds = 120;
    bool ShareTransferFiles = false;
    uint8_t UploadNameCase = 0;
    uint8_t DownloadNameCase = 0;
    bool ModeZ = false; // UseModeZ and the server accepted MODE Z
    bool Utf8 = false;  // listings arrive in UTF-8 (without Charset)
    bool Binary = true; // TYPE I
    // The session's encoding: decodes listings, and a listing may choose it.
    TQWireCharset* Charset = nullptr;
    int64_t ListingCap = int64_t(256) << 20;
    bool ParseAhead = false; // a listing is also read into records while it arrives
    std::string CurrentDir;  // for the listing events
};

// How a data thread reports. The session's implementation hands every call that fires an event to
// the main thread and waits, except TransferProgress, which is posted and coalesced; counters are
// atomic and need no hand-over.
class TQDataHost {
public:
    virtual ~TQDataHost() = default;
    virtual void Log(const std::string& line) = 0;
    virtual void ListStart(const std::string& path) = 0;
    virtual void ListProgress(int64_t bytes) = 0;
    virtual void ListEnd(const std::string& path) = 0;
    // The session's ListingLines, and its ParsedListing (records read on the way in, if any).
    virtual void SetListing(TQListingLines lines, std::optional<TQListing> parsed) = 0;
    virtual void TransferStart(const TQTransferEntry& entry, uint8_t direction, int64_t position) = 0;
    virtual void TransferProgress(uint8_t direction, int64_t position) = 0;
    virtual void TransferEnd(const TQTransferEntry& entry, uint8_t direction, bool ok, int64_t position) = 0;
    virtual void TransferFailed(const TQTransferEntry& entry, uint8_t direction,
                                const std::string& message) = 0;
    // TransferDirection / TransferFile of the session (0 and empty clear them).
    virtual void SetTransferState(uint8_t direction, const std::string& remote) = 0;
    virtual void AddReplyBytes(int64_t) {}
    virtual void AddDownloadBytes(int64_t) {}
    virtual void AddUploadBytes(int64_t) {}
    virtual void SetDataFlowed() {}
    // Current limits in KB/s (0 = none); read before every block so that changes apply at once.
    virtual int64_t DownloadLimit() { return 0; }
    virtual int64_t UploadLimit() { return 0; }
    // The thread has finished its data: clear Transferring (and Listing) and restart the timing
    // of the outstanding command.
    virtual void DataThreadEnded(bool listing) = 0;
    // The thread's body has returned (Finished() holds): a main thread waiting for that checks again.
    virtual void ThreadFinished() {}
    // The thread may block next (the peer is not ready, or a speed limit pauses it): progress
    // figures that wait are delivered now instead of with the next block or the end.
    virtual void BeforeWait() {}
};

// TLS on a data connection: resumes the control connection's TLS session (servers refuse data
// connections that do not) and tolerates a peer that closes without close_notify (the final reply
// decides success). false when the handshake fails; the caller then fails the transfer.
bool StartDataTls(TQSocket& data, TQSocket& control, TQTlsContext& context, const std::string& verifyHost);

// Ends a data connection so that the server cannot mistake it for a complete transfer: SO_LINGER 0
// makes close() send a reset instead of a normal end.
void ResetDataConnection(TQSocket& data);

} // namespace tarnwick
