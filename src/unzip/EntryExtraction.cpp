// The steps of one entry's extraction, in the order ExtractEntry runs them:
// the local header, the output name, the password, an existing file, the
// output file, decoding, date and attributes, the CRC verdict and its events.
#include "ExtractRun.h"
#include "FileSystem.h"
#include "Hooks.h"
#include "LittleEndian.h"
#include "MethodTable.h"
#include "OutputNaming.h"
#include "ScopedValue.h"

namespace quarlen {

namespace {

constexpr size_t kPromptTextLimit = 300;
// How much of the output name the temporary file's name keeps: enough to
// recognise it, short enough to stay within the system's name limit.
constexpr size_t kTempNameStem = 200;
// The longest link target taken: the system's path limit.
constexpr uint64_t kMaxLinkTarget = 4096;

// The output of a test run: counts what it is given and keeps nothing.
class NullStream : public TStream {
  public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t count) override {
        FPosition += count;
        return count;
    }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        FPosition = origin == soCurrent ? FPosition + offset : offset;
        return FPosition;
    }

  private:
    int64_t FPosition = 0;
};

// The output of a symbolic-link entry: its data, the link's target, kept.
class TargetStream : public TStream {
  public:
    explicit TargetStream(std::string& target) : FTarget(target) {}
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void* buffer, int32_t count) override {
        FTarget.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
        return count;
    }
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(FTarget.size()); }

  private:
    std::string& FTarget;
};

}  // namespace

void TZipReader::DiscountSkippedEntry(const TZipHeaderInfo& working) {
    TotalBytes = SaturatingAdd(TotalBytes, -ClampToInt64(working.UncompressedSize()));
}

uint8_t TZipReader::ReadEncryptionHeader(TStream& archive, const std::string& password) {
    uint8_t header[kEncryptionHeaderSize] = {};
    archive.Read(header, static_cast<int32_t>(kEncryptionHeaderSize));
    const uint64_t size = FWorkingRecord->CompressedSize();
    FWorkingRecord->SetCompressedSize(size >= kEncryptionHeaderSize ? size - kEncryptionHeaderSize
                                                                    : 0);
    return DecryptEncryptionHeader(*FKeys, password,
                                   std::span<uint8_t, kEncryptionHeaderSize>(header));
}

// A folder entry: the folder, never through a link that stands inside the
// destination; its attributes and time wait for the end of the run. No
// event.
void TZipReader::EntryExtraction::MakeFolder() {
    if (FReader.TestOnly) {
        ++FRun.extractedCount;
        return;
    }
    std::string outDir =
        BuildOutputDir(FReader.FDestDir, FEntry, FReader.RecreateDirs, FReader.RelativePathList);
    if (PathCrossesSymlink(FReader.FDestDir, outDir)) {
        GiveUp(skipCannotCreate, outDir);
        return;
    }
    if (FReader.RecreateDirs && !DirectoryExists(outDir) && !ForceDirectories(outDir)) {
        GiveUp(skipCannotCreate, outDir);
        return;
    }
    // A trailing separator would make the system follow a link at the name.
    while (outDir.size() > 1 && outDir.back() == kPathDelim) outDir.pop_back();
    // A name that leads nowhere below the destination does not change it.
    std::string root = FReader.FDestDir;
    while (root.size() > 1 && root.back() == kPathDelim) root.pop_back();
    if (outDir != root && DirectoryExists(outDir))
        FRun.folders.push_back({outDir, OutputAttributes(FEntry, true), FReader.RetainAttributes,
                                FEntry.UtcModTime, SanitizeDosDateTime(FEntry.DosDateTime)});
    ++FRun.extractedCount;
}

