// Fakes of the window and the Flash host that write every call into one
// shared log, so that tests see the order across both; a private temporary
// folder per test; and a form whose executable path the test chooses.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Hooks.h"
#include "MainFrm.h"
#include "TestSupport.h"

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

// A form with a chosen executable, and optionally a copy-out that claims
// success without writing anything.
class TestForm : public TMainForm {
  public:
    TestForm(TMainWindow& window, TFlashHost& host, std::string exePath)
        : TMainForm(window, host), ExePath(std::move(exePath)) {}
    bool CopyOutArchive(const std::string& source, const std::string& dest) override {
        if (CopyClaimsSuccess) return true;
        return TMainForm::CopyOutArchive(source, dest);
    }
    std::string ExePath;
    bool CopyClaimsSuccess = false;

  protected:
    std::string ExecutablePath() const override { return ExePath; }
};

// Points XDG_RUNTIME_DIR at a private folder "run" and TMPDIR at "tmp", both
// inside a fresh temporary folder; restores both afterwards.
class ShellEnvironment {
  public:
    ShellEnvironment() : FOldRuntime(Get("XDG_RUNTIME_DIR")), FOldTmp(Get("TMPDIR")) {
        Run = Root.Path() + "/run";
        Tmp = Root.Path() + "/tmp";
        ::mkdir(Run.c_str(), 0700);
        ::mkdir(Tmp.c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", Run.c_str(), 1);
        ::setenv("TMPDIR", Tmp.c_str(), 1);
    }
    ~ShellEnvironment() {
        Restore("XDG_RUNTIME_DIR", FOldRuntime);
        Restore("TMPDIR", FOldTmp);
    }
    ShellEnvironment(const ShellEnvironment&) = delete;
    ShellEnvironment& operator=(const ShellEnvironment&) = delete;

    std::string Archive() const { return Run + "/offline0.zip"; }
    std::string WorkFolder() const { return Run + "/offline3"; }
    std::string Exe() const { return Root.Path() + "/player.exe"; }

    TempDir Root;
    std::string Run;
    std::string Tmp;

  private:
    static std::optional<std::string> Get(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> FOldRuntime;
    std::optional<std::string> FOldTmp;
};

// A player file: image, archive, then the ten-digit offset of the archive.
inline std::string PlayerFile(const std::string& image, const std::string& archive) {
    return image + archive + Format("%010zu", image.size());
}

inline bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Permission tests mean nothing to root, who may read and delete anything.
inline bool RunningAsRoot() {
    return ::geteuid() == 0;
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
