#pragma once
// The connection settings that exist both program-wide (Config.ini) and per site (the site's
// Option blob): one record, and one table that says where each field is stored in either place.
// The member initialisers are the program-wide defaults; a new site's differ in a few fields
// (TSiteOptions sets them).
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnwick {

struct TConnectionOptions {
    // Transfer
    bool IsUploadSpeed = false;
    int32_t UploadSpeed = 0; // KB/s
    bool IsDownloadSpeed = false;
    int32_t DownloadSpeed = 0;
    bool IsBinaryMode = true;
    bool IsAsciiMode = false;
    bool IsPasvMode = true;
    bool IsPortMode = false;
    bool IsFileShareAccess = true;
    bool IsUseSmartTransfer = true;
    bool IsUseControlChannelIPConnectWhenPasv = false;

    // Connection (seconds)
    int32_t ControlConnectTimeout = 15;
    int32_t ControlConnectRepeatCount = 3;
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
    int32_t WaitTimeAfterGracefullyClosed = 8; // a site's stored 0 means 8
    int32_t RepeatCountGracefullyClosed = 10;  // ... 0 means 10
    int32_t CommandFailRepeatCount = 5;        // ... 0 means 5
    int32_t DataConnectRecvSendTimeOut = 120;  // ... 0 means 120

    // Security and compression
    bool IsNoSSL = true;
    bool IsAuthSSL = false;
    bool IsAbsoluteSSL = false;
    bool IsAuthTLS = false;
    int32_t SSLVersion = 2; // 0 "SSL V2", 1 "SSL V3", 2 "SSL V23", 3 "TLS V1"
    bool IsEnableModeZ = false;
    bool IsDisableModeZ = true;
    bool IsAllowPlainFallback = false; // go on in clear when the server refuses AUTH or PROT

    // Character set
    bool IsUseLocalCharset = true;
    bool IsUseAutoCheckUTF8 = false;
    bool IsUseUTF8 = false;

    // Advanced
    bool IsAutoReConnectIfQueueHaveCommand = true;
    int32_t UploadRenameRules = 0; // 0 unchanged, 1 upper, 2 lower, 3 first letter upper
    int32_t DownloadRenameRules = 0;
    bool IsShowAllServerFile = false; // list with hidden entries
    bool SendFEATCommand = true;
    bool SendCLNTCommand = true;
};

// The sections of a site's Option blob that hold connection settings.
enum class TSiteOptionSection : uint8_t { Transfer, Connection, Security, Charset, Advanced };

struct TConnectionField {
    enum class Kind : uint8_t { Bool, Int32, Byte }; // Byte: one byte in the blob, int in memory
    const char* IniSection;
    const char* Key; // the Config.ini key
    Kind Type;
    bool TConnectionOptions::*Flag = nullptr;      // Kind::Bool
    int32_t TConnectionOptions::*Number = nullptr; // Kind::Int32, Kind::Byte
    TSiteOptionSection Section;
    size_t Offset; // within the blob section
};

// Every field, in Config.ini order.
std::span<const TConnectionField> ConnectionFields();

} // namespace tarnwick
