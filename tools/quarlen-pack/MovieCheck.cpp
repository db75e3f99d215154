/*
 * Reads just enough of a ZIP entry to tell whether the publication's movie is a Flash movie, and
 * lists entries the player would skip. LeadingBytes seeks to the entry's local header, skips its
 * name and extra field, reads at most kDeflatedWindow bytes and, for deflate, decodes only the
 * first three bytes; HasMovieSignature then judges them.
 */
#include "MovieCheck.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "FileSystem.h"
#include "LittleEndian.h"
#include "WildMatch.h"

namespace quarlen::pack {

namespace {

constexpr size_t kSignatureBytes = 3;
// Deflated data this long always holds the first few bytes it decodes to.
constexpr int32_t kDeflatedWindow = 4096;

std::string Inflated(const std::string& deflated, size_t wanted) {
    z_stream zs{};
    // A negative window size selects raw deflate, which is what ZIP entries hold; without it
    // inflate would expect a zlib header. Setup failure gives an empty string.
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return {};
    std::string out(wanted, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.data()));
    zs.avail_in = static_cast<uInt>(deflated.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(wanted);
    // A single call fills at most wanted bytes; if the data ends or is corrupt, out is cut to what
    // was decoded.
    inflate(&zs, Z_SYNC_FLUSH);
    out.resize(wanted - zs.avail_out);
    inflateEnd(&zs);
    return out;
}

}  // namespace

bool HasMovieSignature(const std::string& bytes) {
    // The size test comes first, so indexes 0 to 2 exist before they are read.
    if (bytes.size() < kSignatureBytes || bytes.compare(1, 2, "WS") != 0) return false;
    return bytes[0] == 'F' || bytes[0] == 'C' || bytes[0] == 'Z';
}

std::optional<std::string> LeadingBytes(const std::string& archivePath,
                                        const TZipHeaderInfo& entry) {
    if (entry.IsEncrypted() || (entry.CompressionMethod != 0 && entry.CompressionMethod != 8))
        return std::nullopt;
    TFileStream archive(archivePath, fmOpenRead);
    uint8_t local[kLocalHeaderSize] = {};
    const auto offset = static_cast<int64_t>(entry.RelativeOffset());
    if (archive.Seek(offset, soBeginning) != offset ||
        archive.Read(local, kLocalHeaderSize) != kLocalHeaderSize)
        return {};
    // Offsets 26 and 28 of a ZIP local header hold the file name and extra field lengths; skipping
    // both lands on the entry's data.
    archive.Seek(static_cast<int64_t>(GetLE16(local + 26)) + GetLE16(local + 28), soCurrent);
    const auto window = static_cast<int32_t>(
        std::min<uint64_t>(entry.CompressedSize(), static_cast<uint64_t>(kDeflatedWindow)));
    std::string data(static_cast<size_t>(window), '\0');
    // A short or failed read shrinks data; a negative result is clamped to 0.
    data.resize(static_cast<size_t>(std::max(0, archive.Read(data.data(), window))));
    if (entry.CompressionMethod == 8) return Inflated(data, kSignatureBytes);
    return data.substr(0, kSignatureBytes);
}

std::vector<std::string> EntriesThePlayerLeavesOut(const TZipReader& reader) {
    std::vector<std::string> left;
    for (int32_t i = 0; i < reader.Count(); ++i) {
        const TZipHeaderInfo& entry = *reader.DirectoryList()->Entry(i);
        if (entry.FileName.empty()) continue;  // a folder: made for the files in it
        const std::string path = entry.Directory + entry.FileName;
        // A path with no dot anywhere, such as "README", fails "*.*" and is reported.
        if (!WildcardMatch("*.*", path)) left.push_back(ToZipSeparators(path));
    }
    return left;
}

}  // namespace quarlen::pack
