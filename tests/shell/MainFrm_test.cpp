// The launch end to end on real files under a private temporary folder, with
// fakes for the window and the Flash host: what the user sees, in order, and
// what is left behind.
#include "MainFrm.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "InstanceFolder.h"
#include "ShellFakes.h"
#include "ZipBuilder.h"

namespace quarlen::test {
namespace {

// The bytes ahead of the archive in every player file built here; they are 324 bytes (24 before
// the run of 300 letters), and PlayerFile appends that length as the ten-digit trailer, so the
// archive starts right after them.
const std::string kImage = "MZ fake program image\x01\x02\x03" + std::string(300, 'i');
// Uses CRLF line ends; the launch is expected to take "My Book" as the title and page 5 from the
// embed's main?page=5.
const std::string kIndexHtml =
    "<html>\r\n<head>\r\n<title>My Book</title>\r\n</head>\r\n<body>\r\n"
    "<embed src=\"main?page=5\" width=\"100%\">\r\n</body>\r\n</html>\r\n";

// The same entry as Entry gives, but stored compressed, so a launch of Publication() unpacks one
// deflated entry next to stored ones.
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

// Keeps only the message-box calls of a log, in order; rfind from position 0 can only match at the
// start, so it is a prefix test.
std::vector<std::string> Boxes(const CallLog& log) {
    std::vector<std::string> boxes;
    for (const std::string& call : log)
        if (call.rfind("MessageBox", 0) == 0) boxes.push_back(call);
    return boxes;
}

// Members are built in declaration order, so Log exists before the fakes take a reference to it,
// and both fakes exist before the form. OnClose is wired before FormCreate, so a Close asked for
// by the form runs FormClose as the real back end does.
struct Launch {
    explicit Launch(const ShellEnvironment& env)
        : Window(Log), Host(Log), Form(Window, Host, env.Exe()) {
        Window.OnClose = [this] { Form.FormClose(); };
        Form.FormCreate();
    }
    // Runs the launch; returns the message of an exception that left it.
    std::string Run() {
        // An exception leaving LaunchPublication comes back as its message and leaves Result
        // false; an empty string means none escaped.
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

// One launch that succeeds. The player's folder is a fresh "player-" folder under the shared one,
// holding offline0.zip (the archive copy, gone once unpacked) and offline3 (the unpacked files).
// Closing removes the whole folder and leaves the shared folder empty.
TEST(MainFrmLaunch, WellFormedPlayerPlaysTheMovieFromItsOwnFolder) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));

    Launch launch(env);
    EXPECT_EQ(launch.Run(), "");
    EXPECT_TRUE(launch.Result);
    const std::string instance = launch.Form.Instance();
    // rfind at position 0 tests that the instance path starts with the shared folder plus
    // "player-".
    EXPECT_EQ(instance.rfind(SystemPath(env.Shared() + "/player-"), 0), 0u) << instance;
    EXPECT_EQ(launch.Form.Archive(), instance + "offline0.zip");
    EXPECT_EQ(launch.Form.WorkFolder(), SystemPath(instance + "offline3/"));
    const std::string work = launch.Form.WorkDir();
    // Exactly three calls, in this order: the caption built from the title, the movie with the
    // page from index.html appended as a query, then Play. No message box appears.
    const CallLog expected = {"SetCaption Quarlen - My Book",
                              "SetMovie " + SystemPath(work + "/main.swf") + "?page=5", "Play"};
    EXPECT_EQ(launch.Log, expected);
    EXPECT_EQ(launch.Window.Caption(), "Quarlen - My Book");
    EXPECT_FALSE(Exists(launch.Form.Archive())) << "the temporary archive is deleted";
    EXPECT_EQ(ReadFile(SystemPath(work + "/main.swf")), "FWS" + std::string(5000, 'm'));
    EXPECT_EQ(ReadFile(SystemPath(work + "/pics/cover.png")), "PNG data");
    EXPECT_FALSE(Exists(SystemPath(work + "/README")));

