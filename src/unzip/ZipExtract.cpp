// The extraction driver: marks the entries to extract, then runs each one
// through the steps of EntryExtraction.cpp, reporting the run's start and end
// through the component's events. A file that fails or is cut short by an
// exception is never left behind under its name.
#include "ExtractRun.h"
#include "FileSystem.h"
#include "Hooks.h"
#include "ScopedValue.h"
#include "WildMatch.h"

namespace quarlen {

namespace {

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
        MakeDeferredLinks(run);
        FinishDeferredFolders(run);
    } catch (...) {
        FinishDeferredFolders(run);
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
    if (!entry.NameOutput()) return;
    // No password opens strong encryption: the entry is not attempted.
    if (FWorkingRecord->IsStronglyEncrypted()) {
        PresentMessage(197, kStrStrongEncryption, kStrZipError, MB_OK);
        DiscountSkippedEntry(*FWorkingRecord);
        return;
    }
    if (!entry.AcceptPassword() || !entry.DecideOverwrite() || !entry.OpenOutput()) return;
    HalfWrittenFile halfWritten(run.io.Output, TestOnly ? std::string() : entry.TempName());
    // 6. decoding; 7. closing, date and attributes; 8. the CRC verdict, the
    // file under its name and the events.
    const bool completed = entry.Decode();
    entry.FinishFile(completed);
    if (entry.CrcVerdict(completed)) {
        if (entry.WritesLink()) {
            entry.DeferLink();
            return;
        }
        if (!entry.CommitFile()) return;
        halfWritten.Dismiss();
        entry.ReportExtracted();
    } else {
        entry.ReportFailed();
    }
}
}  // namespace quarlen
