// A small ZIP writer: stored and raw-deflated entries with their local
// headers, central directory and end record, into one seekable file. No
// ZIP64, no encryption; the sizes are checked against a caller's byte limit
// so a publication too large for a player is refused before it is written.
// The record layouts are the reader's (ZipObj.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes.h"

namespace quarlen::pack {

class ZipWriteError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};
// The archive would pass the byte limit given to the writer.
class ZipSizeLimitError : public ZipWriteError {
    using ZipWriteError::ZipWriteError;
};

class ZipWriter {
  public:
    // Creates (or truncates) path. Writing past maxArchiveBytes throws.
    ZipWriter(const std::string& path, uint64_t maxArchiveBytes);
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // name uses '/' and ends with '/'. dosDateTime: the MS-DOS date-time of
    // the last change; unixMode: the type and permission bits.
    void AddDirectory(const std::string& name, uint32_t dosDateTime, uint32_t unixMode);
    // Deflates the file at sourcePath; an entry that deflate does not
    // shrink is stored instead. progress receives the input bytes read.
    void AddFile(const std::string& name, const std::string& sourcePath, uint32_t dosDateTime,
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
    static void PutCommonFields(uint8_t* localFields, const Entry& entry);
    void WriteLocalHeader(const Entry& entry);
    void WriteCentralHeader(const Entry& entry);
    void WriteEndRecord(uint64_t directoryOffset);
    Entry NewEntry(const std::string& name, uint32_t dosDateTime, uint32_t unixMode) const;
    void DeflateFrom(TFileStream& source, Entry& entry,
                     const std::function<void(uint64_t)>& progress);
    void StoreFrom(TFileStream& source, Entry& entry);

    std::string FPath;
    std::unique_ptr<TFileStream> FFile;
    uint64_t FLimit;
    uint64_t FPosition = 0;
    std::vector<Entry> FEntries;
};

}  // namespace quarlen::pack
