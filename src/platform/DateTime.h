// Date-times as fractional days since 1899-12-30 and the MS-DOS packed form
// that ZIP archives store (date in the high word, time in the low word, two
// second precision). Pure arithmetic: no time zone is involved.
#pragma once

#include <cstdint>

namespace quarlen {

using TDateTime = double;

// The fields of an MS-DOS date-time. Packed, the date is the high word (years
// since 1980 in bits 9-15, month 5-8, day 0-4) and the time the low word
// (hours 11-15, minutes 5-10, seconds / 2 in 0-4), so every 32-bit value
// unpacks to fields that pack back to it bit for bit.
struct TDosDateTimeFields {
    int Year = 1980;  // 1980..2107
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;  // stored halved: an odd second packs as the even one below
};

TDosDateTimeFields UnpackDosDateTime(uint32_t dosDateTime);
// Fields outside their bit widths are not checked: the caller clamps first.
uint32_t PackDosDateTime(const TDosDateTimeFields& fields);

// False when the packed value names no real date or time.
bool TryFileDateToDateTime(uint32_t dosDateTime, TDateTime& result);
// 0 when the value cannot be converted.
TDateTime FileDateToDateTime(uint32_t dosDateTime);
// Years outside 1980..2107 cannot be packed: the result is then 0.
uint32_t DateTimeToFileDate(TDateTime dateTime);

bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int millisecond, TDateTime& result);
void DecodeDateTime(TDateTime dateTime, int& year, int& month, int& day, int& hour, int& minute,
                    int& second);

}  // namespace quarlen
