#include "engine/TQListingParser.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

// The reader's clock for most cases: 15 June 2026, noon (2026 is not a leap year).
const TDateTime kJune2026 = EncodeDateTime(2026, 6, 15, 12, 0, 0);

struct LineCase {
    const char* Line;
    bool Accepted;
    uint8_t Kind = 0;
    int64_t Size = 0;
    TDateTime Date = 0;
    const char* Attr = "";
    const char* Name = "";
};

void Check(const LineCase& c, int style, TDateTime now) {
    SCOPED_TRACE(c.Line);
    std::vector<std::string_view> work;
    uint8_t kind = 99;
    std::string attr = "untouched", name = "untouched";
    TDateTime date = -1;
    int64_t size = -1;
    bool blank = true;
    const bool ok = ParseListingLine(c.Line, style, work, kind, attr, name, date, size, blank, now);
    ASSERT_EQ(ok, c.Accepted);
    if (!ok) {
        EXPECT_EQ(name, "untouched"); // a refused line leaves the outputs alone
        return;
    }
    EXPECT_FALSE(blank);
    EXPECT_EQ(kind, c.Kind);
    EXPECT_EQ(size, c.Size);
    EXPECT_EQ(FormatDateTimeMs(date), FormatDateTimeMs(c.Date));
    EXPECT_EQ(attr, c.Attr);
    EXPECT_EQ(name, c.Name);
}

TEST(ListingParser, UnixLines) {
    const TDateTime jan5 = EncodeDateTime(2009, 1, 5);
    const LineCase cases[] = {
        {"drwxr-xr-x 2 owner group 4096 Jan 5 2009 public", true, 1, 4096, jan5, "drwxr-xr-x", "public"},
        {"-rw-r--r-- 1 owner group 120 Mar 14 09:30 read me.txt", true, 0, 120,
         EncodeDateTime(2026, 3, 14, 9, 30), "-rw-r--r--", "read me.txt"},
        // No group column: the month moves one field left.
        {"-rw-r--r-- 1 owner 120 Mar 14 09:30 a.txt", true, 0, 120, EncodeDateTime(2026, 3, 14, 9, 30),
         "-rw-r--r--", "a.txt"},
        // No group column and a blank in the name: nine fields, the name still comes whole.
        {"-rw-r--r-- 1 owner 5 Jan 5 2009 my file.txt", true, 0, 5, jan5, "-rw-r--r--", "my file.txt"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 my file.txt", true, 0, 5, jan5, "-rw-r--r--", "my file.txt"},
        // Blanks inside and in front of a name are part of it.
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 a   b", true, 0, 5, jan5, "-rw-r--r--", "a   b"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009  x", true, 0, 5, jan5, "-rw-r--r--", " x"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009   two leading", true, 0, 5, jan5, "-rw-r--r--",
         "  two leading"},
        // Quotes are ordinary characters, in names and in owner names.
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 it's \"x\".txt", true, 0, 5, jan5, "-rw-r--r--",
         "it's \"x\".txt"},
        {"-rw-r--r-- 1 o'brien group 5 Jan 5 2009 it's", true, 0, 5, jan5, "-rw-r--r--", "it's"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 \"a b\"", true, 0, 5, jan5, "-rw-r--r--", "\"a b\""},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 a|b\\c.txt", true, 0, 5, jan5, "-rw-r--r--", "a|b\\c.txt"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 ..\\..\\x", true, 0, 5, jan5, "-rw-r--r--", "..\\..\\x"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 ...", true, 0, 5, jan5, "-rw-r--r--", "..."},
        // Blanks after a name are part of it too.
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 tail ", true, 0, 5, jan5, "-rw-r--r--", "tail "},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 x  \r", true, 0, 5, jan5, "-rw-r--r--", "x  "},
        // Leading blanks before the permissions, a CR left at the end, upper-case D, 64-bit sizes.
        {"  -rw-r--r-- 1 owner group 7 Jan 5 2009 x", true, 0, 7, jan5, "-rw-r--r--", "x"},
        {"-rw-r--r-- 1 owner group 7 Jan 5 2009 x\r", true, 0, 7, jan5, "-rw-r--r--", "x"},
        {"Drwxr-xr-x 2 owner group 0 Jan 5 2009 up", true, 1, 0, jan5, "Drwxr-xr-x", "up"},
        {"-rw-r--r-- 1 owner group 5000000000 Jan 5 2009 big", true, 0, 5000000000LL, jan5, "-rw-r--r--",
         "big"},
        // Without owner and group (some embedded servers).
        {"-rw-r--r-- 1 5 Jan 5 2009 x", true, 0, 5, jan5, "-rw-r--r--", "x"},
        // A time that does not read as one counts as midnight.
        {"-rw-r--r-- 1 owner group 5 Jan 5 25:99 x", true, 0, 5, EncodeDateTime(2026, 1, 5), "-rw-r--r--",
         "x"},
        // Month or day that names no date: the entry stays, undated.
        {"-rw-r--r-- 1 owner group 5 Foo 5 2009 x", true, 0, 5, 0, "-rw-r--r--", "x"},
        {"-rw-r--r-- 1 owner group 5 Jan 32 09:30 x", true, 0, 5, 0, "-rw-r--r--", "x"},
        {"-rw-r--r-- 1 owner group 5 Jan xx 2009 x", true, 0, 5, 0, "-rw-r--r--", "x"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 20x9 x", true, 0, 5, 0, "-rw-r--r--", "x"},
        {"-rw-r--r-- 1 owner group 5 Jan 5 0 x", true, 0, 5, 0, "-rw-r--r--", "x"},
        // Not accepted.
        {"total 48", false},
        {"lrwxrwxrwx 1 owner group 11 Jan 5 2009 link -> target", false},
        {"crw-rw---- 1 root tty 4, 0 Jan 5 2009 tty0", false},
        {"brw-rw---- 1 root disk 8, 0 Jan 5 2009 sda", false},
        {"prw-r--r-- 1 owner group 0 Jan 5 2009 fifo", false},
        {"srwxr-xr-x 1 owner group 0 Jan 5 2009 sock", false},
        {"drwxr-xr-x 2 owner group 4096 Jan 5 2009 .", false},
        {"drwxr-xr-x 2 owner group 4096 Jan 5 2009 ..", false},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009 a/b", false}, // a path, not an entry of this folder
        {"-rw-r--r-- 1 owner group abc Jan 5 2009 x", false},
        {"-rw-r--r-- 1 owner group -5 Jan 5 2009 x", false},
        {"-rw-r--r-- 1 owner group 99999999999999999999 Jan 5 2009 x", false},
        {"-rw-r--r-- 1 2 3 4 5 6", false},   // no month anywhere: too few fields for a name
        {"-rw-r--r-- 1 2 3 4 5 6 7", false}, //   (reading field 8 would run past the end)
        {"-rw-r--r-- 1 owner group 5 Jan 5", false},
        {"-rw-r--r-- 1 owner group 5 Jan 5 2009", false}, // no name
        {"-rw-r--r-- 1 owner 5 Jan", false},
    };
    for (const LineCase& c : cases)
        Check(c, kListingStyleUnix, kJune2026);
}

