/*
 * Writes a ZIP archive front to back through one file. AddDirectory and AddFile each record the
 * current position in an Entry and write a local header there. AddFile then writes the data, seeks
 * back and rewrites the header once the method, sizes and CRC are known. Entries collect in
 * FEntries until Finish writes the central directory and end record from them. Every byte passes
 * through Write, which keeps FPosition equal to the file position and enforces the byte limit.
 * Finish has to be the last call, because it releases the file stream.
 */
#include "ZipWriter.h"

#include <zlib.h>

#include "LittleEndian.h"
#include "ZipObj.h"

namespace quarlen::pack {

namespace {

// The high byte names a Unix host, so readers take the upper 16 bits of the external attributes as
// a Unix mode. NewEntry puts the mode there.
constexpr uint16_t kVersionMadeBy =
    (kHostUnix << 8) | kVersionDeflate;  // the high attributes are a mode
// These are octal st_mode masks: the file type field, the directory type and the owner write
// permission.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixDirectory = 0040000;
constexpr uint32_t kUnixOwnerWrite = 0200;
constexpr int32_t kBlockBytes = 64 * 1024;
// These are the largest values the 16-bit and 32-bit ZIP fields hold. Without ZIP64, names, entry
// counts and sizes beyond them cannot be recorded.
constexpr uint64_t kMax16 = 0xFFFF;
constexpr uint64_t kMax32 = 0xFFFFFFFF;

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + LastSystemErrorMessage();
}

// Reads the next block of source; a failed read is an error, not an end.
int32_t ReadBlock(TFileStream& source, std::vector<unsigned char>& block, const std::string& name) {
    const int32_t got = FileRead(source.Handle(), block.data(), static_cast<int32_t>(block.size()));
    if (got < 0) throw ZipWriteError(SystemError("cannot read", name));
    return got;
}

// Turns the stream constructor's Exception into ZipWriteError carrying the system's reason, so
// callers handle one error type.
std::unique_ptr<TFileStream> OpenOrThrow(const std::string& path, uint16_t mode, const char* what) {
    try {
        return std::make_unique<TFileStream>(path, mode);
    } catch (const Exception&) {
        throw ZipWriteError(SystemError(what, path));
    }
}

}  // namespace

ZipWriter::ZipWriter(const std::string& path, uint64_t maxArchiveBytes)
    : FPath(path), FFile(OpenOrThrow(path, fmCreate, "cannot create")), FLimit(maxArchiveBytes) {}

void ZipWriter::Write(const void* data, size_t byteCount) {
    // The limit is checked before anything is written, and FPosition moves only after a full
    // write. For example, with a limit of 100, a position of 90 and a 20-byte write, this throws
    // and the file stays at 90 bytes.
    if (FPosition + byteCount > FLimit) throw ZipSizeLimitError("the archive grows too large");
    const auto count = static_cast<int32_t>(byteCount);
    // A zero-byte write, such as a deflate pass that produced nothing, never reaches the stream.
    if (count > 0 && FFile->Write(data, count) != count)
        throw ZipWriteError(SystemError("cannot write", FPath));
    FPosition += byteCount;
}

void ZipWriter::SeekTo(uint64_t position) {
    if (FFile->Seek(static_cast<int64_t>(position), soBeginning) != static_cast<int64_t>(position))
        throw ZipWriteError(SystemError("cannot seek in", FPath));
    // Keeping FPosition in step after a seek back keeps the later limit checks and recorded
    // offsets correct.
    FPosition = position;
}

ZipWriter::Entry ZipWriter::NewEntry(const std::string& name, uint32_t dosDateTime,
                                     uint32_t unixMode) const {
    if (name.empty() || name.size() > kMax16)
        throw ZipWriteError("an entry name is empty or too long: " + name);
    // The end record counts entries in 16 bits, so this check allows at most 0xFFFF entries.
    if (FEntries.size() >= kMax16) throw ZipWriteError("too many files for a ZIP archive");
    Entry entry;
    entry.name = name;
    entry.dosTime = dosDateTime;
    // Any byte of 0x80 or above sets kFlagUtf8Names. A plain ASCII name leaves the flag clear.
    for (const unsigned char c : name)
        if (c >= 0x80) entry.flags |= kFlagUtf8Names;
    // The mode goes in the upper half. DOS bits are added in the lower half for a directory, and
    // for a read-only entry when the owner write bit is clear. For example, mode 0100644 gives
    // 0x81A40000, and 0100444 adds faReadOnly.
    entry.externalAttributes = unixMode << 16;
    if ((unixMode & kUnixTypeMask) == kUnixDirectory) entry.externalAttributes |= faDirectory;
    if ((unixMode & kUnixOwnerWrite) == 0) entry.externalAttributes |= faReadOnly;
    // The offset is taken before the header is written, so it points at the header's signature.
    entry.localHeaderOffset = FPosition;
    return entry;
}

