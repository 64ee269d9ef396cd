#pragma once
// What the owner of a session sees of its state at one moment (TQFtpClient::State): the flags and
// figures the engine's threads keep, copied out. Readable on any thread; the texts and lists of
// the state (current folder, system type, feature lines, the listing, the queue) are read through
// the session's own accessors on the main thread.
#include <cstdint>

#include "common/DateTime.h"

namespace tarnwick {

struct TQSessionState {
    bool Connected = false;
    bool Transferring = false; // a data connection (listing, download or upload) is under way
    bool Listing = false;
    bool Utf8Active = false; // names and replies are UTF-8 on this connection
    bool ModeZActive = false;
    bool RestSupported = false;
    bool SitePswdSupported = false;
    bool SiteChmodSupported = false;
    TDateTime RemoteFileTime = 0; // of the last MDTM, local time
    int64_t RemoteFileSize = 0;   // of the last SIZE
    uint64_t CommandBytes = 0, ReplyBytes = 0, UploadBytes = 0, DownloadBytes = 0;
    int TransferDirection = 0; // 1 upload, 2 download, 0 none
    int64_t LastCommandTag = 0;
    uint8_t SpeedClass = 0;
};

} // namespace tarnwick
