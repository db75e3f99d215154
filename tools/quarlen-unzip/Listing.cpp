/*
 * Prints the archive's comment and its entry listing in unzip's short and verbose layouts.
 * ListArchive prints the header and then walks the reader's sorted view by index. Each entry is
 * formatted through the helpers in the anonymous namespace, and its uncompressed length and stored
 * data size are added to the totals line. Entry comments are fetched from the reader with the same
 * loop index. ShowComment prints only the archive comment, and both commands return kExitOk.
 */
#include "Listing.h"

#include <cinttypes>
#include <cstdio>

#include "DateTime.h"
#include "FileSystem.h"

namespace quarlen::tool {

namespace {

// Gives the short method label for the verbose listing. Methods 2 to 5 become Reduce1 to Reduce4,
// so method 3 gives "Reduce2". Any method not listed falls to "Unk:" with its number padded to
// three digits, so 7 gives "Unk:007".
std::string MethodName(const TZipHeaderInfo& entry) {
    static const char* kDeflateLevels[4] = {"N", "X", "F", "S"};
    switch (entry.CompressionMethod) {
        case 0:
            return "Stored";
        case 1:
            return "Shrunk";
        case 2:
        case 3:
        case 4:
        case 5:
            return "Reduce" + std::to_string(entry.CompressionMethod - 1);
        case 6:  // dictionary size and tree count, as in "Implode:8K/3"
            return std::string("Implode:") + ((entry.Flags & 2) ? "8K/" : "4K/") +
                   ((entry.Flags & 4) ? "3" : "2");
        case 8:
            // Bits 1 and 2 of the flags pick the letter, and the mask keeps the index inside the
            // four-entry table. For example, flags 0x04 give (4 >> 1) & 3 = 2, which is "F".
            return std::string("Defl:") + kDeflateLevels[(entry.Flags >> 1) & 3];
        case 9:
            return "Def64";
        case 12:
            return "BZip2";
        case 14:
            return "LZMA";
        case 93:
            return "Zstd";
        case 95:
            return "XZ";
        case 99:
            return "AES";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "Unk:%03u", entry.CompressionMethod);
            return text;
        }
    }
}

// Space saved, as unzip shows it (negative when the entry grew).
int SavedPercent(uint64_t compressed, uint64_t uncompressed) {
    // An empty entry, or totals of nothing, shows 0% instead of dividing by zero.
    if (uncompressed == 0) return 0;
    const double saved = (static_cast<double>(uncompressed) - static_cast<double>(compressed)) *
                         100.0 / static_cast<double>(uncompressed);
    // Rounds half away from zero before truncating. For example, 150 bytes stored as 100 gives
    // 33.33, then 33.83, which becomes 33. And 100 bytes stored as 150 gives -50, then -50.5,
    // which becomes -50.
    return static_cast<int>(saved + (saved < 0 ? -0.5 : 0.5));
}

// The time extraction gives the file: the exact one when the entry has it.
std::string DateAndTime(const TZipHeaderInfo& entry) {
    // A UTC time is converted to DOS form so that both sources go through the same unpacking;
    // otherwise the stored DOS stamp is used. Either way the listing shows minutes, not seconds.
    const uint32_t dos = entry.UtcModTime ? UtcToDosDateTime(*entry.UtcModTime) : entry.DosDateTime;
    const TDosDateTimeFields f = UnpackDosDateTime(dos);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", f.Year, f.Month, f.Day, f.Hour,
                  f.Minute);
    return text;
}

// The size of the entry's data, without the 12-byte header that
// traditional encryption puts in front of it.
uint64_t StoredDataSize(const TZipHeaderInfo& entry) {
    const uint64_t size = entry.CompressedSize();
    // The header is subtracted only when the size is at least the header size. A smaller encrypted
    // size is shown as it is rather than wrapping around the unsigned value.
    return entry.IsEncrypted() && size >= kEncryptionHeaderSize ? size - kEncryptionHeaderSize
                                                                : size;
}

void PrintComment(TZipReader& reader) {
    const std::string comment = reader.ZipComment();
    // An empty comment prints nothing, not even a blank line.
    if (!comment.empty()) std::printf("%s\n", comment.c_str());
}

}  // namespace

std::string DisplayName(const TZipHeaderInfo& entry) {
    // The directory and file name are joined first, so the separators of both are converted
    // together.
    return ToZipSeparators(entry.Directory + entry.FileName);
}

int ListArchive(TZipReader& reader, const Options& options) {
    // -l and -v share one loop; only the columns and the totals line differ.
    const bool verbose = options.command == Command::Verbose;
    std::printf("Archive:  %s\n", options.archive.c_str());
    PrintComment(reader);
    if (verbose)
        std::printf(
            " Length   Method    Size  Cmpr    Date    Time   CRC-32   Name\n"
            "--------  ------  ------- ---- ---------- ----- --------  ----\n");
    else
        std::printf(
            "  Length      Date    Time    Name\n"
            "---------  ---------- -----   ----\n");
    uint64_t totalLength = 0, totalCompressed = 0;
    // Entries come in the order of the sorted view, which follows the SortMode given to the reader
    // before its directory was read.
    TSortedZip* view = reader.SortedView();
    const int32_t count = reader.Count();
    std::string line;
    for (int32_t i = 0; i < count; ++i) {
        const TZipHeaderInfo& entry = *view->Entry(i);
        const uint64_t length = entry.UncompressedSize();
        // The compressed column and its total leave out the encryption header, so the ratio
        // reflects compression alone.
        const uint64_t compressed = StoredDataSize(entry);
        totalLength += length;
        totalCompressed += compressed;
        if (verbose)
            std::printf("%8" PRIu64 "  %-6s %8" PRIu64 " %3d%% %s %08x  %s\n", length,
                        MethodName(entry).c_str(), compressed, SavedPercent(compressed, length),
                        DateAndTime(entry).c_str(), entry.CRC32, DisplayName(entry).c_str());
        else
            std::printf("%9" PRIu64 "  %s   %s\n", length, DateAndTime(entry).c_str(),
                        DisplayName(entry).c_str());
        // In both layouts, an entry's comment is printed on its own line below the entry.
        if (entry.FileCommentLength != 0) std::printf("%s\n", reader.FileComment(i).c_str());
    }
    // The plural depends on the count: 1 gives "file", while 0 or 2 give "files".
    const char* files = count == 1 ? "file" : "files";
    // The total ratio is computed from the summed sizes, not averaged from the per-entry
    // percentages.
    if (verbose)
        std::printf(
            "--------          -------  ---                            -------\n"
            "%8" PRIu64 "         %8" PRIu64 " %3d%%                            %d %s\n",
            totalLength, totalCompressed, SavedPercent(totalCompressed, totalLength), count, files);
    else
        std::printf(
            "---------                     -------\n"
            "%9" PRIu64 "                     %d %s\n",
            totalLength, count, files);
    return kExitOk;
}

int ShowComment(TZipReader& reader) {
    PrintComment(reader);
    return kExitOk;
}

}  // namespace quarlen::tool
