/*
 * Keeps the settings of an unzip component and a few actions shared by extraction. Setting a new
 * archive name drops everything read from the old archive (directory, end-of-central record,
 * stream, date), so it is read again on next use. A trailing '?' on the archive name, or a
 * destination of "?", asks the user through Hooks. Declining, or having no dialog hook, raises
 * EUserCanceled before anything changes. Long loops call CheckForCancel to pump messages, stop on
 * a cancel request and wait out a pause.
 */
#include "ZipReader.h"

#include "FileSystem.h"
#include "Hooks.h"
#include "ZipCrypto.h"

namespace quarlen {

namespace {

// File names differ in case only where the system's names do.
bool SameFileName(const std::string& a, const std::string& b) {
#ifdef _WIN32
    return SameText(a, b);
#else
    return a == b;
#endif
}

}  // namespace

TZipReader::TZipReader(TComponent* owner)
    : TComponent(owner),
      FKeys(std::make_unique<ZipCryptoKeys>()),
      FWorkingRecord(NewHeaderInfo()) {}

TZipReader::~TZipReader() {
    ForgetArchive();
}

void TZipReader::SetZipName(const std::string& value) {
    // At design time the name is only stored: nothing is reset and no dialog opens.
    if (Designing) {
        FZipName = value;
        return;
    }
    // An equal name keeps the directory already read. On Windows the comparison ignores case.
    if (SameFileName(value, FZipName)) return;
    std::string name = value;
    if (!value.empty() && value.back() == '?') {
        const std::string folder = ExtractFileDir(value.substr(0, value.size() - 1));
        const std::string initial = DirectoryExists(folder) ? folder : std::string("C:\\");
        std::string chosen;
        if (!Hooks().openFileDialog ||
            !Hooks().openFileDialog(kStrOpenZipFile, kStrOpenZipFilter, initial, chosen))
            throw EUserCanceled(kStrCanceledZipName);
        name = chosen;
    }
    FZipName = name;
    SplitBaseName = SplitStemOf(name);
    FreeDirectory();
    ArchiveDate = 0;
    EndCentral.Clear();
    FArchiveStream.reset();
    Rebuilt = false;
}

void TZipReader::SetDestDir(const std::string& value) {
    std::string dir = value;
    if (value == "?") {
        const std::string initial = DirectoryExists(FDestDir) ? FDestDir : std::string();
        std::string chosen;
        if (!Hooks().selectFolderDialog || !Hooks().selectFolderDialog(initial, chosen))
            throw EUserCanceled(kStrCanceledDestDir);
        dir = chosen;
    }
    // Only one trailing delimiter is dropped, so "out" plus a delimiter is stored as "out".
    if (!dir.empty() && dir.back() == kPathDelim) dir.pop_back();
    FDestDir = dir;
}

void TZipReader::SetRootDir(const std::string& value) {
    FRootDir = value;
    // An empty root stays empty, and "docs" gains the stored delimiter. The relative path list
    // then restarts holding just this root.
    if (!FRootDir.empty() && FRootDir.back() != kStoredPathDelim) FRootDir += kStoredPathDelim;
    RelativePathList.Clear();
    RelativePathList.Add(FRootDir);
}

void TZipReader::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TZipReader*>(source);
    if (other == nullptr) {
        TComponent::Assign(source);
        return;
    }
    // Self-assignment returns before either list is assigned onto itself.
    if (other == this) return;
    // Fields are set directly, not through the setters, so no dialog opens and no archive state is
    // reset.
    FZipName = other->FZipName;
    FDestDir = other->FDestDir;
    FRootDir = other->FRootDir;
    SortMode = other->SortMode;
    RecreateDirs = other->RecreateDirs;
    OverwriteMode = other->OverwriteMode;
    FFilesList.Assign(&other->FFilesList);
    RelativePathList.Assign(&other->RelativePathList);
    DoAll = other->DoAll;
    IncompleteZipMode = other->IncompleteZipMode;
    KeepZipOpen = other->KeepZipOpen;
    DoProcessMessages = other->DoProcessMessages;
    RetainAttributes = other->RetainAttributes;
    ReplaceReadOnly = other->ReplaceReadOnly;
    OnStartUnZipInfo = other->OnStartUnZipInfo;
    OnFilePercentDone = other->OnFilePercentDone;
    OnTotalPercentDone = other->OnTotalPercentDone;
    OnStartUnZip = other->OnStartUnZip;
    OnEndUnZip = other->OnEndUnZip;
    OnPromptForOverwrite = other->OnPromptForOverwrite;
    OnSkippingFile = other->OnSkippingFile;
    OnBadPassword = other->OnBadPassword;
    OnBadCRC = other->OnBadCRC;
    OnInCompleteZip = other->OnInCompleteZip;
    OnGetNextDisk = other->OnGetNextDisk;
    OnUnZipComplete = other->OnUnZipComplete;
    OnGetNextBuffer = other->OnGetNextBuffer;
    OnFileNameForSplitPart = other->OnFileNameForSplitPart;
}

void TZipReader::Loaded() {
    TComponent::Loaded();
    // Streamed properties are in place only now, so the working record takes the loaded OEMConvert
    // mode here.
    FWorkingRecord->OEMConvertMode = OEMConvert;
}

TZipHeaderInfo* TZipReader::NewHeaderInfo() const {
    auto* record = new TZipHeaderInfo();
    record->OEMConvertMode = OEMConvert;
    return record;
}

void TZipReader::ValidateIndex(int32_t index) const {
    if (index < 0 || index >= Count()) throw EListError(Format(kStrIndexOutOfRange, index));
}

std::string TZipReader::EntryFileName(int32_t index) const {
    ValidateIndex(index);
    // The index counts positions in the sorted view and is checked against Count() first.
    return FSortedView->Entry(index)->FileName;
}

int TZipReader::PresentMessage(int messageID, const std::string& msg1, const std::string& msg2,
                               uint32_t flags) {
    if (OnHandleMessage) {
        int result = 0;
        // The caller gets 0 when the handler leaves the result unchanged. With a handler set, no
        // message box is shown.
        OnHandleMessage(this, messageID, msg1, msg2, flags, result);
        return result;
    }
    return ShowMessageBox(msg1, msg2, flags);
}

void TZipReader::ProcessMessages() {
    quarlen::ProcessMessages();
}

void TZipReader::WaitWhilePaused() {
    // Sleeps at least once, then checks each second, pumping messages so that Paused can be
    // cleared.
    do {
        SleepMilliseconds(1000);
        ProcessMessages();
    } while (Paused);
}

void TZipReader::CheckForCancel(bool honourPause) {
    if (!DoProcessMessages) return;
    ProcessMessages();
    if (CancelRequested) {
        // The request is cleared before throwing, so the next run does not stop at once.
        CancelRequested = false;
        throw EUserCanceled(kStrUserAborted);
    }
    // A pause is waited out only when the caller asks for it. Nothing here runs unless
    // DoProcessMessages is set.
    if (honourPause && Paused) WaitWhilePaused();
}

}  // namespace quarlen
