// The extraction driver: marks the entries to extract, then writes each one
// below DestDir with the overwrite rules, the password check, the date and
// attributes, and the CRC check, reporting every outcome through the
// component's events. A file that fails or is cut short by an exception is
// never left behind under its name.
#include <algorithm>
#include <climits>

#include "FileSystem.h"
#include "Hooks.h"
#include "OlderMethods.h"
#include "OutputNaming.h"
#include "WildMatch.h"
#include "ZipReader.h"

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

}  // namespace

// The component seen from a decompressor: the archive and output streams of
// the run, the events and the cipher.
class TZipReader::EntryIO : public ExtractHost {
  public:
    EntryIO(TZipReader& reader, TStream*& archive) : FReader(reader), FArchive(archive) {}

    void BeforeInputBlock() override { FReader.CheckForCancel(); }

    void ReadInput(uint8_t* buffer, int32_t count) override {
        int32_t got = std::max(0, FArchive->Read(buffer, count));
        if (FReader.MultiPartMode() == mpNone) {
            if (got < count) throw EFatalUnzipError();
            return;
        }
        while (got < count) {
            FArchive = FReader.OpenPart(FReader.CurrentPart + 2);
            got += std::max(0, FArchive->Read(buffer + got, count - got));
        }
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
    TStream*& FArchive;
};

struct TZipReader::RunState {
    RunState(TZipReader& reader, TStream*& archiveStream)
        : archive(archiveStream),
          io(reader, archiveStream),
          inflater(MakeInflater(reader.Inflate)) {
        io.State = &state;
        state.Host = &io;
    }
    TStream*& archive;
    ExtractState state;
    EntryIO io;
    std::unique_ptr<Inflater> inflater;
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
        TStream* archive = FArchiveStream.get();
        result = RunExtraction(archive);
        CloseArchive();
    } catch (...) {
        CancelRequested = false;
        throw;
    }
    CancelRequested = false;
    return result;
}

