#include "store/TSetupProxy.h"

#include "store/PackedBytes.h"
#include "store/PasswordCipher.h"
#include "store/TDatabaseMng.h"
#include "store/TStoreError.h"

namespace tarnwick {

using namespace packed;

namespace {
constexpr size_t HeaderSize = 8;
constexpr uint32_t MaxRecords = 100000;
} // namespace

bool IsStorableProxyCredential(const std::string& value) {
    return value.size() <= TSetupProxyItem::MaxCredentialBytes;
}

TBytes EncodeProxyFile(const TSetupProxy& list, const std::string& key) {
    TBytes b(HeaderSize + TSetupProxyItem::Size * list.size(), 0);
    PutInt32(b, 0, DatabaseVersionNo);
    PutInt32(b, 4, static_cast<int32_t>(list.size()));
    size_t at = HeaderSize;
    for (const auto& p : list) {
        if (!IsStorableProxyCredential(p.User) || !IsStorableProxyCredential(p.Password))
            throw TStoreError("proxy credentials longer than 16 bytes cannot be stored");
        PutInt32(b, at + 0, p.ID);
        PutShortString(b, at + 4, TSetupProxyItem::MaxTextBytes, p.Name);
        PutByte(b, at + 65, p.Type);
        PutShortString(b, at + 66, TSetupProxyItem::MaxTextBytes, p.Host);
        PutInt32(b, at + 127, p.Port);
        PutShortBytes(b, at + 131, TSetupProxyItem::MaxTextBytes, EncryptPassword(p.User, key));
        PutShortBytes(b, at + 192, TSetupProxyItem::MaxTextBytes, EncryptPassword(p.Password, key));
        at += TSetupProxyItem::Size;
    }
    return b;
}

TProxyFileStatus DecodeProxyFile(const TBytes& b, const std::string& key, TSetupProxy& list,
                                 int32_t* version) {
    list.clear();
    if (b.size() < HeaderSize)
        return TProxyFileStatus::Damaged;
    const int32_t v = GetInt32(b, 0);
    if (version)
        *version = v;
    if (v != DatabaseVersionNo)
        return TProxyFileStatus::OtherVersion;
    const uint32_t n = static_cast<uint32_t>(GetInt32(b, 4));
    if (n > MaxRecords || b.size() != HeaderSize + static_cast<size_t>(n) * TSetupProxyItem::Size)
        return TProxyFileStatus::Damaged;
    const auto decipher = [&](const std::string& text) {
        try {
            return DecryptPassword(text, key);
        } catch (const TStoreError&) {
            return std::string();
        }
    };
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = HeaderSize + i * TSetupProxyItem::Size;
        TSetupProxyItem p;
        p.ID = GetInt32(b, at + 0);
        p.Name = GetShortString(b, at + 4, TSetupProxyItem::MaxTextBytes);
        p.Type = GetByte(b, at + 65);
        if (p.Type > 3)
            p.Type = 0;
        p.Host = GetShortString(b, at + 66, TSetupProxyItem::MaxTextBytes);
        p.Port = GetInt32(b, at + 127);
        if (p.Port < 0 || p.Port > 65535)
            p.Port = 0;
        p.User = decipher(GetShortBytes(b, at + 131, TSetupProxyItem::MaxTextBytes));
        p.Password = decipher(GetShortBytes(b, at + 192, TSetupProxyItem::MaxTextBytes));
        list.push_back(std::move(p));
    }
    return TProxyFileStatus::Ok;
}

} // namespace tarnwick
