// The file stream over real temporary files, the percentage rule and the
// clamping of MS-DOS date-times.
#include "ZipLib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace quarlen {
namespace {

// Builds a path in googletest's temporary folder that carries the running test's name, so tests
// that use the same leaf never share a file. The parts are joined directly, which relies on
// testing::TempDir() ending in a separator.
std::string TempName(const std::string& leaf) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "quarlen_" + info->name() + "_" + leaf;
}

// Returns the file's bytes, or an empty vector when the file cannot be opened, because the
// iterator over a failed stream is already at its end.
std::vector<uint8_t> ReadWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // Truncated to 8 bits, i*13 alone repeats every 256 bytes. The i/241 term shifts later blocks
    // so a copy from the wrong offset shows. For example, i=0 gives 0, but i=256 gives (3328+1)
    // mod 256 = 1.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 241);
    return bytes;
}

// Shows whether the stream will sync its file on destruction.
class TLFNProbe : public TLFNFileStream {
  public:
    using TLFNFileStream::TLFNFileStream;
    // Exposes the protected flag so the test can check it without closing the stream.
    bool SyncOnFree() const { return FSyncOnFree; }
};

TEST(TLFNFileStream, WritesPendingBytesBeforeClosing) {
    const std::string name = TempName("out.bin");
    // The data is two 8192-byte buffers plus 100 bytes, so with an 8192 buffer the last 100 bytes
    // are still pending when the stream is destroyed at the end of the inner scope.
    const auto bytes = Pattern(8192 * 2 + 100);
    // Pending bytes must reach the file whether or not the stream syncs on close.
    for (bool flushOnClose : {false, true}) {
        SCOPED_TRACE(flushOnClose);
        {
            TLFNFileStream stream(name, fmCreate, flushOnClose, 8192);
            EXPECT_NE(stream.FileHandle(), INVALID_HANDLE_VALUE);
            ASSERT_EQ(stream.Write(bytes.data(), static_cast<int32_t>(bytes.size())),
                      static_cast<int32_t>(bytes.size()));
            EXPECT_EQ(stream.Mode(), smWriting);
        }
        // Runs after the destructor has closed the file, so it checks what was actually written.
        EXPECT_EQ(ReadWholeFile(name), bytes);
    }

    TLFNFileStream reader(name, fmOpenRead | fmShareDenyWrite, true, 8192);
    EXPECT_EQ(reader.Size(), static_cast<int64_t>(bytes.size()));
    // Seeking from the end returns the new absolute position: 16484 - 100 = 16384.
    EXPECT_EQ(reader.Seek(-100, soEnd), static_cast<int64_t>(bytes.size() - 100));
    std::vector<uint8_t> tail(100);
    EXPECT_EQ(reader.Read(tail.data(), 100), 100);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 100));
    DeleteFile(name);
}

// The stream should sync on destruction only when the close flag is set and the mode can write. A
// read-only open never syncs, even with the flag set.
TEST(TLFNFileStream, SyncsOnlyWriteCapableModes) {
    struct Case {
        uint16_t mode;
        bool flushOnClose;
        bool expected;
    };
    const Case cases[] = {
        {fmCreate, true, true},
        {fmCreate, false, false},
        {fmOpenRead | fmShareDenyWrite, true, false},
        {fmOpenRead | fmShareDenyNone, true, false},
        {fmOpenWrite | fmShareDenyNone, true, true},
        {fmOpenReadWrite | fmShareExclusive, true, true},
    };
    const std::string name = TempName("sync.bin");
    { TLFNFileStream create(name, fmCreate, false, 16); }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TLFNProbe stream(name, c.mode, c.flushOnClose, 16);
        EXPECT_EQ(stream.SyncOnFree(), c.expected);
    }
    DeleteFile(name);
}

TEST(TLFNFileStream, OpenFailuresRaiseFileErrors) {
    const std::string missing = TempName("missing.bin");
    try {
        TLFNFileStream stream(missing, fmOpenRead | fmShareDenyWrite, false, 8192);
        ADD_FAILURE() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }
    // The folder in the path does not exist, so creating the file must fail with the create error,
    // not the open error.
    const std::string noFolder = TempName("no_such_folder") + "/out.bin";
    try {
        TLFNFileStream stream(noFolder, fmCreate, false, 8192);
        ADD_FAILURE() << "created a file in a missing folder";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + noFolder);
    }
}

TEST(TLFNFileStream, SetSizeThenWriteFromTheStart) {
    const std::string name = TempName("sized.bin");
    {
        TLFNFileStream stream(name, fmCreate, false, 8192);
        // Growing the file to 1000 bytes and then writing 10 bytes from the start must not shrink
        // it. The check after the scope expects 1000 bytes with the text at the front.
        stream.SetSize(1000);
        EXPECT_EQ(stream.Seek(0, soBeginning), 0);
        ASSERT_EQ(stream.Write("0123456789", 10), 10);
    }
    const auto contents = ReadWholeFile(name);
    ASSERT_EQ(contents.size(), 1000u);
    EXPECT_EQ(std::string(contents.begin(), contents.begin() + 10), "0123456789");
    DeleteFile(name);
}

