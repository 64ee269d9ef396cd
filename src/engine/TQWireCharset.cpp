/*
 * Keeps one connection's choice between UTF-8 and the legacy code page in an atomic state. Reset
 * clears the choice, Set forces it, and DecideFrom fixes it once from non-ASCII server bytes.
 * Before the choice, Decode follows the bytes' own UTF-8 validity and Encode follows the FEAT
 * hint. Each change of the choice is copied to the mirror flag.
 */
#include "engine/TQWireCharset.h"

#include "common/Charset.h"

namespace tarnwick {

void TQWireCharset::Reset(const std::string& legacy, std::atomic<bool>* mirror) {
    LegacyName = legacy.empty() ? std::string("GBK") : legacy;
    MirrorFlag = mirror;
    FeatUtf8 = false;
    Choice = kUndecided;
    Mirror();
}

void TQWireCharset::Set(bool utf8) {
    Choice = utf8 ? kUtf8 : kLegacy;
    Mirror();
}

bool TQWireCharset::DecideFrom(std::string_view bytes) {
    if (Decided() || IsAsciiText(bytes))
        return false;
    // Text that is UTF-8 as a whole is so in every line, one of which is not ASCII: one pass
    // decides it. Otherwise the lines are counted.
    const bool whole = IsValidUtf8(bytes);
    // Valid text as a whole starts with one vote and skips the loop. Otherwise each non-ASCII line
    // votes: two valid lines and one invalid give UTF-8, and a tie with at least one valid line
    // also gives UTF-8.
    int valid = whole ? 1 : 0, invalid = 0;
    for (size_t pos = whole ? bytes.size() : 0; pos < bytes.size();) {
        const size_t nl = bytes.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        const std::string_view line = bytes.substr(pos, end - pos);
        if (!IsAsciiText(line))
            ++(IsValidUtf8(line) ? valid : invalid);
        pos = end + 1;
    }
    uint8_t expected = kUndecided;
    // When two threads race, only the first one to swap from kUndecided decides; the other returns
    // false and does not mirror.
    if (!Choice.compare_exchange_strong(expected, valid > 0 && valid >= invalid ? kUtf8 : kLegacy))
        return false;
    Mirror();
    return true;
}

bool TQWireCharset::DecodeAsUtf8(std::string_view bytes) const {
    const uint8_t state = State();
    return state == kUndecided ? IsValidUtf8(bytes) : state == kUtf8;
}

std::string TQWireCharset::Decode(std::string_view bytes) const {
    return DecodeServerBytes(bytes, DecodeAsUtf8(bytes), LegacyName);
}

std::string TQWireCharset::Decode(std::string&& bytes, bool* unchanged) const {
    const bool utf8 = DecodeAsUtf8(bytes);
    return DecodeOwnedServerBytes(std::move(bytes), utf8, LegacyName, unchanged);
}

std::string TQWireCharset::Encode(std::string_view text) const {
    const uint8_t state = State();
    const bool utf8 = state == kUndecided ? FeatHint() : state == kUtf8;
    return EncodeServerText(text, utf8, LegacyName);
}

void TQWireCharset::Mirror() {
    if (MirrorFlag)
        *MirrorFlag = Utf8();
}

} // namespace tarnwick
