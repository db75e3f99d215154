// Opening the archive and loading its directory: the end record, the central
// directory, the fallbacks for damaged or incomplete archives (a ".zfc" file
// in place of a missing end record, a walk over the local headers), the
// sorted view, and the comments read on demand.
#include <algorithm>
#include <climits>
#include <vector>

#include "ArchiveCursor.h"
#include "ExtractRun.h"
#include "FileSystem.h"
#include "LittleEndian.h"
#include "NumberedPieces.h"
#include "ScopedValue.h"

namespace quarlen {

namespace {

// The walk over local headers does not look at the first bytes of an
// executable: its program image comes first.
constexpr int64_t kExecutableSkip = 14000;
// The walk's scan pumps messages once per this many bytes skipped.
constexpr int64_t kScanPumpInterval = 10240;
constexpr int32_t kScanBlock = 65536;
// A data descriptor is taken to be signature, CRC-32 and two 32-bit sizes.
constexpr int64_t kDataDescriptorSize = 16;

std::string ExtensionOf(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot);
}

uint64_t SaturatedSum(uint64_t a, uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// True when two entries, or an entry and the central directory [centralStart,
// centralEnd), share bytes. An entry spans its fixed local header and its
// compressed data: the local name and extra field, unknown until read, would
// only lengthen it, so a sound archive is never taken for an overlapped one.
bool HasOverlappedComponents(const TSortedZip& entries, uint64_t centralStart,
                             uint64_t centralEnd) {
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(static_cast<size_t>(entries.Count()) + 1);
    for (int32_t i = 0; i < entries.Count(); ++i) {
        const TZipHeaderInfo& entry = *entries.Entry(i);
        const uint64_t start = entry.RelativeOffset();
        spans.emplace_back(start, SaturatedSum(start, kLocalHeaderSize + entry.CompressedSize()));
    }
    spans.emplace_back(centralStart, centralEnd);
    std::sort(spans.begin(), spans.end());
    // Sorted by start, any overlap shows between neighbours.
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return true;
    return false;
}

}  // namespace

std::string TZipReader::ConfigFileName() const {
    const std::string extension = ExtensionOf(FZipName);
    return FZipName.substr(0, FZipName.size() - extension.size()) + ".zfc";
}

TDateTime TZipReader::ArchiveFileDate() const {
    const int32_t dos = FileGetDate(FArchiveStream->FileHandle());
    return dos == -1 ? 0 : FileDateToDateTime(static_cast<uint32_t>(dos));
}

void TZipReader::FreeDirectory() {
    FSeparateView.reset();
    FDirectoryList.reset();
    FSortedView = nullptr;
}

void TZipReader::OpenArchive() {
    if (!FArchiveStream)
        FArchiveStream = OpenArchiveFile(FZipName, fmOpenRead | fmShareDenyWrite, FlushFilesOnClose,
                                         StreamBufferSize);
    if (!FDirectoryList || ArchiveFileDate() != ArchiveDate) LoadDirectory();
}

void TZipReader::CloseArchive() {
    if (!KeepZipOpen) FArchiveStream.reset();
}

void TZipReader::ForgetArchive() {
    FArchiveStream.reset();
    FreeDirectory();
    EndCentral.Clear();
    Rebuilt = false;
    ArchiveDate = 0;
    PartCount = 1;
    SetMultiPartMode(mpNone);
    FZipName.clear();
}

void TZipReader::ReadDirectory() {
    CancelRequested = false;
    const ScopedValue<bool> reading(ReadingDirectory, true);
    try {
        for (;;) {
            try {
                OpenArchive();
                break;
            } catch (const EIncompleteZip&) {
                FArchiveStream.reset();
                if (!OnInCompleteZip) break;
            }
        }
    } catch (...) {
        ForgetArchive();
        throw;
    }
    CloseArchive();
}

// The directory comes from the central records alone while they can be read
// where the end record says; otherwise the local headers are walked (the
// rebuild) and the central records that still read complete what the walk
// found (the merge).
void TZipReader::LoadDirectory() {
    const ScopedValue<bool> reading(ReadingDirectory, true);
    ArchiveCursor cursor(*this, *FArchiveStream);
    ArchiveDate = ArchiveFileDate();
    if (Count() > 0) FreeDirectory();
    // Nothing of an earlier reading counts for this one.
    EndCentral.Clear();
    Rebuilt = false;
    ExtraBytes = 0;
    UncountedEntries = 0;
    if (FindEndRecord(cursor))
        EnterCentralDirectory(cursor);
    else
        HandleMissingEndRecord(cursor);
    if (Count() == 0) {
        FreeDirectory();
        FDirectoryList = std::make_unique<TSortedZip>(dpError);
        FDirectoryList->SortMode = ByNone;
        FSortedView = FDirectoryList.get();
    }
    if (!Rebuilt) {
        if (LoadCentralRecords(cursor))
            RefuseOverlappedComponents(cursor);
        else if (!RebuildFromLocalHeaders(cursor))
            FailBadArchive();
    }
    if (Rebuilt) MergeCentralRecords(cursor);
    ReadMultiPartComment(cursor);
    CurrentPart = cursor.UsesStandIn() ? 0 : static_cast<int32_t>(EndCentral.ThisDisk());
    Sort(SortMode);
}

// Reads the end record from the archive or, failing that, from the ".zfc"
// file, which then stands in for the archive while the directory is read.
bool TZipReader::FindEndRecord(ArchiveCursor& cursor) {
    if (EndCentral.ReadEndOfCentral(cursor) &&
        EndCentral.StartCentralDisk() <= EndCentral.ThisDisk())
        return true;
    if (!FileExists(ConfigFileName())) return false;
    auto config = std::make_unique<TLFNFileStream>(ConfigFileName(), fmOpenRead | fmShareDenyWrite,
                                                   false, StreamBufferSize);
    if (!EndCentral.ReadEndOfCentral(*config)) return false;
    cursor.UseStandIn(std::move(config));
    return true;
}

// Settles the kind of set and moves to the first central record (the start
// of a stand-in file), on the part where the central directory starts.
void TZipReader::EnterCentralDirectory(ArchiveCursor& cursor) {
    const bool standIn = cursor.UsesStandIn();
    cursor.DecideKindOfSet(EndCentral.ThisDisk());
    if (EndCentral.TotalEntries() == 0) return;
    cursor.GoToDisk(EndCentral.StartCentralDisk());
    if (!standIn) ExtraBytes = FindExtraBytes(cursor);
    cursor.Seek(standIn ? 0 : SaturatingAdd(ClampToInt64(EndCentral.CentralOffset()), ExtraBytes),
                soBeginning);
}

// Data put in front of an archive whose offsets were not adjusted: the
// central directory ends where the (ZIP64) end record really stands, not
// where its offset and size say. The difference is taken only when the
// first central header is not at the offset given but is at the moved one.
int64_t TZipReader::FindExtraBytes(ArchiveCursor& cursor) {
    if (EndCentral.ThisDisk() != 0) return 0;
    const int64_t realEnd = EndCentral.Zip64EndPosition >= 0 ? EndCentral.Zip64EndPosition
                                                             : EndCentral.EndRecordPosition;
    const int64_t offset = ClampToInt64(EndCentral.CentralOffset());
    const int64_t declaredEnd = SaturatingAdd(offset, ClampToInt64(EndCentral.CentralSize()));
    if (declaredEnd >= realEnd) return 0;
    const int64_t extra = realEnd - declaredEnd;
    if (CentralHeaderAt(cursor, offset) || !CentralHeaderAt(cursor, offset + extra)) return 0;
    return extra;
}

bool TZipReader::CentralHeaderAt(ArchiveCursor& cursor, int64_t position) {
    uint8_t signature[4] = {};
    cursor.Seek(position, soBeginning);
    return cursor.Read(signature, 4) == 4 && GetLE32(signature) == kCentralHeaderSignature;
}

// No end record: IncompleteZipMode, which OnInCompleteZip may change, takes
// the file for a part of a set, for no ZIP archive, or for a damaged archive
// whose local headers are walked.
void TZipReader::HandleMissingEndRecord(ArchiveCursor& cursor) {
    if (OnInCompleteZip) OnInCompleteZip(this, IncompleteZipMode);
    if (IncompleteZipMode == izAssumeNotAZip) throw ENotAZipFile();
    if (IncompleteZipMode == izAssumeMulti) throw EIncompleteZip();
    if (!RebuildFromLocalHeaders(cursor)) FailBadArchive();
}

void TZipReader::FailBadArchive() {
    ForgetArchive();
    throw EBadZipFile();
}

// The load: each central record becomes an entry. False when the records
// cannot be trusted: one does not read (a set then fails at once), or two
// name one local header.
bool TZipReader::LoadCentralRecords(ArchiveCursor& cursor) {
    TZipHeaderInfo* lastWithExtra = nullptr;
    for (uint64_t i = 0; i < EndCentral.TotalEntries(); ++i)
        if (!AddCentralRecord(cursor, lastWithExtra)) return false;
    LoadUncountedRecords(cursor, lastWithExtra);
    return true;
}

// Entries that share bytes are refused: their declared sizes are not what the
// archive holds. The walk over local headers finds entries one behind the
// other and is not checked; neither is a directory read from a stand-in file,
// whose central directory is not in the archive.
void TZipReader::RefuseOverlappedComponents(ArchiveCursor& cursor) {
    if (cursor.UsesStandIn() || MultiPartMode() != mpNone) return;
    const uint64_t centralEnd = static_cast<uint64_t>(cursor.Position());
    // Where the central directory really starts: moved, like every local
    // header, by the bytes found in front of the archive.
    const uint64_t centralStart = std::min(
        static_cast<uint64_t>(SaturatingAdd(ClampToInt64(EndCentral.CentralOffset()), ExtraBytes)),
        centralEnd);
    if (HasOverlappedComponents(*FDirectoryList, centralStart, centralEnd)) {
        ForgetArchive();
        throw EOverlappedComponents();
    }
}

// Reads the next central record into the directory; its local header offset
// is moved by the bytes found in front of the archive.
bool TZipReader::AddCentralRecord(ArchiveCursor& cursor, TZipHeaderInfo*& lastWithExtra) {
    CheckForCancel();
    std::unique_ptr<TZipHeaderInfo> record(NewHeaderInfo());
    if (!ReadCentralRecord(cursor, *record, lastWithExtra)) {
        if (MultiPartMode() != mpNone) FailBadArchive();
        return false;
    }
    if (ExtraBytes != 0) record->SetRelativeOffset(record->RelativeOffset() + ExtraBytes);
    try {
        FDirectoryList->Add(record.get());
    } catch (const EListError&) {
        return false;
    }
    TZipHeaderInfo* added = record.release();
    if (EndCentral.ThisDisk() != 0 && added->HasComment()) {
        ReadCommentInPlace(cursor, *added);
    } else {
        cursor.Seek(static_cast<int64_t>(added->ExtraFieldLength) + added->FileCommentLength,
                    soCurrent);
    }
    if (added->ExtraFieldLength != 0) lastWithExtra = added;
    return true;
}

// An end record that counts fewer entries than the central directory holds
// would hide the rest: the records that follow, up to where the directory
// really ends, are read too (and counted in UncountedEntries).
void TZipReader::LoadUncountedRecords(ArchiveCursor& cursor, TZipHeaderInfo*& lastWithExtra) {
    if (cursor.UsesStandIn() || MultiPartMode() != mpNone) return;
    const int64_t realEnd = EndCentral.Zip64EndPosition >= 0 ? EndCentral.Zip64EndPosition
                                                             : EndCentral.EndRecordPosition;
    for (;;) {
        const int64_t position = cursor.Position();
        if (position >= realEnd || !CentralHeaderAt(cursor, position)) break;
        cursor.Seek(position, soBeginning);
        if (!AddCentralRecord(cursor, lastWithExtra)) break;
        ++UncountedEntries;
    }
}

// A set's entry comment is read at once, while the cursor stands on it: the
// header may lie on a part that is not at hand later. The cursor is left
// behind the comment.
void TZipReader::ReadCommentInPlace(ArchiveCursor& cursor, TZipHeaderInfo& entry) {
    cursor.Seek(entry.ExtraFieldLength, soCurrent);
    std::string text(entry.FileCommentLength, '\0');
    text.resize(static_cast<size_t>(
        std::max(0, cursor.Read(text.data(), static_cast<int32_t>(text.size())))));
    entry.FileComment = text;
}

// Reads the next central record. One that does not read right behind an
// entry with an extra field says that field's length was wrong: the entry
// had none, and the record is read again where the field seemed to start.
// In a set, the cursor goes on into the next part where a record is cut in
// two by the end of one.
bool TZipReader::ReadCentralRecord(ArchiveCursor& cursor, TZipHeaderInfo& record,
                                   TZipHeaderInfo*& lastWithExtra) {
    TStream* stream = &cursor;
    bool read = record.ReadCentralHeader(stream);
    if (!read && lastWithExtra != nullptr) {
        const int64_t wrongLength = lastWithExtra->ExtraFieldLength;
        lastWithExtra->ExtraFieldLength = 0;
        cursor.Seek(-wrongLength, soCurrent);
        read = record.ReadCentralHeader(stream);
    }
    lastWithExtra = nullptr;
    return read;
}

// The merge: after a walk over the local headers, each central record that
// still reads completes the entry of its local header, which keeps its own
// offset. The first record that does not read ends the merge. The walk found
// the headers where they really are: a record's offset is moved by the bytes
// found in front of the archive before it is looked for.
void TZipReader::MergeCentralRecords(ArchiveCursor& cursor) {
    for (uint64_t i = 0; i < EndCentral.TotalEntries(); ++i) {
        CheckForCancel();
        std::unique_ptr<TZipHeaderInfo> record(NewHeaderInfo());
        TStream* stream = &cursor;
        if (!record->ReadCentralHeader(stream)) return;
        if (ExtraBytes != 0) record->SetRelativeOffset(record->RelativeOffset() + ExtraBytes);
        int32_t index = 0;
        if (FDirectoryList->Find(record.get(), index)) {
            TZipHeaderInfo* entry = FDirectoryList->Entry(index);
            const uint64_t ownOffset = entry->RelativeOffset();
            entry->Assign(record.get());
            entry->SetRelativeOffset(ownOffset);
        }
        cursor.Seek(static_cast<int64_t>(record->ExtraFieldLength) + record->FileCommentLength,
                    soCurrent);
    }
}

// A set's comment is read at once, while its parts are at hand: from the
// last part, or from the stand-in file.
void TZipReader::ReadMultiPartComment(ArchiveCursor& cursor) {
    if (EndCentral.ThisDisk() == 0 || !EndCentral.HasComment()) return;
    cursor.GoToDisk(EndCentral.ThisDisk());
    std::string text(EndCentral.EndRecord.CommentLength, '\0');
    cursor.Seek(EndCentral.CommentPosition, soBeginning);
    text.resize(static_cast<size_t>(
        std::max(0, cursor.Read(text.data(), static_cast<int32_t>(text.size())))));
    EndCentral.ZipComment = text;
}

// Finds the first local header: "PK\3\4" and a version whose high byte (the
// host) is below 10. Returns its position, or -1 when the archive ends first.
int64_t TZipReader::FindFirstLocalHeader(TStream& stream) {
    int64_t position = SameText(ExtensionOf(FZipName), ".EXE") ? kExecutableSkip : 0;
    int64_t skipped = 0;
    std::vector<uint8_t> block(kScanBlock);
    for (;;) {
        stream.Seek(position, soBeginning);
        const int32_t got = stream.Read(block.data(), kScanBlock);
        if (got < 6) return -1;
        int32_t i = 0;
        for (; i + 6 <= got; ++i) {
            if (block[i] != 0x50) {
                if (++skipped % kScanPumpInterval == 0) CheckForCancel();
                continue;
            }
            if (block[i + 1] != 0x4B || block[i + 2] != 0x03 || block[i + 3] != 0x04) continue;
            if (block[i + 5] < 10) return position + i;
            i += 5;  // the scan goes on after the version
        }
        position += i;
    }
}

// The rebuild: the directory is made of the local headers, walked one after
// the other from the first found.
bool TZipReader::RebuildFromLocalHeaders(TStream& stream) {
    if (Rebuilt) return false;
    Rebuilt = true;
    FreeDirectory();
    const int64_t found = FindFirstLocalHeader(stream);
    if (found < 0) return false;
    stream.Seek(found, soBeginning);
    FDirectoryList = std::make_unique<TSortedZip>(dpError);
    FDirectoryList->SortMode = ByNone;
    FSortedView = FDirectoryList.get();

    for (;;) {
        std::unique_ptr<TZipHeaderInfo> record(NewHeaderInfo());
        if (!record->ReadLocalHeader(stream)) break;
        CheckForCancel(false);
        int64_t skip = record->LocalExtraFieldLength;
        skip += ClampToInt64(std::min<uint64_t>(record->CompressedSize(), INT64_MAX / 2));
        if (record->HasDataDescriptor()) skip += kDataDescriptorSize;
        FDirectoryList->Add(record.get());
        record.release();
        stream.Seek(skip, soCurrent);
    }
    EndCentral.SetThisDisk(0);
    EndCentral.SetCentralOffset(static_cast<uint64_t>(stream.Position()));
    EndCentral.SetTotalEntries(static_cast<uint64_t>(Count()));
    CurrentPart = 0;
    PartCount = 1;
    return true;
}

void TZipReader::Sort(TZipSortMode mode) {
    FSeparateView.reset();
    FSortedView = FDirectoryList.get();
    if (mode != ByNone && FDirectoryList) {
        FSeparateView = std::make_unique<TSortedZip>(dpAccept);
        FSeparateView->SortMode = mode;
        FSeparateView->OwnsObjects = false;
        FSeparateView->AddAllSorted(*FDirectoryList);
        FSortedView = FSeparateView.get();
    }
    SortMode = mode;
}

// ------------------------------------------------------------------ comments

std::string TZipReader::ZipComment() {
    if (EndCentral.EndRecord.CommentLength == 0) return {};
    if (EndCentral.ZipComment) return *EndCentral.ZipComment;
    OpenArchive();
    TLFNFileStream& stream = *FArchiveStream;
    const int64_t position = stream.Position();
    auto restore = [&] {
        stream.Seek(position, soBeginning);
        if (MultiPartMode() == mpNone) CloseArchive();
    };
    try {
        std::string text(EndCentral.EndRecord.CommentLength, '\0');
        stream.Seek(EndCentral.CommentPosition, soBeginning);
        const int32_t got = stream.Read(text.data(), static_cast<int32_t>(text.size()));
        text.resize(static_cast<size_t>(std::max(0, got)));
        EndCentral.ZipComment = text;
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return *EndCentral.ZipComment;
}

void TZipReader::SetZipComment(const std::string& text) {
    if (EndCentral.ZipComment && *EndCentral.ZipComment == text) return;
    EndCentral.SetZipComment(text);
    EndCentral.Modified = true;
}

void TZipReader::ReadFileCommentOf(TZipHeaderInfo& entry) {
    TStream& stream = *FArchiveStream;
    const int64_t position = stream.Position();
    try {
        uint8_t header[kCentralHeaderSize];
        stream.Seek(entry.CentralHeaderPosition, soBeginning);
        std::string text;
        if (stream.Read(header, kCentralHeaderSize) == kCentralHeaderSize) {
            const int64_t nameAndExtra = static_cast<int64_t>(header[28] | (header[29] << 8)) +
                                         (header[30] | (header[31] << 8));
            text.resize(static_cast<size_t>(header[32] | (header[33] << 8)));
            stream.Seek(nameAndExtra, soCurrent);
            const int32_t got = stream.Read(text.data(), static_cast<int32_t>(text.size()));
            text.resize(static_cast<size_t>(std::max(0, got)));
        }
        entry.FileComment = text;
    } catch (...) {
        stream.Seek(position, soBeginning);
        throw;
    }
    stream.Seek(position, soBeginning);
}

std::string TZipReader::FileComment(int32_t index) {
    ValidateIndex(index);
    TZipHeaderInfo& entry = *FSortedView->Entry(index);
    if (entry.FileCommentLength == 0) return {};
    if (entry.FileComment) return *entry.FileComment;
    OpenArchive();
    // Opening may have read the directory again.
    ValidateIndex(index);
    TZipHeaderInfo& current = *FSortedView->Entry(index);
    try {
        ReadFileCommentOf(current);
    } catch (...) {
        if (MultiPartMode() == mpNone) CloseArchive();
        throw;
    }
    if (MultiPartMode() == mpNone) CloseArchive();
    return current.FileComment.value_or(std::string());
}

void TZipReader::SetFileComment(int32_t index, const std::string& text) {
    ValidateIndex(index);
    TZipHeaderInfo& entry = *FSortedView->Entry(index);
    if (entry.FileComment && *entry.FileComment == text) return;
    entry.SetFileComment(text);
    EndCentral.Modified = true;
}

}  // namespace quarlen
