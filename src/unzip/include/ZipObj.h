// The records the reader keeps of an archive: one directory entry
// (TZipHeaderInfo), read from a central or a local header, and the end of
// central directory record (TEndCentral) with its ZIP64 records; and the
// sorted list of entries (TSortedZip) in its eight orders. The readers never
// raise: a header that cannot be read is answered with false and the stream
// back where the header was expected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Classes.h"
#include "ObjCntn.h"

namespace quarlen {

// The records of a ZIP archive, all little-endian. Offsets are from the
// start of each record; the readers in ZipObj.cpp and quarlen-pack's writer
// both go by these.
//
// Local header (30 bytes), then the name and the extra field, then the data:
//   0 signature "PK\3\4"  4 version needed  6 flags  8 method  10 time+date
//  14 CRC-32  18 compressed size  22 uncompressed size  26 name length
//  28 extra field length
// Central header (46 bytes), then name, extra field and comment: the local
// header's fields from "version needed" on, two bytes further on (behind
// "version made by" at 4), then
//  32 comment length  34 disk number start  36 internal attributes
//  38 external attributes  42 local header offset
// End of central directory record (22 bytes), then the archive comment:
//   0 signature "PK\5\6"  4 this disk  6 disk of the central directory
//   8 entries on this disk  10 entries in all  12 central directory size
//  16 central directory offset  20 comment length
// ZIP64 end record locator (20 bytes, just before the end record):
//   0 signature "PK\6\7"  4 disk of the ZIP64 end record  8 its offset
//  16 number of disks
// ZIP64 end record (56 bytes):
//   0 signature "PK\6\6"  4 size of the rest  12 version made by
//  14 version needed  16 this disk  20 disk of the central directory
//  24 entries on this disk  32 entries in all  40 central directory size
//  48 central directory offset
// Sizes and offsets that do not fit hold all ones (the escape value); the
// real value is then in a ZIP64 extra block (tag 1), which holds only the
// escaped fields: uncompressed size, compressed size, offset (8 bytes each),
// disk number start (4), in that order.
constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr uint32_t kEndOfCentralSignature = 0x06054B50;
constexpr uint32_t kZip64EndSignature = 0x06064B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;

constexpr int32_t kLocalHeaderSize = 30;
constexpr int32_t kCentralHeaderSize = 46;
constexpr int32_t kEndOfCentralSize = 22;
constexpr int32_t kZip64LocatorSize = 20;
constexpr int32_t kZip64EndSize = 56;
constexpr int32_t kMaxCommentSize = 65535;
// The end record plus the longest comment it can announce.
constexpr int32_t kEndOfCentralWindow = kEndOfCentralSize + kMaxCommentSize;

// Field offsets of the local header; a central header has the same fields
// central_header::kShift bytes further on.
namespace local_header {
constexpr int kVersionNeeded = 4;
constexpr int kFlags = 6;
constexpr int kMethod = 8;
constexpr int kDosDateTime = 10;
constexpr int kCrc32 = 14;
constexpr int kCompressedSize = 18;
constexpr int kUncompressedSize = 22;
constexpr int kNameLength = 26;
constexpr int kExtraLength = 28;
}  // namespace local_header

namespace central_header {
constexpr int kShift = 2;  // "version made by" comes first
constexpr int kVersionMadeBy = 4;
constexpr int kVersionNeeded = local_header::kVersionNeeded + kShift;
constexpr int kFlags = local_header::kFlags + kShift;
constexpr int kMethod = local_header::kMethod + kShift;
constexpr int kDosDateTime = local_header::kDosDateTime + kShift;
constexpr int kCrc32 = local_header::kCrc32 + kShift;
constexpr int kCompressedSize = local_header::kCompressedSize + kShift;
constexpr int kUncompressedSize = local_header::kUncompressedSize + kShift;
constexpr int kNameLength = local_header::kNameLength + kShift;
constexpr int kExtraLength = local_header::kExtraLength + kShift;
constexpr int kCommentLength = 32;
constexpr int kDiskNumberStart = 34;
constexpr int kInternalAttributes = 36;
constexpr int kExternalAttributes = 38;
constexpr int kLocalHeaderOffset = 42;
}  // namespace central_header

namespace end_of_central {
constexpr int kThisDisk = 4;
constexpr int kStartCentralDisk = 6;
constexpr int kEntriesThisDisk = 8;
constexpr int kTotalEntries = 10;
constexpr int kCentralSize = 12;
constexpr int kCentralOffset = 16;
constexpr int kCommentLength = 20;
}  // namespace end_of_central

constexpr uint16_t kFlagEncrypted = 0x0001;
// The data of an entry under the traditional cipher starts with a 12-byte
// encryption header, counted in its compressed size.
constexpr size_t kEncryptionHeaderSize = 12;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kFlagStrongEncryption = 0x0040;
constexpr uint16_t kFlagUtf8Names = 0x0800;

// Compression methods: 1-6 are the older PKZIP methods (Shrinking, Reducing
// with compression factors 1-4, Imploding).
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodShrunk = 1;
constexpr uint16_t kMethodReduced1 = 2;
constexpr uint16_t kMethodReduced2 = 3;
constexpr uint16_t kMethodReduced3 = 4;
constexpr uint16_t kMethodReduced4 = 5;
constexpr uint16_t kMethodImploded = 6;
constexpr uint16_t kMethodDeflated = 8;

// "Version made by": the host system in the high byte (3: Unix, whose
// external attributes carry a mode in their high 16 bits), the version of
// the format in the low byte (20: 2.0, deflate and folders).
constexpr uint16_t kHostUnix = 3;
constexpr uint16_t kVersionDeflate = 20;

// The type bits of a Unix mode (the high 16 bits of the external attributes
// of an entry made on Unix), and the permission bits beside them.
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegular = 0100000;
constexpr uint32_t kUnixDirectory = 0040000;
constexpr uint32_t kUnixSymlink = 0120000;
constexpr uint32_t kUnixPermissionMask = 07777;

// Stored names separate folders with '/'; the reader keeps them with '\'
// (and a Directory ends in one). A name from Unix may hold a '\' as an
// ordinary character: the reader keeps that one as '/', which no other name
// it keeps holds, so the two never mix. These are the only conversions.
constexpr char kStoredPathDelim = '\\';
constexpr char kKeptBackslash = '/';
inline std::string ToStoredSeparators(std::string name) {
    for (char& c : name)
        if (c == '/') c = kStoredPathDelim;
    return name;
}
// A name whose '\' are ordinary characters (a name made on Unix).
inline std::string ToStoredSeparatorsKeepingBackslashes(std::string name) {
    for (char& c : name) {
        if (c == '/')
            c = kStoredPathDelim;
        else if (c == '\\')
            c = kKeptBackslash;
    }
    return name;
}
inline std::string ToZipSeparators(std::string name) {
    for (char& c : name) {
        if (c == kStoredPathDelim)
            c = '/';
        else if (c == kKeptBackslash)
            c = '\\';
    }
    return name;
}

enum TOEMConvert : uint8_t { oemAlways, oemNever, oemFlexible };

// The ZIP64 values of an entry (the 32 bytes of a ZIP64 extra block).
struct TZip64Info {
    uint16_t Tag = 1;
    uint16_t DataSize = 0;
    uint64_t UncompressedSize = 0;
    uint64_t CompressedSize = 0;
    uint64_t RelativeOffset = 0;
    uint32_t DiskNumberStart = 0;
};

class TZipHeaderInfo : public TPersistent {
  public:
    // Opens the next part of a multi-part archive and puts its stream in the
    // reference (the old stream is the callback's to dispose of).
    using NextPartCallback = std::function<void(TZipHeaderInfo& record, TStream*& stream)>;

