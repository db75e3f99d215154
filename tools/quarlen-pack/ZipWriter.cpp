#include "ZipWriter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace quarlen::pack {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint16_t kVersionNeeded = 20;             // 2.0: deflate and folders
constexpr uint16_t kVersionMadeBy = (3 << 8) | 20;  // Unix, 2.0: the high attributes are a mode
constexpr uint16_t kFlagUtf8Names = 0x0800;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
constexpr uint32_t kDosDirectory = 0x10;
constexpr uint32_t kDosReadOnly = 0x01;
constexpr size_t kBlockBytes = 64 * 1024;
constexpr uint64_t kMax16 = 0xFFFF;

void Put16(std::string& out, uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, uint64_t value) {
    Put16(out, static_cast<uint32_t>(value & 0xFFFF));
    Put16(out, static_cast<uint32_t>((value >> 16) & 0xFFFF));
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

uint32_t DosDateTime(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) return (1 << 5 | 1) << 16;
    if (local.tm_year > 207) return ((127u << 9 | 12 << 5 | 31) << 16) | (23 << 11 | 59 << 5 | 29);
    const uint32_t date =
        static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    const uint32_t time =
        static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

ZipWriter::ZipWriter(const std::string& path, uint64_t maxArchiveBytes)
    : FPath(path), FLimit(maxArchiveBytes) {
    FFile = std::fopen(path.c_str(), "wb");
    if (FFile == nullptr) throw ZipWriteError(SystemError("cannot create", path));
}

ZipWriter::~ZipWriter() {
    if (FFile != nullptr) std::fclose(FFile);
}

void ZipWriter::Write(const void* data, size_t byteCount) {
    if (FPosition + byteCount > FLimit) throw ZipSizeLimitError("the archive grows too large");
    if (byteCount > 0 && std::fwrite(data, 1, byteCount, FFile) != byteCount)
        throw ZipWriteError(SystemError("cannot write", FPath));
    FPosition += byteCount;
}

void ZipWriter::SeekTo(uint64_t position) {
    if (std::fflush(FFile) != 0 || fseeko(FFile, static_cast<off_t>(position), SEEK_SET) != 0)
        throw ZipWriteError(SystemError("cannot seek in", FPath));
    FPosition = position;
}

ZipWriter::Entry ZipWriter::NewEntry(const std::string& name, std::time_t modified,
                                     uint32_t unixMode) const {
    if (name.empty() || name.size() > kMax16)
        throw ZipWriteError("an entry name is empty or too long: " + name);
    if (FEntries.size() >= kMax16) throw ZipWriteError("too many files for a ZIP archive");
    Entry entry;
    entry.name = name;
    entry.dosTime = DosDateTime(modified);
    for (const unsigned char c : name)
        if (c >= 0x80) entry.flags |= kFlagUtf8Names;
    entry.externalAttributes = unixMode << 16;
    if ((unixMode & S_IFMT) == S_IFDIR) entry.externalAttributes |= kDosDirectory;
    if ((unixMode & S_IWUSR) == 0) entry.externalAttributes |= kDosReadOnly;
    entry.localHeaderOffset = FPosition;
    return entry;
}

// The fields local and central headers share, from "version needed" to the
// name length.
void ZipWriter::PutCommonFields(std::string& header, const Entry& entry) {
    Put16(header, kVersionNeeded);
    Put16(header, entry.flags);
    Put16(header, entry.method);
    Put16(header, entry.dosTime & 0xFFFF);
    Put16(header, entry.dosTime >> 16);
    Put32(header, entry.crc);
    Put32(header, entry.compressedBytes);
    Put32(header, entry.uncompressedBytes);
    Put16(header, static_cast<uint32_t>(entry.name.size()));
}

void ZipWriter::WriteLocalHeader(const Entry& entry) {
    std::string header;
    Put32(header, kLocalHeaderSignature);
    PutCommonFields(header, entry);
    Put16(header, 0);  // no extra field
    header += entry.name;
    Write(header.data(), header.size());
}

void ZipWriter::AddDirectory(const std::string& name, std::time_t modified, uint32_t unixMode) {
    Entry entry = NewEntry(name, modified, unixMode);
    WriteLocalHeader(entry);
    FEntries.push_back(entry);
}

uint64_t ZipWriter::DeflateFrom(std::FILE* source, Entry& entry,
                                const std::function<void(uint64_t)>& progress) {
    z_stream stream{};
    // Raw deflate (negative window bits): the ZIP entry carries no zlib header.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw ZipWriteError("deflate could not start");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, deflateEnd);
    std::vector<unsigned char> input(kBlockBytes), output(kBlockBytes);
    uLong crc = crc32(0, nullptr, 0);
    uint64_t written = 0;
    int flush = Z_NO_FLUSH;
    while (flush != Z_FINISH) {
        const size_t got = std::fread(input.data(), 1, input.size(), source);
        if (std::ferror(source)) throw ZipWriteError("cannot read " + entry.name);
        flush = std::feof(source) ? Z_FINISH : Z_NO_FLUSH;
        crc = crc32(crc, input.data(), static_cast<uInt>(got));
        entry.uncompressedBytes += got;
        if (entry.uncompressedBytes > 0xFFFFFFFFu)
            throw ZipSizeLimitError(entry.name + " is too large");
        if (progress) progress(got);
        stream.next_in = input.data();
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = output.data();
            stream.avail_out = static_cast<uInt>(output.size());
            deflate(&stream, flush);
            const size_t produced = output.size() - stream.avail_out;
            Write(output.data(), produced);
            written += produced;
        } while (stream.avail_out == 0);
    }
    entry.crc = static_cast<uint32_t>(crc);
    entry.compressedBytes = written;
    return written;
}

