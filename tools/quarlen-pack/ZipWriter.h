// A small ZIP writer: stored and raw-deflated entries with their local
// headers, central directory and end record, into one seekable file. No
// ZIP64, no encryption; the sizes are checked against a caller's byte limit
// so a publication too large for a player is refused before it is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quarlen::pack {

class ZipWriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The archive would pass the byte limit given to the writer.
class ZipSizeLimitError : public ZipWriteError {
    using ZipWriteError::ZipWriteError;
};

// MS-DOS date (high 16 bits) and time (low 16 bits) of a time in local time,
// clamped to the range the format holds (1980 to 2107).
uint32_t DosDateTime(std::time_t when);

class ZipWriter {
  public:
    // Creates (or truncates) path. Writing past maxArchiveBytes throws.
    ZipWriter(const std::string& path, uint64_t maxArchiveBytes);
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // name uses '/' and ends with '/'.
    void AddDirectory(const std::string& name, std::time_t modified, uint32_t unixMode);
    // Deflates the file at sourcePath; an entry that deflate does not
    // shrink is stored instead. progress receives the input bytes read.
    void AddFile(const std::string& name, const std::string& sourcePath, std::time_t modified,
                 uint32_t unixMode, const std::function<void(uint64_t)>& progress = {});
    // Writes the central directory and the end record and closes the file.
    void Finish();
    uint64_t BytesWritten() const { return FPosition; }

  private:
    struct Entry {
        std::string name;
        uint16_t method = 0;
        uint16_t flags = 0;
        uint32_t dosTime = 0;
        uint32_t crc = 0;
        uint64_t compressedBytes = 0;
        uint64_t uncompressedBytes = 0;
        uint32_t externalAttributes = 0;
        uint64_t localHeaderOffset = 0;
    };

    void Write(const void* data, size_t byteCount);
    void SeekTo(uint64_t position);
    static void PutCommonFields(std::string& header, const Entry& entry);
    void WriteLocalHeader(const Entry& entry);
    Entry NewEntry(const std::string& name, std::time_t modified, uint32_t unixMode) const;
    uint64_t DeflateFrom(std::FILE* source, Entry& entry,
                         const std::function<void(uint64_t)>& progress);
    uint64_t StoreFrom(std::FILE* source, Entry& entry);

    std::string FPath;
    std::FILE* FFile = nullptr;
    uint64_t FLimit;
    uint64_t FPosition = 0;
    std::vector<Entry> FEntries;
};

}  // namespace quarlen::pack
