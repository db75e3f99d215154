// TMainForm: the player's main window logic, free of any toolkit. It copies
// the archive appended to the program's own file into a temporary file,
// unpacks it into a working folder, reads the start page and the title from
// index.html and hands main.swf to the Flash host. It talks to the window and
// the host only through TMainWindow and TFlashHost, so tests drive it with
// fakes and each toolkit supplies the real ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Random.h"
#include "ShellInterfaces.h"
#include "SysUtils.h"

namespace quarlen {

class TInstanceFolder;
class TZipReader;

constexpr const char* kApplicationTitle = "Quarlen";
constexpr const char* kStrFailToPlay = "Fail to play!";
constexpr const char* kStrFailToGenerate = "Fail to generate file ";
constexpr const char* kStrFailToCreateDir = "Fail to create directory: ";

class TMainForm {
  public:
    TMainForm(TMainWindow& window, TFlashHost& flashHost);
    virtual ~TMainForm();
    TMainForm(const TMainForm&) = delete;
    TMainForm& operator=(const TMainForm&) = delete;

    // Event handlers, called by the toolkit's back end.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormClose();

    // The working folder's path (ending in a backslash), empty until the
    // launch names it.
    const std::string& WorkFolder() const { return FWorkFolder; }

    // The steps of the launch; public so that tests can take them one by one.
    bool LaunchPublication();
    bool ExtractArchive(const std::string& archivePath, const std::string& destFolder);
    virtual bool CopyOutArchive(const std::string& source, const std::string& dest);
    int32_t ReadTrailerOffset(const std::string& exePath);
    std::string GetTempFolder();
    int64_t FileSizeOf(const std::string& path);
    void ClearFolder(const std::string& path);
    std::string TextBetween(const std::string& text, std::string startMarker,
                            std::string endMarker);
    int32_t ReadStartPage(const std::string& path);

  protected:
    // The running program's file, as the system reports it.
    virtual std::string ExecutablePath() const;
    // Lets window messages through during the copy-out; false once the
    // window has been closed, which ends the copy.
    bool PumpDuringCopy();

  private:
    bool UnpackAndPlay();
    bool UnpackPublication(const std::string& tempFolder);
    void CreateWorkFolder();
    void StartMovie();
    void ReportFailure();
    void RemoveWorkFolders();
    void RemoveOwnFolder(const std::string& path);
    void AllowOwnerChanges(const std::string& path);

    TMainWindow& FWindow;
    TFlashHost& FFlashHost;
    TRandomGenerator FRandom;
    std::string FWorkFolder;
    // This player's own folder (the temporary folder), locked while it runs.
    std::unique_ptr<TInstanceFolder> FInstanceFolder;
    // A close that comes while the launch runs (from the messages the copy
    // and the reader let through) cancels the reader; the launch removes
    // the folders once it has stopped.
    bool FLaunching = false;
    bool FCloseRequested = false;
    TZipReader* FActiveReader = nullptr;
};

}  // namespace quarlen
