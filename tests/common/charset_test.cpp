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

TEST(Charset, WireTextFallsBackToTheOtherEncoding) {
    EXPECT_EQ(DecodeWireText(kUtf8, true), kUtf8);
    EXPECT_EQ(DecodeWireText(kGbk, true), kUtf8); // said UTF-8, sent GBK
    EXPECT_EQ(DecodeWireText(kGbk, false), kUtf8);
    EXPECT_EQ(DecodeWireText("中", false), "中"); // said GBK, sent UTF-8 that is no GBK
    EXPECT_EQ(EncodeWireText(kUtf8, true), kUtf8);
    EXPECT_EQ(EncodeWireText(kUtf8, false), kGbk);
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
