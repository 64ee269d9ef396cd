#pragma once
// Date-times as the program stores and exchanges them: a double counting days since
// 1899-12-30 00:00, the fraction being the time of day (local time, no time-zone information).
// Stored values in the databases, snapshots and task records keep this meaning. 0 means
// "unknown" wherever a date may be missing. Before the epoch the integral part counts days
// backwards and the fraction is still the time of day (-1.25 is 1899-12-29 06:00).
#include <cstdint>
#include <ctime>
#include <string>

namespace tarnwick {

using TDateTime = double;

struct DateTimeParts {
    int Year = 1899, Month = 12, Day = 30;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);                                // 0 for a month outside 1-12
bool IsValidDate(int year, int month, int day);                      // years 1-9999
bool IsValidTime(int hour, int minute, int second, int millisecond); // 0-23, 0-59, 0-59, 0-999

// False (and out unchanged) when any field is out of range.
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       TDateTime& out);
// As TryEncodeDateTime, but gives 0 (unknown) for an invalid date or time.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
TDateTime EncodeTime(int hour, int minute, int second = 0, int millisecond = 0); // 0 when invalid

// Calendar fields of a value, rounded to the millisecond. False for values outside years 1-9999
// or not finite (parts then hold 1899-12-30 00:00).
bool DecodeDateTime(TDateTime value, DateTimeParts& parts);
DateTimeParts DecodeDateTime(TDateTime value);

TDateTime DateOf(TDateTime value); // midnight of the value's day
TDateTime Now();                   // the current local time

// Local time conversions for file times (seconds since 1970 UTC).
TDateTime DateTimeFromUnix(int64_t seconds); // local time of the instant
int64_t DateTimeToUnix(TDateTime value);     // instant of the local time; 0 for an invalid value

// "yyyy-mm-dd hh:nn:ss.zzz"
std::string FormatDateTimeMs(TDateTime value);
// "YYYY-MM-DD HH:MM"
std::string FormatDateTimeMinutes(TDateTime value);
// Pattern tokens: yyyy, yy, mm (month; minutes right after an hour token), m, dd, d, hh, h, nn,
// n, ss, s, zzz; text in "..." or '...' and every other character are copied as they stand.
std::string FormatDateTime(const std::string& pattern, TDateTime value);

} // namespace tarnwick
