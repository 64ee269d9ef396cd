#include <gtest/gtest.h>

#include <string>

#include "common/Charset.h"

using namespace tarnwick;

namespace {

const std::string kUtf8 = "中文目录";                        // UTF-8
const std::string kGbk = "\xD6\xD0\xCE\xC4\xC4\xBF\xC2\xBC"; // the same in GBK

TEST(Charset, Utf8Validation) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {kUtf8, true},
        {"\xF0\x9F\x98\x80", true}, // 4-byte character
        {kGbk, false},
        {"\xC0\xAF", false},         // overlong
        {"\xED\xA0\x80", false},     // surrogate
        {"\xE4\xB8", false},         // cut short
        {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\x80", false},
    };
    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ(IsValidUtf8(bytes), valid);
}

// ASCII is skipped in words of eight bytes: a character or a fault at any place within or after a
// word, and in a short tail, is still seen.
TEST(Charset, FaultsAreFoundAtEveryOffsetOfAsciiRuns) {
    for (size_t before = 0; before <= 17; ++before) {
        for (size_t after : {0, 1, 7, 8, 9}) {
            const std::string lead(before, 'a'), tail(after, 'b');
            EXPECT_TRUE(IsValidUtf8(lead + kUtf8 + tail)) << before << "/" << after;
            EXPECT_FALSE(IsValidUtf8(lead + kGbk + tail)) << before << "/" << after;
            EXPECT_FALSE(IsValidUtf8(lead + "\xE4\xB8" + tail)) << before << "/" << after; // cut short
            EXPECT_FALSE(IsAsciiText(lead + "\x80" + tail)) << before << "/" << after;
            EXPECT_TRUE(IsAsciiText(lead + "\x7F" + tail)) << before << "/" << after;
        }
    }
}

TEST(Charset, GbkRoundTrip) {
    bool ok = false;
    EXPECT_EQ(GbkToUtf8(kGbk, &ok), kUtf8);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Utf8ToGbk(kUtf8, &ok), kGbk);
    EXPECT_TRUE(ok);
    EXPECT_EQ(GbkToUtf8("ascii only"), "ascii only");
}

TEST(Charset, UndecodableBytesAreReplacedNotDropped) {
    bool ok = true;
    // A byte that starts no GBK character, and a lead byte without a valid second byte.
    const std::string decoded = GbkToUtf8("a\xFF"
                                          "b\x81 " +
                                              kGbk,
                                          &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(decoded, "a\xEF\xBF\xBD"
                       "b\xEF\xBF\xBD " +
                           kUtf8);
    // A character GBK lacks becomes '?', and what follows survives.
    EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y", &ok), "x?y");
    EXPECT_FALSE(ok);
    // Broken UTF-8 loses only the broken byte, never the valid text after it.
    EXPECT_EQ(Utf8ToGbk("\xE4"
                        "AB",
                        &ok),
              "?AB");
    EXPECT_FALSE(ok);
    EXPECT_EQ(Utf8ToGbk("ab\xE4\xB8", &ok), "ab??");
}

TEST(Charset, ServerBytesComeBackUnchanged) {
    const std::string r = "\xEF\xBF\xBD"; // how a kept raw byte is shown
    struct Case {
        std::string Bytes;
        bool Utf8;
        std::string Shown;
    };
    const Case cases[] = {
        {kUtf8, true, kUtf8},
        {kGbk, false, kUtf8},
        {"ascii only", false, "ascii only"},
        {"\xE6\x96\x87\xE4\xBB\xB6", false, "鏂囦欢"},    // UTF-8 文件 read as GBK: other characters
        {"\xE4\xB8\xAD", false, "涓" + r},                // UTF-8 中 is no GBK: its last byte is kept raw
        {kGbk, true, r + r + r + r + "\xC4\xBF\xC2\xBC"}, // GBK read as UTF-8: kept raw where it is no UTF-8
        {"a\xFF\xFE"
         "b",
         true, "a" + r + r + "b"},
        {"\xD6\xD0\xFF"
         "x\n" +
             kGbk,
         false, "中" + r + "x\n" + "中文目录"},    // one bad line leaves the next whole
        {"\xF4\x8F\xBA\x85", true, r + r + r + r}, // a character that would read as a raw byte
    };
    for (const auto& c : cases) {
        const std::string text = DecodeServerBytes(c.Bytes, c.Utf8, "GBK");
        EXPECT_TRUE(IsValidUtf8(text));
        EXPECT_EQ(ShowRawBytes(text), c.Shown);
        EXPECT_EQ(HasRawBytes(text), c.Shown.find(r) != std::string::npos);
        EXPECT_EQ(EncodeServerText(text, c.Utf8, "GBK"), c.Bytes) << c.Shown;
        EXPECT_EQ(RawBytesToBytes(text), c.Utf8 ? c.Bytes : RawBytesToBytes(text));
    }
    // Text typed by a user: characters the code page lacks become '?'.
    EXPECT_EQ(EncodeServerText(kUtf8, false, "GBK"), kGbk);
    EXPECT_EQ(EncodeServerText("x\xF0\x9F\x98\x80y", false, "GBK"), "x?y");
    // Another legacy code page.
    EXPECT_EQ(DecodeServerBytes("\xA4\xA4\xA4\xE5", false, "BIG5"), "中文");
    EXPECT_TRUE(IsKnownCharset("GBK"));
    EXPECT_FALSE(IsKnownCharset("NO-SUCH-CODE-PAGE"));
    EXPECT_FALSE(IsKnownCharset("UTF-16")); // not ASCII on the wire
}

TEST(Charset, CutNeverSplitsACharacter) {
    EXPECT_EQ(CutUtf8(kUtf8, 100), kUtf8);
    EXPECT_EQ(CutUtf8(kUtf8, 12), kUtf8);
    EXPECT_EQ(CutUtf8(kUtf8, 7), "中文");
    EXPECT_EQ(CutUtf8(kUtf8, 6), "中文");
    EXPECT_EQ(CutUtf8(kUtf8, 2), "");
    EXPECT_EQ(CutUtf8("abc", 0), "");
}

} // namespace
