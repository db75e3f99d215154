// The launch end to end on real files under a private temporary folder, with
// fakes for the window and the Flash host: what the user sees, in order, and
// what is left behind.
#include "MainFrm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ShellFakes.h"
#include "ZipBuilder.h"

namespace quarlen::test {
namespace {

const std::string kImage = "MZ fake program image\x01\x02\x03" + std::string(300, 'i');
const std::string kIndexHtml =
    "<html>\r\n<head>\r\n<title>My Book</title>\r\n</head>\r\n<body>\r\n"
    "<embed src=\"main?page=5\" width=\"100%\">\r\n</body>\r\n</html>\r\n";

ZipEntrySpec Deflated(const std::string& name, const std::string& data) {
    ZipEntrySpec entry = Entry(name, data);
    entry.deflate = true;
    return entry;
}

std::string Publication() {
    ZipSpec spec;
    spec.entries = {Deflated("main.swf", "FWS" + std::string(5000, 'm')),
                    Entry("index.html", kIndexHtml), Entry("pics/cover.png", "PNG data"),
                    Entry("README", "no dot in this path: not unpacked")};
    return BuildZip(spec);
}

std::vector<std::string> Boxes(const CallLog& log) {
    std::vector<std::string> boxes;
    for (const std::string& call : log)
        if (call.rfind("MessageBox", 0) == 0) boxes.push_back(call);
    return boxes;
}

struct Launch {
    explicit Launch(const ShellEnvironment& env)
        : Window(Log), Host(Log), Form(Window, Host, env.Exe()) {
        Window.OnClose = [this] { Form.FormClose(); };
        Form.FormCreate();
    }
    // Runs the launch; returns the message of an exception that left it.
    std::string Run() {
        try {
            Result = Form.LaunchPublication();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }
    CallLog Log;
    FakeWindow Window;
    FakeFlashHost Host;
    TestForm Form;
    bool Result = false;
};

TEST(MainFrmLaunch, WellFormedPlayerPlaysTheMovieFromTheWorkingFolder) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    // Left over from an earlier run: must not mix with the new publication.
    ASSERT_EQ(::mkdir(env.WorkFolder().c_str(), 0700), 0);
    WriteFile(env.WorkFolder() + "/stale.swf", "old");

    Launch launch(env);
    EXPECT_EQ(launch.Run(), "");
    EXPECT_TRUE(launch.Result);
    EXPECT_EQ(launch.Form.WorkFolder(), env.Run + "/offline3/");
    const CallLog expected = {"SetCaption Quarlen - My Book",
                              "SetMovie " + env.WorkFolder() + "/main.swf?page=5", "Play"};
    EXPECT_EQ(launch.Log, expected);
    EXPECT_EQ(launch.Window.Caption(), "Quarlen - My Book");
    EXPECT_FALSE(Exists(env.Archive())) << "the temporary archive is deleted";
    EXPECT_EQ(ReadFile(env.WorkFolder() + "/main.swf"), "FWS" + std::string(5000, 'm'));
    EXPECT_EQ(ReadFile(env.WorkFolder() + "/pics/cover.png"), "PNG data");
    EXPECT_FALSE(Exists(env.WorkFolder() + "/README"));
    EXPECT_FALSE(Exists(env.WorkFolder() + "/stale.swf"));

