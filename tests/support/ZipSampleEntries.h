// A minimal walk over a sample archive's central directory for the tests of
// the decoders: where each entry's data starts and what the directory says
// about it. No ZIP64, no multi-part sets: entries that need them are left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LittleEndian.h"

namespace quarlen::test {

struct SampleEntry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t localDosTime = 0;
    uint32_t crc = 0;  // from the central directory (local copies may be 0 with a descriptor)
    uint32_t compressedSize = 0;  // encryption header included
    uint32_t uncompressedSize = 0;
    size_t dataOffset = 0;  // just behind the local header's name and extra field
};

// archive: the whole file. Entries whose local header is not where the
// directory says (archives with unadjusted prefixes) are left out too.
inline std::vector<SampleEntry> SampleEntries(const std::string& archive) {
    std::vector<SampleEntry> entries;
    const auto* bytes = reinterpret_cast<const uint8_t*>(archive.data());
    const size_t size = archive.size();
    constexpr size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;
    if (size < kEndSize) return entries;
    size_t end = size - kEndSize + 1;
    do {
        --end;
    } while (end > 0 && GetLE32(bytes + end) != 0x06054b50);
    if (GetLE32(bytes + end) != 0x06054b50) return entries;
    const uint16_t count = GetLE16(bytes + end + 10);
    size_t pos = GetLE32(bytes + end + 16);
    for (uint16_t i = 0; i < count; ++i) {
        if (pos > size || size - pos < kCentralSize || GetLE32(bytes + pos) != 0x02014b50) break;
        const uint8_t* c = bytes + pos;
        SampleEntry e;
        e.flags = GetLE16(c + 8);
        e.method = GetLE16(c + 10);
        e.crc = GetLE32(c + 16);
        e.compressedSize = GetLE32(c + 20);
        e.uncompressedSize = GetLE32(c + 24);
        const size_t nameLength = GetLE16(c + 28);
        const size_t nextCentral =
            pos + kCentralSize + nameLength + GetLE16(c + 30) + GetLE16(c + 32);
        const size_t local = GetLE32(c + 42);
        if (pos + kCentralSize + nameLength <= size)
            e.name.assign(archive, pos + kCentralSize, nameLength);
        pos = nextCentral;
        if (e.compressedSize == 0xFFFFFFFF || e.uncompressedSize == 0xFFFFFFFF) continue;
        if (local > size || size - local < kLocalSize || GetLE32(bytes + local) != 0x04034b50)
            continue;
        e.localDosTime = GetLE16(bytes + local + 10);
        e.dataOffset =
            local + kLocalSize + GetLE16(bytes + local + 26) + GetLE16(bytes + local + 28);
        if (e.dataOffset > size || size - e.dataOffset < e.compressedSize) continue;
        entries.push_back(e);
    }
    return entries;
}

}  // namespace quarlen::test