    TZipHeaderInfo() { Clear(); }
    std::string ClassName() const override { return "TZipHeaderInfo"; }

    uint16_t VersionMadeBy;
    uint16_t VersionNeeded;
    uint16_t Flags;
    uint16_t CompressionMethod;
    uint32_t DosDateTime;
    uint32_t CRC32;
    uint32_t CompressedSize32;
    uint32_t UncompressedSize32;
    uint16_t FileNameLength;
    uint16_t ExtraFieldLength;
    uint16_t LocalExtraFieldLength;
    uint16_t FileCommentLength;
    uint16_t DiskNumberStart16;
    uint16_t InternalAttributes;
    uint32_t ExternalAttributes;
    uint32_t RelativeOffset32;
    int64_t CentralHeaderPosition;
    std::string FileName;
    std::string Directory;
    std::unique_ptr<TZip64Info> Zip64Info;
    std::optional<std::string> FileComment;
    bool Selected;
    bool SelectedByIndex;
    TOEMConvert OEMConvertMode;
    // The exact last-write time (seconds since 1970 UTC) that an extended
    // timestamp (0x5455) or an NTFS (0x000A) extra block of the central
    // header gives; none without such a block (the MS-DOS time then counts).
    std::optional<int64_t> UtcModTime;

    void Clear();
    // Reads a central directory header and its name at the stream's position;
    // the stream is left just after the name.
    bool ReadCentralHeader(TStream*& stream, const NextPartCallback& nextPart = {});
    // Reads a local header and its name; the stream is left at the start of
    // the local extra field.
    bool ReadLocalHeader(TStream& stream);
    // header: the 46 (central) or 30 (local) raw bytes.
    void FillFromCentral(const uint8_t* header, const std::string& name);
    void FillFromLocal(const uint8_t* header, const std::string& name);
    // Parses the central extra field (ExtraFieldLength bytes at the stream's
    // position) for the ZIP64 block.
    void ReadZip64Extra(TStream& stream);
    // Takes the ZIP64 values from the central extra field in extra.
    void TakeZip64Extra(const uint8_t* extra, size_t size);
    void ConvertOemName(std::string& name) const;