    launch.Form.FormClose();
    EXPECT_FALSE(Exists(env.WorkFolder()));
}

TEST(MainFrmLaunch, PublicationWithoutIndexPlaysPageOneAndKeepsTheCaption) {
    ShellEnvironment env;
    ZipSpec spec;
    spec.entries = {Entry("main.swf", "FWS")};
    WriteFile(env.Exe(), PlayerFile(kImage, BuildZip(spec)));
    Launch launch(env);
    EXPECT_EQ(launch.Run(), "");
    const CallLog expected = {"SetMovie " + env.WorkFolder() + "/main.swf?page=1", "Play"};
    EXPECT_EQ(launch.Log, expected);
    EXPECT_EQ(launch.Window.Caption(), "Quarlen");
}

TEST(MainFrmLaunch, ShowMaximizesBeforeTheLaunch) {
    ShellEnvironment env;  // no player file: the launch fails
    Launch launch(env);
    launch.Form.FormShow();
    const CallLog expected = {"Maximize", FakeWindow::BoxEntry("Fail to play!", "Quarlen"),
                              "Close"};
    EXPECT_EQ(launch.Log, expected);
}

TEST(MainFrmLaunch, NamesComeFromTheUnseededGenerator) {
    TRandomGenerator generator;
    EXPECT_EQ(generator.Random(9), 0);
    EXPECT_EQ(generator.Random(100), 3);
    EXPECT_EQ(generator.RandSeed, 134775814u);
}

enum class ArchiveLeft { Absent, Empty, Partial, Whole };

struct FailureRow {
    const char* cause;
    std::function<void(const ShellEnvironment&, Launch&)> arrange;
    // Message boxes in order, as (text, title); "@" in a text stands for the
    // player file's path.
    std::vector<std::pair<std::string, std::string>> boxes;
    std::string exception;  // what the application's handler gets; empty: none
    ArchiveLeft archive;
    bool folderNamed;
    bool nonRootOnly = false;
};

ZipSpec OnlyEntries(std::vector<ZipEntrySpec> entries) {
    ZipSpec spec;
    spec.entries = std::move(entries);
    return spec;
}

void WritePlayer(const ShellEnvironment& env, const ZipSpec& spec) {
    WriteFile(env.Exe(), PlayerFile(kImage, BuildZip(spec)));
}

TEST(MainFrmLaunch, EachFailureReportsAndLeavesWhatItShould) {
    const std::pair<std::string, std::string> failToPlay = {"Fail to play!", "Quarlen"};
    const std::vector<FailureRow> rows = {
        {"no file at the executable path",
         [](auto&, auto&) {},
         {failToPlay},
         "",
         ArchiveLeft::Absent,
         false},
        {"trailer of letters",
         [](auto& env, auto&) { WriteFile(env.Exe(), kImage + "abcdefghij"); },
         {failToPlay},
         "",
         ArchiveLeft::Absent,
         false},
        {"negative trailer",
         [](auto& env, auto&) { WriteFile(env.Exe(), kImage + "-000000005"); },
         {failToPlay},
         "",
         ArchiveLeft::Absent,
         false},
        {"error reading the trailer",
         [](auto& env, auto&) { WriteFile(env.Exe(), "short"); },
         {failToPlay},
         "Read beyond end of file",
         ArchiveLeft::Absent,
         false},
        {"error while copying: offset inside the trailer",
         [](auto& env, auto&) {
             WriteFile(env.Exe(), kImage + Format("%010zu", kImage.size() + 5));
         },
         {{"Fail to generate file \"@\"" + Format("I/O error %d", EINVAL), "Quarlen"}, failToPlay},
         "",
         ArchiveLeft::Partial,
         false},
        {"archive missing after the copy",
         [](auto&, auto& launch) { launch.Form.CopyClaimsSuccess = true; },
         {failToPlay},
         "",
         ArchiveLeft::Absent,
         false},
        {"empty copy",
         [](auto& env, auto&) { WriteFile(env.Exe(), PlayerFile(kImage, "")); },
         {failToPlay},
         "",
         ArchiveLeft::Empty,
         false},
        {"working folder cannot be created",
         [](auto& env, auto&) {
             WritePlayer(env, OnlyEntries({Entry("main.swf", "FWS")}));
             WriteFile(env.WorkFolder(), "a file in the folder's place");
         },
         {failToPlay},
         "Fail to create directory: \r\n\r\n\"@run/offline3/\"",
         ArchiveLeft::Whole,
         true},
        {"the reader raises",
         [](auto& env, auto&) { WriteFile(env.Exe(), PlayerFile(kImage, std::string(200, 'z'))); },
         {failToPlay},
         "Incomplete Zip File",
         ArchiveLeft::Whole,
         true},
        {"nothing extracted",
         [](auto& env, auto&) { WritePlayer(env, OnlyEntries({Entry("README", "text")})); },
         {failToPlay},
         "",
         ArchiveLeft::Absent,
         true},
        {"no main.swf",
         [](auto& env, auto&) {
             WritePlayer(env,
                         OnlyEntries({Entry("index.html", kIndexHtml), Entry("other.swf", "FWS")}));
         },
         {failToPlay},
         "",
         ArchiveLeft::Absent,
         true},
        {"index.html cannot be read",
         [](auto& env, auto&) {
             ZipEntrySpec index = Entry("index.html", kIndexHtml);
             index.externalAttributes = 0x80000000;  // a regular file with mode 0000
             WritePlayer(env, OnlyEntries({Entry("main.swf", "FWS"), index}));
         },
         {failToPlay},
         "Cannot open file \"@run/offline3/index.html\". Permission denied",
         ArchiveLeft::Whole,
         true,
         /*nonRootOnly=*/true},
        {"the host raises in Play",
         [](auto& env, auto& launch) {
             WritePlayer(env,
                         OnlyEntries({Entry("main.swf", "FWS"), Entry("index.html", kIndexHtml)}));
             launch.Host.PlayError = "Flash says no";
         },
         {{"Fail to play!", "Quarlen - My Book"}},
         "Flash says no",
         ArchiveLeft::Whole,
         true},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.cause);
        if (row.nonRootOnly && RunningAsRoot()) continue;
        ShellEnvironment env;
        Launch launch(env);
        row.arrange(env, launch);
        const std::string exception = launch.Run();

        auto expand = [&](std::string text) {
            for (size_t at; (at = text.find("@run/")) != std::string::npos;)
                text.replace(at, 5, env.Run + "/");
            for (size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, env.Exe());
            return text;
        };
        std::vector<std::string> expectedBoxes;
        for (const auto& [text, title] : row.boxes)
            expectedBoxes.push_back(FakeWindow::BoxEntry(expand(text), title));
        EXPECT_EQ(Boxes(launch.Log), expectedBoxes);
        EXPECT_EQ(launch.Log.back(), "Close") << "the window is asked to close last";
        EXPECT_EQ(exception, expand(row.exception));
        EXPECT_FALSE(launch.Result);

        switch (row.archive) {
            case ArchiveLeft::Absent:
                EXPECT_FALSE(Exists(env.Archive()));
                break;
            case ArchiveLeft::Empty:
                EXPECT_TRUE(Exists(env.Archive()));
                EXPECT_EQ(ReadFile(env.Archive()), "");
                break;
            case ArchiveLeft::Partial:
                EXPECT_TRUE(Exists(env.Archive()));
                EXPECT_EQ(ReadFile(env.Archive()).size(), 5u);
                break;
            case ArchiveLeft::Whole:
                EXPECT_TRUE(Exists(env.Archive()));
                EXPECT_GT(ReadFile(env.Archive()).size(), 0u);
                break;
        }
        EXPECT_EQ(launch.Form.WorkFolder().empty(), !row.folderNamed);
        // Closing (in the failure report) removed the working folder; a file in
        // its place is not the launch's to delete.
        EXPECT_FALSE(DirectoryExists(env.WorkFolder()));
        if (std::string(row.cause) == "working folder cannot be created") {
            EXPECT_EQ(ReadFile(env.WorkFolder()), "a file in the folder's place");
        }
    }
}

TEST(MainFrmLaunch, FailureLeavesTheLinkTargetOfAPlantedArchiveAlone) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    const std::string victim = env.Root.Path() + "/victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), env.Archive().c_str()), 0);
    Launch launch(env);
    EXPECT_EQ(launch.Run(), "");
    const std::vector<std::string> expected = {
        FakeWindow::BoxEntry("Fail to generate file \"" + env.Exe() + "\"File access denied",
                             "Quarlen"),
        FakeWindow::BoxEntry("Fail to play!", "Quarlen")};
    EXPECT_EQ(Boxes(launch.Log), expected);
    EXPECT_EQ(ReadFile(victim), "precious");
}