    launch.Form.FormClose();
    EXPECT_FALSE(Exists(instance)) << "the player's own folder goes with the working folder";
    EXPECT_EQ(env.SharedEntries(), std::vector<std::string>{});
}

// Both forms read the same player file, yet each must get its own folder, and closing the second
// must not touch the first one's unpacked files.
TEST(MainFrmLaunch, TwoPlayersAtOnceEachHaveTheirOwnFolder) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    Launch first(env);
    Launch second(env);
    ASSERT_EQ(first.Run(), "");
    ASSERT_EQ(second.Run(), "");
    EXPECT_NE(first.Form.Instance(), second.Form.Instance());
    second.Form.FormClose();
    EXPECT_EQ(ReadFile(SystemPath(first.Form.WorkDir() + "/main.swf")),
              "FWS" + std::string(5000, 'm'))
        << "closing one player leaves the other's files";
    EXPECT_FALSE(Exists(second.Form.Instance()));
    first.Form.FormClose();
    EXPECT_EQ(env.SharedEntries(), std::vector<std::string>{});
}

// The launch clears out stale player folders. A "player-" folder whose lock nobody holds goes with
// its contents, while a locked one stays. So does a folder by another name, and so does whatever a
// player-named link points at.
TEST(MainFrmLaunch, FoldersOfEndedPlayersGoThoseOfRunningOnesStay) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    const std::string shared = UserTempFolder();
    // A player that still runs holds the lock on its folder.
    const TInstanceFolder running(shared, "player-");
    WriteFile(running.Path() + "keep.txt", "in use");
    // A killed player's folder: nobody holds its lock.
    const std::string abandoned = SystemPath(env.Shared() + "/player-killed");
    ASSERT_TRUE(ForceDirectories(SystemPath(abandoned + "/offline3/sub")));
    WriteFile(SystemPath(abandoned + "/offline0.zip"), "old archive");
    WriteFile(SystemPath(abandoned + "/offline3/sub/page.swf"), "old page");
    // Not a player's folder by its name, and a link by a player's name.
    const std::string other = SystemPath(env.Shared() + "/other");
    ASSERT_TRUE(ForceDirectories(other));
    const std::string outside = SystemPath(env.Tmp + "/outside.txt");
    WriteFile(outside, "outside");
#ifndef _WIN32
    // The link points at Tmp, where outside.txt lives; whatever the sweep does with the link, it
    // must not delete through it.
    ASSERT_EQ(::symlink(env.Tmp.c_str(), (env.Shared() + "/player-link").c_str()), 0);
#endif

    Launch launch(env);
    ASSERT_EQ(launch.Run(), "");
    EXPECT_FALSE(Exists(abandoned));
    EXPECT_EQ(ReadFile(running.Path() + "keep.txt"), "in use");
    EXPECT_TRUE(DirectoryExists(other));
    EXPECT_EQ(ReadFile(outside), "outside");
    launch.Form.FormClose();
}

// Without index.html the page falls back to 1 and SetCaption is never called, so the caption stays
// the bare application title.
TEST(MainFrmLaunch, PublicationWithoutIndexPlaysPageOneAndKeepsTheCaption) {
    ShellEnvironment env;
    ZipSpec spec;
    spec.entries = {Entry("main.swf", "FWS")};
    WriteFile(env.Exe(), PlayerFile(kImage, BuildZip(spec)));
    Launch launch(env);
    EXPECT_EQ(launch.Run(), "");
    const CallLog expected = {
        "SetMovie " + SystemPath(launch.Form.WorkDir() + "/main.swf") + "?page=1", "Play"};
    EXPECT_EQ(launch.Log, expected);
    EXPECT_EQ(launch.Window.Caption(), "Quarlen");
}

