#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "common/Modes.h"

using namespace tarnwick;

namespace {

// A stored number names a mode only inside the mode's range; a number that a narrower type would
// wrap into the range (256 as a byte is 0) still names none.
TEST(Modes, StoredNumbersOutsideTheRangeNameNoMode) {
    struct SecurityCase {
        int64_t Stored;
        std::optional<TSecurityMode> Mode;
    };
    const SecurityCase security[] = {
        {0, TSecurityMode::None},    {1, TSecurityMode::AuthSsl}, {2, TSecurityMode::Implicit},
        {3, TSecurityMode::AuthTls}, {-1, std::nullopt},          {4, std::nullopt},
        {256, std::nullopt},         {259, std::nullopt},         {INT64_MIN, std::nullopt},
    };
    for (const SecurityCase& c : security) {
        EXPECT_EQ(SecurityModeFromStored(c.Stored), c.Mode) << c.Stored;
        if (c.Mode) {
            EXPECT_EQ(ToStored(*c.Mode), c.Stored);
        }
    }

    struct PasswordCase {
        int64_t Stored;
        std::optional<TPasswordType> Type;
    };
    const PasswordCase password[] = {
        {0, TPasswordType::Plain}, {1, TPasswordType::OtpMd4}, {2, TPasswordType::OtpMd5},
        {3, std::nullopt},         {-1, std::nullopt},         {258, std::nullopt},
    };
    for (const PasswordCase& c : password) {
        EXPECT_EQ(PasswordTypeFromStored(c.Stored), c.Type) << c.Stored;
        if (c.Type) {
            EXPECT_EQ(ToStored(*c.Type), c.Stored);
        }
    }
}

// Records keep a stored byte as it was read (so that writing the record back keeps it); the
// readers of such a record ask whether it names a mode.
TEST(Modes, ModesKeptAsReadAreKnownOnlyInsideTheRange) {
    EXPECT_TRUE(IsKnown(static_cast<TSecurityMode>(3)));
    EXPECT_FALSE(IsKnown(static_cast<TSecurityMode>(4)));
    EXPECT_FALSE(IsKnown(static_cast<TSecurityMode>(255)));
    EXPECT_TRUE(IsKnown(static_cast<TPasswordType>(2)));
    EXPECT_FALSE(IsKnown(static_cast<TPasswordType>(3)));
    EXPECT_FALSE(IsKnown(static_cast<TPasswordType>(255)));
    // Only the three TLS modes secure the connection; a number outside the range does not.
    EXPECT_FALSE(IsTls(TSecurityMode::None));
    EXPECT_TRUE(IsTls(TSecurityMode::AuthSsl));
    EXPECT_TRUE(IsTls(TSecurityMode::Implicit));
    EXPECT_TRUE(IsTls(TSecurityMode::AuthTls));
    EXPECT_FALSE(IsTls(static_cast<TSecurityMode>(4)));
}

} // namespace
