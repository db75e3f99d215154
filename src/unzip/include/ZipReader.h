// TZipReader: the component through which the rest of the system reads one
// ZIP archive, named by ZipName. It holds the settings (published
// properties), the events a host answers, the loaded directory and the open
// archive file. Directory loading, extraction, the decompressors and
// multi-part sets live in their own source files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Classes.h"
#include "DateTime.h"
#include "InflateBackend.h"
#include "ZipErrors.h"
#include "ZipLib.h"
#include "ZipObj.h"

namespace quarlen {

struct ZipCryptoKeys;

enum TIncompleteZipMode : uint8_t { izAssumeMulti, izAssumeBad, izAssumeNotAZip };
enum TUZOverwriteMode : uint8_t { Prompt, Always, Never, ifNewer, ifOlder };
enum TBlockMode : uint8_t { bmStandard, bmClassic };
enum TMultiPartMode : uint8_t { mpNone, mpDisks, mpSplitFiles };
enum TSplitPartType : uint8_t { spkFirst, spkMiddle, spkLast };
enum TSkipReason : uint8_t {
    skipWrongPassword = 0,
    skipFileExists = 1,
    skipNotUsed = 2,  // never passed by this component
    skipCannotCreate = 3
};

using TStartUnzipInfo =
    std::function<void(TObject* sender, int numFiles, int64_t totalBytes, bool& stopNow)>;
using TStartUnZipEvent =
    std::function<void(TObject* sender, int fileIndex, std::string& fName, bool& skip)>;
using TEndUnZipEvent =
    std::function<void(TObject* sender, int fileIndex, const std::string& fName)>;
using TPromptForOverwrite =
    std::function<void(TObject* sender, bool& overWriteIt, int fileIndex, std::string& fName)>;
using TBadPassword = std::function<void(TObject* sender, int fileIndex, std::string& newPassword)>;
using TBadCRC =
    std::function<void(TObject* sender, int32_t calcCRC, int32_t storedCRC, int fileIndex)>;
using TIncompleteZip = std::function<void(TObject* sender, TIncompleteZipMode& incompleteMode)>;
using TUnZipComplete = std::function<void(TObject* sender, int fileCount)>;
using TGetNextBuffer = std::function<void(TObject* sender, char*& buffer, const std::string& fName,
                                          int amountUsed, int bufferNum, bool& quit)>;
using TDecryptEvent =
    std::function<void(TObject* sender, uint8_t* buffer, int length, const std::string& password)>;
using TFilePercentDone = std::function<void(TObject* sender, int percent)>;
using TTotalPercentDone = std::function<void(TObject* sender, int percent)>;
using TSkippingFile = std::function<void(TObject* sender, TSkipReason reason,
                                         const std::string& fName, int fileIndex, bool& retry)>;
using TGetNextDisk = std::function<void(TObject* sender, int nextDisk, std::string& fName)>;
using TFileNameForSplitPartEvent =
    std::function<void(TObject* sender, std::string& fName, int partNum, TSplitPartType splitType)>;
using THandleMessageEvent =
    std::function<void(TObject* sender, int messageID, const std::string& msg1,
                       const std::string& msg2, uint32_t flags, int& result)>;

class TZipReader : public TComponent {
  public:
    explicit TZipReader(TComponent* owner = nullptr);
    ~TZipReader() override;
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;
    std::string ClassName() const override { return "TZipReader"; }

    // ------------------------------------------------------------ published
    int ThisVersion() const { return 310; }
    void SetThisVersion(int) {}
    int ThisBuild() const { return 1; }
    void SetThisBuild(int) {}

    const std::string& ZipName() const { return FZipName; }
    virtual void SetZipName(const std::string& value);
    const std::string& DestDir() const { return FDestDir; }
    void SetDestDir(const std::string& value);
    const std::string& RootDir() const { return FRootDir; }
    void SetRootDir(const std::string& value);
    TStrings RelativePathList;
    TZipSortMode SortMode = ByNone;
    bool RecreateDirs = false;
    TUZOverwriteMode OverwriteMode = Prompt;
    TStrings& FilesList() { return FFilesList; }
    void SetFilesList(const TStrings& value) { FFilesList.Assign(&value); }
    bool DoAll = false;
    TIncompleteZipMode IncompleteZipMode = izAssumeMulti;
    bool KeepZipOpen = false;
    bool DoProcessMessages = true;
    bool RetainAttributes = true;
    bool ReplaceReadOnly = false;
    bool FlushFilesOnClose = false;
    TBlockMode BlockMode = bmStandard;
    TOEMConvert OEMConvert = oemAlways;