TEST(MainFrmResize, HostFillsThePanelThenIsShownAndFocused) {
    CallLog log;
    FakeWindow window(log);
    FakeFlashHost host(log);
    TMainForm form(window, host);
    window.Width = 1920;
    window.Height = 1040;
    form.FormResize();
    window.Width = 688;
    window.Height = 453;
    form.FormResize();
    const CallLog expected = {"SetBounds 0,0,1920,1040", "Hide", "Show", "SetFocus",
                              "SetBounds 0,0,688,453",   "Hide", "Show", "SetFocus"};
    EXPECT_EQ(log, expected);
}

TEST(MainFrmClose, WithoutANamedFolderDeletesNothing) {
    ShellEnvironment env;
    ASSERT_EQ(::mkdir(env.WorkFolder().c_str(), 0700), 0);
    WriteFile(env.WorkFolder() + "/keep.txt", "x");
    Launch launch(env);
    launch.Form.FormClose();
    EXPECT_EQ(ReadFile(env.WorkFolder() + "/keep.txt"), "x");
}

TEST(MainFrmClose, RemovesTheWorkingFolderOrFindsItGone) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    Launch launch(env);
    ASSERT_EQ(launch.Run(), "");
    ASSERT_TRUE(DirectoryExists(env.WorkFolder()));
    WriteFile(env.WorkFolder() + "/pics/.hidden", "h");
    launch.Form.FormClose();
    EXPECT_FALSE(Exists(env.WorkFolder()));
    EXPECT_TRUE(DirectoryExists(env.Run)) << "the temporary folder itself stays";
    launch.Form.FormClose();  // already gone: nothing to do
    EXPECT_FALSE(Exists(env.WorkFolder()));
}

}  // namespace
}  // namespace quarlen::test
