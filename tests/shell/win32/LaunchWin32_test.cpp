// The launch on Windows paths: a temporary folder named with a drive letter,
// backslashes and characters outside the ANSI code page; the movie address the
// host receives; what the close leaves.
#include <gtest/gtest.h>

#include "../ShellFakes.h"
#include "MainFrm.h"
#include "ZipBuilder.h"

namespace quarlen::test {
namespace {

// Greek, Cyrillic and Japanese: outside every single-byte code page at once.
const std::string kWideName =
    "\xCE\xB2\xCE\xB9\xCE\xB2\xCE\xBB\xCE\xAF\xCE\xBF-"
    "\xD0\xBA\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0-\xE6\x9C\xAC";

std::string Publication() {
    ZipSpec spec;
    spec.entries = {Entry("main.swf", "FWS movie"),
                    Entry("index.html", "<title>Tome</title><embed src=\"main?page=7\">"),
                    Entry("pages/" + kWideName + ".txt", "wide"),
                    Entry("pages\\sub\\deep.txt", "deep")};
    // Backslashes separate folders in names written on MS-DOS and Windows.
    spec.entries.back().madeBy = 0x0014;
    spec.entries.back().externalAttributes = 0x20;
    return BuildZip(spec);
}

TEST(LaunchWin32, PlaysFromAWideNamedTemporaryFolderWithBackslashes) {
    ShellEnvironment env;
    // The system's temporary folder in its plainest form: drive, backslashes.
    const std::string temp = env.Tmp + "\\" + kWideName;
    ASSERT_TRUE(ForceDirectories(temp));
    ASSERT_EQ(temp[1], ':') << "a drive letter";
    SetEnvironment("TMP", temp);
    WriteFile(env.Exe(), PlayerFile("MZ image", Publication()));

    CallLog log;
    FakeWindow window(log);
    FakeFlashHost host(log);
    TestForm form(window, host, env.Exe());
    window.OnClose = [&form] { form.FormClose(); };
    form.FormCreate();
    ASSERT_TRUE(form.LaunchPublication());

    const std::string work = form.WorkFolder();
    EXPECT_EQ(work.rfind(temp + "\\player-", 0), 0u) << work;
    EXPECT_EQ(work.substr(work.size() - 10), "\\offline3\\");
    const CallLog expected = {"SetCaption Quarlen - Tome", "SetMovie " + work + "main.swf?page=7",
                              "Play"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(ReadFile(work + "pages\\" + kWideName + ".txt"), "wide");
    EXPECT_EQ(ReadFile(work + "pages\\sub\\deep.txt"), "deep");
    EXPECT_FALSE(Exists(work + "..\\offline0.zip")) << "the temporary archive is deleted";

    window.Close();
    EXPECT_FALSE(Exists(work));
    EXPECT_FALSE(Exists(work + ".."));
    EXPECT_TRUE(DirectoryExists(temp));
}

TEST(LaunchWin32, ReadOnlyFileSurvivesTheCloseWithItsFolders) {
    ShellEnvironment env;
    Shell shell;
    const std::string folder = env.Tmp + "\\work";
    ASSERT_TRUE(ForceDirectories(folder + "\\sub"));
    WriteFile(folder + "\\sub\\kept.txt", "kept");
    WriteFile(folder + "\\hidden.txt", "gone");
    WriteFile(folder + "\\gone.txt", "gone");
    ASSERT_TRUE(FileSetAttr(folder + "\\sub\\kept.txt", faReadOnly));
    ASSERT_TRUE(FileSetAttr(folder + "\\hidden.txt", faHidden | faSysFile));
    shell.Form.ClearFolder(folder);
    EXPECT_TRUE(FileExists(folder + "\\sub\\kept.txt"));
    EXPECT_FALSE(Exists(folder + "\\hidden.txt")) << "hidden and system files go like any other";
    EXPECT_FALSE(Exists(folder + "\\gone.txt"));
    FileSetAttr(folder + "\\sub\\kept.txt", faArchive);
}

}  // namespace
}  // namespace quarlen::test
