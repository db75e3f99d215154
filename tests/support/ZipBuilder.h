// Builds small stored ZIP archives byte by byte, with the knobs tests need to
// make them odd: data in front, comments, data descriptors, wrong offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarlen::test {

struct ZipEntrySpec {
    std::string name;  // with '/'
    std::string data;
    std::string comment;
    uint16_t flags = 0;
    uint32_t dosDateTime = 0x5A8F6000;  // 2025-04-15 12:00:00
    uint16_t madeBy = 0x031E;           // Unix, 3.0
    uint32_t externalAttributes = 0x81A40000;
    bool dataDescriptor = false;         // sizes and CRC after the data, zero in the local header
    int64_t centralOffsetOverride = -1;  // the local header offset the central record names
    int64_t crcOverride = -1;            // a CRC-32 other than the data's
    int64_t uncompressedSizeOverride = -1;
    int64_t compressedSizeOverride = -1;  // recorded in both headers
    int64_t zip64UncompressedSize = -1;   // a ZIP64 size in the central record
    uint16_t method = 0;                  // the method recorded; the data is always stored as given
    bool encryptedFlag = false;
    bool deflate = false;         // store the data raw-deflated, method 8
    uint16_t compressAs = 0;      // compress the data with method 8, 12, 14, 93 or 95 (0: as given)
    int64_t keepCompressed = -1;  // keep only this many bytes of the compressed data
};

inline ZipEntrySpec Entry(const std::string& name, const std::string& data) {
    ZipEntrySpec entry;
    entry.name = name;
    entry.data = data;
    return entry;
}

struct ZipSpec {
    std::vector<ZipEntrySpec> entries;
    std::string prefix;  // bytes in front, offsets not adjusted
    std::string comment;
    bool withEndRecord = true;
    bool withCentral = true;
};

std::string BuildZip(const ZipSpec& spec);
uint32_t Crc32Of(const std::string& data);

}  // namespace quarlen::test
