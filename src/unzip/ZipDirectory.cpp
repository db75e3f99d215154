// Opening the archive and loading its directory: the end record, the central
// directory, the fallbacks for damaged or incomplete archives (a ".zfc" file
// in place of a missing end record, a walk over the local headers), the
// sorted view, and the comments read on demand.
#include <algorithm>
#include <climits>
#include <vector>

#include "FileSystem.h"
#include "ZipReader.h"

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

int64_t ClampedOffset(uint64_t value) {
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

std::string ExtensionOf(const std::string& name) {
    const size_t slash = name.find_last_of("\\/:");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return name.substr(dot);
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
        FArchiveStream = std::make_unique<TLFNFileStream>(FZipName, fmOpenRead | fmShareDenyWrite,
                                                          FlushFilesOnClose, StreamBufferSize);
    if (!FDirectoryList || ArchiveFileDate() != ArchiveDate) {
        TStream* stream = FArchiveStream.get();
        LoadDirectory(stream);
    }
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
    const bool wasReading = ReadingDirectory;
    ReadingDirectory = true;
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
        ReadingDirectory = wasReading;
        throw;
    }
    CloseArchive();
    ReadingDirectory = wasReading;
}

void TZipReader::LoadDirectory(TStream*& stream) {
    const bool wasReading = ReadingDirectory;
    ReadingDirectory = true;
    std::unique_ptr<TLFNFileStream> config;
    TStream* const archive = stream;
    try {
        ArchiveDate = ArchiveFileDate();
        if (Count() > 0) FreeDirectory();

        bool found = EndCentral.ReadEndOfCentral(*stream) &&
                     EndCentral.StartCentralDisk() <= EndCentral.ThisDisk();
        if (!found && FileExists(ConfigFileName())) {
            config = std::make_unique<TLFNFileStream>(
                ConfigFileName(), fmOpenRead | fmShareDenyWrite, false, StreamBufferSize);
            found = EndCentral.ReadEndOfCentral(*config);
            if (found)
                stream = config.get();
            else
                config.reset();
        }
        const bool usingConfig = config != nullptr;

        if (found) {
            CurrentPart = usingConfig ? 0 : static_cast<int32_t>(EndCentral.ThisDisk());
            if (EndCentral.ThisDisk() != 0 && MultiPartMode() == mpNone) DecideMultiPartMode();
            if (EndCentral.ThisDisk() == 0) SetMultiPartMode(mpNone);
            if (EndCentral.TotalEntries() != 0) {
                if (!usingConfig && MultiPartMode() != mpNone &&
                    EndCentral.StartCentralDisk() != static_cast<uint32_t>(CurrentPart))
                    stream = OpenPart(static_cast<int32_t>(EndCentral.StartCentralDisk()) + 1);
                stream->Seek(usingConfig ? 0 : ClampedOffset(EndCentral.CentralOffset()),
                             soBeginning);
            }
        } else {
            if (OnInCompleteZip) OnInCompleteZip(this, IncompleteZipMode);
            if (IncompleteZipMode == izAssumeNotAZip) throw ENotAZipFile();
            if (IncompleteZipMode == izAssumeMulti) throw EIncompleteZip();
            if (!RebuildFromLocalHeaders(stream)) {
                ForgetArchive();
                throw EBadZipFile();
            }
        }

        if (Count() == 0) {
            FreeDirectory();
            FDirectoryList = std::make_unique<TSortedZip>(dpError);
            FDirectoryList->SortMode = ByNone;
            FSortedView = FDirectoryList.get();
        }
        PartCount = static_cast<int32_t>(EndCentral.ThisDisk()) + 1;

        // The central pass.
        uint32_t lastExtraLength = 0;
        TZipHeaderInfo* lastExtraEntry = nullptr;
        for (uint64_t i = 0; i < EndCentral.TotalEntries();) {
            CheckForCancel();
            std::unique_ptr<TZipHeaderInfo> record(NewHeaderInfo());
            const bool useNextPart = !Rebuilt && MultiPartMode() != mpNone;
            const TZipHeaderInfo::NextPartCallback nextPart =
                useNextPart ? TZipHeaderInfo::NextPartCallback(
                                  [this](TZipHeaderInfo& r, TStream*& s) { OpenNextPart(r, s); })
                            : TZipHeaderInfo::NextPartCallback();
            bool read = record->ReadCentralHeader(stream, nextPart);
            if (!read && lastExtraLength != 0) {
                // The previous entry's extra length was wrong: it had none.
                lastExtraEntry->ExtraFieldLength = 0;
                stream->Seek(-static_cast<int64_t>(lastExtraLength), soCurrent);
                lastExtraEntry = nullptr;
                read = record->ReadCentralHeader(stream, nextPart);
            }
            lastExtraLength = 0;

            if (!read) {
                if (Rebuilt) break;
                if (MultiPartMode() != mpNone || !RebuildFromLocalHeaders(stream)) {
                    ForgetArchive();
                    throw EBadZipFile();
                }
                i = 0;
                continue;
            }
            const int64_t skip =
                static_cast<int64_t>(record->ExtraFieldLength) + record->FileCommentLength;
            if (Rebuilt) {
                // Merge into the rebuilt directory: the central record
                // completes the entry of the same local header.
                int32_t index = 0;
                if (FDirectoryList->Find(record.get(), index)) {
                    TZipHeaderInfo* entry = FDirectoryList->Entry(index);
                    const uint64_t ownOffset = entry->RelativeOffset();
                    entry->Assign(record.get());
                    entry->SetRelativeOffset(ownOffset);
                }
                stream->Seek(skip, soCurrent);
                ++i;
                continue;
            }
            try {
                FDirectoryList->Add(record.get());
            } catch (const EListError&) {
                // Two central records name one local header: trust the
                // local headers instead.
                record.reset();
                if (!RebuildFromLocalHeaders(stream)) {
                    ForgetArchive();
                    throw EBadZipFile();
                }
                i = 0;
                continue;
            }
            TZipHeaderInfo* added = record.release();
            if (EndCentral.ThisDisk() != 0 && added->HasComment()) ReadFileCommentOf(*added);
            stream->Seek(skip, soCurrent);
            if (added->ExtraFieldLength != 0) {
                lastExtraLength = added->ExtraFieldLength;
                lastExtraEntry = added;
            }
            ++i;
        }

        if (EndCentral.ThisDisk() != 0 && EndCentral.HasComment()) {
            if (!usingConfig) {
                if (EndCentral.ThisDisk() != static_cast<uint32_t>(CurrentPart))
                    stream = OpenPart(static_cast<int32_t>(EndCentral.ThisDisk()) + 1);
                ZipComment();
            } else {
                std::string text(EndCentral.EndRecord.CommentLength, '\0');
                config->Seek(EndCentral.CommentPosition, soBeginning);
                text.resize(static_cast<size_t>(
                    std::max(0, config->Read(text.data(), static_cast<int32_t>(text.size())))));
                EndCentral.ZipComment = text;
            }
        }
        CurrentPart = usingConfig ? 0 : static_cast<int32_t>(EndCentral.ThisDisk());
        Sort(SortMode);
    } catch (...) {
        if (config) stream = archive;
        ReadingDirectory = wasReading;
        throw;
    }
    if (config) stream = archive;
    ReadingDirectory = wasReading;
}