TEST(ListingParser, UnixDatesWithoutYear) {
    struct DateCase {
        const char* Line;
        TDateTime Now;
        TDateTime Expected;
    };
    const DateCase cases[] = {
        // Read on 1 January just after midnight: last night's file belongs to the old year.
        {"-rw-r--r-- 1 o g 5 Dec 31 23:59 x", EncodeDateTime(2027, 1, 1, 0, 10),
         EncodeDateTime(2026, 12, 31, 23, 59)},
        {"-rw-r--r-- 1 o g 5 Jan 1 00:05 x", EncodeDateTime(2027, 1, 1, 0, 10),
         EncodeDateTime(2027, 1, 1, 0, 5)},
        // The same moment as now is not in the future.
        {"-rw-r--r-- 1 o g 5 Jun 15 12:00 x", kJune2026, EncodeDateTime(2026, 6, 15, 12, 0)},
        {"-rw-r--r-- 1 o g 5 Jun 15 12:01 x", kJune2026, EncodeDateTime(2025, 6, 15, 12, 1)},
        // 29 February in a common year: the most recent leap year.
        {"-rw-r--r-- 1 o g 5 Feb 29 12:00 x", kJune2026, EncodeDateTime(2024, 2, 29, 12, 0)},
        // Read in a leap year before the day: one year back is no leap year, so keep going.
        {"-rw-r--r-- 1 o g 5 Feb 29 12:00 x", EncodeDateTime(2028, 2, 28),
         EncodeDateTime(2024, 2, 29, 12, 0)},
        // Across a century year that has no 29 February (2100): eight years back.
        {"-rw-r--r-- 1 o g 5 Feb 29 12:00 x", EncodeDateTime(2103, 6, 1), EncodeDateTime(2096, 2, 29, 12, 0)},
        // Listed years: an impossible day goes back to a year that has it; a future date moves back.
        {"-rw-r--r-- 1 o g 5 Feb 29 2009 x", kJune2026, EncodeDateTime(2008, 2, 29)},
        {"-rw-r--r-- 1 o g 5 Dec 1 2026 x", kJune2026, EncodeDateTime(2025, 12, 1)},
        {"-rw-r--r-- 1 o g 5 Jan 5 2040 x", kJune2026, 0}, // further ahead than the search reaches
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.Line);
        TFileAttr attr;
        std::vector<std::string_view> work;
        bool blank = false;
        ASSERT_TRUE(ParseListingLine(c.Line, kListingStyleUnix, work, attr, blank, c.Now));
        EXPECT_EQ(FormatDateTimeMs(attr.Date), FormatDateTimeMs(c.Expected));
    }
}