// Moves the archive past the entry's local header (on the entry's part),
// where the encryption header or the data starts.
void TZipReader::EntryExtraction::LocateLocalHeader() {
    ArchiveCursor& archive = FRun.cursor;
    archive.GoToDisk(FEntry.DiskNumberStart());
    uint8_t local[kLocalHeaderSize] = {};
    archive.Seek(ClampToInt64(FEntry.RelativeOffset()), soBeginning);
    archive.Read(local, kLocalHeaderSize);
    const int64_t nameAndExtra = static_cast<int64_t>(GetLE16(local + local_header::kNameLength)) +
                                 GetLE16(local + local_header::kExtraLength);
    FLocalHeaderLength = kLocalHeaderSize + nameAndExtra;
    archive.Seek(nameAndExtra, soCurrent);
}

// The output path, which OnStartUnZip may change or refuse, and its folder.
bool TZipReader::EntryExtraction::NameOutput() {
    FName =
        BuildOutputDir(FReader.FDestDir, FEntry, FReader.RecreateDirs, FReader.RelativePathList) +
        OutputFileName(FEntry.FileName);
    bool skip = false;
    if (FReader.OnStartUnZip) FReader.OnStartUnZip(&FReader, FIndex, FName, skip);
    if (skip) return false;
    // The system would see a name cut at a NUL byte: such a name is refused.
    if (FEntry.FileName == "." || FEntry.FileName == ".." ||
        FEntry.FileName.find('\0') != std::string::npos) {
        GiveUp(skipCannotCreate, FName);
        return false;
    }
    return PrepareFolder();
}

// Nothing is written through a link that stands inside the destination: the
// folders are checked here (entries of one folder mostly come together, so
// each is checked once), the file itself is never opened through a link.
bool TZipReader::EntryExtraction::PrepareFolder() {
    const std::string folder = ExtractFileDir(FName);
    if (FReader.TestOnly || folder == FRun.checkedFolder) return true;
    if (PathCrossesSymlink(FReader.FDestDir, folder)) {
        GiveUp(skipCannotCreate, FName);
        return false;
    }
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    FRun.checkedFolder = folder;
    return true;
}

// An encrypted entry's header is deciphered with Password, or with the
// passwords OnBadPassword gives, until its check byte is right.
bool TZipReader::EntryExtraction::AcceptPassword() {
    if (!FEntry.IsEncrypted()) return true;
    const uint8_t expected = EncryptionCheckByte(
        FEntry.CRC32, static_cast<uint16_t>(FEntry.DosDateTime), FEntry.HasDataDescriptor());
    for (;;) {
        const uint8_t check = FReader.ReadEncryptionHeader(FRun.cursor, FReader.Password);
        if (EncryptionHeaderAccepted(check, expected, FReader.Password)) return true;
        if (!AskNewPassword()) {
            GiveUp(skipWrongPassword, FEntry.Directory + FEntry.FileName);
            return false;
        }
        FRun.cursor.Seek(-static_cast<int64_t>(kEncryptionHeaderSize), soCurrent);
        FEntry.SetCompressedSize(FEntry.CompressedSize() + kEncryptionHeaderSize);
    }
}

// True when OnBadPassword gave a password other than Password, which it now is.
bool TZipReader::EntryExtraction::AskNewPassword() {
    if (!FReader.OnBadPassword) return false;
    std::string newPassword = FReader.Password;
    FReader.OnBadPassword(&FReader, FIndex, newPassword);
    if (newPassword == FReader.Password) return false;
    FReader.Password = newPassword;
    return true;
}

// What stands at the output path is looked at once, without following a
// link; a link counts as an existing file.
bool TZipReader::EntryExtraction::DecideOverwrite() {
    if (FReader.TestOnly) return true;
    FTargetAttributes = FileGetAttr(FName);
    const bool fileExists = FTargetAttributes != -1 && (FTargetAttributes & faDirectory) == 0;
    if (FReader.OverwriteMode == Always || !fileExists) return true;
    if (OverwriteAllowed()) {
        FTargetAttributes = FileGetAttr(FName);  // the event may have renamed the output
        return true;
    }
    GiveUp(skipFileExists, FName);
    return false;
}

