// The packed records of the stores come from files a person may copy in from anywhere (site
// databases, the proxy list): any bytes must decode without reading outside the record, and what
// decodes must write back to a record that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/PasswordCipher.h"
#include "store/TSetupProxy.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"
#include "store/TTrafficStatistics.h"

using namespace tarnwick;

namespace {

void CheckSiteOptions(const TBytes& blob) {
    TSiteOptions first = TSiteOptions::Decode(blob);
    first.ApplyZeroDefaults();
    const TBytes encoded = first.Encode();
    if (encoded.size() != TSiteOptions::TotalSize)
        __builtin_trap();
    TSiteOptions second = TSiteOptions::Decode(encoded);
    // The note passes through the legacy code page, which may replace what it cannot hold; every
    // other field must come back as it was.
    first.Note.clear();
    second.Note.clear();
    if (first.Encode() != second.Encode())
        __builtin_trap();
}

void CheckTraffic(const TBytes& blob) {
    const TBytes encoded = TTrafficStatistics::Decode(blob).Encode();
    if (encoded.size() != TTrafficStatistics::Size || TTrafficStatistics::Decode(encoded).Encode() != encoded)
        __builtin_trap();
}

void CheckProxyFile(const TBytes& data) {
    TSetupProxy list;
    int32_t version = 0;
    const TProxyFileStatus status = DecodeProxyFile(data, DefaultProxyKey, list, &version);
    if (status != TProxyFileStatus::Ok) {
        if (!list.empty())
            __builtin_trap();
        return;
    }
    if (list.size() * TSetupProxyItem::Size + 8 != data.size())
        __builtin_trap();
    for (const TSetupProxyItem& item : list)
        if (item.Type > 3 || item.Port < 0 || item.Port > 65535)
            __builtin_trap();
    TBytes encoded;
    try {
        encoded = EncodeProxyFile(list, DefaultProxyKey);
    } catch (const TStoreError&) {
        return; // a credential read from the legacy code page that is too long in UTF-8
    }
    TSetupProxy again;
    if (DecodeProxyFile(encoded, DefaultProxyKey, again) != TProxyFileStatus::Ok ||
        again.size() != list.size())
        __builtin_trap();
    for (size_t i = 0; i < list.size(); ++i)
        if (again[i].ID != list[i].ID || again[i].Type != list[i].Type || again[i].Port != list[i].Port ||
            again[i].User != list[i].User || again[i].Password != list[i].Password)
            __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks the record; the rest is the record. A proxy file is the only one of
    // them with a header, so it gets the byte values that keep its version number reachable.
    const TBytes record(data + 1, data + size);
    switch (data[0] % 3) {
    case 0:
        CheckSiteOptions(record);
        break;
    case 1:
        CheckTraffic(record);
        break;
    default:
        CheckProxyFile(record);
        break;
    }
    return 0;
}
