// Date-times as fractional days since 1899-12-30 and the MS-DOS packed form
// that ZIP archives store (date in the high word, time in the low word, two
// second precision). Pure arithmetic: no time zone is involved.
#pragma once

#include <cstdint>

namespace quarlen {

using TDateTime = double;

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