// Each case expects a share from 0 to 100. Exact halves go to the even neighbour, a whole of zero
// or less gives 0, and a negative part gives 0.
TEST(PercentOf, RoundsHalvesToEvenAndCaps) {
    struct Case {
        int64_t part;
        int64_t whole;
        int expected;
    };
    // For example, 1 of 8 is 12.5, which becomes 12, and 3 of 8 is 37.5, which becomes 38. The
    // INT64 extremes are expected to give 0, 100 and 50 without wrapping.
    const Case cases[] = {
        {7, 0, 0},   // nothing to take a share of
        {7, -5, 0},  // negative whole
        {1, 3, 33},          {2, 3, 67},
        {1, 8, 12},                        // 12.5 goes down to the even neighbour
        {3, 8, 38},                        // 37.5 goes up to the even neighbour
        {5, 8, 62},                        // 62.5
        {1, 200, 0},                       // 0.5
        {3, 200, 2},                       // 1.5
        {4, 4, 100},         {5, 4, 100},  // capped
        {INT64_MAX, 1, 100}, {0, 10, 0},
        {-1, 8, 0},  // a damaged size never gives a negative share
        {INT64_MIN, 1, 0},   {INT64_MAX / 2, INT64_MAX, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PercentOf(c.part, c.whole), c.expected) << c.part << " of " << c.whole;
    }
}

// Packs the MS-DOS layout into one value. The date (year since 1980 in bits 9-15, month in 5-8,
// day in 0-4) goes in the high 16 bits. The time (hours 11-15, minutes 5-10, seconds/2 in 0-4)
// goes in the low 16 bits.
uint32_t DosDateTime(uint32_t years, uint32_t month, uint32_t day, uint32_t hours, uint32_t minutes,
                     uint32_t seconds2) {
    const uint32_t date = (years << 9) | (month << 5) | day;
    const uint32_t time = (hours << 11) | (minutes << 5) | seconds2;
    return (date << 16) | time;
}

TEST(SanitizeDosDateTime, ClampsOutOfRangeParts) {
    struct Case {
        const char* name;
        uint32_t input;
        uint32_t expected;
    };
    // Each out-of-range field is clamped to its nearest limit: seconds/2 to 29, month to 1-12, day
    // to at least 1, hour to 23, minute to 59, year to 119. The value 0xFFE0FFFF holds year 127,
    // month 15, day 0, hour 31, minute 63 and seconds/2 of 31.
    const Case cases[] = {
        {"seconds field 31", DosDateTime(44, 6, 15, 12, 30, 31),
         DosDateTime(44, 6, 15, 12, 30, 29)},
        {"seconds field 30", DosDateTime(44, 6, 15, 12, 30, 30),
         DosDateTime(44, 6, 15, 12, 30, 29)},
        {"month 0", DosDateTime(44, 0, 15, 12, 30, 10), DosDateTime(44, 1, 15, 12, 30, 10)},
        {"month 13", DosDateTime(44, 13, 15, 12, 30, 10), DosDateTime(44, 12, 15, 12, 30, 10)},
        {"month 15", DosDateTime(44, 15, 15, 12, 30, 10), DosDateTime(44, 12, 15, 12, 30, 10)},
        {"day 0", DosDateTime(44, 6, 0, 12, 30, 10), DosDateTime(44, 6, 1, 12, 30, 10)},
        {"hour 24", DosDateTime(44, 6, 15, 24, 30, 10), DosDateTime(44, 6, 15, 23, 30, 10)},
        {"hour 31", DosDateTime(44, 6, 15, 31, 30, 10), DosDateTime(44, 6, 15, 23, 30, 10)},
        {"minute 60", DosDateTime(44, 6, 15, 12, 60, 10), DosDateTime(44, 6, 15, 12, 59, 10)},
        {"minute 63", DosDateTime(44, 6, 15, 12, 63, 10), DosDateTime(44, 6, 15, 12, 59, 10)},
        {"year 2100", DosDateTime(120, 6, 15, 12, 30, 10), DosDateTime(119, 6, 15, 12, 30, 10)},
        {"year 2107", DosDateTime(127, 6, 15, 12, 30, 10), DosDateTime(119, 6, 15, 12, 30, 10)},
        {"all at once", 0xFFE0FFFFu, DosDateTime(119, 12, 1, 23, 59, 29)},
        {"all zero", 0, DosDateTime(0, 1, 1, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SanitizeDosDateTime(c.input), c.expected) << c.name;
    }
}

TEST(SanitizeDosDateTime, KeepsValidValuesBitForBit) {
    // Values already in range must come back unchanged. The day is only kept at 1 or more, so 31
    // February passes.
    const uint32_t cases[] = {
        DosDateTime(0, 1, 1, 0, 0, 0),         // 1980-01-01 00:00:00
        DosDateTime(119, 12, 31, 23, 59, 29),  // the last moment
        DosDateTime(44, 2, 29, 13, 37, 21),
        DosDateTime(44, 2, 31, 13, 37, 21),  // the day is not checked against the month
    };
    // A failure prints the value in hex, so the faulty bit field is easy to read.
    for (uint32_t value : cases) EXPECT_EQ(SanitizeDosDateTime(value), value) << std::hex << value;
}

}  // namespace
}  // namespace quarlen
