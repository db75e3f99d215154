/*
 * Checks the conversion between packed MS-DOS date-time words and TDateTime day counts. Pack
 * builds a word from plain fields, so each case can be turned into a TDateTime and back and
 * compared bit for bit. Known day numbers pin the epoch, and words with impossible fields are
 * shown to be refused.
 */
#include "DateTime.h"

#include <gtest/gtest.h>

namespace quarlen {
namespace {

// Bits from high to low: years since 1980 (7 bits), month (4), day (5), hour (5), minute (6), and
// seconds halved (5). For example, 1980-01-01 00:00:00 is (1 << 21) | (1 << 16) = 0x00210000.
uint32_t Pack(int year, int month, int day, int hour, int minute, int second) {
    return (static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
           (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
           (static_cast<uint32_t>(minute) << 5) | static_cast<uint32_t>(second / 2);
}

// The cases span the whole 7-bit year range, 1980 to 2107, and include a leap day. Seconds are
// even because the word keeps only two-second steps, so an odd second could not come back
// unchanged.
TEST(DateTime, DosRoundTripsThroughDateTime) {
    const struct {
        int year, month, day, hour, minute, second;
    } cases[] = {{1980, 1, 1, 0, 0, 0},
                 {2000, 2, 29, 23, 59, 58},
                 {2024, 12, 31, 12, 30, 10},
                 {2107, 12, 31, 23, 59, 58},
                 {1999, 3, 1, 1, 2, 4}};
    for (const auto& c : cases) {
        const uint32_t dos = Pack(c.year, c.month, c.day, c.hour, c.minute, c.second);
        TDateTime value = 0;
        ASSERT_TRUE(TryFileDateToDateTime(dos, value)) << c.year;
        EXPECT_EQ(DateTimeToFileDate(value), dos) << c.year << "-" << c.month << "-" << c.day;
    }
}

TEST(DateTime, KnownEpochValues) {
    TDateTime value = 0;
    // Day 0 is 1899-12-30, and 1980-01-01 lies 29221 days after it.
    ASSERT_TRUE(TryEncodeDate(1899, 12, 30, value));
    EXPECT_EQ(value, 0.0);
    ASSERT_TRUE(TryEncodeDate(1980, 1, 1, value));
    EXPECT_EQ(value, 29221.0);
}

TEST(DateTime, InvalidDosValuesDoNotConvert) {
    // Day 0, month 13, 31 February, hour 24, 60 seconds.
    const uint32_t invalid[] = {Pack(2000, 1, 0, 0, 0, 0), Pack(2000, 13, 1, 0, 0, 0),
                                Pack(2001, 2, 29, 0, 0, 0), Pack(2000, 1, 1, 24, 0, 0),
                                Pack(2000, 1, 1, 0, 0, 60)};
    for (const uint32_t dos : invalid) {
        TDateTime value = 0;
        EXPECT_FALSE(TryFileDateToDateTime(dos, value)) << std::hex << dos;
        // The non-throwing form answers 0.0 for every word that TryFileDateToDateTime refuses.
        EXPECT_EQ(FileDateToDateTime(dos), 0.0);
    }
}

}  // namespace
}  // namespace quarlen
