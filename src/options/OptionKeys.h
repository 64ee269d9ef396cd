#pragma once
// The options by name: the pages of the options dialog, the keys of Config.ini as "Section.Key"
// texts (what tarnwick-cli's "options get/set" take), their values as text, and the ranges the
// dialog's controls allow. Nothing here knows about widgets.
#include "store/TConfigManage.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// The dialog's pages, in their order (other windows open the dialog on one of them).
enum class TOptionPage : int {
    Normal = 0,
    Connect,
    Transfer,
    Security,
    Charset,
    Advance,
    Proxy,
    Face,
    Show,
    Confirm,
    Mouse,
    Task,
    Replace,
    SleekMenu,
};
inline constexpr int OptionPageCount = 14;
const char* OptionPageTitle(TOptionPage page);

// The page a key is edited on, or nothing for keys the dialog does not show (sort state, window
// state, editor font, ...).
std::optional<TOptionPage> OptionPageOf(const TConfigKey& key);

// A key by "Section.Key" or by its bare name when only one section has it; case does not matter.
// nullptr when there is no such key.
const TConfigKey* FindOptionKey(std::string_view name);
std::string OptionKeyName(const TConfigKey& key); // "Section.Key"

// Values as text: booleans 1/0, numbers in decimal, texts as they stand.
std::string OptionText(const TConfigOptions& options, const TConfigKey& key);
// Parses text into the key's field of options ("1"/"0", "true"/"false", "on"/"off" for switches).
// False with a message (in the interface's language) when the text is not a value of that type.
bool ParseOptionText(const TConfigKey& key, const std::string& text, TConfigOptions& options,
                     std::string& message);

// The numbers a control accepts. A range with a gate applies only while that switch is on (a
// speed limit that is off, ports when no range is set: the stored value is not used then).
struct TOptionRange {
    const char* Key;
    int64_t Min;
    int64_t Max;
    const char* Gate = nullptr;
};
std::span<const TOptionRange> OptionRanges();
const TOptionRange* FindOptionRange(std::string_view key);

// Texts with a length limit, in characters.
inline constexpr size_t MaxAnonymousEmailChars = 30;
inline constexpr size_t MaxBackgroundFileChars = 255;
inline constexpr size_t MaxCipherKeyBytes = 16; // the cipher's key is 16 bytes; more would be ignored

// Cuts UTF-8 text to at most n characters.
std::string CutChars(const std::string& text, size_t n);

} // namespace tarnwick