// FormShow maximizes first; with no player file the launch then shows one failure box and closes
// the window, in that order.
TEST(MainFrmLaunch, ShowMaximizesBeforeTheLaunch) {
    ShellEnvironment env;  // no player file: the launch fails
    Launch launch(env);
    launch.Form.FormShow();
    const CallLog expected = {"Maximize", FakeWindow::BoxEntry("Fail to play!", "Quarlen"),
                              "Close"};
    EXPECT_EQ(launch.Log, expected);
}

// An unseeded generator starts from the same state every time, so these two draws and the seed
// they leave are fixed; the test pins them exactly.
TEST(MainFrmLaunch, NamesComeFromTheUnseededGenerator) {
    TRandomGenerator generator;
    EXPECT_EQ(generator.Random(9), 0);
    EXPECT_EQ(generator.Random(100), 3);
    EXPECT_EQ(generator.RandSeed, 134775814u);
}

// One case of the table test below: how to break the launch, what the user should see and what
// should be left.
struct FailureRow {
    const char* cause;
    std::function<void(const ShellEnvironment&, Launch&)> arrange;
    // Message boxes in order, as (text, title); "@" in a text stands for the
    // player file's path.
    std::vector<std::pair<std::string, std::string>> boxes;
    std::string exception;  // what the application's handler gets; empty: none
    // True when the failure comes after the working folder's path has been set, so WorkFolder() is
    // non-empty.
    bool folderNamed;
    // Made unreadable by a Unix mode: not for root, who reads anything, nor
    // on Windows, where a mode only ever makes a file read-only.
    bool unreadableByMode = false;
};

// A spec with just these entries and every other field at its default.
ZipSpec OnlyEntries(std::vector<ZipEntrySpec> entries) {
    ZipSpec spec;
    spec.entries = std::move(entries);
    return spec;
}

void WritePlayer(const ShellEnvironment& env, const ZipSpec& spec) {
    WriteFile(env.Exe(), PlayerFile(kImage, BuildZip(spec)));
}

