// The program block against a fake application back end.
#include "Application.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ShellFakes.h"

namespace quarlen::test {
namespace {

class FakeApplication : public TApplicationBackend {
  public:
    FakeApplication() : Window(Log), Host(Log) {
        Window.OnMaximize = [this] {
            if (OnResize) OnResize();
        };
        Window.OnClose = [this] {
            if (OnClose) OnClose();
        };
    }
    void Initialize() override { Log.push_back("Initialize"); }
    void SetTitle(const std::string& title) override { Log.push_back("SetTitle " + title); }
    TMainWindow& MainWindow() override { return Window; }
    TFlashHost& FlashHost() override { return Host; }
    void SetFormEvents(std::function<void()> onResize, std::function<void()> onClose) override {
        OnResize = std::move(onResize);
        OnClose = std::move(onClose);
    }
    void ShowMainWindow() override { Log.push_back("ShowMainWindow"); }
    void Run() override {
        Log.push_back("Run");
        if (DuringRun) DuringRun();
    }
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override {
        Log.push_back("App" + FakeWindow::BoxEntry(text, title, flags));
        return IDOK;
    }

    CallLog Log;
    FakeWindow Window;
    FakeFlashHost Host;
    std::function<void()> OnResize;
    std::function<void()> OnClose;
    std::function<void()> DuringRun;
};

TEST(ApplicationBlock, FailedLaunchReportsThenTheHandlerShowsTheException) {
    ShellEnvironment env;
    const std::string ours = env.Shared();
    ASSERT_EQ(::mkdir(env.Cache.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(env.Root.Path().c_str(), ours.c_str()), 0);

    FakeApplication app;
    EXPECT_EQ(RunApplication(app), 0);
    const CallLog expected = {
        "Initialize",
        "SetTitle Quarlen",
        "ShowMainWindow",
        "Maximize",
        "SetBounds 0,0,688,453",
        "Hide",
        "Show",
        "SetFocus",
        FakeWindow::BoxEntry("Fail to play!", "Quarlen"),
        "Close",
        "App" + FakeWindow::BoxEntry(
                    "No private folder for temporary files: \"" + ours + "\": a symbolic link.",
                    "Quarlen"),
        "Run",
    };
    EXPECT_EQ(app.Log, expected);
}

TEST(ApplicationBlock, ExceptionInAnEventGoesToTheHandlerAndTheLoopGoesOn) {
    ShellEnvironment env;
    ASSERT_EQ(::mkdir(env.Cache.c_str(), 0700), 0);
    WriteFile(env.Shared(), "a file: the launch fails early");
    FakeApplication app;
    app.DuringRun = [&] {
        app.Host.BoundsError = "Resize went wrong.";
        app.OnResize();
        app.Log.push_back("still running");
    };
    RunApplication(app);
    ASSERT_GE(app.Log.size(), 3u);
    const CallLog tail(app.Log.end() - 3, app.Log.end());
    const CallLog expected = {
        "SetBounds 0,0,688,453",
        "App" + FakeWindow::BoxEntry("Resize went wrong.", "Quarlen"),
        "still running",
    };
    EXPECT_EQ(tail, expected);
}

TEST(ApplicationBlock, HandlerTextEndsInOneFullStop) {
    EXPECT_EQ(ExceptionBoxText("Disk full"), "Disk full.");
    EXPECT_EQ(ExceptionBoxText("Not a valid zip file!"), "Not a valid zip file!.");
    EXPECT_EQ(ExceptionBoxText("Fail to create directory: \r\n\r\n\"/t/offline3/\""),
              "Fail to create directory: \r\n\r\n\"/t/offline3/\".");
    EXPECT_EQ(ExceptionBoxText("Done."), "Done.");
    EXPECT_EQ(ExceptionBoxText(""), ".");
}

}  // namespace
}  // namespace quarlen::test