bool TZipReader::EntryExtraction::OverwriteAllowed() {
    switch (FReader.OverwriteMode) {
        case Prompt:
            return AskToReplace();
        case ifNewer:
        case ifOlder: {
            const TDateTime entryTime = FileDateToDateTime(FEntry.DosDateTime);
            const int32_t age = FileAge(FName);
            const TDateTime fileTime =
                age == -1 ? 0 : FileDateToDateTime(static_cast<uint32_t>(age));
            return FReader.OverwriteMode == ifNewer ? entryTime > fileTime : entryTime < fileTime;
        }
        default:
            return false;
    }
}

// OnPromptForOverwrite (which may also change the output path), else a
// Yes/No message.
bool TZipReader::EntryExtraction::AskToReplace() {
    bool overwrite = false;
    if (FReader.OnPromptForOverwrite) {
        FReader.OnPromptForOverwrite(&FReader, overwrite, FIndex, FName);
        return overwrite;
    }
    std::string text =
        std::string(kStrReplaceExisting) + FReader.FSortedView->Entry(FIndex)->FileName + "?";
    if (text.size() > kPromptTextLimit) text.resize(kPromptTextLimit);
    return FReader.PresentMessage(196, text, kStrFileExistsAlert, MB_YESNO) == IDYES;
}

// A new output path gets a new file of its own. An existing file is replaced
// through a new file beside it, under a name of its own: whatever stands at
// the output path, a link or a file with other names, is never written
// through, and stays as it was until the entry is complete. A test run counts
// into a null stream.
bool TZipReader::EntryExtraction::OpenOutput() {
    std::unique_ptr<TStream>& output = FRun.io.Output;
    if (FReader.TestOnly) {
        output = std::make_unique<NullStream>();
        return true;
    }
    if (WritesLink()) {
        if (FEntry.UncompressedSize() > kMaxLinkTarget) {
            GiveUp(skipCannotCreate, FName);
            return false;
        }
        output = std::make_unique<TargetStream>(FLinkTarget);
        return true;
    }
    THandle handle = INVALID_HANDLE_VALUE;
    if (FTargetAttributes == -1) {
        handle = FileCreateNew(FName);
        FTempName = FName;
    }
    // Something took the name meanwhile: it is replaced like any other.
    if (handle == INVALID_HANDLE_VALUE && MayReplaceExisting()) {
        const std::string folder = ExtractFileDir(FName);
        const size_t nameStart = folder.empty() ? 0 : folder.size() + 1;
        const std::string prefix =
            FName.substr(0, nameStart) + "." + FName.substr(nameStart, kTempNameStem) + ".";
        handle = FileCreateUnique(prefix, FTempName);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        FTempName.clear();
        GiveUp(skipCannotCreate, FName);
        return false;
    }
    auto file = std::make_unique<TLFNFileStream>(handle, FTempName, FReader.FlushFilesOnClose,
                                                 FReader.StreamBufferSize);
    FFile = file.get();
    output = std::move(file);
    return true;
}

// A link at the output path is not replaced; a read-only file only when
// ReplaceReadOnly allows it.
bool TZipReader::EntryExtraction::MayReplaceExisting() {
    const int32_t attributes = FileGetAttr(FName);  // not following a link
    if (attributes == -1) return true;
    if ((attributes & faSymLink) != 0) return false;
    return FReader.ReplaceReadOnly || (attributes & faReadOnly) == 0;
}

