/*
 * Runs zipinfo -v on an archive and parses its text report into OracleEntry records, one per
 * "Central directory entry #" heading. FormatDosDateTime renders a DOS date-time in the form of
 * zipinfo's "file last modified" line, so that tests can compare the two.
 */
#include "ZipInfoOracle.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "TestSupport.h"

namespace quarlen::test {

namespace {

// The label may appear anywhere in the line; spaces after it are skipped and the rest of the line
// becomes the value. Returns false if the label is absent.
bool ValueAfter(const std::string& line, const std::string& label, std::string& value) {
    const size_t at = line.find(label);
    if (at == std::string::npos) return false;
    size_t start = at + label.size();
    while (start < line.size() && line[start] == ' ') ++start;
    value = line.substr(start);
    return true;
}

}  // namespace

std::string FormatDosDateTime(uint32_t dos) {
    static const char* kMonths[] = {"???", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The high 16 bits hold the date (year minus 1980, month, day); the low 16 bits hold the time
    // (hours, minutes, seconds halved). For example, time 0x6000 gives 12:00:00.
    const unsigned date = dos >> 16, time = dos & 0xFFFF;
    const unsigned month = (date >> 5) & 15;
    char text[64];
    std::snprintf(text, sizeof text, "%u %s %u %02u:%02u:%02u", (date >> 9) + 1980,
                  month <= 12 ? kMonths[month] : "???", date & 31, time >> 11, (time >> 5) & 63,
                  (time & 31) * 2);
    return text;
}

bool ReadWithZipInfo(const std::string& archive, std::vector<OracleEntry>& entries) {
    std::string output;
    // Standard error is discarded; any exit code other than 0 or 1 returns false, leaving entries
    // as they were.
    const int code = RunCommand("zipinfo -v " + ShellQuote(archive) + " 2>/dev/null", &output);
    if (code != 0 && code != 1) return false;
    std::istringstream in(output);
    std::string line, value;
    bool expectName = false;
    while (std::getline(in, line)) {
        // Each heading starts a new entry whose name comes on a later line.
        if (line.rfind("Central directory entry #", 0) == 0) {
            entries.emplace_back();
            expectName = true;
            continue;
        }
        if (entries.empty()) continue;
        OracleEntry& e = entries.back();
        if (expectName) {
            // The name is the first line indented by exactly two spaces that is not the "There are
            // an extra" note.
            if (line.size() > 2 && line.rfind("  ", 0) == 0 && line[2] != ' ' &&
                line.find("There are an extra") == std::string::npos) {
                e.name = line.substr(2);
                expectName = false;
            }
            continue;
        }
        if (line.find("subfield with ID 0x000a") != std::string::npos) e.hasNtfsTimes = true;
        // The order of this chain matters: the "compressed size:" label also occurs inside
        // "uncompressed size:" lines, so those are excluded there. The UT time counts only if it
        // ends in " local", which is stripped off. The disk value skips five characters and
        // subtracts 1 so that disks count from 0.
        if (ValueAfter(line, "offset of local header from start of archive:", value))
            e.offset = std::strtoull(value.c_str(), nullptr, 10);
        else if (ValueAfter(line, "file last modified on (DOS date/time):", value))
            e.modified = value;
        else if (ValueAfter(line, "file last modified on (UT extra field modtime):", value) &&
                 value.size() > 6 && value.compare(value.size() - 6, 6, " local") == 0)
            e.utModified = value.substr(0, value.size() - 6);
        else if (ValueAfter(line, "32-bit CRC value (hex):", value))
            e.crc = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 16));
        else if (ValueAfter(line, "compressed size:", value) &&
                 line.find("uncompressed") == std::string::npos)
            e.compressedSize = std::strtoull(value.c_str(), nullptr, 10);
        else if (ValueAfter(line, "uncompressed size:", value))
            e.uncompressedSize = std::strtoull(value.c_str(), nullptr, 10);
        else if (ValueAfter(line, "disk number on which file begins:", value))
            e.disk = static_cast<uint32_t>(std::strtoul(value.c_str() + 5, nullptr, 10) - 1);
    }
    // Returns true even when no entry was found. Entries are appended to the vector, which is
    // never cleared.
    return true;
}

}  // namespace quarlen::test
