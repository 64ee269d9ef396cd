// The lean listing forms: the line table the session hands over and the compact records the
// parser fills. Both must give exactly what the string-per-line and TFileAttr forms give.
#include <gtest/gtest.h>

#include "engine/TQListing.h"
#include "engine/TQListingParser.h"

namespace tarnwick {
namespace {

// A fixed "now", so listing dates are read the same way on every run.
const TDateTime kNow = EncodeDateTime(2026, 6, 15, 12, 0, 0);

// Lines end at CR LF, lone LF or lone CR, and a final break ends the last line without adding an
// empty one. For example, "a\r\r\nb" gives "a", "" and "b": the lone CR ends "a", and the CR LF
// then ends an empty line. NUL bytes, UTF-8 and escape bytes stay in the lines as they are.
TEST(ListingLines, SplitAtEveryKindOfLineBreak) {
    const struct {
        std::string Text;
        std::vector<std::string> Lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"one", {"one"}},
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"a\r\n", {"a"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\r\nb\n\n", {"a", "", "b", ""}},
        {"\r\r", {"", ""}},
        {std::string("n\0ul\n\xe5\x90\x8d \x1b", 10), {std::string("n\0ul", 4), "\xe5\x90\x8d \x1b"}},
    };
    // Each case is checked four ways: by comparison, through ToVector, by iteration and by a round
    // trip through FromLines.
    for (const auto& c : cases) {
        const TQListingLines lines(c.Text);
        EXPECT_EQ(lines, c.Lines) << testing::PrintToString(c.Text);
        EXPECT_EQ(lines.ToVector(), c.Lines);
        std::vector<std::string> iterated;
        for (std::string_view line : lines)
            iterated.emplace_back(line);
        EXPECT_EQ(iterated, c.Lines);
        EXPECT_EQ(TQListingLines::FromLines(c.Lines), c.Lines);
    }
}

// A generated Unix listing: more distinct permission texts than the arena shares at once,
// in a rotating order, with names of every length.
std::vector<std::string> RotatingListing() {
    // The step of 7 is coprime to 9, so (i * 7) % 9 visits all nine modes in a rotating order: 0,
    // 7, 5, 3, ...
    const char* const modes[] = {"-rw-r--r--", "drwxr-xr-x", "-rwx------", "-rw-rw-r--", "dr-x------",
                                 "-r--r--r--", "-rw-------", "drwxrwxrwx", "-rwsr-xr-x"};
    std::vector<std::string> lines = {"total 99"};
    for (int i = 0; i < 60; ++i) {
        std::string name;
        // Up to four multibyte characters followed by up to 22 'x', so the names vary widely in
        // byte length.
        for (int k = 0; k < i % 5; ++k)
            name += "名";
        name += std::string(static_cast<size_t>(i % 23), 'x') + "f" + std::to_string(i);
        lines.push_back(std::string(modes[(i * 7) % 9]) + " 1 o g " + std::to_string(i * 1000003) +
                        " Mar 14 09:30 " + name);
    }
    return lines;
}

TEST(CompactListing, SameEntriesAsTheRecordForm) {
    const std::string longName(70000, 'n');
    const std::string longMode = "-" + std::string(70000, 'w');
    // Covers an empty listing, Unix lines with odd fields, 70000-byte names and modes, a
    // 100000-blank line, DOS-style lines with bad dates, an error text line, blank lines between
    // entries, and the rotating listing.
    const std::vector<std::vector<std::string>> listings = {
        {},
        {"total 5", "drwxr-xr-x 2 owner group 4096 Jan 5 2009 public",
         "-rw-r--r-- 1 owner 120 Mar 14 09:30 read me.txt",
         "-rw-r--r-- 1 owner group 7 Feb 29 2021   lead and  inner blanks",
         "lrwxrwxrwx 1 o g 6 Jan 5 2009 link -> x", "-rw-r--r-- 1 o g 5 Jan 5 2009 报告 2026.txt",
         "-rw-r--r-- 1 o g 5 Jan 5 2009 a/b", "garbage",
         "-rw-r--r-- 1 o g 99999999999999999999 Jan 5 2009 too big",
         "-rw-r--r-- 1 o g 5 Foo 5 2009 odd month", "-rw-r--r-- 1 o g 5 Jan 5 2009 trailing blank ",
         "-rw-r--r-- 1 o g 5 Jan 5 2009 ctl\x1b[2J\x07",
         "-rw-r--r-- 1 o g 5 Jan 5 2009 nul" + std::string(1, '\0') + "x", "-rw-r--r-- 1 o g 5 Jan 5 2009",
         "-rw-r--r-- 1 o g 5 Jan 5 2009 " + longName, longMode + " 1 o g 5 Jan 5 2009 long mode",
         std::string(100000, ' ') + "x", "-rw-r--r-- 1 o g 5 Jan 5 2009 after"},
        {"01-05-09  10:30AM       <DIR>          public", "03-14-2009 09:30PM 1,234,567 b c.txt",
         "2009-03-14 21:30 120 文件.doc", "01-05-09 10:30AM <JUNCTION> j", "13-45-09 10:30AM 5 bad date",
         "01-05-09 25:99 5 bad time", "01-05-09 10:30AM 5 name  ", "", "01-05-09 10:30AM 5 after blank"},
        {"/home/user: No such file or directory", "-rw-r--r-- 1 o g 5 Jan 5 2009 x"},
        {"-rw-r--r-- 1 o g 5 Jan 5 2009 a", "   ", "-rw-r--r-- 1 o g 5 Jan 5 2009 b", "",
         "-rw-r--r-- 1 o g 5 Jan 5 2009 c"},
        RotatingListing(),
    };
    for (size_t n = 0; n < std::size(listings); ++n) {
        const std::vector<std::string>& lines = listings[n];
        std::vector<TFileAttr> expected;
        // The TFileAttr parse is the reference. Both compact parses must give the same return
        // value and the same entries.
        const bool read = ParseListing(lines, expected, kNow);

        TQListing fromLines;
        EXPECT_EQ(ParseListing(TQListingLines::FromLines(lines), fromLines, kNow), read) << "listing " << n;
        // Joined with CR LF for the text parser, which splits the lines itself.
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        TQListing fromText;
        EXPECT_EQ(ParseListingText(text, fromText, kNow), read) << "listing " << n;

        // Each compact listing is compared entry by entry through Attr, Kind and Name, and as a
        // whole through AppendTo.
        for (const TQListing* got : {&fromLines, &fromText}) {
            ASSERT_EQ(got->size(), expected.size()) << "listing " << n;
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(got->Attr(i), expected[i]) << "listing " << n << " entry " << i;
                EXPECT_EQ(got->Kind(i), expected[i].Kind);
                EXPECT_EQ(got->Name(i), expected[i].Name);
            }
            std::vector<TFileAttr> all;
            got->AppendTo(all);
            EXPECT_EQ(all, expected) << "listing " << n;
        }
    }
}

// Fed as it arrives, in two pieces cut anywhere (a CR LF cut in two too), a listing gives the
// records of the whole text's line table.
TEST(ListingFeed, PiecesCutAnywhereGiveTheRecordsOfTheWholeText) {
    // Mixes CR LF, lone LF and lone CR breaks, a last line without a break, a text ending in CR,
    // and an empty text.
    const std::string texts[] = {
        "total 5\r\ndrwxr-xr-x 2 owner group 4096 Jan 5 2009 public\r\n"
        "-rw-r--r-- 1 o g 5 Jan 5 2009 报告 2026.txt\n-rw-r--r-- 1 o g 5 Jan 5 2009 lone cr\r"
        "-rw-r--r-- 1 o g 7 Jan 5 2009 last, no break",
        "01-05-09  10:30AM       <DIR>          public\r\n03-14-2009 09:30PM 1,234,567 b c.txt\r\n\r\n"
        "01-05-09 10:30AM 5 after blank\r\n",
        "/home/user: No such file or directory\r\n-rw-r--r-- 1 o g 5 Jan 5 2009 x\r\n",
        "-rw-r--r-- 1 o g 5 Jan 5 2009 a\r\r\n-rw-r--r-- 1 o g 5 Jan 5 2009 b\r\n",
        "-rw-r--r-- 1 o g 5 Jan 5 2009 ends in cr\r",
        "",
    };
    for (const std::string& text : texts) {
        TQListing expected;
        // The reference is parsed from the line table of the whole text.
        ParseListing(TQListingLines(text), expected, kNow);
        // Every cut from 0 to size inclusive: an empty first piece, the whole text at once, and
        // each split in between, a CR LF split in two among them.
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            TQListing got;
            TQListingFeed feed(got, kNow);
            // The first call is not final and returns an offset. The second call takes the full
            // text, resumes there and ends the feed. Any part of the first piece before that
            // offset must not be parsed again.
            const size_t pos = feed.AddLines(std::string_view(text).substr(0, cut), 0, false);
            feed.AddLines(text, pos, true);
            ASSERT_EQ(got.size(), expected.size()) << testing::PrintToString(text) << " cut at " << cut;
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(got.Attr(i), expected.Attr(i)) << testing::PrintToString(text) << " cut at " << cut;
        }
    }
}

// Parsing appends after the entries a listing already holds, and clear empties it, so the next
// parse starts again at index 0.
TEST(CompactListing, AddsAfterWhatItHoldsAndClears) {
    TQListing listing;
    ASSERT_TRUE(ParseListingText("-rw-r--r-- 1 o g 5 Jan 5 2009 a\n", listing, kNow));
    ASSERT_TRUE(ParseListingText("drwxr-xr-x 1 o g 0 Jan 5 2009 b\n", listing, kNow));
    ASSERT_EQ(listing.size(), 2u);
    EXPECT_EQ(listing.Name(0), "a");
    EXPECT_EQ(listing.Name(1), "b");
    EXPECT_EQ(listing.AttributeText(1), "drwxr-xr-x");
    EXPECT_EQ(listing.Kind(1), kFileKindDirectory);
    listing.clear();
    EXPECT_TRUE(listing.empty());
    ASSERT_TRUE(ParseListingText("-rw-r--r-- 1 o g 5 Jan 5 2009 c\n", listing, kNow));
    EXPECT_EQ(listing.Attr(0).Name, "c");
}

} // namespace
} // namespace tarnwick
