// The buffered file stream over a file it opens itself, the percentage rule
// of the rate order and the progress events, and the clamping of MS-DOS
// date-times read from archive headers.
#include "ZipLib.h"

#include <cmath>
#include <utility>

namespace quarlen {

TLFNFileStream::TLFNFileStream(const std::string& fileName, uint16_t mode, bool flushOnClose,
                               int32_t blockSize)
    : TLFNFileStream(std::make_unique<TFileStream>(fileName, mode), mode, flushOnClose, blockSize) {
}

TLFNFileStream::TLFNFileStream(std::unique_ptr<TFileStream> file, uint16_t mode, bool flushOnClose,
                               int32_t blockSize)
    : TS_BufferStream(file.get(), blockSize), FFile(std::move(file)) {
    // Only a stream that may write (fmCreate has both low bits set) is synced.
    FSyncOnFree = flushOnClose && (mode & 3) != 0;
}

TLFNFileStream::~TLFNFileStream() {
    // Pending bytes and the sync have to reach the file before FFile closes it.
    StoreAndSync();
}

void TLFNFileStream::SetSize(int64_t newSize) {
    FFile->SetSize(newSize);
    ForgetInnerPosition();  // the file pointer moved to the new end
}

int PercentOf(int64_t part, int64_t whole) {
    if (whole <= 0) return 0;
    const double percent = static_cast<double>(part) * 100.0 / static_cast<double>(whole);
    // Halves go to the even neighbour, whatever rounding mode is in force.
    double rounded = std::floor(percent);
    const double fraction = percent - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) rounded += 1.0;
    // Sizes from a damaged archive can be negative; keep the result a
    // percentage so that differences of two results cannot overflow.
    if (rounded >= 100.0) return 100;
    if (rounded <= 0.0) return 0;
    return static_cast<int>(rounded);
}

uint32_t SanitizeDosDateTime(uint32_t dosDateTime) {
    // Time in the low word: hours 11-15, minutes 5-10, seconds / 2 in 0-4.
    // Date in the high word: years since 1980 9-15, month 5-8, day 0-4.
    const uint32_t time = dosDateTime & 0xFFFF;
    const uint32_t date = dosDateTime >> 16;
    uint32_t seconds2 = time & 0x1F;
    uint32_t minutes = (time >> 5) & 0x3F;
    uint32_t hours = time >> 11;
    uint32_t day = date & 0x1F;
    uint32_t month = (date >> 5) & 0x0F;
    uint32_t years = date >> 9;

    bool clamped = false;
    auto clamp = [&clamped](uint32_t& field, bool outOfRange, uint32_t value) {
        if (!outOfRange) return;
        field = value;
        clamped = true;
    };
    clamp(hours, hours > 23, 23);
    clamp(minutes, minutes > 59, 59);
    clamp(seconds2, seconds2 * 2 > 59, 29);  // 59 seconds, stored halved
    clamp(years, years > 2099 - 1980, 2099 - 1980);
    clamp(month, month > 12, 12);
    clamp(month, month == 0, 1);
    clamp(day, day == 0, 1);
    if (!clamped) return dosDateTime;

    const uint32_t newTime = (hours << 11) | (minutes << 5) | seconds2;
    const uint32_t newDate = (years << 9) | (month << 5) | day;
    return (newDate << 16) | newTime;
}

}  // namespace quarlen