int TZipReader::RunExtraction(TStream*& archive) {
    const bool savedReading = ReadingDirectory;
    const bool savedKeepOpen = KeepZipOpen;
    ReadingDirectory = true;
    CancelRequested = false;
    KeepZipOpen = true;
    if (!TestOnly && !FDestDir.empty() && !DirectoryExists(FDestDir)) ForceDirectories(FDestDir);
    const bool switchOrder = EndCentral.ThisDisk() != 0 && SortMode != ByNone;
    const TZipSortMode savedSort = SortMode;
    if (switchOrder) Sort(ByNone);

    RunState run(*this, archive);
    auto cleanUp = [&] {
        FFilesList.Clear();
        if (switchOrder) Sort(savedSort);
        if (OnUnZipComplete) OnUnZipComplete(this, run.extractedCount);
        KeepZipOpen = savedKeepOpen;
        ReadingDirectory = savedReading;
    };
    try {
        TotalBytes = 0;
        TotalDone = 0;
        run.numFiles = Count();
        for (int32_t i = 0; i < Count(); ++i) {
            CheckForCancel(false);
            TZipHeaderInfo& entry = *FSortedView->Entry(i);
            entry.Selected = DoAll;
            if (entry.FileName.empty() && !RecreateDirs) {
                entry.Selected = false;
                --run.numFiles;
                continue;
            }
            if (DoAll) {
                entry.Selected = true;
            } else {
                const std::string path = LowerCase(entry.Directory + entry.FileName);
                for (const std::string& pattern : FFilesList.Lines()) {
                    if (WildcardMatch(LowerCase(pattern), path)) {
                        entry.Selected = true;
                        break;
                    }
                }
            }
            if (entry.Selected)
                TotalBytes = SaturatingAdd(TotalBytes, ClampToInt64(entry.UncompressedSize()));
            else
                --run.numFiles;
        }
        if (OnStartUnZipInfo) OnStartUnZipInfo(this, run.numFiles, TotalBytes, run.stopNow);
        if (run.numFiles > 0 && !run.stopNow) {
            for (int32_t i = 0; i < Count(); ++i) {
                if (!FSortedView->Entry(i)->Selected) continue;
                do {
                    ExtractEntry(i, run);
                } while (run.retryEntry);
            }
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    return run.extractedCount;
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

void TZipReader::ExtractEntry(int32_t fileIndex, RunState& run) {
    run.retryEntry = false;
    TZipHeaderInfo& w = *FWorkingRecord;
    w.Assign(FSortedView->Entry(fileIndex));
    TStream*& archive = run.archive;
    auto giveUp = [&](TSkipReason reason, const std::string& name) {
        if (OnSkippingFile) OnSkippingFile(this, reason, name, fileIndex, run.skipAnswer);
        DiscountSkippedEntry(w);
    };

    uint16_t localNameLength = 0, localExtraLength = 0;
    if (!w.FileName.empty()) {
        if (MultiPartMode() != mpNone && w.DiskNumberStart() != static_cast<uint32_t>(CurrentPart))
            archive = OpenPart(static_cast<int32_t>(w.DiskNumberStart()) + 1);
        uint8_t local[kLocalHeaderSize] = {};
        archive->Seek(ClampToInt64(w.RelativeOffset()), soBeginning);
        archive->Read(local, kLocalHeaderSize);
        localNameLength = static_cast<uint16_t>(local[26] | (local[27] << 8));
        localExtraLength = static_cast<uint16_t>(local[28] | (local[29] << 8));
        archive->Seek(static_cast<int64_t>(localNameLength) + localExtraLength, soCurrent);
    }
    const std::string outDir = BuildOutputDir(FDestDir, w, RecreateDirs, RelativePathList);

    if (w.FileName.empty()) {
        if (TestOnly) {
            ++run.extractedCount;
            return;
        }
        // Nothing is made through a link that stands inside the destination.
        if (RecreateDirs && !DirectoryExists(outDir) && !PathCrossesSymlink(FDestDir, outDir))
            ForceDirectories(outDir);
        if (RetainAttributes && DirectoryExists(outDir)) FileSetAttr(outDir, w.ExternalAttributes);
        ++run.extractedCount;
        return;
    }

    std::string fName = outDir + w.FileName;
    bool skip = false;
    if (OnStartUnZip) OnStartUnZip(this, fileIndex, fName, skip);
    if (skip) return;
    // The system would see a name cut at a NUL byte: such a name is refused.
    if (w.FileName == "." || w.FileName == ".." || w.FileName.find('\0') != std::string::npos) {
        giveUp(skipCannotCreate, fName);
        return;
    }
    // Nothing is written through a link that stands inside the destination:
    // the folders are checked here (entries of one folder mostly come
    // together, so each is checked once), the file itself is never opened
    // through a link.
    const std::string folder = ExtractFileDir(fName);
    if (!TestOnly && folder != run.checkedFolder) {
        if (PathCrossesSymlink(FDestDir, folder)) {
            giveUp(skipCannotCreate, fName);
            return;
        }
        if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
        run.checkedFolder = folder;
    }

    if (w.IsEncrypted()) {
        const uint8_t expected = EncryptionCheckByte(w.CRC32, static_cast<uint16_t>(w.DosDateTime),
                                                     w.HasDataDescriptor());
        for (;;) {
            const uint8_t check = ReadEncryptionHeader(*archive, Password);
            if (EncryptionHeaderAccepted(check, expected, Password)) break;
            std::string newPassword = Password;
            if (OnBadPassword) OnBadPassword(this, fileIndex, newPassword);
            if (!OnBadPassword || newPassword == Password) {
                giveUp(skipWrongPassword, w.Directory + w.FileName);
                return;
            }
            Password = newPassword;
            archive->Seek(-static_cast<int64_t>(kEncryptionHeaderSize), soCurrent);
            w.SetCompressedSize(w.CompressedSize() + kEncryptionHeaderSize);
        }
    }
    run.state.BeginEntry(ClampToInt64(w.CompressedSize()), ClampToInt64(w.UncompressedSize()),
                         w.CompressionMethod, w.IsEncrypted());
    run.state.Flags = w.Flags;

    if (!TestOnly && OverwriteMode != Always && FileExists(fName)) {
        bool overwrite = false;
        switch (OverwriteMode) {
            case Prompt:
                if (OnPromptForOverwrite) {
                    OnPromptForOverwrite(this, overwrite, fileIndex, fName);
                } else {
                    std::string text = std::string(kStrReplaceExisting) +
                                       FSortedView->Entry(fileIndex)->FileName + "?";
                    if (text.size() > kPromptTextLimit) text.resize(kPromptTextLimit);
                    overwrite = PresentMessage(196, text, kStrFileExistsAlert, MB_YESNO) == IDYES;
                }
                break;
            case ifNewer:
            case ifOlder: {
                const TDateTime entryTime = FileDateToDateTime(w.DosDateTime);
                const int32_t age = FileAge(fName);
                const TDateTime fileTime =
                    age == -1 ? 0 : FileDateToDateTime(static_cast<uint32_t>(age));
                overwrite = OverwriteMode == ifNewer ? entryTime > fileTime : entryTime < fileTime;
                break;
            }
            default:
                break;
        }
        if (!overwrite) {
            giveUp(skipFileExists, fName);
            return;
        }
    }

    for (bool firstTry = true; !TestOnly;) {
        try {
            run.io.Output = std::make_unique<TLFNFileStream>(fName, fmCreate, FlushFilesOnClose,
                                                             StreamBufferSize);
            run.io.Output->SetSize(ClampToInt64(w.UncompressedSize()));
            run.io.Output->Seek(0, soBeginning);
            break;
        } catch (const EFCreateError&) {
            run.io.Output.reset();
            if (ReplaceReadOnly && firstTry) {
                firstTry = false;
                const int32_t attributes = FileGetAttr(fName);
                if (attributes != -1 && (attributes & faReadOnly))
                    FileSetAttr(fName, static_cast<uint32_t>(attributes) & ~faReadOnly);
                continue;
            }
            giveUp(skipCannotCreate, fName);
            return;
        } catch (const Exception&) {
            run.io.Output.reset();
            giveUp(skipCannotCreate, fName);
            return;
        }
    }

    if (TestOnly) run.io.Output = std::make_unique<NullStream>();
    archive->Seek(ClampToInt64(w.RelativeOffset()), soBeginning);
    archive->Seek(kLocalHeaderSize + static_cast<int64_t>(localNameLength) + localExtraLength +
                      (w.IsEncrypted() ? static_cast<int64_t>(kEncryptionHeaderSize) : 0),
                  soCurrent);

    bool completed = true;
    try {
        switch (w.CompressionMethod) {
            case 0:
                CopyStoredEntry(run.state);
                break;
            case 8:
                InflateEntry(run.state, *run.inflater);
                break;
            case 1:
                UnshrinkEntry(run.state);
                break;
            case 2:
            case 3:
            case 4:
            case 5:
                UnreduceEntry(run.state);
                break;
            case 6:
                ExplodeEntry(run.state);
                break;
            default:
                PresentMessage(197, kStrUnknownMethod, kStrZipError, MB_OK);
                break;
        }
    } catch (const EBiggerThanUncompressed&) {
        completed = false;
    } catch (const EZCompressionError&) {
        // Data that does not inflate is, in an encrypted entry, the mark of
        // a wrong password that passed the one-byte header check: it takes
        // the wrong-password way below instead of ending the run.
        if (!w.IsEncrypted()) {
            run.io.Output.reset();
            if (!TestOnly) DeleteFile(fName);
            throw;
        }
        completed = false;
    } catch (...) {
        // The half-written file of this entry does not stay under its name.
        run.io.Output.reset();
        if (!TestOnly) DeleteFile(fName);
        throw;
    }
    run.io.Output.reset();
    if (completed && !TestOnly) {
        FileSetDate(fName, SanitizeDosDateTime(w.DosDateTime));
        if (RetainAttributes) FileSetAttr(fName, w.ExternalAttributes);
    }

    RunningCRC = ~run.state.RunningCRC;
    if (completed && RunningCRC == w.CRC32) {
        if (OnEndUnZip) OnEndUnZip(this, fileIndex, fName);
        ++run.extractedCount;
        return;
    }
    if (w.IsEncrypted()) {
        if (OnBadPassword) {
            std::string newPassword = Password;
            OnBadPassword(this, fileIndex, newPassword);
            if (newPassword != Password) {
                Password = newPassword;
                run.retryEntry = true;
            }
        }
        if (!run.retryEntry && OnSkippingFile)
            OnSkippingFile(this, skipWrongPassword, w.Directory + w.FileName, fileIndex,
                           run.skipAnswer);
    } else if (OnBadCRC) {
        OnBadCRC(this, static_cast<int32_t>(RunningCRC), static_cast<int32_t>(w.CRC32), fileIndex);
    }
    if (TestOnly) return;
    // A read-only attribute taken from the archive must not keep the file.
    FileSetAttr(fName, faArchive);
    DeleteFile(fName);
}

}  // namespace quarlen