    void SetFileName(const std::string& name);
    void SetDirectory(const std::string& path);
    void SetFileComment(const std::optional<std::string>& comment);

    bool HasComment() const { return FileCommentLength != 0; }
    bool IsEncrypted() const { return (Flags & kFlagEncrypted) != 0; }
    bool HasDataDescriptor() const { return (Flags & kFlagDataDescriptor) != 0; }
    // Encrypted by a scheme other than the traditional one, which this reader
    // cannot decipher.
    bool IsStronglyEncrypted() const { return (Flags & kFlagStrongEncryption) != 0; }
    // Made on Unix, whose external attributes carry a mode in their high 16
    // bits (0 when there is none).
    bool MadeOnUnix() const { return (VersionMadeBy >> 8) == kHostUnix; }
    uint32_t UnixMode() const { return MadeOnUnix() ? ExternalAttributes >> 16 : 0; }
    bool IsSymbolicLink() const { return (UnixMode() & kUnixTypeMask) == kUnixSymlink; }

    uint64_t CompressedSize() const;
    uint64_t UncompressedSize() const;
    uint64_t RelativeOffset() const;
    uint32_t DiskNumberStart() const;
    void SetCompressedSize(uint64_t value);
    void SetUncompressedSize(uint64_t value);
    void SetRelativeOffset(uint64_t value);
    void SetDiskNumberStart(uint32_t value);

    void Assign(const TPersistent* source) override;

  protected:
    void AssignTo(TPersistent* dest) const override;

