#include "common/DateTime.h"

#include <gtest/gtest.h>

#include <limits>

namespace tarnwick {
namespace {

TEST(DateTime, KnownSerialValues) {
    // Values stored by older installations must keep their meaning.
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1), 2.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1), 36526.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(2009, 1, 5, 12), 39818.5);
    EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 6), -1.25); // fraction is the time of day
    EXPECT_DOUBLE_EQ(EncodeDateTime(1, 1, 1), -693593.0);
    EXPECT_DOUBLE_EQ(EncodeDateTime(9999, 12, 31), 2958465.0);
}

TEST(DateTime, InvalidFieldsGiveUnknown) {
    struct Case {
        int y, m, d, h, n, s, ms;
    };
    const Case cases[] = {{2009, 2, 29, 0, 0, 0, 0}, {2009, 13, 1, 0, 0, 0, 0},   {2009, 0, 1, 0, 0, 0, 0},
                          {2009, 4, 31, 0, 0, 0, 0}, {2009, 1, 0, 0, 0, 0, 0},    {0, 1, 1, 0, 0, 0, 0},
                          {10000, 1, 1, 0, 0, 0, 0}, {2009, 1, 1, 24, 0, 0, 0},   {2009, 1, 1, 0, 60, 0, 0},
                          {2009, 1, 1, 0, 0, 60, 0}, {2009, 1, 1, 0, 0, 0, 1000}, {2009, 1, 1, -1, 0, 0, 0}};
    for (const Case& c : cases) {
        TDateTime v = 123;
        EXPECT_FALSE(TryEncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms, v))
            << c.y << "-" << c.m << "-" << c.d;
        EXPECT_EQ(v, 123);
        EXPECT_EQ(EncodeDateTime(c.y, c.m, c.d, c.h, c.n, c.s, c.ms), 0.0);
    }
    EXPECT_TRUE(IsValidDate(2008, 2, 29));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
}

TEST(DateTime, DecodeRoundTripsToTheMillisecond) {
    const DateTimeParts samples[] = {{2026, 12, 31, 23, 59, 59, 999}, {1999, 12, 31, 23, 59, 0, 0},
                                     {2008, 2, 29, 12, 0, 0, 1},      {1899, 12, 29, 6, 0, 0, 0},
                                     {1, 1, 1, 0, 0, 0, 0},           {9999, 12, 31, 23, 59, 59, 999}};
    for (const DateTimeParts& s : samples) {
        const TDateTime v = EncodeDateTime(s.Year, s.Month, s.Day, s.Hour, s.Minute, s.Second, s.Millisecond);
        DateTimeParts p;
        ASSERT_TRUE(DecodeDateTime(v, p));
        EXPECT_EQ(FormatDateTimeMs(v), FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", v));
        EXPECT_EQ(p.Year, s.Year);
        EXPECT_EQ(p.Month, s.Month);
        EXPECT_EQ(p.Day, s.Day);
        EXPECT_EQ(p.Hour, s.Hour);
        EXPECT_EQ(p.Minute, s.Minute);
        EXPECT_EQ(p.Second, s.Second);
        EXPECT_EQ(p.Millisecond, s.Millisecond);
    }
}

TEST(DateTime, DecodeRejectsValuesOutsideTheCalendar) {
    DateTimeParts p;
    EXPECT_FALSE(DecodeDateTime(1e300, p));
    EXPECT_FALSE(DecodeDateTime(-1e12, p));
    EXPECT_FALSE(DecodeDateTime(std::numeric_limits<double>::quiet_NaN(), p));
    EXPECT_FALSE(DecodeDateTime(std::numeric_limits<double>::infinity(), p));
    EXPECT_EQ(FormatDateTimeMinutes(1e300), "1899-12-30 00:00");
    // A value a hair below midnight rounds into the next day, not to "24:00".
    EXPECT_EQ(FormatDateTimeMs(EncodeDateTime(2009, 1, 5) - 1e-10), "2009-01-05 00:00:00.000");
}

TEST(DateTime, Formats) {
    const TDateTime v = EncodeDateTime(2009, 3, 4, 9, 5, 7, 42);
    EXPECT_EQ(FormatDateTimeMs(v), "2009-03-04 09:05:07.042");
    EXPECT_EQ(FormatDateTimeMinutes(v), "2009-03-04 09:05");
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:mm:ss", v), "2009-03-04 09:05:07"); // mm after hh = minutes
    EXPECT_EQ(FormatDateTime("yyyy年mm月dd日hh时nn分", v), "2009年03月04日09时05分");
    EXPECT_EQ(FormatDateTime("yy/m/d h:n:s 'yy'", v), "09/3/4 9:5:7 yy");
}

TEST(DateTime, UnixConversionsUseLocalTime) {
    const TDateTime v = EncodeDateTime(2020, 6, 15, 13, 45, 10);
    EXPECT_DOUBLE_EQ(DateTimeFromUnix(DateTimeToUnix(v)), v);
    EXPECT_EQ(DateTimeToUnix(1e300), 0);
    const TDateTime now = Now();
    EXPECT_GT(now, EncodeDateTime(2020, 1, 1));
    EXPECT_EQ(DateOf(v), EncodeDateTime(2020, 6, 15));
}

} // namespace
} // namespace tarnwick
