// The buffered file stream over a file it opens itself, the percentage rule
// of the rate order and the progress events, and the clamping of MS-DOS
// date-times read from archive headers.
#include "ZipLib.h"

#include <cmath>
#include <utility>

#include "DateTime.h"
#include "ZipErrors.h"

namespace quarlen {

TLFNFileStream::TLFNFileStream(const std::string& fileName, uint16_t mode, bool flushOnClose,
                               int32_t blockSize)
    : TLFNFileStream(std::make_unique<TFileStream>(fileName, mode), mode, flushOnClose, blockSize) {
}

TLFNFileStream::TLFNFileStream(THandle handle, const std::string& fileName, bool flushOnClose,
                               int32_t blockSize)
    : TLFNFileStream(std::make_unique<TFileStream>(handle, fileName), fmOpenReadWrite, flushOnClose,
                     blockSize) {}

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

void TLFNFileStream::Close() {
    const bool stored = FMode != smWriting || StoreBlock();
    const bool synced = !FSyncOnFree || !FHasWritten || FileFlush(FFile->Handle());
    FMode = smIdle;
    FSyncOnFree = false;
    const bool closed = FFile->Close();
    if (!stored || !synced || !closed) throw ECantWriteUCF();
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
    TDosDateTimeFields f = UnpackDosDateTime(dosDateTime);
    bool clamped = false;
    auto clamp = [&clamped](int& field, bool outOfRange, int value) {
        if (!outOfRange) return;
        field = value;
        clamped = true;
    };
    clamp(f.Hour, f.Hour > 23, 23);
    clamp(f.Minute, f.Minute > 59, 59);
    clamp(f.Second, f.Second > 59, 59);
    clamp(f.Year, f.Year > 2099, 2099);
    clamp(f.Month, f.Month > 12, 12);
    clamp(f.Month, f.Month == 0, 1);
    clamp(f.Day, f.Day == 0, 1);
    return clamped ? PackDosDateTime(f) : dosDateTime;
}

}  // namespace quarlen
