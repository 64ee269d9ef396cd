/*
 * Table-driven checks of the string helpers: SplitPipeQuoted, which splits on '|' except inside
 * quoted runs; FormatSize, which picks B, KB, MB or GB; and the small helpers for printf-style
 * formatting, trimming, ASCII case handling and control-character detection. Each table row
 * streams its input as the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/StringUtils.h"

using namespace tarnwick;

namespace {

TEST(StringUtils, SplitPipeQuotedKeepsQuotedRunsWhole) {
    struct Case {
        const char* Text;
        std::vector<std::string> Parts;
    };
    // An empty text still gives one empty part, and a trailing '|' gives a trailing empty part.
    const Case cases[] = {
        {"RETR /a/b.txt|/home/u/b.txt|123", {"RETR /a/b.txt", "/home/u/b.txt", "123"}},
        {"", {""}},
        {"a||b|", {"a", "", "b", ""}},
        {"'x|y'|z", {"'x|y'", "z"}},
        {"\"a|'b\"|c", {"\"a|'b\"", "c"}}, // the other quote inside a run is ordinary
        {"'unterminated|still one", {"'unterminated|still one"}},
        {"it's|here", {"it's|here"}}, // a lone quote groups up to the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitPipeQuoted(c.Text), c.Parts) << c.Text;
}

TEST(StringUtils, FormatSizeUsesTheFourUnits) {
    // Below 1 MB whole kilobytes are shown without decimals (1048575 B is 1023.999 KB, shown as
    // 1023 KB). MB and GB take two decimals, and GB is the largest unit, so 2^62 B shows as 2^32
    // GB.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1024 * 1024 - 1, "1023 KB"},
        {1024 * 1024, "1.00 MB"},
        {1536 * 1024, "1.50 MB"},
        {int64_t{1} << 30, "1.00 GB"},
        {int64_t{5} << 40, "5120.00 GB"}, // beyond 32 bits
        {int64_t{1} << 62, "4294967296.00 GB"},
        {-1073741824, "-1.00 GB"}, // negative sizes are shown in GB
        {-5, "-0.00 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(FormatSize(bytes), text) << bytes;
}

TEST(StringUtils, SmallHelpers) {
    // %lld with 1 << 40 shows that 64-bit arguments pass through intact.
    EXPECT_EQ(Format("%s-%03d-%lld", "a", 7, 1LL << 40), "a-007-1099511627776");
    EXPECT_EQ(Format("%s", ""), "");
    // A 5000-character result shows that Format does not cut long output.
    EXPECT_EQ(Format("%s", std::string(5000, 'x').c_str()).size(), 5000u);
    EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
    EXPECT_EQ(Trim("   "), "");
    // Only ASCII letters change case; the non-ASCII bytes pass unchanged in both directions.
    EXPECT_EQ(ToUpperAscii("abc-é"), "ABC-é");
    EXPECT_EQ(ToLowerAscii("ABC-É"), "abc-É");
    EXPECT_TRUE(EqualsNoCase("Pasv", "PASV"));
    EXPECT_FALSE(EqualsNoCase("PASV", "PAS"));
    EXPECT_TRUE(StartsWithNoCase("retr /x", "RETR "));
    EXPECT_FALSE(StartsWithNoCase("RE", "RETR"));
    EXPECT_TRUE(ContainsControlChars(std::string("a\0b", 3)));
    EXPECT_TRUE(ContainsControlChars("USER x\r\nDELE y"));
    // DEL counts as a control character, while the multi-byte UTF-8 name below does not.
    EXPECT_TRUE(ContainsControlChars("a\x7f"));
    EXPECT_FALSE(ContainsControlChars("普通 name.txt"));
}

} // namespace
