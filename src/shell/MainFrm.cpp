// The main window's handlers and the launch. Everything runs on the main
// thread; the launch runs synchronously inside FormShow.
#include "MainFrm.h"

#include "FileSystem.h"
#include "Hooks.h"
#include "InstanceFolder.h"
#include "ScopedValue.h"
#include "UserFolders.h"
#include "ZipReader.h"

namespace quarlen {

namespace {

// Deletes a file when the scope ends, however it ends.
class TFileRemover {
  public:
    explicit TFileRemover(std::string path) : FPath(std::move(path)) {}
    ~TFileRemover() { DeleteFile(FPath); }
    TFileRemover(const TFileRemover&) = delete;
    TFileRemover& operator=(const TFileRemover&) = delete;

  private:
    std::string FPath;
};

}  // namespace

TMainForm::TMainForm(TMainWindow& window, TFlashHost& flashHost)
    : FWindow(window), FFlashHost(flashHost) {}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate() {
    FWorkFolder.clear();
}

void TMainForm::FormShow() {
    FWindow.Maximize();
    LaunchPublication();
}

void TMainForm::FormResize() {
    FFlashHost.SetBounds(0, 0, FWindow.PanelWidth(), FWindow.PanelHeight());
    FFlashHost.Hide();
    FFlashHost.Show();
    FFlashHost.SetFocus();
}

void TMainForm::FormClose() {
    FCloseRequested = true;
    // The launch is in the middle of its work: stop the reader and let the
    // launch clean up once nothing writes into the folder any more.
    if (FLaunching) {
        if (FActiveReader != nullptr) FActiveReader->RequestCancel();
        return;
    }
    RemoveWorkFolders();
}

void TMainForm::RemoveWorkFolders() {
    if (!FWorkFolder.empty() && DirectoryExists(FWorkFolder)) RemoveOwnFolder(FWorkFolder);
    if (!FInstanceFolder) return;
    RemoveOwnFolder(GetTempFolder());
    FInstanceFolder.reset();
}

std::string TMainForm::ExecutablePath() const {
    return ExecutableFileName();
}

bool TMainForm::PumpDuringCopy() {
    ProcessMessages();
    return !FCloseRequested;
}

void TMainForm::ReportFailure() {
    FWindow.MessageBox(kStrFailToPlay, FWindow.Caption(), MB_OK | MB_ICONERROR);
    FWindow.Close();
}

bool TMainForm::LaunchPublication() {
    if (FCloseRequested) return false;  // closed before it could start
    bool success = false;
    try {
        const ScopedValue<bool> launching(FLaunching, true);
        success = UnpackAndPlay();
    } catch (...) {
        // A close during the launch ends it; that is the user's wish, not a failure.
        if (FCloseRequested) {
            RemoveWorkFolders();
            return false;
        }
        // The failure report comes first: the application's handler shows
        // the exception afterwards.
        ReportFailure();
        throw;
    }
    if (!success && !FCloseRequested) ReportFailure();
    if (FCloseRequested) RemoveWorkFolders();
    return success;
}

bool TMainForm::UnpackAndPlay() {
    const std::string tempFolder = GetTempFolder();
    if (!UnpackPublication(tempFolder) || FCloseRequested) return false;
    if (!FileExists(FWorkFolder + "main.swf")) return false;
    StartMovie();
    return true;
}

bool TMainForm::UnpackPublication(const std::string& tempFolder) {
    const std::string archivePath = tempFolder + Format("offline%d.zip", FRandom.Random(9));
    // The copy goes as soon as the unpacking is over, whichever way it ends.
    const TFileRemover archive(archivePath);
    if (!CopyOutArchive(ExecutablePath(), archivePath) || FCloseRequested ||
        !FileExists(archivePath) || FileSizeOf(archivePath) <= 0)
        return false;
    FWorkFolder = tempFolder + Format("offline%d", FRandom.Random(100)) + kPathDelim;
    CreateWorkFolder();
    return ExtractArchive(archivePath, FWorkFolder);
}

void TMainForm::CreateWorkFolder() {
    if (!DirectoryExists(FWorkFolder) && !ForceDirectories(FWorkFolder))
        throw Exception(std::string(kStrFailToCreateDir) + "\r\n\r\n\"" + FWorkFolder + "\"");
    ClearFolder(FWorkFolder);
}

void TMainForm::StartMovie() {
    const int32_t startPage = ReadStartPage(FWorkFolder + "index.html");
    FFlashHost.SetMovie(FWorkFolder + "main.swf" + Format("?page=%d", startPage));
    FFlashHost.Play();
}

bool TMainForm::ExtractArchive(const std::string& archivePath, const std::string& destFolder) {
    TZipReader zip(nullptr);
    const ScopedValue<TZipReader*> active(FActiveReader, &zip);
    zip.SetZipName(archivePath);
    zip.ReadDirectory();
    zip.FilesList().Add("*.*");
    zip.DoAll = false;
    zip.SetDestDir(destFolder);
    zip.RecreateDirs = true;
    zip.RetainAttributes = true;
    return zip.ExtractSelected() > 0;
}

}  // namespace quarlen
