/*
 * Converts between calendar fields and the day-count doubles the program stores, and formats those
 * doubles as text. Encoding checks each field, counts days since 1970 with a 400-year-cycle
 * formula, moves the count to the 1899-12-30 origin, and adds the time of day through Join.
 * Decoding reverses those steps and rounds to the millisecond. Local-time conversions use the C
 * library's localtime_r and mktime. FormatDateTime decodes the value once and then walks its
 * pattern token by token.
 */
#include "common/DateTime.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kEpochDaysFrom1970 = 25569; // 1899-12-30 is 25569 days before 1970-01-01
constexpr double kMinSerial = -693593.0;      // 0001-01-01
constexpr double kMaxSerial = 2958466.0;      // 10000-01-01, exclusive

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March so that the leap day falls at the end of the year; January and
    // February therefore belong to the previous year, and 2000-02-10 is computed as month 11 of
    // 1999.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days; subtracting 399 first makes the division round
    // down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // doy is the day within the March-based year; (153 * index + 2) / 5 gives the days before each
    // month, for example 306 before January (index 10).
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count of 1970-01-01 from 0000-03-01, so 1970-01-01 gives 0 and 2000-03-01
    // gives 11017.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Removing the era's leap days (one every 1460, 36524 and 146096 days) lets a plain division
    // by 365 give the year within the era, 0 to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March (0) to February (11); January and February belong to the next
    // civil year, which is why month <= 2 is added to the year.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Serial day number and time of day as a fraction, joined the way stored values expect.
TDateTime Join(int64_t serialDay, int64_t msOfDay) {
    const double time = static_cast<double>(msOfDay) / static_cast<double>(kMsPerDay);
    const double day = static_cast<double>(serialDay);
    // On negative days the time is subtracted so the fraction still reads as the time of day: day
    // -2 at 18:00 becomes -2.75.
    return serialDay >= 0 ? day + time : day - time;
}

TDateTime FromTm(const std::tm& t, int millisecond) {
    // v stays 0 (unknown) when the tm falls outside years 1-9999, because the failed encode leaves
    // it untouched.
    TDateTime v = 0;
    // tm_sec may be 60 on a leap second; clamp rather than lose the value.
    TryEncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                      t.tm_sec > 59 ? 59 : t.tm_sec, millisecond, v);
    return v;
}

void AppendNumber(std::string& out, int value, int width) {
    char buf[16];
    // %0*d pads with zeros to the given width; width 1 adds no padding, so 'm' prints 3 and 'mm'
    // prints 03.
    std::snprintf(buf, sizeof buf, "%0*d", width, value);
    out += buf;
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool IsValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= DaysInMonth(year, month);
}

bool IsValidTime(int hour, int minute, int second, int millisecond) {
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
           millisecond >= 0 && millisecond < 1000;
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    return TryEncodeDateTime(year, month, day, 0, 0, 0, 0, out);
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       TDateTime& out) {
    if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, second, millisecond))
        return false;
    // Example: 2000-03-01 12:00 gives 11017 + 25569 = 36586 days and 43200000 ms, joined as
    // 36586.5.
    const int64_t serial = DaysFromCivil(year, month, day) + kEpochDaysFrom1970;
    const int64_t ms = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    out = Join(serial, ms);
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    TDateTime v = 0;
    TryEncodeDateTime(year, month, day, hour, minute, second, millisecond, v);
    return v;
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond) {
    // Midnight and an invalid time both give 0.
    if (!IsValidTime(hour, minute, second, millisecond))
        return 0;
    return Join(0, ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + millisecond);
}

bool DecodeDateTime(TDateTime value, DateTimeParts& parts) {
    parts = DateTimeParts{};
    // The lower bound is kMinSerial - 1 because a negative value with a fraction, such as
    // -693593.5, still truncates to day kMinSerial.
    if (!std::isfinite(value) || value <= kMinSerial - 1 || value >= kMaxSerial)
        return false;
    // trunc rounds toward zero, so -2.75 gives day -2, and fabs recovers the time fraction 0.75
    // that Join subtracted.
    int64_t serial = static_cast<int64_t>(std::trunc(value));
    const double fraction = std::fabs(value - static_cast<double>(serial));
    int64_t ms = std::llround(fraction * static_cast<double>(kMsPerDay));
    if (ms >= kMsPerDay) { // rounding carried into the next day
        ms -= kMsPerDay;
        // The carry moves away from zero because negative values count days backwards:
        // -1.9999999999 becomes day -2 at 00:00.
        serial += value < 0 ? -1 : 1;
    }
    // This check is repeated because the carry can push a value just below kMaxSerial past the
    // last day.
    if (serial < static_cast<int64_t>(kMinSerial) || serial >= static_cast<int64_t>(kMaxSerial))
        return false;
    CivilFromDays(serial - kEpochDaysFrom1970, parts.Year, parts.Month, parts.Day);
    parts.Millisecond = static_cast<int>(ms % 1000);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Hour = static_cast<int>(ms / 3600000);
    return true;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    DateTimeParts parts;
    DecodeDateTime(value, parts);
    return parts;
}

