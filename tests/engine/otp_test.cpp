/*
 * Checks the one-time-password helpers against fixed answers. OtpCompute and OtpWords are checked
 * against a published table of pass phrase, seed and count, the built-in MD4 against reference
 * digests, the 2048-entry word list for order and bounds, and ParseOtpChallenge against server
 * replies. The last test chains parsing into computing in the order a login needs: take seed and
 * sequence from a 331 reply, hash with the session's digest, then render the 64-bit result as six
 * words.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/TQOtp.h"

using namespace tarnwick;

namespace {

// One table row: the digest to use, the pass phrase and seed that are hashed, the count given to
// OtpCompute, and the expected 64-bit value with its six-word form.
struct Vector {
    TQOtpDigest Digest;
    const char* PassPhrase;
    const char* Seed;
    int Count;
    uint64_t Hex;
    const char* Words;
};

// RFC 2289, Appendix C.
const Vector kRfcVectors[] = {
    {TQOtpDigest::Md4, "This is a test.", "TeSt", 0, 0xD1854218EBBB0B51, "ROME MUG FRED SCAN LIVE LACE"},
    {TQOtpDigest::Md4, "This is a test.", "TeSt", 1, 0x63473EF01CD0B444, "CARD SAD MINI RYE COL KIN"},
    {TQOtpDigest::Md4, "This is a test.", "TeSt", 99, 0xC5E612776E6C237A, "NOTE OUT IBIS SINK NAVE MODE"},
    {TQOtpDigest::Md4, "AbCdEfGhIjK", "alpha1", 0, 0x50076F47EB1ADE4E, "AWAY SEN ROOK SALT LICE MAP"},
    {TQOtpDigest::Md4, "AbCdEfGhIjK", "alpha1", 1, 0x65D20D1949B5F7AB, "CHEW GRIM WU HANG BUCK SAID"},
    {TQOtpDigest::Md4, "AbCdEfGhIjK", "alpha1", 99, 0xD150C82CCE6F62D1, "ROIL FREE COG HUNK WAIT COCA"},
    {TQOtpDigest::Md4, "OTP's are good", "correct", 0, 0x849C79D4F6F55388, "FOOL STEM DONE TOOL BECK NILE"},
    {TQOtpDigest::Md4, "OTP's are good", "correct", 1, 0x8C0992FB250847B1, "GIST AMOS MOOT AIDS FOOD SEEM"},
    {TQOtpDigest::Md4, "OTP's are good", "correct", 99, 0x3F3BF4B4145FD74B, "TAG SLOW NOV MIN WOOL KENO"},
    {TQOtpDigest::Md5, "This is a test.", "TeSt", 0, 0x9E876134D90499DD, "INCH SEA ANNE LONG AHEM TOUR"},
    {TQOtpDigest::Md5, "This is a test.", "TeSt", 1, 0x7965E05436F5029F, "EASE OIL FUM CURE AWRY AVIS"},
    {TQOtpDigest::Md5, "This is a test.", "TeSt", 99, 0x50FE1962C4965880, "BAIL TUFT BITS GANG CHEF THY"},
    {TQOtpDigest::Md5, "AbCdEfGhIjK", "alpha1", 0, 0x87066DD9644BF206, "FULL PEW DOWN ONCE MORT ARC"},
    {TQOtpDigest::Md5, "AbCdEfGhIjK", "alpha1", 1, 0x7CD34C1040ADD14B, "FACT HOOF AT FIST SITE KENT"},
    {TQOtpDigest::Md5, "AbCdEfGhIjK", "alpha1", 99, 0x5AA37A81F212146C, "BODE HOP JAKE STOW JUT RAP"},
    {TQOtpDigest::Md5, "OTP's are good", "correct", 0, 0xF205753943DE4CF9, "ULAN NEW ARMY FUSE SUIT EYED"},
    {TQOtpDigest::Md5, "OTP's are good", "correct", 1, 0xDDCDAC956F234937, "SKIM CULT LOB SLAM POE HOWL"},
    {TQOtpDigest::Md5, "OTP's are good", "correct", 99, 0xB203E28FA525BE47, "LONG IVY JULY AJAR BOND LEE"},
};

// OtpWords is fed the computed value rather than the table's, so each row checks the hash and the
// rendering together; the trace names the failing row.
TEST(Otp, RfcVectorsGiveThePublishedValuesAndWords) {
    for (const Vector& v : kRfcVectors) {
        SCOPED_TRACE(std::string(v.PassPhrase) + " / " + v.Seed + " / " + std::to_string(v.Count));
        const uint64_t value = OtpCompute(v.Seed, v.PassPhrase, v.Count, v.Digest);
        EXPECT_EQ(value, v.Hex);
        EXPECT_EQ(OtpWords(value), v.Words);
    }
}

// Only the seed's letter case differs between the two calls, so equal results show the seed is
// case-folded before hashing.
TEST(Otp, SeedIsCaseInsensitive) {
    EXPECT_EQ(OtpCompute("KE1234", "pass phrase", 5, TQOtpDigest::Md5),
              OtpCompute("ke1234", "pass phrase", 5, TQOtpDigest::Md5));
}

TEST(Otp, OwnMd4MatchesRfc1320) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [input, hex] : cases) {
        // Each byte is written as two lowercase hex digits so the result compares directly with
        // the reference strings, the empty input included.
        const auto digest = OtpMd4Fallback(input);
        std::string text;
        char buf[3];
        for (uint8_t b : digest) {
            snprintf(buf, sizeof buf, "%02x", b);
            text += buf;
        }
        EXPECT_EQ(text, hex) << input;
    }
}

// Index 2048 is one past the last word and yields an empty string instead of failing.
TEST(Otp, DictionaryIsTheStandardOne) {
    EXPECT_EQ(OtpDictionaryWord(0), "A");
    EXPECT_EQ(OtpDictionaryWord(570), "YOU");
    EXPECT_EQ(OtpDictionaryWord(571), "ABED");
    EXPECT_EQ(OtpDictionaryWord(2047), "YOKE");
    EXPECT_EQ(OtpDictionaryWord(2048), "");
    // Short words first, then four-letter words, each part in alphabetical order.
    for (int i = 1; i < 2048; ++i) {
        const auto a = OtpDictionaryWord(i - 1), b = OtpDictionaryWord(i);
        // At i == 571 the pair is the last short word and the first four-letter one, which are out
        // of order ("YOU" sorts after "ABED"), so that pair is skipped.
        if (i == 571)
            continue;
        EXPECT_LT(a, b) << i;
        // This checks the length of a, the earlier word. For i up to 570 it is one of words 0 to
        // 569, all three letters or fewer. From 572 on it is word 571 or later, all four letters.
        EXPECT_EQ(a.size() <= 3, i <= 571) << i;
    }
}

TEST(Otp, ParsesTheChallengeInsideAReply) {
    struct Case {
        const char* Reply;
        bool Ok;
        bool Malformed;
        int Sequence;
        const char* Seed;
    };
    // A reply with no lowercase otp- marker gives false without flagging malformed. A marker with
    // no seed or a bad sequence gives false and malformed. Sequences run from 0 to 9999, while
    // 10000, 12a and -1 are refused.
    const Case cases[] = {
        {"331 Response to otp-md5 499 ke1234 required for skey", true, false, 499, "ke1234"},
        {"331 otp-md4   7    Seed9\r\n", true, false, 7, "Seed9"},
        {"331 otp-md5 9999 ab", true, false, 9999, "ab"},
        {"331 otp-md5 0 ab", true, false, 0, "ab"},
        {"331 Password required for bob.", false, false, 0, ""},
        {"331 OTP-MD5 499 ke1234", false, false, 0, ""}, // the marker is case-sensitive
        {"331 otp-md5 499", false, true, 0, ""},         // seed missing
        {"331 otp-md5 499\r\n", false, true, 0, ""},
        {"331 otp-md5 10000 ke1234", false, true, 0, ""}, // would keep the thread hashing
        {"331 otp-md5 4000000000 ke1234", false, true, 0, ""},
        {"331 otp-md5 12a ke1234", false, true, 0, ""},
        {"331 otp-md5 -1 ke1234", false, true, 0, ""},
        {"331 otp-md5", false, true, 0, ""},
    };
    for (const Case& c : cases) {
        // Each output starts at a value no case expects, and malformed starts at the opposite of
        // its expectation. So every check proves the parser wrote the value, including that a
        // failed parse leaves seed empty and sequence 0.
        std::string seed = "stale";
        int sequence = 42;
        bool malformed = !c.Malformed;
        EXPECT_EQ(ParseOtpChallenge(c.Reply, seed, sequence, &malformed), c.Ok) << c.Reply;
        EXPECT_EQ(malformed, c.Malformed) << c.Reply;
        EXPECT_EQ(sequence, c.Sequence) << c.Reply;
        EXPECT_EQ(seed, c.Seed) << c.Reply;
    }
}

TEST(Otp, ChallengeAnswerEndToEnd) {
    std::string seed;
    int sequence = 0;
    // The malformed pointer is optional and left out here.
    ASSERT_TRUE(ParseOtpChallenge("331 Response to otp-md5 99 TeSt required for skey", seed, sequence));
    // The digest follows the session's mode, not the challenge's name.
    EXPECT_EQ(OtpWords(OtpCompute(seed, "This is a test.", sequence, TQOtpDigest::Md4)),
              "NOTE OUT IBIS SINK NAVE MODE");
    EXPECT_EQ(OtpWords(OtpCompute(seed, "This is a test.", sequence, TQOtpDigest::Md5)),
              "BAIL TUFT BITS GANG CHEF THY");
}

} // namespace
