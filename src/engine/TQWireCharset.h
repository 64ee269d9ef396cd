#pragma once
// The encoding of a connection's file names and replies: UTF-8, or the legacy code page (GBK by
// default). Servers agree to UTF-8 with "OPTS UTF8 ON"; a server that was not asked, or ignores
// the question, shows its choice in its own bytes: the first reply or listing with non-ASCII bytes
// fixes it (UTF-8 when they are valid UTF-8; text in GBK almost never is, while GBK accepts nearly
// any pair of bytes, so the test must go this way round). Names go back in the same encoding.
//
// Shared by the control thread and the listing thread of one session; the choice is atomic.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

class TQWireCharset {
public:
    enum : uint8_t { kUndecided = 0, kUtf8 = 1, kLegacy = 2 };

    // A new connection: nothing decided. legacy: an iconv name. mirror: set to whether UTF-8 is used.
    void Reset(const std::string& legacy, std::atomic<bool>* mirror);
    uint8_t State() const { return Choice.load(); }
    bool Decided() const { return State() != kUndecided; }
    bool Utf8() const { return State() == kUtf8; }
    const std::string& Legacy() const { return LegacyName; }

    // The server's answer to "OPTS UTF8 ON" (or a FEAT that lists UTF8 when it was refused).
    void Set(bool utf8);
    // The server listed UTF8 in FEAT: until its bytes decide, names are sent in UTF-8.
    void SetFeatHint(bool listsUtf8) { FeatUtf8 = listsUtf8; }
    bool FeatHint() const { return FeatUtf8.load(); }

    // Lets the bytes decide when nothing has: only non-ASCII bytes count. Lines are the reply's or
    // the listing's lines; UTF-8 when most lines with non-ASCII bytes are valid UTF-8. True when
    // this call made the choice.
    bool DecideFrom(std::string_view bytes);

    // The server's bytes as text (raw bytes kept, see DecodeServerBytes). Before the choice:
    // UTF-8 when the bytes are valid UTF-8, otherwise the legacy code page.
    std::string Decode(std::string_view bytes) const;
    // The same, reusing bytes where they stay as they are (*unchanged, when given, says so).
    std::string Decode(std::string&& bytes, bool* unchanged = nullptr) const;
    // Text for the server. Before the choice: UTF-8 when FEAT listed UTF8, otherwise legacy.
    std::string Encode(std::string_view text) const;

private:
    void Mirror();
    bool DecodeAsUtf8(std::string_view bytes) const; // the choice, or the bytes' own before it
    std::atomic<uint8_t> Choice{kUndecided};
    std::atomic<bool> FeatUtf8{false};
    std::atomic<bool>* MirrorFlag = nullptr;
    std::string LegacyName = "GBK";
};

} // namespace tarnwick
