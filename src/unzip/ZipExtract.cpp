// The extraction driver: marks the entries to extract, then writes each one
// below DestDir with the overwrite rules, the password check, the date and
// attributes, and the CRC check, reporting every outcome through the
// component's events. A file that fails or is cut short by an exception is
// never left behind under its name.
#include <algorithm>
#include <climits>

#include "ArchiveCursor.h"
#include "FileSystem.h"
#include "Hooks.h"
#include "LittleEndian.h"
#include "MethodTable.h"
#include "OutputNaming.h"
#include "ScopedValue.h"
#include "WildMatch.h"

namespace quarlen {

namespace {

constexpr size_t kPromptTextLimit = 300;

int64_t ClampToInt64(uint64_t value) {
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

// Sizes from a damaged archive can add up past 64 bits: the totals saturate.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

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

// The output file of the entry in hand until it is complete and its CRC
// matched: closed and deleted when the scope ends undismissed, so that a file
// cut short by a failure or an exception never stays under its name.
class HalfWrittenFile {
  public:
    // name: empty when nothing is written (a test run).
    HalfWrittenFile(std::unique_ptr<TStream>& output, std::string name)
        : FOutput(output), FName(std::move(name)) {}
    ~HalfWrittenFile() {
        if (FDismissed) return;
        FOutput.reset();
        if (FName.empty()) return;
        // A read-only attribute taken from the archive must not keep the file.
        FileSetAttr(FName, faArchive);
        DeleteFile(FName);
    }
    HalfWrittenFile(const HalfWrittenFile&) = delete;
    HalfWrittenFile& operator=(const HalfWrittenFile&) = delete;
    void Dismiss() { FDismissed = true; }

  private:
    std::unique_ptr<TStream>& FOutput;
    const std::string FName;
    bool FDismissed = false;
};

bool MatchesAnyPattern(const TStrings& patterns, const TZipHeaderInfo& entry) {
    const std::string path = LowerCase(entry.Directory + entry.FileName);
    for (const std::string& pattern : patterns.Lines())
        if (WildcardMatch(LowerCase(pattern), path)) return true;
    return false;
}

}  // namespace

// The component seen from a decompressor: the archive and output streams of
// the run, the events and the cipher.
class TZipReader::EntryIO : public ExtractHost {
  public:
    EntryIO(TZipReader& reader, ArchiveCursor& archive) : FReader(reader), FArchive(archive) {}

    void BeforeInputBlock() override { FReader.CheckForCancel(); }

    void ReadInput(uint8_t* buffer, int32_t count) override {
        FArchive.ReadSpanning(buffer, count);
    }

    void DecryptInput(uint8_t* buffer, int32_t count) override {
        if (FReader.OnDecrypt)
            FReader.OnDecrypt(&FReader, buffer, count, FReader.Password);
        else
            FReader.FKeys.DecryptBuffer(buffer, static_cast<size_t>(count));
    }

    void DecryptStored(uint8_t* buffer, int32_t count) override {
        if (!FReader.Password.empty())
            FReader.FKeys.DecryptBuffer(buffer, static_cast<size_t>(count));
    }

    bool WriteOutput(const uint8_t* buffer, int32_t count) override {
        return Output->Write(buffer, count) == count;
    }

    int64_t OutputPosition() override { return Output->Position(); }

    void OutputFlushed(int32_t count) override {
        if (FReader.OnFilePercentDone)
            FReader.OnFilePercentDone(&FReader,
                                      PercentOf(State->BytesWritten, State->UncompressedSize));
        if (FReader.OnTotalPercentDone) {
            FReader.TotalDone = SaturatingAdd(FReader.TotalDone, count);
            FReader.OnTotalPercentDone(&FReader, PercentOf(FReader.TotalDone, FReader.TotalBytes));
        }
    }

    std::unique_ptr<TStream> Output;
    ExtractState* State = nullptr;

