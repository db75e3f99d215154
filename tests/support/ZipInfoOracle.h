// What Debian's zipinfo -v reports of an archive's central directory, as the
// oracle that our record readers are compared with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarlen::test {

struct OracleEntry {
    std::string name;      // as stored, with '/'
    uint64_t offset = 0;   // of the local header
    std::string modified;  // "2026 Dec 15 04:47:40"
    // The exact time of an extended timestamp block, in local time; empty
    // without one.
    std::string utModified;
    bool hasNtfsTimes = false;  // an NTFS (0x000a) block in the central extra field
    uint32_t crc = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint32_t disk = 0;  // counted from 0
};

// False when zipinfo is missing or failed.
bool ReadWithZipInfo(const std::string& archive, std::vector<OracleEntry>& entries);

// A DOS date-time in zipinfo's form.
std::string FormatDosDateTime(uint32_t dosDateTime);

}  // namespace quarlen::test