TDateTime DateOf(TDateTime value) {
    DateTimeParts p;
    if (!DecodeDateTime(value, p))
        return 0;
    // Re-encoding only the date fields drops the time; a value that fails to decode gives 0.
    return EncodeDateTime(p.Year, p.Month, p.Day);
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    const time_t seconds = ts.tv_sec;
    localtime_r(&seconds, &t);
    // The nanoseconds are truncated to whole milliseconds.
    return FromTm(t, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime DateTimeFromUnix(int64_t seconds) {
    const time_t s = static_cast<time_t>(seconds);
    std::tm t{};
    // localtime_r returns null when the instant cannot be converted; 0 then stands for unknown.
    if (!localtime_r(&s, &t))
        return 0;
    return FromTm(t, 0);
}

int64_t DateTimeToUnix(TDateTime value) {
    DateTimeParts p;
    if (!DecodeDateTime(value, p))
        return 0;
    std::tm t{};
    t.tm_year = p.Year - 1900;
    t.tm_mon = p.Month - 1;
    t.tm_mday = p.Day;
    t.tm_hour = p.Hour;
    t.tm_min = p.Minute;
    t.tm_sec = p.Second;
    // The value -1 lets mktime decide whether daylight saving time applies on that local date.
    t.tm_isdst = -1;
    const time_t r = mktime(&t);
    // Milliseconds are dropped, and mktime's -1 failure result is returned as 0.
    return r == static_cast<time_t>(-1) ? 0 : static_cast<int64_t>(r);
}

std::string FormatDateTimeMs(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value);
}

std::string FormatDateTimeMinutes(TDateTime value) {
    return FormatDateTime("yyyy-mm-dd hh:nn", value);
}

std::string FormatDateTime(const std::string& pattern, TDateTime value) {
    // A value that fails to decode gives the default parts, so it formats as 1899-12-30 00:00.
    const DateTimeParts p = DecodeDateTime(value);
    std::string out;
    out.reserve(pattern.size() + 8);
    // Literal characters leave this flag unchanged, so in "hh:mm" the ':' keeps it set and "mm"
    // prints minutes; every other token clears it.
    bool afterHour = false; // "mm" right after an hour token means minutes
    size_t i = 0;
    const size_t n = pattern.size();
    // run counts how many characters from i repeat the letter, ignoring case, so "YYYY" and "yyyy"
    // are the same token.
    auto run = [&](char c) {
        size_t k = i;
        while (k < n && std::tolower(static_cast<unsigned char>(pattern[k])) == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
        // A quote copies everything up to the matching quote, leaving out the quote marks; an
        // unclosed quote copies the rest of the pattern.
        if (pattern[i] == '"' || pattern[i] == '\'') {
            const size_t close = pattern.find(pattern[i], i + 1);
            const size_t end = close == std::string::npos ? n : close;
            out.append(pattern, i + 1, end - i - 1);
            i = close == std::string::npos ? n : close + 1;
            continue;
        }
        size_t len = 0;
        switch (c) {
        case 'y':
            len = run('y');
            // Three or more y's print a four-digit year and consume the whole run; one or two
            // print the last two digits, so 1999 prints as 99.
            if (len >= 3)
                AppendNumber(out, p.Year, 4);
            else
                AppendNumber(out, p.Year % 100, 2);
            afterHour = false;
            break;
        case 'm':
            // At most two letters are consumed, so a longer run starts a new token: "mmm" prints
            // as "mm" followed by "m".
            len = std::min<size_t>(run('m'), 2);
            AppendNumber(out, afterHour ? p.Minute : p.Month, static_cast<int>(len));
            afterHour = false;
            break;
        case 'd':
            len = std::min<size_t>(run('d'), 2);
            AppendNumber(out, p.Day, static_cast<int>(len));
            afterHour = false;
            break;
        case 'h':
            len = std::min<size_t>(run('h'), 2);
            AppendNumber(out, p.Hour, static_cast<int>(len));
            afterHour = true;
            break;
        case 'n':
            len = std::min<size_t>(run('n'), 2);
            AppendNumber(out, p.Minute, static_cast<int>(len));
            afterHour = false;
            break;
        case 's':
            len = std::min<size_t>(run('s'), 2);
            AppendNumber(out, p.Second, static_cast<int>(len));
            afterHour = false;
            break;
        case 'z':
            // Three or more z's consume exactly three and print zero-padded milliseconds; one or
            // two print them unpadded, so 5 ms shows as 005 or 5.
            len = run('z');
            if (len >= 3) {
                len = 3;
                AppendNumber(out, p.Millisecond, 3);
            } else {
                AppendNumber(out, p.Millisecond, 1);
            }
            afterHour = false;
            break;
        default:
            out += pattern[i];
            len = 1;
            break;
        }
        i += len;
    }
    return out;
}

} // namespace tarnwick