TEST(ListingParser, DosLines) {
    const LineCase cases[] = {
        {"01-05-09 10:30AM <DIR> public", true, 1, 0, EncodeDateTime(2009, 1, 5, 10, 30), "DIR", "public"},
        {"03-14-09 09:30PM 120 read me.txt", true, 0, 120, EncodeDateTime(2009, 3, 14, 21, 30), "-",
         "read me.txt"},
        {"12-31-99 11:59PM 10 old.txt", true, 0, 10, EncodeDateTime(1999, 12, 31, 23, 59), "-", "old.txt"},
        {"01-02-08 12:00AM 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 0, 0), "-", "x"},
        {"01-02-08 12:15PM 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 12, 15), "-", "x"},
        {"01-02-08 01:15pm 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 13, 15), "-", "x"},
        {"01-02-08 23:15 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 23, 15), "-", "x"},
        // Four-digit years, both orders.
        {"01-02-2008 23:15 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 23, 15), "-", "x"},
        {"2008-01-02 23:15 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 23, 15), "-", "x"},
        {"1/2/2008 9:05 5 x", true, 0, 5, EncodeDateTime(2008, 1, 2, 9, 5), "-", "x"},
        // Column padding, blanks in names, lower-case <dir>, thousands separators.
        {"01-05-09  10:30AM       <DIR>          my  dir", true, 1, 0, EncodeDateTime(2009, 1, 5, 10, 30),
         "DIR", "my  dir"},
        {"01-05-09 10:30AM <dir> d", true, 1, 0, EncodeDateTime(2009, 1, 5, 10, 30), "DIR", "d"},
        {"01-05-09 10:30AM 1,234,567 x", true, 0, 1234567, EncodeDateTime(2009, 1, 5, 10, 30), "-", "x"},
        {"01-05-09 10:30AM 1.234.567 x", true, 0, 1234567, EncodeDateTime(2009, 1, 5, 10, 30), "-", "x"},
        {"01-05-09 10:30AM 5000000000 x  ", true, 0, 5000000000LL, EncodeDateTime(2009, 1, 5, 10, 30), "-",
         "x"},
        {"01-05-09 10:30AM 5 it's |\\\"", true, 0, 5, EncodeDateTime(2009, 1, 5, 10, 30), "-", "it's |\\\""},
        // Dates and times that do not read: the entry stays, undated or at midnight.
        {"13-45-09 10:30AM 5 x", true, 0, 5, 0, "-", "x"},
        {"02-29-09 10:30AM 5 x", true, 0, 5, 0, "-", "x"},
        {"01-05-09 99:99PM 5 x", true, 0, 5, EncodeDateTime(2009, 1, 5), "-", "x"},
        {"01-05-09 13:00PM 5 x", true, 0, 5, EncodeDateTime(2009, 1, 5), "-", "x"},
        {"01-05-09 later 5 x", true, 0, 5, EncodeDateTime(2009, 1, 5), "-", "x"},
        // Not accepted.
        {"01-05-09 10:30AM 5", false},
        {"1-5 10:30AM 5 x", false},
        {"01-05 10:30AM 5 x", false},
        {"01-05-123 10:30AM 5 x", false},
        {"01-05-09x 10:30AM 5 x", false},
        {"0105091 10:30AM 5 x", false},
        {"01-05-09 10:30AM abc x", false},
        {"01-05-09 10:30AM 1,23 x", false},
        {"01-05-09 10:30AM ,123 x", false},
        {"01-05-09 10:30AM 1,234.567 x", false},
        {"01-05-09 10:30AM <JUNCTION> x [y]", false},
        {"01-05-09 10:30AM <DIR> .", false},
        {"01-05-09 10:30AM <DIR> ..", false},
        {"01-05-09 10:30AM 5 a/b", false},
    };
    for (const LineCase& c : cases)
        Check(c, kListingStyleDos, kJune2026);
}

TEST(ListingParser, DosTwoDigitYearsTakeTheReadersCentury) {
    TFileAttr attr;
    std::vector<std::string_view> work;
    bool blank = false;
    ASSERT_TRUE(ParseListingLine("01-02-08 10:00AM 1 x", kListingStyleDos, work, attr, blank,
                                 EncodeDateTime(2101, 1, 1)));
    EXPECT_EQ(FormatDateTimeMinutes(attr.Date), "2108-01-02 10:00");
    ASSERT_TRUE(ParseListingLine("01-02-95 10:00AM 1 x", kListingStyleDos, work, attr, blank,
                                 EncodeDateTime(2101, 1, 1)));
    EXPECT_EQ(FormatDateTimeMinutes(attr.Date), "1995-01-02 10:00");
}

TEST(ListingParser, BlankReportsLinesWithoutFields) {
    struct BlankCase {
        const char* Line;
        int Style;
        bool Before;
        bool After;
    };
    const BlankCase cases[] = {
        {"", kListingStyleUnix, false, true},        {"\r", kListingStyleUnix, false, true},
        {"", kListingStyleDos, false, true},         {"   ", kListingStyleDos, false, true},
        {"total 4", kListingStyleUnix, true, false}, {"x", kListingStyleDos, true, false},
        {"   ", kListingStyleUnix, false, true},     {"total 4 ", kListingStyleUnix, true, false},
    };
    for (const BlankCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.Line << "' style " << c.Style);
        TFileAttr attr;
        std::vector<std::string_view> work;
        bool blank = c.Before;
        EXPECT_FALSE(ParseListingLine(c.Line, c.Style, work, attr, blank, kJune2026));
        EXPECT_EQ(blank, c.After);
    }
}

TEST(ListingParser, RecordKeepsViewFields) {
    TFileAttr attr;
    attr.StatusText = "正在打开文件夹";
    attr.Level = 3;
    attr.Flags = kFileFlagRowBookmark;
    attr.Icon = 17;
    std::vector<std::string_view> work;
    bool blank = false;
    ASSERT_TRUE(ParseListingLine("drwxr-xr-x 2 o g 4096 Jan 5 2009 文件夹", kListingStyleUnix, work, attr,
                                 blank, kJune2026));
    EXPECT_EQ(attr.Name, "文件夹");
    EXPECT_EQ(attr.Kind, kFileKindDirectory);
    EXPECT_EQ(attr.Icon, 0);
    EXPECT_EQ(attr.StatusText, "正在打开文件夹");
    EXPECT_EQ(attr.Level, 3);
    EXPECT_EQ(attr.Flags, kFileFlagRowBookmark);
}

TEST(ListingParser, MonthIndexAndFieldStart) {
    EXPECT_EQ(MonthIndex("Jan"), 1);
    EXPECT_EQ(MonthIndex("jan"), 1);
    EXPECT_EQ(MonthIndex("DEC"), 12);
    EXPECT_EQ(MonthIndex("sEp"), 9);
    EXPECT_EQ(MonthIndex("Janu"), 0);
    EXPECT_EQ(MonthIndex("Ja"), 0);
    EXPECT_EQ(MonthIndex(""), 0);
    EXPECT_EQ(MonthIndex("Foo"), 0);

    EXPECT_EQ(FieldStart("a  b c", 1), 2u);
    EXPECT_EQ(FieldStart("a  b c", 2), 5u);
    EXPECT_EQ(FieldStart("  a  b c", 1), 4u);
    EXPECT_EQ(FieldStart("a  b c", 3), 0u);
    EXPECT_EQ(FieldStart("a  b c", 0), 0u);
    EXPECT_EQ(FieldStart("", 1), 0u);
}

// Every prefix of valid lines, and every line with one byte removed or replaced, gets a defined
// answer without throwing or reading outside the line (the build checks container bounds).
TEST(ListingParser, DamagedLinesNeverFail) {
    const std::string samples[] = {
        "drwxr-xr-x 2 owner group 4096 Jan 5 2009 public",
        "-rw-r--r-- 1 owner 120 Mar 14 09:30 read me.txt",
        "01-05-09  10:30AM       <DIR>          my  dir",
        "03-14-2009 09:30PM 1,234 read me.txt",
    };
    const char replacements[] = {' ', ':', '-', ',', '\0', '\r', 'x', '9'};
    std::vector<std::string_view> work;
    TFileAttr attr;
    for (const std::string& sample : samples) {
        for (int style : {kListingStyleUnix, kListingStyleDos}) {
            for (size_t i = 0; i <= sample.size(); ++i) {
                bool blank = false;
                const std::string prefix = sample.substr(0, i);
                ParseListingLine(prefix, style, work, attr, blank, kJune2026);
                if (i == sample.size())
                    continue;
                std::string cut = sample;
                cut.erase(i, 1);
                ParseListingLine(cut, style, work, attr, blank, kJune2026);
                for (char r : replacements) {
                    std::string changed = sample;
                    changed[i] = r;
                    ParseListingLine(changed, style, work, attr, blank, kJune2026);
                    if (attr.Name.find('\0') != std::string::npos)
                        ADD_FAILURE() << "a NUL reached a name";
                }
            }
        }
    }
}

} // namespace
} // namespace tarnwick
