/*
 * Converts between Gregorian calendar fields, TDateTime (days since 1899-12-30, with the time as a
 * fraction of a day) and packed DOS date-time words. Encoding counts the days from 0001-01-01 and
 * subtracts kDelta1899. Decoding rounds to whole seconds, then splits the day count through the
 * 400-, 100-, 4- and 1-year cycles. The DOS conversions unpack or pack the bit fields; the Try
 * forms reject any field out of range.
 */
#include "DateTime.h"

#include <cmath>

namespace quarlen {

namespace {

// 1900 is not a leap year, but 2000 is.
bool IsLeapYear(int year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 0001-01-01 to 1899-12-30, the zero of TDateTime.
constexpr int kDelta1899 = 693594;

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month))
        return false;
    // Counts days from 0001-01-01 as day 1: the days of the current month, then the earlier
    // months, then 365 days for each earlier year plus that span's leap days. For 1899-12-30 this
    // gives kDelta1899, so the result is 0; 1900-01-01 gives 2.
    int days = day;
    for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
    const int y = year - 1;
    days += y * 365 + y / 4 - y / 100 + y / 400;
    result = static_cast<TDateTime>(days - kDelta1899);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        millisecond < 0 || millisecond > 999)
        return false;
    // The time is a fraction of a day, so 12:00:00.000 gives 0.5.
    result = ((hour * 3600 + minute * 60 + second) * 1000.0 + millisecond) / 86400000.0;
    return true;
}

// The high word is the date: years since 1980 in 7 bits, the month in 4 bits, the day in 5 bits.
// The low word is the time: the hour in 5 bits, the minute in 6 bits, and seconds halved in 5
// bits. Nothing is range-checked here.
TDosDateTimeFields UnpackDosDateTime(uint32_t dosDateTime) {
    const uint32_t date = dosDateTime >> 16;
    const uint32_t time = dosDateTime & 0xFFFF;
    TDosDateTimeFields fields;
    fields.Year = static_cast<int>((date >> 9) + 1980);
    fields.Month = static_cast<int>((date >> 5) & 15);
    fields.Day = static_cast<int>(date & 31);
    fields.Hour = static_cast<int>(time >> 11);
    fields.Minute = static_cast<int>((time >> 5) & 63);
    fields.Second = static_cast<int>((time & 31) * 2);
    return fields;
}

uint32_t PackDosDateTime(const TDosDateTimeFields& fields) {
    const uint32_t date = (static_cast<uint32_t>(fields.Year - 1980) << 9) |
                          (static_cast<uint32_t>(fields.Month) << 5) |
                          static_cast<uint32_t>(fields.Day);
    const uint32_t time = (static_cast<uint32_t>(fields.Hour) << 11) |
                          (static_cast<uint32_t>(fields.Minute) << 5) |
                          static_cast<uint32_t>(fields.Second / 2);
    return (date << 16) | time;
}

bool TryFileDateToDateTime(uint32_t dosDateTime, TDateTime& result) {
    const TDosDateTimeFields f = UnpackDosDateTime(dosDateTime);
    TDateTime datePart = 0;
    TDateTime timePart = 0;
    // Fields the packing can hold but the calendar cannot, such as month 0 or second 62, are
    // rejected here.
    if (!TryEncodeDate(f.Year, f.Month, f.Day, datePart) ||
        !TryEncodeTime(f.Hour, f.Minute, f.Second, 0, timePart))
        return false;
    result = datePart + timePart;
    return true;
}

TDateTime FileDateToDateTime(uint32_t dosDateTime) {
    TDateTime result = 0;
    // An invalid word gives 0, which is 1899-12-30 00:00.
    return TryFileDateToDateTime(dosDateTime, result) ? result : 0;
}

void DecodeDateTime(TDateTime dateTime, int& year, int& month, int& day, int& hour, int& minute,
                    int& second) {
    // Round to whole seconds first so that 23:59:59.9996 does not decode as 60 s.
    const int64_t totalSeconds = static_cast<int64_t>(std::llround(dateTime * 86400.0));
    int64_t days = totalSeconds / 86400;
    int64_t secondsOfDay = totalSeconds % 86400;
    // Before day zero, a negative remainder is moved into the previous day. For -0.25,
    // totalSeconds is -21600; this becomes 64800 seconds into day -1, which is 18:00 on
    // 1899-12-29.
    if (secondsOfDay < 0) {
        secondsOfDay += 86400;
        --days;
    }
    hour = static_cast<int>(secondsOfDay / 3600);
    minute = static_cast<int>(secondsOfDay / 60 % 60);
    second = static_cast<int>(secondsOfDay % 60);
    // Civil date from days since 1899-12-30 (days since 0001-01-01 minus one).
    int64_t n = days + kDelta1899 - 1;  // days since 0001-01-01
    int y = 1;
    // There are 146097 days in 400 Gregorian years, 36524 in 100, 1461 in 4 and 365 in one year.
    // The clamps from 4 to 3 keep the last day of a 400-year or 4-year span in its final year; in
    // a 4-year block, n = 1460 becomes year 3 with n = 365, which is 31 December of a leap year.
    const int64_t cycles400 = n / 146097;
    n %= 146097;
    y += static_cast<int>(cycles400 * 400);
    int64_t cycles100 = n / 36524;
    if (cycles100 == 4) cycles100 = 3;
    n -= cycles100 * 36524;
    y += static_cast<int>(cycles100 * 100);
    const int64_t cycles4 = n / 1461;
    n %= 1461;
    y += static_cast<int>(cycles4 * 4);
    int64_t years1 = n / 365;
    if (years1 == 4) years1 = 3;
    n -= years1 * 365;
    y += static_cast<int>(years1);
    year = y;
    month = 1;
    while (n >= DaysInMonth(year, month)) {
        n -= DaysInMonth(year, month);
        ++month;
    }
    day = static_cast<int>(n) + 1;
}

uint32_t DateTimeToFileDate(TDateTime dateTime) {
    TDosDateTimeFields f;
    DecodeDateTime(dateTime, f.Year, f.Month, f.Day, f.Hour, f.Minute, f.Second);
    // The 7-bit year field holds only 1980 to 2107; any other year gives 0. An odd second is
    // rounded down by the halving in PackDosDateTime.
    if (f.Year < 1980 || f.Year > 2107) return 0;
    return PackDosDateTime(f);
}

}  // namespace quarlen