// The fields local and central headers share, from "version needed" to the
// extra field length, at their local header offsets.
void ZipWriter::PutCommonFields(uint8_t* localFields, const Entry& entry) {
    namespace at = local_header;
    PutLE16(localFields + at::kVersionNeeded, kVersionDeflate);
    PutLE16(localFields + at::kFlags, entry.flags);
    PutLE16(localFields + at::kMethod, entry.method);
    PutLE32(localFields + at::kDosDateTime, entry.dosTime);
    PutLE32(localFields + at::kCrc32, entry.crc);
    // After AddFile, both sizes fit in 32 bits. DeflateFrom refuses input above kMax32, and a
    // deflated result is kept only when it is smaller than its input.
    PutLE32(localFields + at::kCompressedSize, static_cast<uint32_t>(entry.compressedBytes));
    PutLE32(localFields + at::kUncompressedSize, static_cast<uint32_t>(entry.uncompressedBytes));
    PutLE16(localFields + at::kNameLength, static_cast<uint16_t>(entry.name.size()));
    PutLE16(localFields + at::kExtraLength, 0);
}

void ZipWriter::WriteLocalHeader(const Entry& entry) {
    // Zeroing the buffer leaves every field this code does not set at 0.
    uint8_t header[kLocalHeaderSize] = {};
    PutLE32(header, kLocalHeaderSignature);
    PutCommonFields(header, entry);
    Write(header, sizeof header);
    Write(entry.name.data(), entry.name.size());
}

void ZipWriter::WriteCentralHeader(const Entry& entry) {
    namespace at = central_header;
    uint8_t header[kCentralHeaderSize] = {};  // no comment, disk 0, no internal attributes
    PutLE32(header, kCentralHeaderSignature);
    PutLE16(header + at::kVersionMadeBy, kVersionMadeBy);
    PutCommonFields(header + at::kShift, entry);
    PutLE32(header + at::kExternalAttributes, entry.externalAttributes);
    // The central header points back at the local header whose offset NewEntry recorded.
    PutLE32(header + at::kLocalHeaderOffset, static_cast<uint32_t>(entry.localHeaderOffset));
    Write(header, sizeof header);
    Write(entry.name.data(), entry.name.size());
}

void ZipWriter::WriteEndRecord(uint64_t directoryOffset) {
    namespace at = end_of_central;
    uint8_t record[kEndOfCentralSize] = {};  // one disk, no comment
    PutLE32(record, kEndOfCentralSignature);
    PutLE16(record + at::kEntriesThisDisk, static_cast<uint16_t>(FEntries.size()));
    PutLE16(record + at::kTotalEntries, static_cast<uint16_t>(FEntries.size()));
    // The writer is just past the last central header, so this difference is the directory's
    // length.
    PutLE32(record + at::kCentralSize, static_cast<uint32_t>(FPosition - directoryOffset));
    PutLE32(record + at::kCentralOffset, static_cast<uint32_t>(directoryOffset));
    Write(record, sizeof record);
}

// A folder has only a header. Its method, sizes and CRC stay 0, and Finish lists it in the central
// directory.
void ZipWriter::AddDirectory(const std::string& name, uint32_t dosDateTime, uint32_t unixMode) {
    Entry entry = NewEntry(name, dosDateTime, unixMode);
    WriteLocalHeader(entry);
    FEntries.push_back(entry);
}

