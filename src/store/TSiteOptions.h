#pragma once
// The per-site connection settings stored as the Option blob of a site: six packed sections
// written back to back (1476 bytes; little-endian integers, one-byte booleans, zero elsewhere).
// Radio groups are one boolean per button, exactly one of them set.
#include "store/TDbQuery.h"

#include <cstdint>
#include <string>

namespace tarnwick {

struct TSiteOptions {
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

    // Section 2, Transfer
    bool IsUploadSpeed = false;
    int32_t UploadSpeed = 4; // KB/s
    bool IsDownloadSpeed = false;
    int32_t DownloadSpeed = 4;
    bool IsBinaryMode = true;
    bool IsAsciiMode = false;
    bool IsPasvMode = true;
    bool IsPortMode = false;
    bool IsFileShareAccess = true;
    bool IsUseSmartTransfer = true;
    bool IsUseControlChannelIPConnectWhenPasv = false;

    // Section 3, Connection (seconds)
    int32_t ControlConnectTimeout = 15;
    int32_t ControlConnectRepeatCount = 30;
    int32_t ControlConnectRepeatTime = 3;
    int32_t DataConnectConnectTimeout = 15;
    int32_t DataConnectRepeatCount = 3;
    bool IsLimitDataPortRange = false;
    int32_t DataPortMinValue = 1200;
    int32_t DataPortMaxValue = 65535;
    bool IsPortModeRandomPort = true;
    bool IsFreeSendKeepConnectCommand = false;
    int32_t FreeKeepConnectCommand = 0; // 0 "NOOP", 1 "PWD"
    int32_t SendCommandIntervalTime = 30;
    int32_t AcceptWaitTimeout = 15;
    int32_t CommandTimeout = 45;
    int32_t WaitTimeAfterGracefullyClosed = 8; // 0 means 8
    int32_t RepeatCountGracefullyClosed = 10;  // 0 means 10
    int32_t CommandFailRepeatCount = 5;        // 0 means 5
    int32_t DataConnectRecvSendTimeOut = 120;  // 0 means 120

    // Section 4, Security and compression
    bool IsNoSSL = true;
    bool IsAuthSSL = false;
    bool IsAbsoluteSSL = false;
    bool IsAuthTLS = false;
    uint8_t SSLVersion = 2; // 0 "SSL V2", 1 "SSL V3", 2 "SSL V23", 3 "TLS V1"
    bool IsEnableModeZ = false;
    bool IsDisableModeZ = true;
    // Go on in clear when the server refuses AUTH (offset 7, a byte that older files hold as 0).
    bool IsAllowPlainFallback = false;

    // Section 5, Character set
    bool IsUseLocalCharset = true;
    bool IsUseAutoCheckUTF8 = false;
    bool IsUseUTF8 = false;

    // Section 6, Advanced
    bool IsAutoReConnectIfQueueHaveCommand = true;
    uint8_t UploadRenameRules = 0; // 0 unchanged, 1 upper, 2 lower, 3 first letter upper
    uint8_t DownloadRenameRules = 0;
    bool IsShowAllServerFile = true; // list with hidden entries
    bool SendFEATCommand = true;
    bool SendCLNTCommand = true;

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