    TStartUnzipInfo OnStartUnZipInfo;
    TFilePercentDone OnFilePercentDone;
    TTotalPercentDone OnTotalPercentDone;
    TStartUnZipEvent OnStartUnZip;
    TEndUnZipEvent OnEndUnZip;
    TPromptForOverwrite OnPromptForOverwrite;
    TSkippingFile OnSkippingFile;
    TBadPassword OnBadPassword;
    TBadCRC OnBadCRC;
    TIncompleteZip OnInCompleteZip;
    TGetNextDisk OnGetNextDisk;
    TUnZipComplete OnUnZipComplete;
    TGetNextBuffer OnGetNextBuffer;
    TDecryptEvent OnDecrypt;
    TFileNameForSplitPartEvent OnFileNameForSplitPart;
    THandleMessageEvent OnHandleMessage;

    // ------------------------------------------------------------ public state
    int32_t Count() const { return FDirectoryList ? FDirectoryList->Count() : 0; }
    TSortedZip* DirectoryList() const { return FDirectoryList.get(); }
    TSortedZip* SortedView() const { return FSortedView; }
    TEndCentral EndCentral;
    TLFNFileStream* ArchiveStream() const { return FArchiveStream.get(); }
    TDateTime ArchiveDate = 0;
    bool Rebuilt = false;
    // What the last load of the directory mended: bytes in front of the
    // archive that its offsets do not count (every offset read was moved by
    // them), and central records found beyond the count of the end record.
    int64_t ExtraBytes = 0;
    uint64_t UncountedEntries = 0;
    bool ReadingDirectory = false;
    int32_t CurrentPart = 0;
    int32_t PartCount = 1;
    virtual TMultiPartMode MultiPartMode() const { return FMultiPartMode; }
    virtual void SetMultiPartMode(TMultiPartMode value) { FMultiPartMode = value; }
    virtual bool CheckVolumeLabels() const { return FCheckVolumeLabels; }
    virtual void SetCheckVolumeLabels(bool value) { FCheckVolumeLabels = value; }
    std::string SplitBaseName;
    int32_t StreamBufferSize = 8192;
    std::string Password;
    // A host (an event handler, a message handler or a signal handler) sets
    // these to stop or suspend the running operation.
    std::atomic<bool> CancelRequested{false};
    std::atomic<bool> Paused{false};
    void RequestCancel() { CancelRequested = true; }

    std::string ZipComment();
    void SetZipComment(const std::string& text);
    std::string FileComment(int32_t index);
    void SetFileComment(int32_t index, const std::string& text);
    std::string EntryFileName(int32_t index) const;
    // The ".zfc" file that can stand in for a missing end record.
    std::string ConfigFileName() const;

    // ------------------------------------------------------------ operations
    void Assign(const TPersistent* source) override;
    void Loaded() override;
    TZipHeaderInfo* NewHeaderInfo() const;

    void ReadDirectory();
    void OpenArchive();
    void CloseArchive();
    void ForgetArchive();
    void Sort(TZipSortMode mode);

    // Runs the message pump; a quit request stays pending for the host.
    void ProcessMessages();
    void WaitWhilePaused();

    // Writes the selected entries below DestDir; returns how many were
    // extracted.
    int ExtractSelected();
    // Extraction state visible between runs.
    int64_t TotalBytes = 0;
    int64_t TotalDone = 0;
    uint32_t RunningCRC = 0;
    // Test instead of extract: every selected entry is decoded and its CRC
    // checked, but no file or folder is written.
    bool TestOnly = false;
    // True while OnBadCRC reports an entry whose data could not be decoded
    // at all (damaged), false when it decoded to the wrong CRC.
    bool DataDamaged = false;
    // True while OnSkippingFile reports a symbolic link that was not made
    // because its target leads outside DestDir.
    bool LinkOutsideDestination = false;
    // Whether extraction can decode entries of this compression method.
    static bool IsSupportedMethod(uint16_t method);
    // Which inflate implementation extraction uses.
    InflateBackend Inflate = DefaultInflateBackend();
    // The largest dictionary or window (bytes) an LZMA, XZ or Zstandard entry
    // may ask for; an entry that declares more fails as damaged.
    uint64_t MaxDictionarySize = kDefaultDictionaryLimit;
    // Every message the component shows goes through here (OnHandleMessage,
    // else a message box).
    int PresentMessage(int messageID, const std::string& msg1, const std::string& msg2,
                       uint32_t flags);

