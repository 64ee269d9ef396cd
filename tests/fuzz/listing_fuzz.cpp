// Listing lines come straight from servers: any bytes must give a defined answer, and what is
// accepted must be a usable entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"
#include "engine/TQListingParser.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A clock at a year boundary and in a leap year stresses the year search.
    const TDateTime now = EncodeDateTime(2028, 1, 1, 0, 5);

    std::vector<TFileAttr> entries;
    ParseListingText(text, entries, now);
    // Unix dates are never in the future; DOS dates are taken as listed.
    const bool unixStyle = ChooseListingStyle(text) == kListingStyleUnix;
    for (const TFileAttr& e : entries) {
        if (e.Kind > kFileKindDirectory || e.Name.empty() || e.Name == "." || e.Name == ".." ||
            e.Name.find('/') != std::string::npos || e.Size < 0 || (unixStyle && e.Date > now))
            __builtin_trap();
    }

    // The compact form holds the same entries; so does the line table, read as the session splits.
    TQListing compact;
    ParseListingText(text, compact, now);
    if (compact.size() != entries.size())
        __builtin_trap();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!(compact.Attr(i) == entries[i]))
            __builtin_trap();
    const TQListingLines lines{std::string(text)};
    TQListing fromLines;
    std::vector<TFileAttr> fromStrings;
    const bool readLines = ParseListing(lines, fromLines, now);
    if (readLines != ParseListing(lines.ToVector(), fromStrings, now) ||
        fromLines.size() != fromStrings.size())
        __builtin_trap();
    for (size_t i = 0; i < fromStrings.size(); ++i)
        if (!(fromLines.Attr(i) == fromStrings[i]))
            __builtin_trap();

    // Each line in both styles, through the record and the field helpers.
    std::vector<std::string_view> work;
    size_t pos = 0;
    while (pos <= text.size()) {
        const size_t lf = text.find('\n', pos);
        const std::string_view line = text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
        for (int style : {kListingStyleUnix, kListingStyleDos}) {
            TFileAttr attr;
            bool blank = false;
            ParseListingLine(line, style, work, attr, blank, now);
        }
        for (int n = 0; n < 12; ++n)
            if (FieldStart(line, n) > line.size() + 1)
                __builtin_trap();
        MonthIndex(line.substr(0, 3));
        if (lf == std::string_view::npos)
            break;
        pos = lf + 1;
    }
    return 0;
}
