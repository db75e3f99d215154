// The program block against a fake application back end.
#include "Application.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ShellFakes.h"

namespace quarlen::test {
namespace {

// Every backend call, together with the window's and Flash host's calls, goes into one Log, so
// that their relative order can be checked.
class FakeApplication : public TApplicationBackend {
  public:
    FakeApplication() : Window(Log), Host(Log) {
        // Maximizing the window triggers the form's resize handler, but only after SetFormEvents
        // has supplied one.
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
    // DuringRun stands for events that arrive while the message loop runs.
    void Run() override {
        Log.push_back("Run");
        if (DuringRun) DuringRun();
    }
    int MessageBox(const std::string& text, const std::string& title, uint32_t flags) override {
        Log.push_back("App" + FakeWindow::BoxEntry(text, title, flags));
        // Every box is answered with IDOK.
        return IDOK;
    }

    CallLog Log;
    FakeWindow Window;
    FakeFlashHost Host;
    std::function<void()> OnResize;
    std::function<void()> OnClose;
    std::function<void()> DuringRun;
};

// Keeps the launch from its private folder, so that it fails early; returns
// the start of the message the failure raises. On POSIX a link stands in the
// folder's place, on Windows the temporary folder lies below a file.
std::string BlockThePrivateFolder(ShellEnvironment& env) {
    const std::string prefix = "No private folder for temporary files: \"";
#ifdef _WIN32
    // A file stands where a folder on the TMP path would have to be, so the private folder cannot
    // be created below it.
    WriteFile(env.Tmp + ".file", "a file");
    const std::string below = env.Tmp + ".file\\tmp";
    SetEnvironment("TMP", below);
    return prefix + below + "\\\": ";
#else
    // The cache folder exists, but a symbolic link to the test root stands at the shared path, and
    // the launch refuses it.
    EXPECT_EQ(::mkdir(env.Cache.c_str(), 0700), 0);
    EXPECT_EQ(::symlink(env.Root.Path().c_str(), env.Shared().c_str()), 0);
    return prefix + env.Shared() + "\": a symbolic link.";
#endif
}

TEST(ApplicationBlock, FailedLaunchReportsThenTheHandlerShowsTheException) {
    ShellEnvironment env;
    const std::string message = BlockThePrivateFolder(env);

    FakeApplication app;
    // A failed launch still returns 0.
    EXPECT_EQ(RunApplication(app), 0);
    // The window is sized to 688 by 453 at the origin and shown before playing fails; the "Fail to
    // play!" box comes before Close.
    const CallLog before = {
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
    };
    // After that sequence come exactly two entries: the handler's box, then the loop.
    ASSERT_EQ(app.Log.size(), before.size() + 2);
    EXPECT_EQ(CallLog(app.Log.begin(), app.Log.begin() + before.size()), before);
    // The handler's box, in which the system's own text of the reason may
    // follow the message; then the loop.
    const std::string& box = app.Log[before.size()];
    // Only the start of the box text is compared, because the system's own text after the message
    // differs between systems.
    EXPECT_EQ(box.rfind("AppMessageBox [" + message, 0), 0u) << box;
    EXPECT_EQ(box.substr(box.find("] title [")), "] title [Quarlen] flags 16");
    EXPECT_EQ(app.Log.back(), "Run");
}

TEST(ApplicationBlock, ExceptionInAnEventGoesToTheHandlerAndTheLoopGoesOn) {
    ShellEnvironment env;
    BlockThePrivateFolder(env);
    FakeApplication app;
    // The resize handler throws inside the loop. The handler's box must appear, and the code after
    // the event must still run.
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

// A full stop is added unless the text already ends in one; an exclamation mark still gets one,
// and an empty text becomes a single full stop.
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