bool TZipReader::RebuildFromLocalHeaders(TStream*& stream) {
    if (Rebuilt) return false;
    Rebuilt = true;
    FreeDirectory();

    // Find the first local header: "PK\3\4" and a version whose high byte
    // (the host) is below 10.
    int64_t position = SameText(ExtensionOf(FZipName), ".EXE") ? kExecutableSkip : 0;
    int64_t skipped = 0;
    int64_t found = -1;
    std::vector<uint8_t> block(kScanBlock);
    while (found < 0) {
        stream->Seek(position, soBeginning);
        const int32_t got = stream->Read(block.data(), kScanBlock);
        if (got < 6) return false;
        int32_t i = 0;
        for (; i + 6 <= got; ++i) {
            if (block[i] != 0x50) {
                if (++skipped % kScanPumpInterval == 0) CheckForCancel();
                continue;
            }
            if (block[i + 1] != 0x4B || block[i + 2] != 0x03 || block[i + 3] != 0x04) continue;
            if (block[i + 5] < 10) {
                found = position + i;
                break;
            }
            i += 5;  // the scan goes on after the version
        }
        position += i;
    }
    stream->Seek(found, soBeginning);
    FDirectoryList = std::make_unique<TSortedZip>(dpError);
    FDirectoryList->SortMode = ByNone;
    FSortedView = FDirectoryList.get();

    for (;;) {
        std::unique_ptr<TZipHeaderInfo> record(NewHeaderInfo());
        if (!record->ReadLocalHeader(*stream)) break;
        CheckForCancel(false);
        int64_t skip = record->LocalExtraFieldLength;
        skip += ClampedOffset(std::min<uint64_t>(record->CompressedSize(), INT64_MAX / 2));
        if (record->HasDataDescriptor()) skip += kDataDescriptorSize;
        FDirectoryList->Add(record.get());
        record.release();
        stream->Seek(skip, soCurrent);
    }
    EndCentral.SetThisDisk(0);
    EndCentral.SetCentralOffset(static_cast<uint64_t>(stream->Position()));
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
