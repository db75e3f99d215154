// One extraction run inside the component: what the decompressors see of it
// (EntryIO), the run's state and cursor, and the steps of one entry. Private
// to the extraction files.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveCursor.h"
#include "ExtractState.h"
#include "ZipCrypto.h"

namespace quarlen {

inline int64_t ClampToInt64(uint64_t value) {
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
}

// Sizes from a damaged archive can add up past 64 bits: the totals saturate.
inline int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? INT64_MAX : INT64_MIN;
}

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
            FReader.FKeys->DecryptBuffer(buffer, static_cast<size_t>(count));
    }

    void DecryptStored(uint8_t* buffer, int32_t count) override {
        if (!FReader.Password.empty())
            FReader.FKeys->DecryptBuffer(buffer, static_cast<size_t>(count));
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

// The attributes an entry's file or folder gets: a Unix mode with the type
// of what was written (a mode stored without its type bits, as some
// archivers do, counts too), else the MS-DOS bits.
uint32_t OutputAttributes(const TZipHeaderInfo& entry, bool folder);
// Dates a written file or folder with the entry's exact time, else its
// MS-DOS time; a symbolic link at path is not followed.
bool SetEntryTime(const std::string& path, const TZipHeaderInfo& entry);

// A folder entry's attributes and time, set once everything inside the
// folder is written.
struct DeferredFolder {
    std::string path;
    uint32_t attributes = 0;
    bool setAttributes = false;
    std::optional<int64_t> utcTime;
    uint32_t dosDateTime = 0;
};

// A symbolic link, made once every file is written so that none is written
// through it.
struct DeferredLink {
    std::string path;
    std::string target;
    int32_t fileIndex = 0;
};

struct TZipReader::RunState {
    RunState(TZipReader& reader, TStream& archive)
        : cursor(reader, archive, reader.EndCentral.ThisDisk() != 0),
          state(reader.Inflate),
          io(reader, cursor) {
        io.State = &state;
        state.Host = &io;
        state.DictionaryLimit = reader.MaxDictionarySize;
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
    std::vector<DeferredFolder> folders;
    std::vector<DeferredLink> links;
};

// One entry's way from its local header to its file, step by step; the steps
// that can end the entry early answer whether it goes on. The entry is the
// working copy, which reading counts down.
class TZipReader::EntryExtraction {
  public:
    EntryExtraction(TZipReader& reader, RunState& run, int32_t fileIndex)
        : FReader(reader), FRun(run), FIndex(fileIndex), FEntry(*reader.FWorkingRecord) {}

    const std::string& OutputName() const { return FName; }
    // A symbolic-link entry, whose data is the link's target.
    bool WritesLink() const { return FEntry.IsSymbolicLink() && !FReader.TestOnly; }
    // The file being written: OutputName itself when nothing stood there,
    // else a new file renamed to OutputName once it is complete.
    const std::string& TempName() const { return FTempName; }
    // A folder entry takes this step alone; a file entry the others, in
    // this order.
    void MakeFolder();
    void LocateLocalHeader();
    bool NameOutput();
    bool AcceptPassword();
    bool DecideOverwrite();
    bool OpenOutput();
    bool Decode();
    void FinishFile(bool completed);
    bool CrcVerdict(bool completed);
    bool CommitFile();
    void DeferLink();
    void ReportExtracted();
    void ReportFailed();

  private:
    bool PrepareFolder();
    bool AskNewPassword();
    bool OverwriteAllowed();
    bool AskToReplace();
    bool MayReplaceExisting();
    void GiveUp(TSkipReason reason, const std::string& name);

    TZipReader& FReader;
    RunState& FRun;
    const int32_t FIndex;
    TZipHeaderInfo& FEntry;
    std::string FName;               // the output path
    std::string FTempName;           // the file written, FName or beside it
    int32_t FTargetAttributes = -1;  // what stood at FName; -1 nothing
    TLFNFileStream* FFile = nullptr;
    std::string FLinkTarget;  // the data of a link entry
    int64_t FLocalHeaderLength = 0;
    bool FDataDamaged = false;  // the data did not decode
};

}  // namespace quarlen