// Each row runs in a fresh environment and form. Whatever fails, the user sees the listed boxes
// and the window closes last. Nothing stays in the shared folder, and the archive copy, once
// named, is gone.
TEST(MainFrmLaunch, EachFailureReportsAndLeavesWhatItShould) {
    const std::pair<std::string, std::string> failToPlay = {"Fail to play!", "Quarlen"};
    const std::vector<FailureRow> rows = {
        {"no file at the executable path", [](auto&, auto&) {}, {failToPlay}, "", false},
        {"trailer of letters",
         [](auto& env, auto&) { WriteFile(env.Exe(), kImage + "abcdefghij"); },
         {failToPlay},
         "",
         false},
        {"negative trailer",
         [](auto& env, auto&) { WriteFile(env.Exe(), kImage + "-000000005"); },
         {failToPlay},
         "",
         false},
        {"error reading the trailer",
         [](auto& env, auto&) { WriteFile(env.Exe(), "short"); },
         {failToPlay},
         "Read beyond end of file",
         false},
        {"error while copying: offset inside the trailer",
         [](auto& env, auto&) {
             // The trailer points 5 bytes past the image. With the 324-byte image the file is 334
             // bytes, so offset 329 lands inside the trailer's own digits. The expected report is
             // an I/O error EINVAL in its own box, ahead of the general one.
             WriteFile(env.Exe(), kImage + Format("%010zu", kImage.size() + 5));
         },
         {{"Fail to generate file \"@\"" + Format("I/O error %d", EINVAL), "Quarlen"}, failToPlay},
         "",
         false},
        {"archive missing after the copy",
         [](auto&, auto& launch) { launch.Form.CopyClaimsSuccess = true; },
         {failToPlay},
         "",
         false},
        {"empty copy",
         [](auto& env, auto&) { WriteFile(env.Exe(), PlayerFile(kImage, "")); },
         {failToPlay},
         "",
         false},
        {"working folder cannot be created",
         [](auto& env, auto& launch) {
             WritePlayer(env, OnlyEntries({Entry("main.swf", "FWS")}));
             // BeforeCopy gets the archive's destination; cutting after its last delimiter gives
             // the player's folder. A plain file named offline3 is put there, which blocks making
             // the working folder of that name.
             launch.Form.BeforeCopy = [](const std::string& dest) {
                 WriteFile(dest.substr(0, dest.rfind(kPathDelim) + 1) + "offline3",
                           "in the folder's place");
             };
         },
         {failToPlay},
         "Fail to create directory: \r\n\r\n\"@instance/offline3/\"",
         true},
        {"the reader raises",
         [](auto& env, auto&) { WriteFile(env.Exe(), PlayerFile(kImage, std::string(200, 'z'))); },
         {failToPlay},
         "Incomplete Zip File",
         true},
        {"nothing extracted",
         [](auto& env, auto&) { WritePlayer(env, OnlyEntries({Entry("README", "text")})); },
         {failToPlay},
         "",
         true},
        {"no main.swf",
         [](auto& env, auto&) {
             WritePlayer(env,
                         OnlyEntries({Entry("index.html", kIndexHtml), Entry("other.swf", "FWS")}));
         },
         {failToPlay},
         "",
         true},
        {"index.html cannot be read",
         [](auto& env, auto&) {
             // Unpacked with no permission bits, so reading index.html fails with Permission
             // denied after the working folder already exists.
             ZipEntrySpec index = Entry("index.html", kIndexHtml);
             index.externalAttributes = 0x80000000;  // a regular file with mode 0000
             WritePlayer(env, OnlyEntries({Entry("main.swf", "FWS"), index}));
         },
         {failToPlay},
         "Cannot open file \"@instance/offline3/index.html\". Permission denied",
         true,
         /*unreadableByMode=*/true},
        {"the host raises in Play",
         [](auto& env, auto& launch) {
             WritePlayer(env,
                         OnlyEntries({Entry("main.swf", "FWS"), Entry("index.html", kIndexHtml)}));
             // Play throws only after the caption was set from index.html, so the single box
             // carries the book's title and the message still reaches the handler.
             launch.Host.PlayError = "Flash says no";
         },
         {{"Fail to play!", "Quarlen - My Book"}},
         "Flash says no",
         true},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.cause);
        // Rows that rely on a mode to deny reading are skipped for root and on Windows, told apart
        // here by the backslash delimiter.
        if (row.unreadableByMode && (RunningAsRoot() || kPathDelim == '\\')) continue;
        ShellEnvironment env;
        Launch launch(env);
        row.arrange(env, launch);
        const std::string exception = launch.Run();

        // Replaces "@instance" plus the delimiter with Instance(), which already ends in one, then
        // every other "@" with the player path. This pass must run first, or its "@" would become
        // the player path. For example, "@instance/offline3/" turns into Instance() + "offline3" +
        // delimiter.
        auto expand = [&](std::string text) {
            const std::string instance = "@instance" + std::string(1, kPathDelim);
            for (size_t at; (at = text.find(instance)) != std::string::npos;)
                text.replace(at, instance.size(), launch.Form.Instance());
            for (size_t at; (at = text.find('@')) != std::string::npos;)
                text.replace(at, 1, env.Exe());
            return text;
        };
        std::vector<std::string> expectedBoxes;
        for (const auto& [text, title] : row.boxes)
            expectedBoxes.push_back(FakeWindow::BoxEntry(expand(text), title));
        EXPECT_EQ(Boxes(launch.Log), expectedBoxes);
        EXPECT_EQ(launch.Log.back(), "Close") << "the window is asked to close last";
        // SystemPath turns the row's slashes into the system's before expanding, so "@instance/"
        // carries the very delimiter the expansion looks for.
        EXPECT_EQ(exception, expand(SystemPath(row.exception)));
        EXPECT_FALSE(launch.Result);
        // The working folder's name is set exactly for the rows marked folderNamed.
        EXPECT_EQ(launch.Form.WorkFolder().empty(), !row.folderNamed);
        // The archive went after the unpacking, and closing (in the failure
        // report) removed the player's folder with everything in it.
        EXPECT_FALSE(launch.Form.Archive().empty());
        EXPECT_FALSE(Exists(launch.Form.Archive()));
        EXPECT_EQ(env.SharedEntries(), std::vector<std::string>{});
    }
}

