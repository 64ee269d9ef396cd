// The CLI's output of parsed listings. The formatter lives in the tarnwick-cli executable, which
// no test can link, so its source files are compiled in here.
#include "cli/CliListingFormat.cpp"
#include "cli/CliOutput.cpp"

#include <gtest/gtest.h>

namespace tarnwick::cli {
namespace {

const TDateTime kNow = EncodeDateTime(2026, 6, 15, 12, 0, 0);

const std::vector<std::string> kLines = {
    "total 3",
    "drwxr-xr-x 2 owner group 4096 Jan 5 2009 public",
    "-rw-r--r-- 1 owner group 120 Mar 14 09:30 say \"hi\"\\now\ttab",
    "-rw-r--r-- 1 owner group 7 Foo 5 2009 undated",
};

TEST(ListingFormat, TextIsOneTabSeparatedLinePerEntry) {
    EXPECT_EQ(FormatListingLines(kLines, false, kNow),
              "d\t4096\t2009-01-05 00:00\tdrwxr-xr-x\tpublic\n"
              "-\t120\t2026-03-14 09:30\t-rw-r--r--\tsay \"hi\"\\\\now\\ttab\n"
              "-\t7\t\t-rw-r--r--\tundated\n");
    EXPECT_EQ(FormatListingLines({"/bin/ls: cannot access"}, false, kNow), "");
}

TEST(ListingFormat, ParsedFieldsEscapeControlCharactersReversibly) {
    const struct {
        std::string In, Field, Display;
    } cases[] = {
        {"plain 文件", "plain 文件", "plain 文件"},
        {"a\\b", "a\\\\b", "a\\b"},
        {"\t\n\r", "\\t\\n\\r", "\\t\\n\\r"},
        {"\x1b]0;title\x07", "\\x1b]0;title\\x07", "\\x1b]0;title\\x07"},
        {std::string("\0\x7f", 2), "\\x00\\x7f", "\\x00\\x7f"},
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J", "\\xc2\\x9b2J"},            // U+009B, the one-byte CSI
        {"a\xe6\x96", "a\\xe6\\x96", "a\\xe6\\x96"}, // a truncated character
        {"\xc0\xaf", "\\xc0\\xaf", "\\xc0\\xaf"},    // an overlong "/"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeField(c.In), c.Field) << c.In;
        EXPECT_EQ(EscapeForDisplay(c.In), c.Display) << c.In;
    }
    EXPECT_EQ(FormatListingLines({"-rw-r--r-- 1 o g 1 Mar 14 09:30 x\x1b[2J\\y"}, false, kNow),
              "-\t1\t2026-03-14 09:30\t-rw-r--r--\tx\\x1b[2J\\\\y\n");
}

TEST(ListingFormat, JsonEscapesEveryName) {
    EXPECT_EQ(
        FormatListingLines(kLines, true, kNow),
        "[\n"
        "  {\"kind\": \"d\", \"size\": 4096, \"date\": \"2009-01-05 00:00\", \"attr\": \"drwxr-xr-x\", "
        "\"name\": \"public\"},\n"
        "  {\"kind\": \"-\", \"size\": 120, \"date\": \"2026-03-14 09:30\", \"attr\": \"-rw-r--r--\", "
        "\"name\": \"say \\\"hi\\\"\\\\now\\ttab\"},\n"
        "  {\"kind\": \"-\", \"size\": 7, \"date\": \"\", \"attr\": \"-rw-r--r--\", \"name\": \"undated\"}\n"
        "]\n");
    EXPECT_EQ(FormatParsedListing({}, true), "[]\n");
    EXPECT_EQ(JsonQuote(std::string("文件\x01\x7f\r\n", 10)), "\"文件\\u0001\\u007f\\r\\n\"");
    // Bytes that are not UTF-8 (a truncated character, a lone continuation byte) stay valid JSON.
    EXPECT_EQ(JsonQuote("a\xe6\x96"
                        "b\x80"),
              "\"a\\ufffd\\ufffdb\\ufffd\"");
}

TEST(ListingFormat, LeanFormWritesTheSameText) {
    // ls formats from the line table and the compact records; the text must not differ from the
    // record form's in any field, escape or date.
    const std::vector<std::vector<std::string>> listings = {
        kLines,
        {},
        {"/bin/ls: cannot access"},
        {"-rw-r--r-- 1 o g 1 Mar 14 09:30 x\x1b[2J\\y",
         "-rw-r--r-- 1 o g 12345678901 Dec 31 1999 报告 2026.txt",
         "-rw-r--r-- 1 o g 2 Jan 1 2000 \xc2\x9b"
         "2J",
         "-rw-r--r-- 1 o g 3 Jan 1 2000 a\xe6\x96", "-rw-r--r-- 1 o g 4 Jan 1 2000 \xc0\xaf",
         "d\trwx 1 o g 5 Jan 1 2000 tab in mode", "-rw-r--r-- 1 o g 6 Feb 29 2021 leap fallback"},
        {"01-05-09  10:30AM       <DIR>          public", "03-14-2009 09:30PM 1,234,567 b c.txt",
         "12-31-99 11:59PM 0 文件.doc"},
    };
    for (const auto& lines : listings)
        for (bool json : {false, true})
            EXPECT_EQ(FormatListing(TQListingLines::FromLines(lines), json, kNow),
                      FormatListingLines(lines, json, kNow))
                << testing::PrintToString(lines) << " json " << json;
}

} // namespace
} // namespace tarnwick::cli