void ZipWriter::DeflateFrom(TFileStream& source, Entry& entry,
                            const std::function<void(uint64_t)>& progress) {
    // Zero-initialising leaves zalloc and zfree null, which makes zlib use its default allocators.
    z_stream stream{};
    // Raw deflate (negative window bits): the ZIP entry carries no zlib header.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw ZipWriteError("deflate could not start");
    // The guard runs deflateEnd on every exit, including throws from reading, writing or the size
    // limit.
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
    std::vector<unsigned char> input(kBlockBytes), output(kBlockBytes);
    uLong crc = crc32(0, nullptr, 0);
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const int32_t got = ReadBlock(source, input, entry.name);
        // A zero-byte read switches to Z_FINISH, so the last pass closes the deflate stream. An
        // empty file still makes one finishing pass.
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        crc = crc32(crc, input.data(), static_cast<uInt>(got));
        entry.uncompressedBytes += static_cast<uint64_t>(got);
        // Checking after each block stops an oversized file long before it is fully read.
        if (entry.uncompressedBytes > kMax32) throw ZipSizeLimitError(entry.name + " is too large");
        if (progress) progress(static_cast<uint64_t>(got));
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        // A full output buffer means deflate may hold more output, so the pass repeats. Compressed
        // bytes also go through Write and count against the archive limit.
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            deflate(&stream, flush);
            const size_t produced = output.size() - stream.avail_out;
            Write(output.data(), produced);
            entry.compressedBytes += produced;
        } while (stream.avail_out == 0);
    }
    entry.crc = static_cast<uint32_t>(crc);
}

// Copies the file unchanged. The count is reset because DeflateFrom already counted the same
// input.
void ZipWriter::StoreFrom(TFileStream& source, Entry& entry) {
    std::vector<unsigned char> block(kBlockBytes);
    uLong crc = crc32(0, nullptr, 0);
    entry.uncompressedBytes = 0;
    while (const int32_t got = ReadBlock(source, block, entry.name)) {
        crc = crc32(crc, block.data(), static_cast<uInt>(got));
        Write(block.data(), static_cast<size_t>(got));
        entry.uncompressedBytes += static_cast<uint64_t>(got);
    }
    entry.crc = static_cast<uint32_t>(crc);
    entry.compressedBytes = entry.uncompressedBytes;
}

void ZipWriter::AddFile(const std::string& name, const std::string& sourcePath,
                        uint32_t dosDateTime, uint32_t unixMode,
                        const std::function<void(uint64_t)>& progress) {
    // Opening the source before NewEntry means a missing file fails before any header is written.
    const std::unique_ptr<TFileStream> source = OpenOrThrow(sourcePath, fmOpenRead, "cannot read");
    Entry entry = NewEntry(name, dosDateTime, unixMode);
    WriteLocalHeader(entry);  // sizes and CRC filled in below
    // The entry's data begins right after the header and name.
    const uint64_t dataStart = FPosition;
    entry.method = kMethodDeflated;
    DeflateFrom(*source, entry, progress);
    // A tie also takes this branch. An empty file deflates to a few bytes against 0 and is stored.
    // A 1000-byte picture that deflates to 1003 bytes is rewritten stored, at the same dataStart.
    if (entry.compressedBytes >= entry.uncompressedBytes) {
        // Already compressed data (pictures, sounds): keep it as it is.
        if (source->Seek(0, soBeginning) != 0)
            throw ZipWriteError(SystemError("cannot read", sourcePath));
        SeekTo(dataStart);
        entry.method = kMethodStored;
        StoreFrom(*source, entry);
        try {
            // The stored copy is no longer than the deflated bytes it overwrote, so their leftover
            // tail is cut off. Without the cut, Finish could leave stale bytes after the end
            // record.
            FFile->SetSize(static_cast<int64_t>(FPosition));
        } catch (const Exception&) {
            throw ZipWriteError(SystemError("cannot write", FPath));
        }
    }
    const uint64_t end = FPosition;
    // Rewrites the header in place with the final method, CRC and sizes, then returns to the end
    // of the data.
    SeekTo(entry.localHeaderOffset);
    WriteLocalHeader(entry);
    SeekTo(end);
    FEntries.push_back(entry);
}

void ZipWriter::Finish() {
    // The central directory starts right after the last entry's data.
    const uint64_t directoryOffset = FPosition;
    for (const Entry& entry : FEntries) WriteCentralHeader(entry);
    WriteEndRecord(directoryOffset);
    FFile.reset();
}

}  // namespace quarlen::pack
