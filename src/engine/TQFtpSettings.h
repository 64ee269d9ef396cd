#pragma once
// The settings of one FTP session as a plain value: the owner fills one in and hands it to the
// session (TQFtpClient::SetSettings); Connect copies it for the connection's threads.
#include "common/Modes.h"

#include <cstdint>
#include <string>

namespace tarnwick {

// The settings of a session.
struct TQFtpSettings {
    std::string Host;
    uint16_t Port = 0;
    std::string UserName;
    std::string Password;
    TTransferType TransferType = TTransferType::Binary;
    uint8_t ProxyType = 0; // 0 none, 1 SOCKS4, 2 SOCKS5, 3 HTTP
    std::string ProxyHost;
    uint16_t ProxyPort = 0;
    std::string ProxyUser;
    std::string ProxyPassword;
    int32_t ProxyProfile = -1; // kept for the owner
    TSecurityMode SecurityMode = TSecurityMode::None;
    uint8_t SslMethod = 0; // stored numbering 0-3; every value negotiates TLS >= MinTlsVersion
    bool UseModeZ = false;
    TUtf8Mode Utf8Mode = TUtf8Mode::Never;
    // The code page of servers that do not use UTF-8 (an iconv name). With Utf8Mode Never, and with
    // IfFeat when the server does not list UTF8, the server's own bytes choose between the two.
    std::string LegacyCharset = "GBK";
    bool ListByChangeDir = false;
    bool SendClnt = false;
    bool SendFeat = false;
    int ConnectTimeout = 15;     // seconds
    int DataConnectTimeout = 15; // seconds
    int AcceptTimeout = 15;      // seconds
    int CommandTimeout = 45;     // seconds; also the deadline of a reply that arrives in pieces
    int DataReadTimeout = 120;   // seconds
    int ReconnectCount = 3;
    int64_t ReconnectDelay = 10000; // milliseconds
    // How long the control thread sleeps with nothing outstanding before it looks at the keep-alive
    // and the time limits again (milliseconds). A new queue entry or a server's line wakes it at once.
    int IdlePollMs = 200;
    int DataRetryCount = 3;
    int RetryLimit = 5;
    int StartDelay = 0;           // seconds
    int ClosedReconnectDelay = 8; // seconds
    int WelcomeFailLimit = 10;
    int WelcomeTimeout = 60; // seconds to wait for the welcome reply
    bool AutoReconnect = false;
    bool QuitWhenIdle = false;
    bool UsePeerAddressForPassive = false;
    uint16_t PortRangeLow = 0;
    uint16_t PortRangeHigh = 0;
    bool RandomPortInRange = false;
    bool ShareTransferFiles = false;
    bool ResumeOnRetry = true;
    uint8_t UploadNameCase = 0; // 0 keep, 1 upper, 2 lower, 3 capitalised
    uint8_t DownloadNameCase = 0;
    TOtpMode OtpMode = TOtpMode::Plain;
    // In the explicit TLS modes a refused AUTH ends the login, unless this allows going on in clear.
    bool AllowPlainFallback = false;
    int MinTlsVersion = 0x0303;                    // TLS 1.2
    int64_t MaxListingBytes = 256ll * 1024 * 1024; // a longer listing is a failure
    std::string ExtraCaFile; // a further CA file trusted besides the system store (tests, private CAs)
};

} // namespace tarnwick
