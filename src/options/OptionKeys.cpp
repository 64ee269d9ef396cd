/*
 * Maps Config.ini keys to names, text values, option-dialog pages and numeric ranges.
 * FindOptionKey resolves a name to an entry of ConfigKeys(). OptionText and ParseOptionText then
 * read or write that key's field of TConfigOptions through the member pointer in key.Member, and
 * the conversion is chosen at compile time from the field's type. The range table and the
 * section-to-page table are fixed arrays searched in order.
 */
#include "options/OptionKeys.h"

#include "common/StringUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace tarnwick {

namespace {

// The upper bound for keys without a tighter limit: the int32 maximum, widened to int64 to fit
// TOptionRange.
constexpr int64_t IntMax = std::numeric_limits<int32_t>::max();

// A key with a Gate is range-checked only while that switch is on. FindOptionRange looks keys up
// here by exact, case-sensitive name.
const TOptionRange Ranges[] = {
    {"EditFileMaxValue", 512, 1024000},
    {"ControlConnectTimeout", 10, IntMax},
    {"ControlConnectRepeatCount", 1, IntMax},
    {"ControlConnectRepeatTime", 1, IntMax},
    {"DataConnectConnectTimeout", 10, IntMax},
    {"DataConnectRepeatCount", 3, IntMax},
    {"AcceptWaitTimeout", 5, IntMax},
    {"CommandTimeout", 10, IntMax},
    {"WaitTimeAfterGracefullyClosed", 3, IntMax},
    {"RepeatCountGracefullyClosed", 10, IntMax},
    {"CommandFailRepeatCount", 3, IntMax},
    {"DataConnectRecvSendTimeOut", 10, 4000000},
    {"DataPortMinValue", 5000, 64333, "IsLimitDataPortRange"},
    {"DataPortMaxValue", 6000, 65533, "IsLimitDataPortRange"},
    {"SendCommandIntervalTime", 10, 180},
    {"UploadSpeed", 4, 999999999, "IsUploadSpeed"},
    {"DownloadSpeed", 4, 999999999, "IsDownloadSpeed"},
    {"ResponseMsgMaxLines", 0, IntMax},
    {"ShowSleekMenuWhenStay", 1, 60000},
    {"RowMarkSpace", 1, 999},
    {"Countdown", 0, 99999999},
    // Choices of the combos.
    {"FreeKeepConnectCommand", 0, 1},
    {"SSLVersion", 0, 3},
    {"UploadRenameRules", 0, 3},
    {"DownloadRenameRules", 0, 3},
    {"ServerDateTimeFormat", 0, 5},
    {"ToolbarStyle", 0, 2},
    {"AnimateEffect", 0, 1},
    {"DlgOptionIndex", 0, 6},
    {"LocalViewFontColor", 0, 0xFFFFFF},
    {"RemoteViewFontColor", 0, 0xFFFFFF},
};

struct PageOfSection {
    const char* Section;
    TOptionPage Page;
};
// The SSL and Cipher sections both land on the Security page; no section maps to Proxy, so
// OptionPageOf never returns it.
const PageOfSection SectionPages[] = {
    {"Normal", TOptionPage::Normal},
    {"Connect", TOptionPage::Connect},
    {"Transfer", TOptionPage::Transfer},
    {"SSL", TOptionPage::Security},
    {"Cipher", TOptionPage::Security},
    {"Charset", TOptionPage::Charset},
    {"Advance", TOptionPage::Advance},
    {"Face", TOptionPage::Face},
    {"Show", TOptionPage::Show},
    {"ConfirmDialog", TOptionPage::Confirm},
    {"MouseAction", TOptionPage::Mouse},
    {"Task", TOptionPage::Task},
    {"FileConfirmedDlgOption", TOptionPage::Replace},
    {"SleekMenuData", TOptionPage::SleekMenu},
};

// Trims the text, then requires from_chars to use up all of it: " 42 " gives 42, while "42x", "4
// 2" or an empty text fail.
bool ParseWhole(const std::string& text, int64_t& value) {
    const std::string t = Trim(text);
    const char* end = t.data() + t.size();
    const auto [p, ec] = std::from_chars(t.data(), end, value);
    return !t.empty() && ec == std::errc() && p == end;
}

} // namespace

const char* OptionPageTitle(TOptionPage page) {
    // Indexed by the enum's value, so the order must follow TOptionPage; a page outside the range
    // gives an empty text.
    static const char* const titles[OptionPageCount] = {
        "常规", "连接", "传输",     "压缩(SSL)", "字符集", "高级",     "代理",
        "界面", "显示", "消息提示", "鼠标动作",  "任务",   "文件替换", "滑动菜单"};
    const int i = static_cast<int>(page);
    return i >= 0 && i < OptionPageCount ? titles[i] : "";
}