    // ------------------------------------------------------------ multi-part sets
    // Parts are numbered from 1 here, as the user sees them.
    // Fires OnGetNextDisk, else runs DefaultDiskPrompt; an empty name cancels.
    void AskForDisk(int partNumber, std::string& fName);
    // "Please insert disk N of the multi-disk set." with OK and Cancel (in
    // mpDisks only); Cancel empties fName.
    void DefaultDiskPrompt(TObject* sender, int partNumber, std::string& fName);
    // In mpDisks: whether the volume label of the disk in the drive ends in
    // the part number ("001" for part 1).
    bool VolumeLabelMatches(int partNumber);
    // Fires OnFileNameForSplitPart, else runs DefaultSplitPartName; fName
    // arrives holding SplitBaseName.
    void SplitPartName(std::string& fName, int partNumber, TSplitPartType splitType);
    void DefaultSplitPartName(TObject* sender, std::string& fName, int partNumber,
                              TSplitPartType splitType);
    // The stem of the part names of a set named name: the name less the
    // extension of its file-name part ("arch" of "arch.zip").
    static std::string SplitStemOf(const std::string& name);

  protected:
    class ArchiveCursor;
    // Reads the end record and the central directory through a cursor of its
    // own; the steps below are its parts.
    void LoadDirectory();
    bool FindEndRecord(ArchiveCursor& cursor);
    void EnterCentralDirectory(ArchiveCursor& cursor);
    void HandleMissingEndRecord(ArchiveCursor& cursor);
    int64_t FindExtraBytes(ArchiveCursor& cursor);
    bool CentralHeaderAt(ArchiveCursor& cursor, int64_t position);
    bool LoadCentralRecords(ArchiveCursor& cursor);
    void RefuseOverlappedComponents(ArchiveCursor& cursor);
    bool AddCentralRecord(ArchiveCursor& cursor, TZipHeaderInfo*& lastWithExtra);
    void LoadUncountedRecords(ArchiveCursor& cursor, TZipHeaderInfo*& lastWithExtra);
    bool ReadCentralRecord(ArchiveCursor& cursor, TZipHeaderInfo& record,
                           TZipHeaderInfo*& lastWithExtra);
    void MergeCentralRecords(ArchiveCursor& cursor);
    void ReadCommentInPlace(ArchiveCursor& cursor, TZipHeaderInfo& entry);
    void ReadMultiPartComment(ArchiveCursor& cursor);
    [[noreturn]] void FailBadArchive();
    int64_t FindFirstLocalHeader(TStream& stream);
    bool RebuildFromLocalHeaders(TStream& stream);
    // Pumps messages (when DoProcessMessages), then acts on a cancel request
    // (EUserCanceled) and, when honourPause, on a pause.
    void CheckForCancel(bool honourPause = true);
    void FreeDirectory();
    TDateTime ArchiveFileDate() const;
    void ValidateIndex(int32_t index) const;
    // Reads entry's comment from its central header, restoring the position.
    void ReadFileCommentOf(TZipHeaderInfo& entry);

    // Multi-part sets: which kind of set this is, and opening a part
    // (numbered from 1); the cursor that asks owns the part's stream.
    virtual void DecideMultiPartMode();
    virtual std::unique_ptr<TStream> OpenPart(int32_t partNumber);
    std::unique_ptr<TStream> OpenNextPart() { return OpenPart(CurrentPart + 2); }
    std::string FindDisk(int32_t partNumber);
    std::string FindSplitPart(int32_t partNumber);
    // The medium of the archive at path (tests answer for the platform).
    virtual bool IsRemovableDrive(const std::string& root);
    virtual std::string GetVolumeLabel(const std::string& root);

    class EntryIO;
    class EntryExtraction;
    struct RunState;
    int RunExtraction();
    void MarkSelectedEntries(RunState& run);
    void ExtractEntry(int32_t fileIndex, RunState& run);
    // After the entries: the symbolic links, then the folders' attributes
    // and times, deepest first.
    void MakeDeferredLinks(RunState& run);
    void FinishDeferredFolders(RunState& run);
    enum class LinkOutcome : uint8_t { Made, CannotCreate, LeadsOutside };
    LinkOutcome MakeDeferredLink(const std::string& path, const std::string& target);
    void DiscountSkippedEntry(const TZipHeaderInfo& working);
    // Reads and deciphers the 12-byte encryption header at the archive's
    // position; returns its last byte.
    uint8_t ReadEncryptionHeader(TStream& archive, const std::string& password);
    std::unique_ptr<ZipCryptoKeys> FKeys;  // the cipher of the entry in hand

    std::string FZipName;
    std::string FDestDir;
    std::string FRootDir;
    TStrings FFilesList;
    std::unique_ptr<TSortedZip> FDirectoryList;
    std::unique_ptr<TSortedZip> FSeparateView;  // SortedView when not DirectoryList
    TSortedZip* FSortedView = nullptr;
    std::unique_ptr<TLFNFileStream> FArchiveStream;
    std::unique_ptr<TZipHeaderInfo> FWorkingRecord;
    TMultiPartMode FMultiPartMode = mpNone;
    bool FCheckVolumeLabels = true;
};

}  // namespace quarlen