  private:
    TZip64Info& EnsureZip64Info();
    void FillSharedFields(const uint8_t* fields);
    // Clears what a freshly read header does not have and splits the name.
    void FinishFill(const std::string& name);
    // Cuts name after its last '\' into Directory and FileName; a ':' is an
    // ordinary character of a name.
    void SplitName(const std::string& name);
    // The name read for a header, with '/' turned into '\' and converted to
    // the system's code page (allowOem: the header's host permits OEM;
    // keepBackslashes: a '\' is a character of the name, kept as
    // kKeptBackslash).
    std::string ConvertName(std::string name, uint16_t flags, bool allowOem,
                            bool keepBackslashes) const;
    // What the central extra field adds besides ZIP64 values: the exact
    // time, and the UTF-8 name of a Unicode path block made for rawName.
    void TakeCentralExtras(const uint8_t* extra, size_t size, const std::string& rawName);
};

struct TEndOfCentralRecord {
    uint32_t Signature = kEndOfCentralSignature;
    uint16_t ThisDisk = 0;
    uint16_t StartCentralDisk = 0;
    uint16_t EntriesThisDisk = 0;
    uint16_t TotalEntries = 0;
    uint32_t CentralSize = 0;
    uint32_t CentralOffset = 0;
    uint16_t CommentLength = 0;
};

struct TZip64EndRecord {
    uint32_t Signature = kZip64EndSignature;
    uint64_t RecordSize = 44;
    uint16_t VersionMadeBy = 45;
    uint16_t VersionNeeded = 45;
    uint32_t ThisDisk = 0;
    uint32_t StartCentralDisk = 0;
    uint64_t EntriesThisDisk = 0;
    uint64_t TotalEntries = 0;
    uint64_t CentralSize = 0;
    uint64_t CentralOffset = 0;
};

struct TZip64Locator {
    uint32_t Signature = kZip64LocatorSignature;
    uint32_t Zip64EndDisk = 0;
    uint64_t Zip64EndOffset = 0;
    uint32_t TotalDisks = 1;
};

class TEndCentral : public TPersistent {
  public:
    TEndCentral() { Clear(); }
    std::string ClassName() const override { return "TEndCentral"; }

    TEndOfCentralRecord EndRecord;
    std::optional<std::string> ZipComment;
    int64_t CommentPosition = 0;
    bool Modified = false;
    std::unique_ptr<TZip64EndRecord> Zip64End;
    std::unique_ptr<TZip64Locator> Zip64Locator;
    // Where the end record, and the ZIP64 end record (-1: none), really
    // stand in the stream: the central directory ends at the first of them.
    int64_t EndRecordPosition = 0;
    int64_t Zip64EndPosition = -1;
    // The central directory's size, as the records give it.
    uint64_t CentralSize() const;

    // Resets the end record, its ZIP64 records and the comment.
    void Clear();
    // Finds the end record nearest to the end of the stream and reads it (and
    // the ZIP64 records it points to).
    bool ReadEndOfCentral(TStream& stream);
    bool HasComment() const { return EndRecord.CommentLength != 0; }
    void SetZipComment(const std::string& text);

    uint32_t ThisDisk() const;
    uint32_t StartCentralDisk() const;
    uint64_t TotalEntries() const;
    uint64_t CentralOffset() const;
    void SetThisDisk(uint32_t value);
    void SetTotalEntries(uint64_t value);
    void SetCentralOffset(uint64_t value);

    void Assign(const TPersistent* source) override;

  private:
    TZip64EndRecord& EnsureZip64End();
    // Reads a ZIP64 end record at offset; false unless its signature is there.
    bool ReadZip64EndAt(TStream& stream, uint64_t offset, uint8_t* end);
};

enum TZipSortMode : uint8_t {
    ByName,
    ByFileName,
    ByDirectoryName,
    ByDate,
    ByCompressedSize,
    ByUnCompressedSize,
    ByRate,
    ByNone
};

// The entries of an archive in one of eight orders; ByNone is archive order
// (by part, then by local header offset).
class TSortedZip : public TSortedObjectList {
  public:
    explicit TSortedZip(TDuplicatePolicy duplicates) : TSortedObjectList(duplicates) {}
    std::string ClassName() const override { return "TSortedZip"; }

    TZipSortMode SortMode = ByNone;

    int32_t Add(TObject* item) override;
    int Compare(const TObject* listed, const TObject* key) const override;
    TZipHeaderInfo* Entry(int32_t index) const {
        return static_cast<TZipHeaderInfo*>(Items(index));
    }
    // Fills this (empty) list with the entries of source in the order that
    // adding them one by one would give, in O(n log n): adding an entry that
    // belongs near the front costs a move of the whole list.
    void AddAllSorted(const TSortedZip& source);
};

}  // namespace quarlen
