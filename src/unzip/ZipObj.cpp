/*
 * Turns the raw ZIP records into objects and orders them. TZipHeaderInfo reads a central or local
 * header: it checks the signature, reads and converts the name, fills the fixed fields, then reads
 * the extra field for ZIP64 values, a UTC time and a Unicode name. TEndCentral searches backwards
 * from the end of the file for the end record, then for a ZIP64 locator and record. Sizes,
 * offsets, disks and counts use a narrow field plus an optional ZIP64 field: getters merge them
 * through WideValue, and setters create the ZIP64 part only when a value does not fit. TSortedZip
 * orders the entries by the sort mode.
 */
#include "ZipObj.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "DateTime.h"
#include "ExtraFields.h"
#include "LittleEndian.h"
#include "Text.h"
#include "ZipLib.h"

namespace quarlen {

namespace {

// The all-ones values that mean the real value is in a ZIP64 block. TakeZip64Extra compares each
// narrow field with these to decide which values the block holds.
constexpr uint32_t kEscape32 = 0xFFFFFFFF;
constexpr uint16_t kEscape16 = 0xFFFF;

// A field that may need more bits than its record has: the narrow field holds
// the value, or all ones with the value in a ZIP64 record (wide, when there
// is one).
template <typename Narrow, typename Wide>
uint64_t WideValue(Narrow narrow, const Wide* wide) {
    // Example: a narrow 0xFFFFFFFF with a ZIP64 record gives the wide value. Without a record it
    // gives 0xFFFFFFFF, widened. A narrow 1000 gives 1000 even when a record exists.
    return narrow == std::numeric_limits<Narrow>::max() && wide != nullptr ? *wide : narrow;
}

// Stores value in narrow, or the escape there and value in the ZIP64 field
// that wideField makes sure of.
template <typename Narrow, typename WideField>
void SetWideValue(Narrow& narrow, uint64_t value, WideField wideField) {
    constexpr Narrow kEscape = std::numeric_limits<Narrow>::max();
    // Equality goes wide too, because a narrow field holding all ones would read back as the
    // escape. For 16 bits, 65535 is stored as the escape with 65535 in the ZIP64 field, while
    // 65534 stays narrow.
    if (value >= kEscape) {
        // wideField runs only on this path, so a value that fits never creates a ZIP64 record.
        auto& wide = wideField();
        wide = static_cast<std::remove_reference_t<decltype(wide)>>(value);
        narrow = kEscape;
    } else {
        narrow = static_cast<Narrow>(value);
    }
}
// Host byte 0x0B of "version made by" (NTFS) names are never OEM in the
// flexible mode.
constexpr uint16_t kHostNtfsMask = 0x0B00;

// Reads exactly count bytes; false on a short read.
bool ReadExactly(TStream& stream, void* buffer, int32_t count) {
    // Read returns the number of bytes it got, so a read cut short by the end of the stream gives
    // false.
    return stream.Read(buffer, count) == count;
}

bool ReadName(TStream& stream, uint16_t length, std::string& name) {
    // The resize gives data() room for the read. A length of 0 succeeds without touching the
    // stream and leaves the name empty.
    name.resize(length);
    return length == 0 || ReadExactly(stream, name.data(), length);
}

}  // namespace

// ---------------------------------------------------------------- records

void TZipHeaderInfo::Clear() {
    // The starting values of a fresh entry; several are not zero. The optional parts (ZIP64
    // record, comment, UTC time) are dropped, so the getters fall back to the narrow fields.
    VersionMadeBy = 45;
    VersionNeeded = 20;
    Flags = 0;
    CompressionMethod = 8;
    DosDateTime = 0;
    CRC32 = 0xFFFFFFFF;
    CompressedSize32 = 0;
    UncompressedSize32 = 0;
    FileNameLength = 0;
    ExtraFieldLength = 0;
    LocalExtraFieldLength = 0;
    FileCommentLength = 0;
    DiskNumberStart16 = 0;
    InternalAttributes = 1;
    ExternalAttributes = faArchive;
    RelativeOffset32 = 0;
    CentralHeaderPosition = 0;
    FileName.clear();
    Directory.clear();
    Zip64Info.reset();
    FileComment.reset();
    Selected = false;
    SelectedByIndex = false;
    OEMConvertMode = oemNever;
    UtcModTime.reset();
}

std::string TZipHeaderInfo::ConvertName(std::string name, uint16_t flags, bool allowOem,
                                        bool keepBackslashes) const {
    // Separators are normalized first. A name with the UTF-8 flag is converted from UTF-8 and
    // never goes through the OEM step, whatever allowOem says.
    name = keepBackslashes ? ToStoredSeparatorsKeepingBackslashes(std::move(name))
                           : ToStoredSeparators(std::move(name));
    if (flags & kFlagUtf8Names) return Utf8ToAnsi(name);
    if (allowOem) ConvertOemName(name);
    return name;
}

// stream is a reference to a pointer so that nextPart can replace it with the next part's stream.
// On failure the stream is sought back to where the header began.
bool TZipHeaderInfo::ReadCentralHeader(TStream*& stream, const NextPartCallback& nextPart) {
    const int64_t start = stream->Position();
    uint8_t header[kCentralHeaderSize];
    int32_t got = stream->Read(header, kCentralHeaderSize);
    // A header cut in two by the end of a part goes on in the next part.
    if (nextPart && got < kCentralHeaderSize &&
        (got == 0 || (got >= 4 && GetLE32(header) == kCentralHeaderSignature))) {
        // got == 0 means the part ended exactly between headers, so the whole header comes from
        // the next part. 4 or more bytes with the signature is a header split in two, and the rest
        // is read into header + got.
        nextPart(*this, stream);
        got += std::max(0, stream->Read(header + got, kCentralHeaderSize - got));
    }
    auto reject = [&] {
        stream->Seek(start, soBeginning);
        return false;
    };
    // This catches a short header, and a record that is not a central header, such as the end
    // record that follows the last entry.
    if (got != kCentralHeaderSize || GetLE32(header) != kCentralHeaderSignature) return reject();
    std::string rawName;
    if (!ReadName(*stream, GetLE16(header + central_header::kNameLength), rawName)) return reject();
    // Host 0 (MS-DOS, FAT) in "version made by": the name may be OEM. Host 3
    // (Unix): a '\' is a character of the name.
    const uint8_t host = header[central_header::kVersionMadeBy + 1];
    FillFromCentral(header, ConvertName(rawName, GetLE16(header + central_header::kFlags),
                                        host == 0, host == kHostUnix));
    // This is set after FillFromCentral because FinishFill resets CentralHeaderPosition to 0.
    CentralHeaderPosition = start;
    if (ExtraFieldLength != 0) {
        // The extra bytes are parsed from a copy and the stream is sought back here, so the stream
        // is left at the start of the extra field, not past it.
        const int64_t extraStart = stream->Position();
        std::vector<uint8_t> extra(ExtraFieldLength);
        // A short read parses only the bytes obtained; a negative result from Read counts as 0.
        const size_t got = static_cast<size_t>(
            std::max(0, stream->Read(extra.data(), static_cast<int32_t>(extra.size()))));
        TakeZip64Extra(extra.data(), got);
        TakeCentralExtras(extra.data(), got, rawName);
        stream->Seek(extraStart, soBeginning);
    }
    return true;
}

void TZipHeaderInfo::TakeCentralExtras(const uint8_t* extra, size_t size,
                                       const std::string& rawName) {
    // This runs after FinishFill has reset UtcModTime, so the time from the extra field replaces
    // it. A Unicode name replaces the header name: it is split again as UTF-8, never OEM, and
    // keeps backslashes for Unix-made entries.
    UtcModTime = ExtraModTime(extra, size);
    if (const std::optional<std::string> unicode = ExtraUnicodeName(extra, size, rawName))
        SplitName(ConvertName(*unicode, kFlagUtf8Names, false, MadeOnUnix()));
}

// Local names always allow OEM conversion and never keep backslashes. The header's own stream
// position becomes its relative offset.
bool TZipHeaderInfo::ReadLocalHeader(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t header[kLocalHeaderSize];
    auto reject = [&] {
        stream.Seek(start, soBeginning);
        return false;
    };
    if (!ReadExactly(stream, header, kLocalHeaderSize) || GetLE32(header) != kLocalHeaderSignature)
        return reject();
    std::string name;
    if (!ReadName(stream, GetLE16(header + local_header::kNameLength), name)) return reject();
    name = ConvertName(std::move(name), GetLE16(header + local_header::kFlags), true, false);
    FillFromLocal(header, name);
    // FillFromLocal zeroed RelativeOffset32. A start at or above 0xFFFFFFFF puts the escape there
    // and creates the ZIP64 record.
    SetRelativeOffset(static_cast<uint64_t>(start));
    if (LocalExtraFieldLength != 0) {
        const int64_t extraStart = stream.Position();
        uint8_t extra[32];
        // Only a ZIP64 block at the very start of the extra field is taken, and only when 32 bytes
        // can be read. Its fields are read at fixed offsets: the sizes at 4 and 12, the offset at
        // 20 and the disk at 28.
        if (ReadExactly(stream, extra, sizeof extra) && GetLE16(extra) == kExtraZip64) {
            TZip64Info& info = EnsureZip64Info();
            info.Tag = GetLE16(extra);
            info.DataSize = GetLE16(extra + 2);
            info.UncompressedSize = GetLE64(extra + 4);
            info.CompressedSize = GetLE64(extra + 12);
            info.RelativeOffset = GetLE64(extra + 20);
            info.DiskNumberStart = GetLE32(extra + 28);
        }
        // As in the central case, the stream is left at the start of the extra field.
        stream.Seek(extraStart, soBeginning);
    }
    return true;
}

// The fields both headers have, at their local header offsets (a central
// header has them central_header::kShift bytes further on).
void TZipHeaderInfo::FillSharedFields(const uint8_t* fields) {
    namespace at = local_header;
    VersionNeeded = GetLE16(fields + at::kVersionNeeded);
    Flags = GetLE16(fields + at::kFlags);
    CompressionMethod = GetLE16(fields + at::kMethod);
    // The date is clamped as it is read, so every later use, the ByDate order included, sees
    // fields in range.
    DosDateTime = SanitizeDosDateTime(GetLE32(fields + at::kDosDateTime));
    CRC32 = GetLE32(fields + at::kCrc32);
    CompressedSize32 = GetLE32(fields + at::kCompressedSize);
    UncompressedSize32 = GetLE32(fields + at::kUncompressedSize);
    FileNameLength = GetLE16(fields + at::kNameLength);
}

// This resets what neither header fills. Callers set CentralHeaderPosition after this call, not
// before. SplitName recomputes FileNameLength from the converted name whenever the directory or
// the file name changes, so it can differ from the header's length field.
void TZipHeaderInfo::FinishFill(const std::string& name) {
    CentralHeaderPosition = 0;
    UtcModTime.reset();
    SplitName(name);
    FileComment.reset();
    Selected = false;
    SelectedByIndex = false;
}

void TZipHeaderInfo::FillFromCentral(const uint8_t* header, const std::string& name) {
    namespace at = central_header;
    VersionMadeBy = GetLE16(header + at::kVersionMadeBy);
    FillSharedFields(header + at::kShift);
    ExtraFieldLength = GetLE16(header + at::kExtraLength);
    FileCommentLength = GetLE16(header + at::kCommentLength);
    DiskNumberStart16 = GetLE16(header + at::kDiskNumberStart);
    InternalAttributes = GetLE16(header + at::kInternalAttributes);
    ExternalAttributes = GetLE32(header + at::kExternalAttributes);
    RelativeOffset32 = GetLE32(header + at::kLocalHeaderOffset);
    FinishFill(name);
}

void TZipHeaderInfo::FillFromLocal(const uint8_t* header, const std::string& name) {
    // A local header has no "version made by". With 0 here, the flexible OEM mode converts the
    // name, since 0 & 0x0B00 is not 0x0B00.
    VersionMadeBy = 0;
    FillSharedFields(header);
    // Comment, disk, attributes and offset are central-only, so they are zeroed rather than left
    // from an earlier fill.
    LocalExtraFieldLength = GetLE16(header + local_header::kExtraLength);
    FileCommentLength = 0;
    DiskNumberStart16 = 0;
    InternalAttributes = 0;
    ExternalAttributes = 0;
    RelativeOffset32 = 0;
    FinishFill(name);
}

// Unlike ReadCentralHeader, this does not seek back: the stream ends past the bytes read.
void TZipHeaderInfo::ReadZip64Extra(TStream& stream) {
    std::vector<uint8_t> extra(ExtraFieldLength);
    const int32_t got = std::max(0, stream.Read(extra.data(), ExtraFieldLength));
    TakeZip64Extra(extra.data(), static_cast<size_t>(got));
}

void TZipHeaderInfo::TakeZip64Extra(const uint8_t* extra, size_t size) {
    // Blocks with other tags are ignored here. TakeCentralExtras handles the time and the Unicode
    // name.
    ForEachExtraBlock(extra, size, [&](uint16_t tag, const uint8_t* data, size_t dataSize) {
        if (tag == kExtraZip64) {
            // Only the fields holding their escape value are present, in
            // this order; a value the block is too short for is not taken.
            size_t at = 0;
            // Example: only CompressedSize32 escaped and dataSize 8 reads the compressed size from
            // data + 0. With both sizes escaped and dataSize 8, the uncompressed size takes bytes
            // 0 to 7 and the compressed size is skipped, because 8 + 8 > 8.
            auto take = [&](size_t width, auto store) {
                if (at + width > dataSize) return;
                store(width == 8 ? GetLE64(data + at) : GetLE32(data + at));
                at += width;
            };
            if (UncompressedSize32 == kEscape32)
                take(8, [&](uint64_t v) { EnsureZip64Info().UncompressedSize = v; });
            if (CompressedSize32 == kEscape32)
                take(8, [&](uint64_t v) { EnsureZip64Info().CompressedSize = v; });
            if (RelativeOffset32 == kEscape32)
                take(8, [&](uint64_t v) { EnsureZip64Info().RelativeOffset = v; });
            if (DiskNumberStart16 == kEscape16)
                take(4, [&](uint64_t v) {
                    EnsureZip64Info().DiskNumberStart = static_cast<uint32_t>(v);
                });
        }
    });
}

void TZipHeaderInfo::ConvertOemName(std::string& name) const {
    // oemNever, the default set by Clear, never converts. oemFlexible skips any host byte that has
    // all bits of 0x0B set: "version made by" 0x0B14 is left alone, 0x0014 is converted.
    const bool convert =
        OEMConvertMode == oemAlways ||
        (OEMConvertMode == oemFlexible && (VersionMadeBy & kHostNtfsMask) != kHostNtfsMask);
    if (convert) name = OemToAnsi(name);
}

void TZipHeaderInfo::SplitName(const std::string& name) {
    // Example: "a/b/c.txt" gives "a/b/" and "c.txt". A name ending in the delimiter gives an empty
    // FileName. A name without a delimiter has an empty directory.
    const size_t cut = name.find_last_of(kStoredPathDelim);
    if (cut == std::string::npos) {
        SetDirectory(std::string());
        SetFileName(name);
    } else {
        SetDirectory(name.substr(0, cut + 1));
        SetFileName(name.substr(cut + 1));
    }
}

void TZipHeaderInfo::SetFileName(const std::string& name) {
    if (name == FileName) return;
    FileName = name;
    // The length is the sum of both parts, cast to 16 bits.
    FileNameLength = static_cast<uint16_t>(Directory.size() + FileName.size());
}

void TZipHeaderInfo::SetDirectory(const std::string& path) {
    std::string value = path;
    // A trailing delimiter is added to a non-empty path, so "a/b" and "a/b/" store the same value.
    // An empty path stays empty.
    if (!value.empty() && value.back() != kStoredPathDelim) value += kStoredPathDelim;
    if (value == Directory) return;
    Directory = std::move(value);
    FileNameLength = static_cast<uint16_t>(Directory.size() + FileName.size());
}

void TZipHeaderInfo::SetFileComment(const std::optional<std::string>& comment) {
    FileComment = comment;
    // With no comment the length is 0.
    FileCommentLength = static_cast<uint16_t>(comment ? comment->size() : 0);
}

TZip64Info& TZipHeaderInfo::EnsureZip64Info() {
    // The record is created on first need and kept. The getters pass nullptr while it does not
    // exist.
    if (!Zip64Info) Zip64Info = std::make_unique<TZip64Info>();
    return *Zip64Info;
}

uint64_t TZipHeaderInfo::CompressedSize() const {
    return WideValue(CompressedSize32, Zip64Info ? &Zip64Info->CompressedSize : nullptr);
}

uint64_t TZipHeaderInfo::UncompressedSize() const {
    return WideValue(UncompressedSize32, Zip64Info ? &Zip64Info->UncompressedSize : nullptr);
}

uint64_t TZipHeaderInfo::RelativeOffset() const {
    return WideValue(RelativeOffset32, Zip64Info ? &Zip64Info->RelativeOffset : nullptr);
}

uint32_t TZipHeaderInfo::DiskNumberStart() const {
    return static_cast<uint32_t>(
        WideValue(DiskNumberStart16, Zip64Info ? &Zip64Info->DiskNumberStart : nullptr));
}

void TZipHeaderInfo::SetCompressedSize(uint64_t value) {
    SetWideValue(
        CompressedSize32, value, [this]() -> auto& { return EnsureZip64Info().CompressedSize; });
}

void TZipHeaderInfo::SetUncompressedSize(uint64_t value) {
    SetWideValue(
        UncompressedSize32,
        value, [this]() -> auto& { return EnsureZip64Info().UncompressedSize; });
}

void TZipHeaderInfo::SetRelativeOffset(uint64_t value) {
    SetWideValue(
        RelativeOffset32, value, [this]() -> auto& { return EnsureZip64Info().RelativeOffset; });
}

void TZipHeaderInfo::SetDiskNumberStart(uint32_t value) {
    SetWideValue(
        DiskNumberStart16, value, [this]() -> auto& { return EnsureZip64Info().DiskNumberStart; });
}

void TZipHeaderInfo::Assign(const TPersistent* source) {
    // Any source that is not a header goes to the base class.
    const auto* other = dynamic_cast<const TZipHeaderInfo*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    VersionMadeBy = other->VersionMadeBy;
    VersionNeeded = other->VersionNeeded;
    Flags = other->Flags;
    CompressionMethod = other->CompressionMethod;
    DosDateTime = other->DosDateTime;
    CRC32 = other->CRC32;
    CompressedSize32 = other->CompressedSize32;
    UncompressedSize32 = other->UncompressedSize32;
    FileNameLength = other->FileNameLength;
    ExtraFieldLength = other->ExtraFieldLength;
    LocalExtraFieldLength = other->LocalExtraFieldLength;
    FileCommentLength = other->FileCommentLength;
    DiskNumberStart16 = other->DiskNumberStart16;
    InternalAttributes = other->InternalAttributes;
    ExternalAttributes = other->ExternalAttributes;
    RelativeOffset32 = other->RelativeOffset32;
    CentralHeaderPosition = other->CentralHeaderPosition;
    FileName = other->FileName;
    Directory = other->Directory;
    // The source's ZIP64 values are copied into this object's own record. When the source has
    // none, a record already here is kept.
    if (other->Zip64Info) EnsureZip64Info() = *other->Zip64Info;
    // A comment is copied only when the source has a non-zero length and text; otherwise the
    // comment here stays. OEMConvertMode is not among the copied fields.
    if (other->FileCommentLength != 0 && other->FileComment) FileComment = other->FileComment;
    UtcModTime = other->UtcModTime;
    Selected = other->Selected;
    SelectedByIndex = other->SelectedByIndex;
}

void TZipHeaderInfo::AssignTo(TPersistent* dest) const {
    // Copying to another header goes through that header's Assign.
    if (auto* other = dynamic_cast<TZipHeaderInfo*>(dest)) {
        other->Assign(this);
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---------------------------------------------------------------- end record

void TEndCentral::Clear() {
    // The end record and the optional comment and ZIP64 records all go. EndRecordPosition and
    // Zip64EndPosition are not reset here.
    EndRecord = TEndOfCentralRecord{};
    ZipComment.reset();
    CommentPosition = 0;
    Modified = false;
    Zip64End.reset();
    Zip64Locator.reset();
}

bool TEndCentral::ReadEndOfCentral(TStream& stream) {
    const int64_t size = stream.Size();
    // An empty stream counts as a valid empty archive (true). A non-empty file shorter than one
    // end record gives false.
    if (size < kEndOfCentralSize) return size == 0;
    const int32_t window = static_cast<int32_t>(std::min<int64_t>(kEndOfCentralWindow, size));
    std::vector<uint8_t> buffer(static_cast<size_t>(window));
    // Only the last window bytes are searched, or the whole file when it is shorter.
    stream.Seek(-static_cast<int64_t>(window), soEnd);
    if (stream.Read(buffer.data(), window) != window) return false;
    // The end record nearest to the end of the file wins.
    int32_t found = -1;
    // The search starts where a whole end record still fits in the buffer and moves backwards. The
    // one-byte test avoids the 32-bit read at most positions.
    for (int32_t i = window - kEndOfCentralSize; i >= 0; --i) {
        if (buffer[static_cast<size_t>(i)] == 0x50 &&
            GetLE32(&buffer[static_cast<size_t>(i)]) == kEndOfCentralSignature) {
            found = i;
            break;
        }
    }
    if (found < 0) return false;
    // ZIP64 records read before belong to another end record.
    Zip64End.reset();
    Zip64Locator.reset();
    const uint8_t* record = &buffer[static_cast<size_t>(found)];
    EndRecord.Signature = kEndOfCentralSignature;
    namespace at = end_of_central;
    EndRecord.ThisDisk = GetLE16(record + at::kThisDisk);
    EndRecord.StartCentralDisk = GetLE16(record + at::kStartCentralDisk);
    EndRecord.EntriesThisDisk = GetLE16(record + at::kEntriesThisDisk);
    EndRecord.TotalEntries = GetLE16(record + at::kTotalEntries);
    EndRecord.CentralSize = GetLE32(record + at::kCentralSize);
    EndRecord.CentralOffset = GetLE32(record + at::kCentralOffset);
    EndRecord.CommentLength = GetLE16(record + at::kCommentLength);
    // The window starts at size - window, so the file position is that plus found. In a file
    // shorter than the window, window equals size and the position is found itself.
    EndRecordPosition = size - window + found;
    CommentPosition = EndRecordPosition + kEndOfCentralSize;
    Zip64EndPosition = -1;

    // A ZIP64 locator stands directly in front of the end record.
    if (found >= kZip64LocatorSize &&
        GetLE32(record - kZip64LocatorSize) == kZip64LocatorSignature) {
        const uint8_t* locator = record - kZip64LocatorSize;
        if (!Zip64Locator) Zip64Locator = std::make_unique<TZip64Locator>();
        Zip64Locator->Signature = GetLE32(locator);
        Zip64Locator->Zip64EndDisk = GetLE32(locator + 4);
        Zip64Locator->Zip64EndOffset = GetLE64(locator + 8);
        Zip64Locator->TotalDisks = GetLE32(locator + 16);
        // The record is looked for where the locator says, then right in
        // front of the locator (where it stands when data in front of the
        // archive moved it); without its signature it is not taken at all.
        uint8_t end[kZip64EndSize] = {};
        const int64_t locatorPosition = EndRecordPosition - kZip64LocatorSize;
        const uint64_t offset = Zip64Locator->Zip64EndOffset;
        // If the locator's offset fails, the second try looks right in front of the locator. When
        // locatorPosition is less than kZip64EndSize, the cast wraps to a huge offset, which the
        // first check in ReadZip64EndAt refuses.
        if (!ReadZip64EndAt(stream, offset, end) &&
            !ReadZip64EndAt(stream, static_cast<uint64_t>(locatorPosition - kZip64EndSize), end)) {
            Zip64End.reset();
            // The result is still true: the archive is read with the narrow fields, and only the
            // locator is kept.
            return true;
        }
        TZip64EndRecord& z = EnsureZip64End();
        z.Signature = GetLE32(end);
        z.RecordSize = GetLE64(end + 4);
        z.VersionMadeBy = GetLE16(end + 12);
        z.VersionNeeded = GetLE16(end + 14);
        z.ThisDisk = GetLE32(end + 16);
        z.StartCentralDisk = GetLE32(end + 20);
        z.EntriesThisDisk = GetLE64(end + 24);
        z.TotalEntries = GetLE64(end + 32);
        z.CentralSize = GetLE64(end + 40);
        z.CentralOffset = GetLE64(end + 48);
    }
    return true;
}

bool TEndCentral::ReadZip64EndAt(TStream& stream, uint64_t offset, uint8_t* end) {
    // A ZIP64 end record always lies before the end record, so an offset past it is refused
    // without seeking.
    if (offset > static_cast<uint64_t>(EndRecordPosition)) return false;
    stream.Seek(static_cast<int64_t>(offset), soBeginning);
    if (stream.Read(end, kZip64EndSize) != kZip64EndSize || GetLE32(end) != kZip64EndSignature)
        return false;
    // Recorded only after the signature matched. On failure Zip64EndPosition stays -1, and the
    // stream is left wherever the read stopped.
    Zip64EndPosition = static_cast<int64_t>(offset);
    return true;
}

uint64_t TEndCentral::CentralSize() const {
    // This merges the narrow and ZIP64 fields like the header getters do; the other end-record
    // getters below work the same way.
    return WideValue(EndRecord.CentralSize, Zip64End ? &Zip64End->CentralSize : nullptr);
}

void TEndCentral::SetZipComment(const std::string& text) {
    ZipComment = text;
    EndRecord.CommentLength = static_cast<uint16_t>(text.size());
}

TZip64EndRecord& TEndCentral::EnsureZip64End() {
    if (!Zip64End) Zip64End = std::make_unique<TZip64EndRecord>();
    return *Zip64End;
}

uint32_t TEndCentral::ThisDisk() const {
    return static_cast<uint32_t>(
        WideValue(EndRecord.ThisDisk, Zip64End ? &Zip64End->ThisDisk : nullptr));
}

uint32_t TEndCentral::StartCentralDisk() const {
    return static_cast<uint32_t>(
        WideValue(EndRecord.StartCentralDisk, Zip64End ? &Zip64End->StartCentralDisk : nullptr));
}

uint64_t TEndCentral::TotalEntries() const {
    return WideValue(EndRecord.TotalEntries, Zip64End ? &Zip64End->TotalEntries : nullptr);
}

uint64_t TEndCentral::CentralOffset() const {
    return WideValue(EndRecord.CentralOffset, Zip64End ? &Zip64End->CentralOffset : nullptr);
}

void TEndCentral::SetThisDisk(uint32_t value) {
    SetWideValue(
        EndRecord.ThisDisk, value, [this]() -> auto& { return EnsureZip64End().ThisDisk; });
}

void TEndCentral::SetTotalEntries(uint64_t value) {
    SetWideValue(
        EndRecord.TotalEntries, value, [this]() -> auto& { return EnsureZip64End().TotalEntries; });
    // A ZIP64 record read earlier must not contradict a count that fits.
    if (value < kEscape16 && Zip64End) Zip64End->TotalEntries = value;
}

void TEndCentral::SetCentralOffset(uint64_t value) {
    SetWideValue(
        EndRecord.CentralOffset,
        value, [this]() -> auto& { return EnsureZip64End().CentralOffset; });
}

// Only the end record, the comment and its position are copied. The ZIP64 records, the stored
// positions and Modified are not.
void TEndCentral::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TEndCentral*>(source);
    if (other == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this) return;
    EndRecord = other->EndRecord;
    if (other->EndRecord.CommentLength != 0 && other->ZipComment) SetZipComment(*other->ZipComment);
    CommentPosition = other->CommentPosition;
}

// ---------------------------------------------------------------- sorted list

namespace {

// CompareText of Directory + FileName of both, without building the strings.
int ComparePaths(const TZipHeaderInfo& a, const TZipHeaderInfo& b) {
    // The lengths are those of the joined path; at() reads index i from Directory first, then from
    // FileName.
    const size_t lengthA = a.Directory.size() + a.FileName.size();
    const size_t lengthB = b.Directory.size() + b.FileName.size();
    // Example: "a/"+"b" against ""+"a/c" compares 'A','/' equal, then 'B' against 'C' at index 2.
    // When one path is a prefix of the other, the shorter sorts first.
    auto at = [](const TZipHeaderInfo& r, size_t i) {
        return static_cast<unsigned char>(
            UpCase(i < r.Directory.size() ? r.Directory[i] : r.FileName[i - r.Directory.size()]));
    };
    const size_t common = std::min(lengthA, lengthB);
    for (size_t i = 0; i < common; ++i) {
        const int diff = at(a, i) - at(b, i);
        if (diff != 0) return diff;
    }
    if (lengthA == lengthB) return 0;
    return lengthA < lengthB ? -1 : 1;
}

}  // namespace

int32_t TSortedZip::Add(TObject* item) {
    // Compare casts blindly, so only headers may enter the list.
    assert(dynamic_cast<TZipHeaderInfo*>(item) != nullptr);
    return TSortedObjectList::Add(item);
}

void TSortedZip::AddAllSorted(const TSortedZip& source) {
    std::vector<TObject*> items;
    items.reserve(static_cast<size_t>(source.Count()));
    for (int32_t i = 0; i < source.Count(); ++i) items.push_back(source.Items(i));
    // One by one, an entry goes in front of the first listed entry that does
    // not compare below it. The orders that never compare equal (date, sizes)
    // thus keep equal entries in order of addition; the others put equal
    // entries in reverse order of addition.
    const bool neverEqual =
        SortMode == ByDate || SortMode == ByCompressedSize || SortMode == ByUnCompressedSize;
    // For modes that can return 0, equal entries are reversed here; the stable sort then keeps
    // them in that reversed order.
    if (!neverEqual) std::reverse(items.begin(), items.end());
    // In the date and size modes two equal entries compare -1 both ways. Requiring Compare(b, a)
    // >= 0 makes neither "less", so stable_sort sees a consistent order.
    std::stable_sort(items.begin(), items.end(), [this](const TObject* a, const TObject* b) {
        return Compare(a, b) < 0 && Compare(b, a) >= 0;
    });
    // Capacity is reserved once rather than growing with each insert.
    SetCapacity(Count() + static_cast<int32_t>(items.size()));
    // TObjectList::Insert places each item at the end without a sorted search, in the order
    // computed above.
    for (TObject* item : items) TObjectList::Insert(Count(), item);
}

int TSortedZip::Compare(const TObject* listed, const TObject* key) const {
    const auto& a = *static_cast<const TZipHeaderInfo*>(listed);
    const auto& b = *static_cast<const TZipHeaderInfo*>(key);
    switch (SortMode) {
        case ByName:
            return ComparePaths(a, b);
        case ByFileName:
            return CompareText(a.FileName, b.FileName);
        case ByDirectoryName:
            return CompareText(a.Directory, b.Directory);
        case ByDate:
            // Compare returns 1 when the key's date is later, so newer dates sort first. The size
            // orders below put larger sizes first in the same way.
            return FileDateToDateTime(b.DosDateTime) > FileDateToDateTime(a.DosDateTime) ? 1 : -1;
        case ByCompressedSize:
            return b.CompressedSize() > a.CompressedSize() ? 1 : -1;
        case ByUnCompressedSize:
            return b.UncompressedSize() > a.UncompressedSize() ? 1 : -1;
        case ByRate:
            // PercentOf stays within 0 to 100, so the difference fits. Example: a at 50 of 100 and
            // b at 20 of 100 give 20 - 50 = -30, so the higher ratio comes first.
            return PercentOf(static_cast<int64_t>(b.CompressedSize()),
                             static_cast<int64_t>(b.UncompressedSize())) -
                   PercentOf(static_cast<int64_t>(a.CompressedSize()),
                             static_cast<int64_t>(a.UncompressedSize()));
        case ByNone:
        default:
            // Archive order: by starting disk, then by local header offset. Equal disk and offset
            // compare 0.
            if (a.DiskNumberStart() != b.DiskNumberStart())
                return a.DiskNumberStart() < b.DiskNumberStart() ? -1 : 1;
            if (a.RelativeOffset() == b.RelativeOffset()) return 0;
            return a.RelativeOffset() > b.RelativeOffset() ? 1 : -1;
    }
}

}  // namespace quarlen
