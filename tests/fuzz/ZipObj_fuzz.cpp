// Feeds arbitrary bytes to the record readers: the end-record search, the
// central directory pass it points to, and a walk over local headers.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ZipObj.h"

namespace {

// A read-only stream over an exactly sized heap copy of the input, so that
// an overread is caught by AddressSanitizer.
class InputStream : public quarlen::TStream {
  public:
    // The heap copy is exactly `size` bytes, so any read past the end trips AddressSanitizer; an
    // empty input allocates zero bytes and skips the copy.
    InputStream(const uint8_t* data, size_t size) : FData(new uint8_t[size]), FSize(size) {
        if (size) std::memcpy(FData.get(), data, size);
    }
    int32_t Read(void* buffer, int32_t count) override {
        // A non-positive count or a position at or past the end yields 0, which the readers see as
        // end of data.
        if (count <= 0 || FPos >= static_cast<int64_t>(FSize)) return 0;
        const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(FSize) - FPos);
        std::memcpy(buffer, FData.get() + FPos, static_cast<size_t>(n));
        FPos += n;
        return static_cast<int32_t>(n);
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, quarlen::TSeekOrigin origin) override {
        const int64_t base = origin == quarlen::soBeginning ? 0
                             : origin == quarlen::soCurrent ? FPos
                                                            : static_cast<int64_t>(FSize);
        // Negative targets clamp to 0, but positions past the end are kept; for example,
        // `Seek(-10, soCurrent)` at position 4 lands on 0.
        FPos = std::max<int64_t>(0, base + offset);
        return FPos;
    }

  private:
    std::unique_ptr<uint8_t[]> FData;
    size_t FSize;
    int64_t FPos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputStream input(data, size);
    quarlen::TEndCentral end;
    if (end.ReadEndOfCentral(input)) {
        (void)end.TotalEntries();
        const uint64_t offset = end.CentralOffset();
        // The offset is clamped to `INT64_MAX` so the signed cast cannot turn a huge declared
        // offset negative.
        input.Seek(static_cast<int64_t>(std::min<uint64_t>(offset, INT64_MAX)),
                   quarlen::soBeginning);
        quarlen::TStream* stream = &input;
        // The 4096-record cap bounds the work when the end record declares a huge entry count.
        for (uint64_t i = 0; i < end.TotalEntries() && i < 4096; ++i) {
            quarlen::TZipHeaderInfo record;
            // Each record uses a different conversion mode, cycling through the three values of `i
            // % 3`.
            record.OEMConvertMode = static_cast<quarlen::TOEMConvert>(i % 3);
            if (!record.ReadCentralHeader(stream)) break;
            (void)record.CompressedSize();
            (void)record.UncompressedSize();
            (void)record.RelativeOffset();
            input.Seek(record.ExtraFieldLength + record.FileCommentLength, quarlen::soCurrent);
        }
    }
    // The local-header walk starts again from offset 0, whatever the central pass did.
    input.Seek(0, quarlen::soBeginning);
    for (int i = 0; i < 4096; ++i) {
        quarlen::TZipHeaderInfo record;
        record.OEMConvertMode = quarlen::oemAlways;
        if (!record.ReadLocalHeader(input)) break;
        // The compressed size is capped at 1 GiB so the signed sum cannot overflow.
        input.Seek(record.LocalExtraFieldLength +
                       static_cast<int64_t>(std::min<uint64_t>(record.CompressedSize(), 1u << 30)),
                   quarlen::soCurrent);
    }
    return 0;
}