#ifndef _WIN32
// A link planted where the archive copy goes is not written through.
TEST(MainFrmLaunch, FailureLeavesTheLinkTargetOfAPlantedArchiveAlone) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    const std::string victim = env.Root.Path() + "/victim";
    WriteFile(victim, "precious");
    Launch launch(env);
    // Just before the copy, dest becomes a link to victim. The copy-out refuses it with File
    // access denied, the launch reports and ends without an exception, and victim keeps its text.
    launch.Form.BeforeCopy = [&](const std::string& dest) {
        ASSERT_EQ(::symlink(victim.c_str(), dest.c_str()), 0);
    };
    EXPECT_EQ(launch.Run(), "");
    const std::vector<std::string> expected = {
        FakeWindow::BoxEntry("Fail to generate file \"" + env.Exe() + "\"File access denied",
                             "Quarlen"),
        FakeWindow::BoxEntry("Fail to play!", "Quarlen")};
    EXPECT_EQ(Boxes(launch.Log), expected);
    EXPECT_EQ(ReadFile(victim), "precious");
}
#endif

// Closes the window at the given turn of the message pump (counted from 1)
// and counts the turns; the hook goes when the test ends.
struct CloseAtPump {
    // The hook runs at each pump turn. At turn closeAt it closes the fake window, whose OnClose
    // runs FormClose in the middle of the launch. It returns true on every turn.
    CloseAtPump(FakeWindow& window, int closeAt) {
        Hooks().processMessages = [this, &window, closeAt] {
            if (++Turns == closeAt) window.Close();
            return true;
        };
    }
    // Clearing the hook keeps later code from calling into this object and a window that are gone
    // once the test ends.
    ~CloseAtPump() { Hooks().processMessages = nullptr; }
    // Not copyable, since the hook captures this; a copy would leave the hook counting into the
    // original.
    CloseAtPump(const CloseAtPump&) = delete;
    CloseAtPump& operator=(const CloseAtPump&) = delete;
    int Turns = 0;
};

