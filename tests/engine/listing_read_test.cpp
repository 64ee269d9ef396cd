#include "engine/TQListingParser.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

const TDateTime kNow = EncodeDateTime(2026, 6, 15, 12, 0, 0);

std::vector<std::string> Names(const std::vector<TFileAttr>& entries) {
    std::vector<std::string> names;
    for (const TFileAttr& e : entries)
        names.push_back(e.Name);
    return names;
}

TEST(ListingRead, UnixListingSkipsWhatIsNotAnEntry) {
    const std::vector<std::string> lines = {
        "total 48",
        "drwxr-xr-x 2 owner group 4096 Jan 5 2009 .",
        "drwxr-xr-x 2 owner group 4096 Jan 5 2009 ..",
        "drwxr-xr-x 2 owner group 4096 Jan 5 2009 public",
        "lrwxrwxrwx 1 owner group 6 Jan 5 2009 link -> public",
        "-rw-r--r-- 1 owner group 120 Mar 14 09:30 read me.txt",
        "garbage",
        "-rw-r--r-- 1 owner group 5 Foo 5 2009 odd month",
    };
    std::vector<TFileAttr> entries;
    ASSERT_TRUE(ParseListing(lines, entries, kNow));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"public", "read me.txt", "odd month"}));
    EXPECT_EQ(entries[0].Kind, kFileKindDirectory);
    EXPECT_EQ(entries[0].Size, 4096);
    EXPECT_EQ(entries[1].Kind, kFileKindFile);
    EXPECT_EQ(entries[2].Date, 0);
}

TEST(ListingRead, StyleComesFromTheFirstCharacter) {
    std::vector<TFileAttr> entries;
    // A digit first: DOS, so Unix lines further down are not understood.
    ASSERT_TRUE(ParseListing(
        {"01-05-09 10:30AM <DIR> public", "-rw-r--r-- 1 o g 5 Jan 5 2009 unix", "03-14-09 09:30PM 120 b.txt"},
        entries, kNow));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"public", "b.txt"}));

    // "/" first: not a listing at all, nothing is produced.
    entries.clear();
    EXPECT_FALSE(ParseListing({"/home/user: No such file or directory", "-rw-r--r-- 1 o g 5 Jan 5 2009 x"},
                              entries, kNow));
    EXPECT_TRUE(entries.empty());

    // Empty: read, and empty.
    EXPECT_TRUE(ParseListing({}, entries, kNow));
    EXPECT_TRUE(ParseListingText("", entries, kNow));
    EXPECT_TRUE(entries.empty());
}

// Names a server may well hold: one that ends in a blank, and ones with a line break inside or at
// the end (the listing then has a stray line or a blank line). Each costs at most its own entry,
// never the entries after it; only a folder heading after a blank line (a recursive listing's
// next part) ends the reading.
TEST(ListingRead, AwkwardNamesCostAtMostTheirOwnEntry) {
    const std::string f = "-rw-r--r-- 1 o g 5 Jan 5 2009 ";
    const struct {
        std::vector<std::string> Lines;
        std::vector<std::string> Names;
    } cases[] = {
        {{f + "tail ", f + "two  ", f + "after"}, {"tail ", "two  ", "after"}},
        {{f + "a", "b", f + "c"}, {"a", "c"}},                     // "a\nb"
        {{f + "a", "", f + "b", "   ", f + "c"}, {"a", "b", "c"}}, // "a\n", "b\n   "
        {{f + "a", "", "", f + "b"}, {"a", "b"}},
        {{f + "a", "", "./sub:", "total 1", f + "inner"}, {"a"}}, // LIST -R: the next folder's part
        {{f + "a", "", "/home/u/sub :\r", f + "inner"}, {"a"}},
        {{f + "a", "not:", f + "b"}, {"a", "b"}}, // a heading needs the blank line before it
        {{f + "a", "", f + "name:", f + "b"}, {"a", "name:", "b"}},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const std::string& line : c.Lines)
            text += line + "\r\n";
        SCOPED_TRACE(text);
        std::vector<TFileAttr> fromLines, fromText;
        ASSERT_TRUE(ParseListing(c.Lines, fromLines, kNow));
        EXPECT_EQ(Names(fromLines), c.Names);
        ASSERT_TRUE(ParseListingText(text, fromText, kNow));
        EXPECT_EQ(Names(fromText), c.Names);
        TQListing compact;
        TQListingFeed feed(compact, kNow);
        feed.AddLines(text, 0, true);
        std::vector<std::string> fed;
        for (size_t i = 0; i < compact.size(); ++i)
            fed.emplace_back(compact.Name(i));
        EXPECT_EQ(fed, c.Names);
    }
}

TEST(ListingRead, TextIsSplitAtLineBreaks) {
    std::vector<TFileAttr> entries;
    ASSERT_TRUE(ParseListingText("total 2\r\n-rw-r--r-- 1 o g 5 Jan 5 2009 a b\r\n"
                                 "drwxr-xr-x 2 o g 0 Jan 5 2009 c\n",
                                 entries, kNow));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"a b", "c"}));
    entries.clear();
    ASSERT_TRUE(ParseListingText("01-05-09 10:30AM <DIR> d\r\n\r\n01-05-09 10:30AM 5 e\r\n", entries, kNow));
    EXPECT_EQ(Names(entries), (std::vector<std::string>{"d", "e"}));
}

} // namespace
} // namespace tarnwick