// Decodes the entry's data into the output through its method's decoder.
// False when the data does not fit the entry: more of it than declared, or
// data that does not decode (in an encrypted entry the mark of a wrong
// password that passed the one-byte check, otherwise damage). One damaged
// entry fails alone, as a CRC failure does; the run goes on.
bool TZipReader::EntryExtraction::Decode() {
    // One seek, from the start of the entry's part: in a set the data may
    // begin on a later part than the local header.
    FRun.cursor.Seek(
        SaturatingAdd(ClampToInt64(FEntry.RelativeOffset()),
                      FLocalHeaderLength +
                          (FEntry.IsEncrypted() ? static_cast<int64_t>(kEncryptionHeaderSize) : 0)),
        soBeginning);
    FRun.state.BeginEntry(ClampToInt64(FEntry.CompressedSize()),
                          ClampToInt64(FEntry.UncompressedSize()), FEntry.CompressionMethod,
                          FEntry.IsEncrypted());
    FRun.state.Flags = FEntry.Flags;  // Imploding reads its options there
    const DecoderEntry decode = DecoderFor(FEntry.CompressionMethod);
    if (decode == nullptr) {
        FReader.PresentMessage(197, kStrUnknownMethod, kStrZipError, MB_OK);
        return true;
    }
    try {
        decode(FRun.state);
    } catch (const EBiggerThanUncompressed&) {
        return false;
    } catch (const EZCompressionError&) {
        FDataDamaged = !FEntry.IsEncrypted();
        return false;
    }
    if (FRun.state.BytesWritten >= ClampToInt64(FEntry.UncompressedSize())) return true;
    // Data that ends early: damaged, or deciphered with a wrong password.
    if (FEntry.IsEncrypted()) return false;
    throw EUnexpectedEndOfData(FEntry.Directory + FEntry.FileName);
}

// Closes the output: a complete file is closed explicitly, so that a failure
// of its last bytes raises, and gets the entry's date and attributes.
void TZipReader::EntryExtraction::FinishFile(bool completed) {
    const bool wroteFile = FFile != nullptr;
    if (completed && wroteFile) FFile->Close();
    FFile = nullptr;
    FRun.io.Output.reset();
    if (!completed || !wroteFile) return;
    SetEntryTime(FTempName, FEntry);
    if (FReader.RetainAttributes) FileSetAttr(FTempName, OutputAttributes(FEntry, false));
}

bool TZipReader::EntryExtraction::CrcVerdict(bool completed) {
    FReader.RunningCRC = ~FRun.state.RunningCRC;
    return completed && FReader.RunningCRC == FEntry.CRC32;
}

// The complete file takes the output path, replacing what stood there.
bool TZipReader::EntryExtraction::CommitFile() {
    if (FReader.TestOnly || FTempName == FName || RenameFile(FTempName, FName)) return true;
    GiveUp(skipCannotCreate, FName);
    return false;
}

// The link is made at the end of the run, when no more file is written.
void TZipReader::EntryExtraction::DeferLink() {
    FRun.links.push_back({FName, FLinkTarget, FIndex});
}

void TZipReader::EntryExtraction::ReportExtracted() {
    if (FReader.OnEndUnZip) FReader.OnEndUnZip(&FReader, FIndex, FName);
    ++FRun.extractedCount;
}

// An encrypted entry that fails is taken for a wrong password: with a new
// one from OnBadPassword the entry runs again.
void TZipReader::EntryExtraction::ReportFailed() {
    if (!FEntry.IsEncrypted()) {
        const ScopedValue damaged(FReader.DataDamaged, FDataDamaged);
        if (FReader.OnBadCRC)
            FReader.OnBadCRC(&FReader, static_cast<int32_t>(FReader.RunningCRC),
                             static_cast<int32_t>(FEntry.CRC32), FIndex);
        return;
    }
    FRun.retryEntry = AskNewPassword();
    if (!FRun.retryEntry && FReader.OnSkippingFile)
        FReader.OnSkippingFile(&FReader, skipWrongPassword, FEntry.Directory + FEntry.FileName,
                               FIndex, FRun.skipAnswer);
}

void TZipReader::EntryExtraction::GiveUp(TSkipReason reason, const std::string& name) {
    if (FReader.OnSkippingFile)
        FReader.OnSkippingFile(&FReader, reason, name, FIndex, FRun.skipAnswer);
    FReader.DiscountSkippedEntry(FEntry);
}

}  // namespace quarlen