TEST(MainFrmLaunch, CloseDuringTheLaunchStopsItAndLeavesNothing) {
    // A publication of many entries (the reader lets messages through
    // between them) behind an image of several MiB (the copy lets them
    // through every MiB).
    ZipSpec spec;
    spec.entries.push_back(Entry("main.swf", "FWS"));
    for (int i = 0; i < 40; ++i) spec.entries.push_back(Entry(Format("page%02d.txt", i), "text"));
    // 3 << 20 adds 3 MiB of padding, so the copy-out crosses several MiB marks and turns the pump
    // more than once.
    const std::string image = kImage + std::string(3 << 20, 'i');
    const struct {
        const char* when;
        int closeAt;
    } cases[] = {{"during the copy-out", 1}, {"during the unpacking", 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        ShellEnvironment env;
        WriteFile(env.Exe(), PlayerFile(image, BuildZip(spec)));
        Launch launch(env);
        CloseAtPump pump(launch.Window, c.closeAt);
        EXPECT_EQ(launch.Run(), "") << "no exception reaches the application's handler";
        EXPECT_FALSE(launch.Result);
        EXPECT_EQ(launch.Log, CallLog{"Close"}) << "no failure report, no movie";
        // At most one more turn after the close: the work must stop at its next check.
        EXPECT_LE(pump.Turns, c.closeAt + 1) << "the work stopped at the close";
        EXPECT_EQ(env.SharedEntries(), std::vector<std::string>{});
    }
}

#ifndef _WIN32
TEST(MainFrmLaunch, FoldersWhoseModeDeniesChangesGoAtTheClose) {
    // Made on Unix with folders of mode 0555 (and 0500), which the reader
    // sets exactly once their files are written.
    if (RunningAsRoot()) GTEST_SKIP() << "root may delete anything";
    ZipSpec spec;
    spec.entries.push_back(Entry("main.swf", "FWS"));
    for (const char* folder : {"book.d/", "book.d/pages.d/"}) {
        ZipEntrySpec entry = Entry(folder, "");
        // The high 16 bits hold the Unix mode, where 040 marks a folder. book.d/pages.d/ gets 0500
        // because its eighth character is 'p'; book.d/ gets 0555 because its eighth is the
        // terminating zero. 0x10 is the DOS folder bit.
        entry.externalAttributes = (folder[7] == 'p' ? 040500u : 040555u) << 16 | 0x10;
        spec.entries.push_back(entry);
    }
    spec.entries.push_back(Entry("book.d/cover.png", "PNG"));
    spec.entries.push_back(Entry("book.d/pages.d/page1.txt", "text"));
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, BuildZip(spec)));
    Launch launch(env);
    EXPECT_EQ(launch.Run(), "");
    ASSERT_TRUE(launch.Result);
    struct stat info {};
    // book.d keeps 0555 after the launch, so FormClose must still remove folders whose mode
    // forbids deleting what is in them.
    ASSERT_EQ(::stat((launch.Form.WorkDir() + "/book.d").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0555u) << "the archive's mode, as the Unix host had it";
    launch.Form.FormClose();
    EXPECT_EQ(env.SharedEntries(), std::vector<std::string>{});
}
#endif

// Closing before the launch leaves the launch nothing to do: no calls and no failure report, and
// on Unix not even the shared folder.
TEST(MainFrmLaunch, CloseBeforeTheLaunchLeavesNothingToDo) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    Launch launch(env);
    launch.Form.FormClose();
    EXPECT_EQ(launch.Run(), "");
    EXPECT_FALSE(launch.Result);
    EXPECT_EQ(launch.Log, CallLog{});
    EXPECT_EQ(env.SharedEntries(), std::vector<std::string>{});
#ifndef _WIN32
    EXPECT_FALSE(Exists(env.Shared())) << "not even the private folder is made";
#endif
}

// Each resize sizes the host from the origin to the panel's width and height, then hides, shows
// and focuses it, in that order, on every call.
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

// Without a launch the form has no folder of its own, so an offline3 in the temporary folder is
// not its to delete.
TEST(MainFrmClose, WithoutALaunchDeletesNothing) {
    ShellEnvironment env;
    const std::string other = SystemPath(env.Tmp + "/offline3");
    ASSERT_TRUE(ForceDirectories(other));
    WriteFile(SystemPath(other + "/keep.txt"), "x");
    Launch launch(env);
    launch.Form.FormClose();
    EXPECT_EQ(ReadFile(SystemPath(other + "/keep.txt")), "x");
}

// Closing removes the player's folder, along with a file the launch did not make, and keeps the
// shared folder; a second close finds nothing to do.
TEST(MainFrmClose, RemovesTheWorkingFolderOrFindsItGone) {
    ShellEnvironment env;
    WriteFile(env.Exe(), PlayerFile(kImage, Publication()));
    Launch launch(env);
    ASSERT_EQ(launch.Run(), "");
    const std::string work = launch.Form.WorkDir();
    ASSERT_TRUE(DirectoryExists(work));
    WriteFile(SystemPath(work + "/pics/.hidden"), "h");
    launch.Form.FormClose();
    EXPECT_FALSE(Exists(launch.Form.Instance()));
    EXPECT_TRUE(DirectoryExists(env.Shared())) << "the user's private folder itself stays";
    launch.Form.FormClose();  // already gone: nothing to do
    EXPECT_FALSE(Exists(launch.Form.Instance()));
}

}  // namespace
}  // namespace quarlen::test
