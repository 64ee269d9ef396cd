#pragma once
// The per-site connection settings stored as the Option blob of a site: six packed sections
// written back to back (1476 bytes; little-endian integers, one-byte booleans, zero elsewhere).
// Radio groups are one boolean per button, exactly one of them set.
#include "store/TConnectionOptions.h"
#include "store/TDbQuery.h"

#include <cstdint>
#include <string>

namespace tarnwick {

struct TSiteOptions : TConnectionOptions {
    static constexpr size_t GeneralSize = 406, TransferSize = 216, ConnectionSize = 240, SecuritySize = 208,
                            CharsetSize = 204, AdvancedSize = 202;
    static constexpr size_t GeneralAt = 0, TransferAt = GeneralAt + GeneralSize,
                            ConnectionAt = TransferAt + TransferSize,
                            SecurityAt = ConnectionAt + ConnectionSize, CharsetAt = SecurityAt + SecuritySize,
                            AdvancedAt = CharsetAt + CharsetSize,
                            TotalSize = AdvancedAt + AdvancedSize; // 1476
    static constexpr size_t GroupBlobSize = CharsetAt;             // 1070: a group stores four sections
    static constexpr size_t NoteMaxBytes = 200;

    // Section 1, General
    int32_t ProxyServerID = -1; // -1 no proxy, else an id of the proxy list
    std::string Note;           // at most 200 bytes in the legacy code page
    // Sections 2-6 are the connection settings (TConnectionOptions), laid out as the field
    // table says.

    // A new site's values where they differ from the program-wide defaults.
    TSiteOptions() {
        UploadSpeed = 4;
        DownloadSpeed = 4;
        ControlConnectRepeatCount = 30;
        IsShowAllServerFile = true;
    }

    // The settings of a new site (the member initialisers above).
    static TSiteOptions Defaults() { return {}; }
    // The Option blob of a new group: 1070 zero bytes.
    static TBytes GroupBlob() { return TBytes(GroupBlobSize, 0); }

    TBytes Encode() const; // 1476 bytes
    // A section the blob does not hold completely (a group's blob, an old or damaged file, no
    // blob at all) keeps the defaults of a new site.
    static TSiteOptions Decode(const TBytes& blob);

    // The stored 0 that means "the usual value" replaced by it (graceful-close delay 8 and count
    // 10, command retries 5, data send/receive timeout 120).
    void ApplyZeroDefaults();
};

} // namespace tarnwick