uint64_t ZipWriter::StoreFrom(std::FILE* source, Entry& entry) {
    std::vector<unsigned char> block(kBlockBytes);
    uLong crc = crc32(0, nullptr, 0);
    entry.uncompressedBytes = 0;
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), source)) > 0) {
        crc = crc32(crc, block.data(), static_cast<uInt>(got));
        Write(block.data(), got);
        entry.uncompressedBytes += got;
    }
    if (std::ferror(source)) throw ZipWriteError("cannot read " + entry.name);
    entry.crc = static_cast<uint32_t>(crc);
    entry.compressedBytes = entry.uncompressedBytes;
    return entry.compressedBytes;
}

void ZipWriter::AddFile(const std::string& name, const std::string& sourcePath,
                        std::time_t modified, uint32_t unixMode,
                        const std::function<void(uint64_t)>& progress) {
    std::unique_ptr<std::FILE, FileCloser> source(std::fopen(sourcePath.c_str(), "rb"));
    if (!source) throw ZipWriteError(SystemError("cannot read", sourcePath));
    Entry entry = NewEntry(name, modified, unixMode);
    WriteLocalHeader(entry);  // sizes and CRC filled in below
    const uint64_t dataStart = FPosition;
    entry.method = kMethodDeflated;
    DeflateFrom(source.get(), entry, progress);
    if (entry.compressedBytes >= entry.uncompressedBytes) {
        // Already compressed data (pictures, sounds): keep it as it is.
        std::rewind(source.get());
        SeekTo(dataStart);
        entry.method = kMethodStored;
        StoreFrom(source.get(), entry);
        if (std::fflush(FFile) != 0 || ftruncate(fileno(FFile), static_cast<off_t>(FPosition)) != 0)
            throw ZipWriteError(SystemError("cannot write", FPath));
    }
    const uint64_t end = FPosition;
    SeekTo(entry.localHeaderOffset);
    WriteLocalHeader(entry);
    SeekTo(end);
    FEntries.push_back(entry);
}

void ZipWriter::Finish() {
    const uint64_t directoryOffset = FPosition;
    for (const Entry& entry : FEntries) {
        std::string header;
        Put32(header, kCentralHeaderSignature);
        Put16(header, kVersionMadeBy);
        PutCommonFields(header, entry);
        Put16(header, 0);  // extra field
        Put16(header, 0);  // comment
        Put16(header, 0);  // disk number
        Put16(header, 0);  // internal attributes
        Put32(header, entry.externalAttributes);
        Put32(header, entry.localHeaderOffset);
        header += entry.name;
        Write(header.data(), header.size());
    }
    std::string end;
    Put32(end, kEndRecordSignature);
    Put16(end, 0);  // this disk
    Put16(end, 0);  // disk of the central directory
    Put16(end, static_cast<uint32_t>(FEntries.size()));
    Put16(end, static_cast<uint32_t>(FEntries.size()));
    Put32(end, FPosition - directoryOffset);
    Put32(end, directoryOffset);
    Put16(end, 0);  // comment
    Write(end.data(), end.size());
    const int closed = std::fclose(FFile);
    FFile = nullptr;
    if (closed != 0) throw ZipWriteError(SystemError("cannot write", FPath));
}

}  // namespace quarlen::pack
