#pragma once
// The proxy list: "Config/ProxyConfig.pcf", little-endian: the format version (100729347), the
// record count n and n records of 454 bytes. In a record the user and password fields hold the
// enciphered text (proxy key) as a short string of at most 60 bytes, which holds values of up to
// 16 bytes; longer credentials are refused when they are entered.
#include "store/TDbQuery.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

struct TSetupProxyItem {
    static constexpr size_t Size = 454;
    static constexpr size_t MaxCredentialBytes = 16;
    static constexpr size_t MaxTextBytes = 60;

    int32_t ID = 0;
    std::string Name;
    uint8_t Type = 0; // 0 "无代理", 1 "Socks4", 2 "Socks5", 3 "Http  代理"
    std::string Host;
    int32_t Port = 0;
    std::string User;     // clear in memory
    std::string Password; // clear in memory
};

using TSetupProxy = std::vector<TSetupProxyItem>;

// The file format; key is the proxy key text.
TBytes EncodeProxyFile(const TSetupProxy& list, const std::string& key);
enum class TProxyFileStatus { Ok, OtherVersion, Damaged };
// A damaged or foreign file leaves list empty. A credential that does not decipher is dropped.
TProxyFileStatus DecodeProxyFile(const TBytes& data, const std::string& key, TSetupProxy& list,
                                 int32_t* version = nullptr);

// Whether a proxy user or password can be stored in the file (at most 16 bytes).
bool IsStorableProxyCredential(const std::string& value);

} // namespace tarnwick
