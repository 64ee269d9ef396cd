/*
 * Packs a site's options into a fixed-size byte blob and unpacks them again. Each connection field
 * is placed by its section's start plus its own offset, taken from the field table and PlaceOf.
 * Decode reads a section only when the blob holds all of it; otherwise that section keeps the
 * defaults of a new site.
 */
#include "store/TSiteOptions.h"

#include "store/PackedBytes.h"

#include <algorithm>

namespace tarnwick {

using namespace packed;

namespace {

struct SectionPlace {
    size_t At, Size;
};

// Maps a section to its start and length. Advanced, and any value the switch does not list, fall
// through to the Advanced slot.
SectionPlace PlaceOf(TSiteOptionSection s) {
    switch (s) {
    case TSiteOptionSection::Transfer:
        return {TSiteOptions::TransferAt, TSiteOptions::TransferSize};
    case TSiteOptionSection::Connection:
        return {TSiteOptions::ConnectionAt, TSiteOptions::ConnectionSize};
    case TSiteOptionSection::Security:
        return {TSiteOptions::SecurityAt, TSiteOptions::SecuritySize};
    case TSiteOptionSection::Charset:
        return {TSiteOptions::CharsetAt, TSiteOptions::CharsetSize};
    case TSiteOptionSection::Advanced:
        break;
    }
    return {TSiteOptions::AdvancedAt, TSiteOptions::AdvancedSize};
}

} // namespace

TBytes TSiteOptions::Encode() const {
    // Zero-filled, so bytes that no field writes stay zero.
    TBytes b(TotalSize, 0);
    PutInt32(b, GeneralAt + 0, ProxyServerID);
    PutShortString(b, GeneralAt + 4, NoteMaxBytes, Note);
    for (const TConnectionField& f : ConnectionFields()) {
        // For example, a field at offset 4 in Connection lands at 406 + 216 + 4 = 626.
        const size_t at = PlaceOf(f.Section).At + f.Offset;
        switch (f.Type) {
        case TConnectionField::Kind::Bool:
            PutBool(b, at, this->*f.Flag);
            break;
        case TConnectionField::Kind::Int32:
            PutInt32(b, at, this->*f.Number);
            break;
        case TConnectionField::Kind::Byte:
            // A byte field is clamped before packing, so 300 is stored as 255 and -5 as 0.
            PutByte(b, at, static_cast<uint8_t>(std::clamp<int32_t>(this->*f.Number, 0, 255)));
            break;
        }
    }
    return b;
}

TSiteOptions TSiteOptions::Decode(const TBytes& b) {
    TSiteOptions s; // sections missing from the blob keep these defaults
    // A section counts only if it fits completely. A 1070-byte group blob ends exactly where
    // Security ends (862 + 208), so Charset and Advanced keep their defaults.
    const auto has = [&](SectionPlace p) { return b.size() >= p.At + p.Size; };
    if (has({GeneralAt, GeneralSize})) {
        s.ProxyServerID = GetInt32(b, GeneralAt + 0);
        s.Note = GetShortString(b, GeneralAt + 4, NoteMaxBytes);
    }
    for (const TConnectionField& f : ConnectionFields()) {
        const SectionPlace place = PlaceOf(f.Section);
        if (!has(place))
            continue;
        const size_t at = place.At + f.Offset;
        switch (f.Type) {
        case TConnectionField::Kind::Bool:
            s.*f.Flag = GetBool(b, at);
            break;
        case TConnectionField::Kind::Int32:
            s.*f.Number = GetInt32(b, at);
            break;
        case TConnectionField::Kind::Byte:
            s.*f.Number = GetByte(b, at);
            break;
        }
    }
    return s;
}

// Only an exact 0 is replaced; any other value, negative ones included, is kept.
void TSiteOptions::ApplyZeroDefaults() {
    if (WaitTimeAfterGracefullyClosed == 0)
        WaitTimeAfterGracefullyClosed = 8;
    if (RepeatCountGracefullyClosed == 0)
        RepeatCountGracefullyClosed = 10;
    if (CommandFailRepeatCount == 0)
        CommandFailRepeatCount = 5;
    if (DataConnectRecvSendTimeOut == 0)
        DataConnectRecvSendTimeOut = 120;
}

} // namespace tarnwick
