// The main window's handlers and the launch. Everything runs on the main
// thread; the launch runs synchronously inside FormShow.
#include "MainFrm.h"

#include "FileSystem.h"
#include "Hooks.h"
#include "UserFolders.h"
#include "ZipReader.h"

namespace quarlen {

TMainForm::TMainForm(TMainWindow& window, TFlashHost& flashHost)
    : FWindow(window), FFlashHost(flashHost) {}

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
    if (FWorkFolder.empty() || !DirectoryExists(FWorkFolder)) return;
    ClearFolder(FWorkFolder);
    RemoveDir(FWorkFolder);  // refused while something inside could not be deleted
}

std::string TMainForm::ExecutablePath() const {
    return ExecutableFileName();
}

void TMainForm::ReportFailure() {
    FWindow.MessageBox(kStrFailToPlay, FWindow.Caption(), MB_OK | MB_ICONERROR);
    FWindow.Close();
}

bool TMainForm::LaunchPublication() {
    bool success = false;
    // The failure report comes first, also when an exception is on its way:
    // the application's handler shows that one afterwards.
    try {
        const std::string tempFolder = GetTempFolder();
        const std::string archivePath = tempFolder + Format("offline%d.zip", FRandom.Random(9));
        const std::string exePath = ExecutablePath();
        if (CopyOutArchive(exePath, archivePath) && FileExists(archivePath) &&
            FileSizeOf(archivePath) > 0) {
            FWorkFolder = tempFolder + Format("offline%d", FRandom.Random(100)) + kPathDelim;
            if (!DirectoryExists(FWorkFolder) && !ForceDirectories(FWorkFolder))
                throw Exception(std::string(kStrFailToCreateDir) + "\r\n\r\n\"" + FWorkFolder +
                                "\"");
            ClearFolder(FWorkFolder);
            const std::string movieFile = FWorkFolder + "main.swf";
            if (ExtractArchive(archivePath, FWorkFolder) && FileExists(movieFile)) {
                const int32_t startPage = ReadStartPage(FWorkFolder + "index.html");
                FFlashHost.SetMovie(movieFile + Format("?page=%d", startPage));
                FFlashHost.Play();
                success = true;
            }
            DeleteFile(archivePath);
        }
    } catch (...) {
        if (!success) ReportFailure();
        throw;
    }
    if (!success) ReportFailure();
    return success;
}

bool TMainForm::ExtractArchive(const std::string& archivePath, const std::string& destFolder) {
    TZipReader zip(nullptr);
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
