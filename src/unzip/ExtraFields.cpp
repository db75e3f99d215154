// Extended timestamp (0x5455): a flags byte (bit 0: the last-write time
// follows), then signed 32-bit Unix times; the central header carries the
// last-write time only. NTFS (0x000A): 4 reserved bytes, then attribute
// blocks of their own tag and size; tag 1 holds the last-write, access and
// creation times, each 64 bits counting 100 ns from 1601-01-01 UTC. Where
// both are present the extended timestamp counts, as Info-ZIP's unzip has it.
// Unicode path (0x7075): version 1, the CRC-32 of the header's name, then the
// name in UTF-8; a CRC that differs says the name was changed by a tool that
// did not know the block, which then no longer counts.
#include "ExtraFields.h"

#include "Crc32.h"

namespace quarlen {

namespace {

constexpr uint8_t kTimestampHasModTime = 0x01;
constexpr uint16_t kNtfsTimesTag = 0x0001;
constexpr size_t kNtfsTimesSize = 24;
constexpr int64_t kFileTimeUnitsPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFileTimeEpochOffset = 11644473600;
constexpr uint8_t kUnicodePathVersion = 1;

std::optional<int64_t> TimestampModTime(const uint8_t* data, size_t size) {
    if (size < 5 || (data[0] & kTimestampHasModTime) == 0) return std::nullopt;
    return static_cast<int32_t>(GetLE32(data + 1));
}

std::optional<int64_t> NtfsModTime(const uint8_t* data, size_t size) {
    if (size < 4) return std::nullopt;
    std::optional<int64_t> result;
    ForEachExtraBlock(data + 4, size - 4, [&](uint16_t tag, const uint8_t* block, size_t length) {
        if (tag != kNtfsTimesTag || length < kNtfsTimesSize || result) return;
        const uint64_t fileTime = GetLE64(block);
        if (fileTime == 0) return;
        result = static_cast<int64_t>(fileTime / kFileTimeUnitsPerSecond) - kFileTimeEpochOffset;
    });
    return result;
}

}  // namespace

std::optional<int64_t> ExtraModTime(const uint8_t* extra, size_t size) {
    std::optional<int64_t> timestamp, ntfs;
    ForEachExtraBlock(extra, size, [&](uint16_t tag, const uint8_t* data, size_t length) {
        if (tag == kExtraTimestamp && !timestamp) timestamp = TimestampModTime(data, length);
        if (tag == kExtraNtfs && !ntfs) ntfs = NtfsModTime(data, length);
    });
    return timestamp ? timestamp : ntfs;
}

std::optional<std::string> ExtraUnicodeName(const uint8_t* extra, size_t size,
                                            const std::string& rawName) {
    std::optional<std::string> result;
    ForEachExtraBlock(extra, size, [&](uint16_t tag, const uint8_t* data, size_t length) {
        if (tag != kExtraUnicodePath || length <= 5 || data[0] != kUnicodePathVersion || result)
            return;
        const uint32_t crc =
            UpdateCrc32(0, reinterpret_cast<const uint8_t*>(rawName.data()), rawName.size());
        if (GetLE32(data + 1) != crc) return;
        result = std::string(reinterpret_cast<const char*>(data + 5), length - 5);
    });
    return result;
}

}  // namespace quarlen
