// The password cipher: the stored form and the refusal of damaged texts.
#include "store/PasswordCipher.h"
#include "store/TStoreError.h"

#include <gtest/gtest.h>
#include <vector>

namespace tarnwick {
namespace {

TEST(PasswordCipher, StoredFormIsLengthPrefixAndZeroPaddedBlocksInUpperCaseHex) {
    const std::string three = EncryptPassword("abc", DefaultSiteKey);
    ASSERT_EQ(three.size(), 8u + 32u);
    EXPECT_EQ(three.substr(0, 8), "03000000");
    EXPECT_EQ(three.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // 16 bytes fill one block exactly (so that they fit the 60-character proxy fields); 17 need two.
    EXPECT_EQ(EncryptPassword(std::string(16, 'x'), DefaultSiteKey).size(), 8u + 32u);
    EXPECT_EQ(EncryptPassword(std::string(17, 'x'), DefaultSiteKey).size(), 8u + 64u);
    EXPECT_EQ(EncryptPassword(std::string(17, 'x'), DefaultSiteKey).substr(0, 8), "11000000");

    EXPECT_EQ(EncryptPassword("abc", DefaultSiteKey), three); // deterministic
    EXPECT_NE(EncryptPassword("abc", DefaultFavoriteKey), three);
    EXPECT_EQ(EncryptPassword("", DefaultSiteKey), "");
}

TEST(PasswordCipher, KnownAnswerOfTheBlockCipher) {
    // Key "mintcove" + 8 zero bytes; plain "abc" + 13 zero bytes; computed with
    // openssl enc -aes-128-ecb -nopad -K 6d696e74636f76650000000000000000.
    EXPECT_EQ(EncryptPassword("abc", "mintcove"), "030000000AC4D15B34047CBE60CBD466AF385E46");
    EXPECT_EQ(DecryptPassword("030000000AC4D15B34047CBE60CBD466AF385E46", "mintcove"), "abc");
}

TEST(PasswordCipher, RoundTripsAnyText) {
    for (const std::string& p : std::vector<std::string>{"a", "p:1'\"", "十六个字节的中文密码啊",
                                                         std::string(100, 'z'), std::string("\x01\x7f", 2)}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(DecryptPassword(EncryptPassword(p, "k"), "k"), p);
    }
    // Lower-case hex written by other software reads too.
    std::string lower = EncryptPassword("secret", "k");
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(DecryptPassword(lower, "k"), "secret");
}

TEST(PasswordCipher, DamagedTextsAreRefusedWithTheKnownMessage) {
    const std::string good = EncryptPassword("abcdef", "k");
    const struct {
        const char* Why;
        std::string Text;
    } cases[] = {
        {"odd length", good.substr(0, good.size() - 1)},
        {"not hexadecimal", good.substr(0, 10) + "ZZ" + good.substr(12)},
        {"no whole block", good.substr(0, good.size() - 2)},
        {"only a prefix", "03000000"},
        {"too short for a prefix", "0300"},
        {"length above the blocks", "11000000" + good.substr(8)},
        {"negative length", "FFFFFFFF" + good.substr(8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Why);
        try {
            DecryptPassword(c.Text, "k");
            ADD_FAILURE() << "accepted";
        } catch (const TStoreError& e) {
            EXPECT_STREQ(e.what(), "Invalid buffer size for decryption");
        }
    }
    EXPECT_EQ(DecryptPassword("", "k"), "");
    EXPECT_EQ(DecryptPassword("00000000", "k"), ""); // a zero length without blocks is empty
}

} // namespace
} // namespace tarnwick
