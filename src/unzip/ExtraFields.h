// The extra blocks of a central header that say more about an entry than its
// fixed fields: an exact last-write time and a UTF-8 name. Each block is a
// 16-bit tag, a 16-bit data size and the data; a block that claims more bytes
// than the field holds ends the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "LittleEndian.h"

namespace quarlen {

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraNtfs = 0x000A;
constexpr uint16_t kExtraTimestamp = 0x5455;    // "UT", the extended timestamp
constexpr uint16_t kExtraUnicodePath = 0x7075;  // "up", the Info-ZIP Unicode path

// Calls visit(tag, data, dataSize) for each whole block of the field.
template <typename Visit>
void ForEachExtraBlock(const uint8_t* extra, size_t size, Visit&& visit) {
    size_t pos = 0;
    while (pos + 4 <= size) {
        const uint16_t tag = GetLE16(extra + pos);
        const size_t dataSize = GetLE16(extra + pos + 2);
        if (dataSize > size - pos - 4) return;
        visit(tag, extra + pos + 4, dataSize);
        pos += 4 + dataSize;
    }
}

// The last-write time in seconds since 1970 UTC: from an extended timestamp
// block, else from an NTFS block; none when neither gives one.
std::optional<int64_t> ExtraModTime(const uint8_t* extra, size_t size);

// The UTF-8 name of a Unicode path block, when the block was made for
// rawName (the name as the header stores it; its CRC-32 is in the block).
std::optional<std::string> ExtraUnicodeName(const uint8_t* extra, size_t size,
                                            const std::string& rawName);

}  // namespace quarlen
