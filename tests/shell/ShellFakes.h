// Fakes of the window and the Flash host that write every call into one
// shared log, so that tests see the order across both; a private temporary
// folder per test; and a form whose executable path the test chooses.
#pragma once

#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "Hooks.h"
#include "MainFrm.h"
#include "TestSupport.h"
#include "UserFolders.h"

namespace quarlen::test {

using CallLog = std::vector<std::string>;

class FakeWindow : public TMainWindow {
  public:
    explicit FakeWindow(CallLog& log) : Log(log) {}
    std::string Caption() const override { return CaptionText; }
    void SetCaption(const std::string& caption) override {
        CaptionText = caption;
        Log.push_back("SetCaption " + caption);
    }
    void Maximize() override {
        Log.push_back("Maximize");
        if (OnMaximize) OnMaximize();
    }
    void Close() override {
        Log.push_back("Close");
        if (OnClose) OnClose();
    }
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override {
        Log.push_back(BoxEntry(text, title, flags));
        return IDOK;
    }
    int PanelWidth() const override { return Width; }
    int PanelHeight() const override { return Height; }

    static std::string BoxEntry(const std::string& text, const std::string& title,
                                uint32_t flags = MB_ICONERROR) {
        return "MessageBox [" + text + "] title [" + title + "] flags " + std::to_string(flags);
    }

    CallLog& Log;
    std::string CaptionText = kApplicationTitle;
    int Width = 688;
    int Height = 453;
    // What the real back end does: closing runs the close handler, maximizing
    // fires a resize.
    std::function<void()> OnClose;
    std::function<void()> OnMaximize;
};

class FakeFlashHost : public TFlashHost {
  public:
    explicit FakeFlashHost(CallLog& log) : Log(log) {}
    void SetMovie(const std::string& address) override {
        Movie = address;
        Log.push_back("SetMovie " + address);
    }
    void Play() override {
        Log.push_back("Play");
        if (PlayError) throw Exception(*PlayError);
    }
    void SetBounds(int left, int top, int width, int height) override {
        Log.push_back("SetBounds " + std::to_string(left) + "," + std::to_string(top) + "," +
                      std::to_string(width) + "," + std::to_string(height));
        if (BoundsError) throw Exception(*BoundsError);
    }
    void Hide() override { Log.push_back("Hide"); }
    void Show() override { Log.push_back("Show"); }
    void SetFocus() override { Log.push_back("SetFocus"); }

    CallLog& Log;
    std::string Movie;
    std::optional<std::string> PlayError;
    std::optional<std::string> BoundsError;
};

// A form with a chosen executable; it notes where the archive is copied to
// (inside its own folder), and optionally the copy-out claims success
// without writing anything, or something happens just before it.
class TestForm : public TMainForm {
  public:
    TestForm(TMainWindow& window, TFlashHost& host, std::string exePath)
        : TMainForm(window, host), ExePath(std::move(exePath)) {}
    bool CopyOutArchive(const std::string& source, const std::string& dest) override {
        CopiedTo = dest;
        if (BeforeCopy) BeforeCopy(CopiedTo);
        if (CopyClaimsSuccess) return true;
        return TMainForm::CopyOutArchive(source, dest);
    }
    // The player's own folder and what the launch puts there, in the
    // system's form; empty paths until the copy-out has begun.
    std::string Instance() const { return CopiedTo.substr(0, CopiedTo.rfind(kPathDelim) + 1); }
    std::string Archive() const { return CopiedTo; }
    std::string WorkDir() const { return CopiedTo.empty() ? "" : Instance() + "offline3"; }

    std::string ExePath;
    bool CopyClaimsSuccess = false;
    std::string CopiedTo;
    std::function<void(const std::string& dest)> BeforeCopy;

  protected:
    std::string ExecutablePath() const override { return ExePath; }
};

// Points XDG_CACHE_HOME at "cache" and TMPDIR at "tmp" inside a fresh
// temporary folder (only the second exists); restores both afterwards. On
// Windows the system's temporary folder (TMP) is "tmp", and the user's
// private folder is that folder itself.
class ShellEnvironment {
  public:
    ShellEnvironment() : FOldCache(Get("XDG_CACHE_HOME")), FOldTmp(Get(kTmpVariable)) {
        Cache = Root.Path() + kPathDelim + "cache";
        Tmp = Root.Path() + kPathDelim + "tmp";
        ForceDirectories(Tmp);
        SetEnvironment("XDG_CACHE_HOME", Cache);
        SetEnvironment(kTmpVariable, Tmp);
    }
    ~ShellEnvironment() {
        SetEnvironment("XDG_CACHE_HOME", FOldCache);
        SetEnvironment(kTmpVariable, FOldTmp);
    }
    ShellEnvironment(const ShellEnvironment&) = delete;
    ShellEnvironment& operator=(const ShellEnvironment&) = delete;

    // The user's private folder, which every player's own folder goes in.
#ifdef _WIN32
    std::string Shared() const {
        return Tmp;
    }
#else
    std::string Shared() const {
        return Cache + "/quarlen";
    }
#endif
    std::string Exe() const {
        return Root.File("player.exe");
    }
    // The names in the shared folder.
    std::vector<std::string> SharedEntries() const {
        return FolderNames(Shared());
    }

    TempDir Root;
    std::string Cache;
    std::string Tmp;

  private:
    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
#ifdef _WIN32
    static constexpr const char* kTmpVariable = "TMP";
#else
    static constexpr const char* kTmpVariable = "TMPDIR";
#endif
    std::optional<std::string> FOldCache;
    std::optional<std::string> FOldTmp;
};

// A player file: image, archive, then the ten-digit offset of the archive.
inline std::string PlayerFile(const std::string& image, const std::string& archive) {
    return image + archive + Format("%010zu", image.size());
}

inline bool Exists(const std::string& path) {
#ifdef _WIN32
    return FileGetAttr(path) != -1;
#else
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
#endif
}

// A form on fakes that share one call log.
struct Shell {
    Shell() : Window(Log), Host(Log), Form(Window, Host) {}
    CallLog Log;
    FakeWindow Window;
    FakeFlashHost Host;
    TMainForm Form;
};

}  // namespace quarlen::test