  private:
    TZipReader& FReader;
    ArchiveCursor& FArchive;
};

struct TZipReader::RunState {
    RunState(TZipReader& reader, TStream& archive)
        : cursor(reader, archive), state(reader.Inflate), io(reader, cursor) {
        io.State = &state;
        state.Host = &io;
    }
    ArchiveCursor cursor;
    ExtractState state;
    EntryIO io;
    int numFiles = 0;
    bool stopNow = false;
    int extractedCount = 0;
    bool retryEntry = false;
    bool skipAnswer = false;
    std::string checkedFolder;  // the output folder last found free of links
};

int TZipReader::PresentMessage(int messageID, const std::string& msg1, const std::string& msg2,
                               uint32_t flags) {
    if (OnHandleMessage) {
        int result = 0;
        OnHandleMessage(this, messageID, msg1, msg2, flags, result);
        return result;
    }
    return ShowMessageBox(msg1, msg2, flags);
}

int TZipReader::ExtractSelected() {
    CancelRequested = false;
    if (FDestDir == "?") return 0;
    int result = 0;
    try {
        ReadDirectory();
        OpenArchive();
        result = RunExtraction();
        CloseArchive();
    } catch (...) {
        CancelRequested = false;
        throw;
    }
    CancelRequested = false;
    return result;
}

int TZipReader::RunExtraction() {
    const ScopedValue<bool> reading(ReadingDirectory, true);
    CancelRequested = false;
    const ScopedValue<bool> keepOpen(KeepZipOpen, true);
    if (!TestOnly && !FDestDir.empty() && !DirectoryExists(FDestDir)) ForceDirectories(FDestDir);
    // A set is extracted in archive order, part after part.
    const bool switchOrder = EndCentral.ThisDisk() != 0 && SortMode != ByNone;
    const TZipSortMode savedSort = SortMode;
    if (switchOrder) Sort(ByNone);

    RunState run(*this, *FArchiveStream);
    auto cleanUp = [&] {
        FFilesList.Clear();
        if (switchOrder) Sort(savedSort);
        if (OnUnZipComplete) OnUnZipComplete(this, run.extractedCount);
    };
    try {
        MarkSelectedEntries(run);
        if (OnStartUnZipInfo) OnStartUnZipInfo(this, run.numFiles, TotalBytes, run.stopNow);
        for (int32_t i = 0; run.numFiles > 0 && !run.stopNow && i < Count(); ++i) {
            if (!FSortedView->Entry(i)->Selected) continue;
            do {
                ExtractEntry(i, run);
            } while (run.retryEntry);
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return run.extractedCount;
}

// Marks the entries to extract (all, or those FilesList matches) and counts
// them and their bytes.
void TZipReader::MarkSelectedEntries(RunState& run) {
    TotalBytes = 0;
    TotalDone = 0;
    run.numFiles = Count();
    for (int32_t i = 0; i < Count(); ++i) {
        CheckForCancel(false);
        TZipHeaderInfo& entry = *FSortedView->Entry(i);
        if (entry.FileName.empty() && !RecreateDirs)
            entry.Selected = false;
        else
            entry.Selected = DoAll || MatchesAnyPattern(FFilesList, entry);
        if (entry.Selected)
            TotalBytes = SaturatingAdd(TotalBytes, ClampToInt64(entry.UncompressedSize()));
        else
            --run.numFiles;
    }
}

void TZipReader::DiscountSkippedEntry(const TZipHeaderInfo& working) {
    TotalBytes = SaturatingAdd(TotalBytes, -ClampToInt64(working.UncompressedSize()));
}

uint8_t TZipReader::ReadEncryptionHeader(TStream& archive, const std::string& password) {
    uint8_t header[kEncryptionHeaderSize] = {};
    archive.Read(header, static_cast<int32_t>(kEncryptionHeaderSize));
    const uint64_t size = FWorkingRecord->CompressedSize();
    FWorkingRecord->SetCompressedSize(size >= kEncryptionHeaderSize ? size - kEncryptionHeaderSize
                                                                    : 0);
    return DecryptEncryptionHeader(FKeys, password,
                                   std::span<uint8_t, kEncryptionHeaderSize>(header));
}

// One entry's way from its local header to its file, step by step; the steps
// that can end the entry early answer whether it goes on. The entry is the
// working copy, which reading counts down.
class TZipReader::EntryExtraction {
  public:
    EntryExtraction(TZipReader& reader, RunState& run, int32_t fileIndex)
        : FReader(reader), FRun(run), FIndex(fileIndex), FEntry(*reader.FWorkingRecord) {}

    const std::string& OutputName() const { return FName; }
    void MakeFolder();
    void LocateLocalHeader();
    bool NameOutput();
    bool AcceptPassword();
    bool DecideOverwrite();
    bool OpenOutput();
    bool Decode();
    void FinishFile(bool completed);
    bool CrcVerdict(bool completed);
    void ReportExtracted();
    void ReportFailed();

  private:
    bool PrepareFolder();
    bool AskNewPassword();
    bool OverwriteAllowed();
    bool AskToReplace();
    void GiveUp(TSkipReason reason, const std::string& name);

    TZipReader& FReader;
    RunState& FRun;
    const int32_t FIndex;
    TZipHeaderInfo& FEntry;
    std::string FName;  // the output path
    int64_t FLocalHeaderLength = 0;
};

void TZipReader::ExtractEntry(int32_t fileIndex, RunState& run) {
    run.retryEntry = false;
    FWorkingRecord->Assign(FSortedView->Entry(fileIndex));
    EntryExtraction entry(*this, run, fileIndex);
    if (FWorkingRecord->FileName.empty()) {
        entry.MakeFolder();
        return;
    }
    // 1. the local header; 2. the output name; 3. the password;
    // 4. an existing file; 5. the output file.
    entry.LocateLocalHeader();
    if (!entry.NameOutput() || !entry.AcceptPassword() || !entry.DecideOverwrite() ||
        !entry.OpenOutput())
        return;
    HalfWrittenFile halfWritten(run.io.Output, TestOnly ? std::string() : entry.OutputName());
    // 6. decoding; 7. date and attributes; 8. the CRC verdict and its events.
    const bool completed = entry.Decode();
    entry.FinishFile(completed);
    if (entry.CrcVerdict(completed)) {
        halfWritten.Dismiss();
        entry.ReportExtracted();
    } else {
        entry.ReportFailed();
    }
}

// A folder entry: the folder (never through a link that stands inside the
// destination) and its attributes; no event.
void TZipReader::EntryExtraction::MakeFolder() {
    if (FReader.TestOnly) {
        ++FRun.extractedCount;
        return;
    }
    const std::string outDir =
        BuildOutputDir(FReader.FDestDir, FEntry, FReader.RecreateDirs, FReader.RelativePathList);
    if (FReader.RecreateDirs && !DirectoryExists(outDir) &&
        !PathCrossesSymlink(FReader.FDestDir, outDir))
        ForceDirectories(outDir);
    if (FReader.RetainAttributes && DirectoryExists(outDir))
        FileSetAttr(outDir, FEntry.ExternalAttributes);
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
    const int64_t nameAndExtra = static_cast<int64_t>(GetLE16(local + 26)) + GetLE16(local + 28);
    FLocalHeaderLength = kLocalHeaderSize + nameAndExtra;
    archive.Seek(nameAndExtra, soCurrent);
}

// The output path, which OnStartUnZip may change or refuse, and its folder.
bool TZipReader::EntryExtraction::NameOutput() {
    FName =
        BuildOutputDir(FReader.FDestDir, FEntry, FReader.RecreateDirs, FReader.RelativePathList) +
        FEntry.FileName;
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

bool TZipReader::EntryExtraction::DecideOverwrite() {
    if (FReader.TestOnly || FReader.OverwriteMode == Always || !FileExists(FName)) return true;
    if (OverwriteAllowed()) return true;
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

// Creates the output file at its final length (a test run counts into a null
// stream); one more try after clearing a read-only attribute when
// ReplaceReadOnly allows it.
bool TZipReader::EntryExtraction::OpenOutput() {
    std::unique_ptr<TStream>& output = FRun.io.Output;
    if (FReader.TestOnly) {
        output = std::make_unique<NullStream>();
        return true;
    }
    for (bool firstTry = true;; firstTry = false) {
        try {
            output = std::make_unique<TLFNFileStream>(FName, fmCreate, FReader.FlushFilesOnClose,
                                                      FReader.StreamBufferSize);
            output->SetSize(ClampToInt64(FEntry.UncompressedSize()));
            output->Seek(0, soBeginning);
            return true;
        } catch (const EFCreateError&) {
            output.reset();
            if (!FReader.ReplaceReadOnly || !firstTry) break;
            const int32_t attributes = FileGetAttr(FName);
            if (attributes != -1 && (attributes & faReadOnly))
                FileSetAttr(FName, static_cast<uint32_t>(attributes) & ~faReadOnly);
        } catch (const Exception&) {
            output.reset();
            break;
        }
    }
    GiveUp(skipCannotCreate, FName);
    return false;
}

// Decodes the entry's data into the output through its method's decoder.
// False when the data does not fit the entry: more of it than declared, or,
// in an encrypted entry, data that does not inflate (the mark of a wrong
// password that passed the one-byte check).
bool TZipReader::EntryExtraction::Decode() {
    FRun.cursor.Seek(ClampToInt64(FEntry.RelativeOffset()), soBeginning);
    FRun.cursor.Seek(FLocalHeaderLength +
                         (FEntry.IsEncrypted() ? static_cast<int64_t>(kEncryptionHeaderSize) : 0),
                     soCurrent);
    FRun.state.BeginEntry(ClampToInt64(FEntry.CompressedSize()),
                          ClampToInt64(FEntry.UncompressedSize()), FEntry.CompressionMethod,
                          FEntry.IsEncrypted());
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
        if (!FEntry.IsEncrypted()) throw;
        return false;
    }
    return true;
}

// Closes the output; a complete file gets the entry's date and attributes.
void TZipReader::EntryExtraction::FinishFile(bool completed) {
    FRun.io.Output.reset();
    if (!completed || FReader.TestOnly) return;
    FileSetDate(FName, SanitizeDosDateTime(FEntry.DosDateTime));
    if (FReader.RetainAttributes) FileSetAttr(FName, FEntry.ExternalAttributes);
}

bool TZipReader::EntryExtraction::CrcVerdict(bool completed) {
    FReader.RunningCRC = ~FRun.state.RunningCRC;
    return completed && FReader.RunningCRC == FEntry.CRC32;
}

void TZipReader::EntryExtraction::ReportExtracted() {
    if (FReader.OnEndUnZip) FReader.OnEndUnZip(&FReader, FIndex, FName);
    ++FRun.extractedCount;
}

// An encrypted entry that fails is taken for a wrong password: with a new
// one from OnBadPassword the entry runs again.
void TZipReader::EntryExtraction::ReportFailed() {
    if (!FEntry.IsEncrypted()) {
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