std::optional<TOptionPage> OptionPageOf(const TConfigKey& key) {
    // View-state keys are never on a page, whatever their section.
    if (key.ViewState)
        return std::nullopt;
    for (const auto& s : SectionPages)
        if (EqualsNoCase(s.Section, key.Section))
            return s.Page;
    return std::nullopt;
}

const TConfigKey* FindOptionKey(std::string_view name) {
    const std::string text = Trim(name);
    const size_t dot = text.find('.');
    // "Section.Key" first; RemoteEditorFormat's keys have dots of their own ("FontFormat.Name").
    if (dot != std::string::npos) {
        const std::string section = text.substr(0, dot), key = text.substr(dot + 1);
        for (const TConfigKey& k : ConfigKeys())
            if (EqualsNoCase(k.Section, section) && EqualsNoCase(k.Key, key))
                return &k;
    }
    // The bare-name search uses the whole trimmed text, so a dotted key such as FontFormat.Name
    // that matched no section above is still found here by its full key.
    const TConfigKey* found = nullptr;
    for (const TConfigKey& k : ConfigKeys()) {
        if (!EqualsNoCase(k.Key, text))
            continue;
        // [Option] EnableHighLight is the same setting as [HighLight] IsEnableHighLight: only
        // a key that names another option makes the bare name ambiguous.
        if (found && found->Member != k.Member)
            return nullptr;
        if (!found)
            found = &k;
    }
    return found;
}

std::string OptionKeyName(const TConfigKey& key) {
    return std::string(key.Section) + "." + key.Key;
}

// Doubles use %.10g, so 0.25 gives "0.25" and at most ten significant digits are written.
std::string OptionText(const TConfigOptions& o, const TConfigKey& key) {
    return std::visit(
        [&](auto member) -> std::string {
            using T = std::remove_cvref_t<decltype(o.*member)>;
            const T& v = o.*member;
            if constexpr (std::is_same_v<T, bool>)
                return v ? "1" : "0";
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, double>)
                return Format("%.10g", v);
            else
                return std::to_string(v);
        },
        key.Member);
}

bool ParseOptionText(const TConfigKey& key, const std::string& text, TConfigOptions& o,
                     std::string& message) {
    return std::visit(
        [&](auto member) -> bool {
            using T = std::remove_cvref_t<decltype(o.*member)>;
            T& v = o.*member;
            // Switch words are compared after trimming and lowering case, so " TRUE " and "Yes"
            // both give true.
            if constexpr (std::is_same_v<T, bool>) {
                const std::string t = ToLowerAscii(Trim(text));
                if (t == "1" || t == "true" || t == "on" || t == "yes")
                    v = true;
                else if (t == "0" || t == "false" || t == "off" || t == "no")
                    v = false;
                else {
                    message = OptionKeyName(key) + " 是开关，只能是 1 或 0。";
                    return false;
                }
                return true;
            } else if constexpr (std::is_same_v<T, std::string>) {
                // Text values are stored as given, without trimming.
                v = text;
                return true;
            } else if constexpr (std::is_same_v<T, double>) {
                // strtod must stop at the end of the trimmed text and give a finite number: "1.5"
                // passes, while "1.5x", "inf" and "nan" fail.
                const std::string t = Trim(text);
                char* end = nullptr;
                const double d = std::strtod(t.c_str(), &end);
                if (t.empty() || *end != '\0' || !std::isfinite(d)) {
                    message = OptionKeyName(key) + " 必须是一个数字。";
                    return false;
                }
                v = d;
                return true;
            } else {
                // The text is parsed as int64 and then checked against the field's own type, so
                // "3000000000" fails for a 32-bit field even though it parses.
                int64_t n = 0;
                if (!ParseWhole(text, n) || n < std::numeric_limits<T>::min() ||
                    n > std::numeric_limits<T>::max()) {
                    message = OptionKeyName(key) + " 必须是一个整数。";
                    return false;
                }
                v = static_cast<T>(n);
                return true;
            }
        },
        key.Member);
}

std::span<const TOptionRange> OptionRanges() {
    return Ranges;
}

// Exact, case-sensitive comparison, unlike FindOptionKey.
const TOptionRange* FindOptionRange(std::string_view key) {
    for (const auto& r : Ranges)
        if (key == r.Key)
            return &r;
    return nullptr;
}

// Counts a character at each byte that is not a UTF-8 continuation byte (10xxxxxx). For "aé"
// (bytes 61 C3 A9), n = 1 returns "a" and n = 2 or more returns the whole text; n = 0 gives an
// empty text.
std::string CutChars(const std::string& text, size_t n) {
    size_t chars = 0, i = 0;
    while (i < text.size()) {
        if (chars == n)
            return text.substr(0, i);
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
        ++chars;
    }
    return text;
}

} // namespace tarnwick
