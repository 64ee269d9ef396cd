// Settings files (Config.ini, LayerConfig.ini with the window layout) may be edited by hand or
// written by older installations in the legacy code page. Any content must read without fault,
// every typed read must answer, and what is read must write back to a file that reads the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Charset.h"
#include "common/StringUtils.h"
#include "store/IniFile.h"
#include "store/LayoutState.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As IniFile::Load prepares a file's bytes: a byte-order mark dropped, GBK when not UTF-8.
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (!IsValidUtf8(text))
        text = GbkToUtf8(text);

    IniFile ini;
    ini.Parse(text);
    for (const std::string& section : ini.Sections()) {
        if (!ini.HasSection(section))
            __builtin_trap();
        for (const std::string& key : ini.Keys(section)) {
            const std::string value = ini.ReadString(section, key, "\x01");
            if (value == "\x01" || value.find('\n') != std::string::npos)
                __builtin_trap();
            ini.ReadInt(section, key, -7);
            ini.ReadBool(section, key, true);
            ini.ReadFloat(section, key, 0.5);
        }
    }

    // The window layout, as the configuration reads it from [Option].
    TLayoutState layout;
    for (const std::string& key : ini.Keys("Option"))
        layout.Values[key] = ini.ReadString("Option", key, "");
    for (const auto& [key, value] : layout.Values) {
        if (layout.Text(key) != value)
            __builtin_trap();
        // A number only from an optional minus sign and decimal digits.
        if (layout.Int(key) &&
            (value.empty() ||
             value.find_first_not_of("0123456789", value[0] == '-' ? 1 : 0) != std::string::npos))
            __builtin_trap();
    }

    // Written and read again, the file holds the same sections, keys and values.
    const std::string written = ini.Text();
    IniFile again;
    again.Parse(written);
    if (again.Text() != written)
        __builtin_trap();

    // Values set through the writer are read back as they were (blanks at the ends aside; a value is one
    // line).
    const std::string probe = text.substr(0, text.find_first_of("\r\n"));
    again.WriteString("Fuzz", "Probe", probe);
    IniFile third;
    third.Parse(again.Text());
    const std::string back = third.ReadString("Fuzz", "Probe", "");
    if (back != third.ReadString("fuzz", "PROBE", "") || back.find_first_of("\r\n") != std::string::npos ||
        back != Trim(probe))
        __builtin_trap();
    return 0;
}
