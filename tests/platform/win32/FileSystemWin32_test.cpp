// The Windows file layer: drive letters, both separators, names outside the
// ANSI code page, attributes, MS-DOS times, sharing and the instance folders'
// locks.
#include "SystemApi.h"  // first: it keeps <windows.h> from renaming our calls

#include <gtest/gtest.h>

#include "FileSystem.h"
#include "InstanceFolder.h"
#include "TestSupport.h"
#include "Text.h"
#include "UserFolders.h"

namespace quarlen::test {
namespace {

const std::string kWideName = "\xE6\x97\xA5\xE6\x9C\xAC-\xCE\xB1\xCE\xB2-\xC3\xBC";  // 日本-αβ-ü

TEST(FileSystemWin32, TemporaryFolderHasADriveAndEndsInABackslash) {
    const std::string temp = GetTempPath();
    ASSERT_GE(temp.size(), 3u);
    EXPECT_EQ(temp[1], ':');
    EXPECT_EQ(temp.back(), '\\');
    EXPECT_TRUE(DirectoryExists(temp));
    EXPECT_EQ(UserTempFolder(), temp);
}

TEST(FileSystemWin32, WideNamesRoundTripThroughEveryCall) {
    TempDir dir;
    const std::string folder = dir.Path() + "\\" + kWideName + "\\a/b";
    ASSERT_TRUE(ForceDirectories(folder));
    EXPECT_TRUE(DirectoryExists(dir.Path() + "\\" + kWideName + "\\a\\b"));
    const std::string file = folder + "\\" + kWideName + ".txt";
    const THandle out = FileCreate(file);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(out, "0123456789", 10), 10);
    EXPECT_TRUE(FileTruncate(out, 4));
    EXPECT_EQ(FileSeek(out, 0, 1), 10) << "the file pointer stays";
    EXPECT_TRUE(FileClose(out));
    EXPECT_EQ(ReadFile(file), "0123");

    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(folder, entries));
    bool found = false;
    for (const TFolderEntry& entry : entries) found |= entry.Name == kWideName + ".txt";
    EXPECT_TRUE(found);
    EXPECT_TRUE(RenameFile(file, folder + "\\renamed.txt"));
    EXPECT_TRUE(DeleteFile(folder + "\\renamed.txt"));
    EXPECT_TRUE(RemoveDir(folder));
}

TEST(FileSystemWin32, AttributesAndTimesAsArchivesRecordThem) {
    TempDir dir;
    const std::string file = dir.Path() + "\\f.txt";
    WriteFile(file, "x");
    ASSERT_TRUE(FileSetAttr(file, faReadOnly | faHidden));
    EXPECT_EQ(FileGetAttr(file) & ~faArchive, faReadOnly | faHidden);
    EXPECT_FALSE(DeleteFile(file)) << "a read-only file stays";
    // A Unix mode without write bits reads as read-only; with them, not.
    ASSERT_TRUE(FileSetAttr(file, 0100644u << 16));
    EXPECT_EQ(FileGetAttr(file) & faReadOnly, 0);
    ASSERT_TRUE(FileSetAttr(file, 0100444u << 16));
    EXPECT_EQ(FileGetAttr(file) & faReadOnly, static_cast<int32_t>(faReadOnly));
    ASSERT_TRUE(FileSetAttr(file, faArchive));

    const uint32_t when = (45u << 25) | (4u << 21) | (15u << 16) | (12u << 11) | (34u << 5) | 28u;
    ASSERT_TRUE(FileSetDate(file, when));  // 2025-04-15 12:34:56
    EXPECT_EQ(static_cast<uint32_t>(FileAge(file)), when);
    EXPECT_FALSE(FileSetDate(file, 0)) << "month 0 names no date";
    ASSERT_TRUE(FileSetDate(dir.Path(), when)) << "folders are dated too";
    TFileInfo info;
    ASSERT_TRUE(GetFileInfo(file, info));
    EXPECT_TRUE(info.RegularFile);
    EXPECT_EQ(info.Size, 1u);
    EXPECT_EQ(info.DosDateTime, when);
    // A packed file must not come out read-only: a mode with the owner's write bit.
    EXPECT_EQ(info.UnixMode, 0100644u);
    ASSERT_TRUE(GetFileInfo(dir.Path(), info));
    EXPECT_EQ(info.UnixMode, 040755u);
}

TEST(FileSystemWin32, CreateReplacesHiddenFilesAndRefusesFolders) {
    TempDir dir;
    const std::string file = dir.Path() + "\\hidden.txt";
    WriteFile(file, "old contents");
    ASSERT_TRUE(FileSetAttr(file, faHidden));
    const THandle out = FileCreate(file);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    FileClose(out);
    EXPECT_EQ(ReadFile(file), "");
    EXPECT_EQ(FileCreate(dir.Path()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileOpen(dir.Path(), fmOpenRead), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(FileExists(dir.Path()));
}

TEST(FileSystemWin32, SharingModesAreHonoured) {
    TempDir dir;
    const std::string file = dir.Path() + "\\shared.txt";
    WriteFile(file, "x");
    const THandle exclusive = FileOpen(file, fmOpenRead | fmShareExclusive);
    ASSERT_NE(exclusive, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileOpen(file, fmOpenRead | fmShareDenyNone), INVALID_HANDLE_VALUE);
    FileClose(exclusive);
    const THandle first = FileOpen(file, fmOpenRead | fmShareDenyNone);
    const THandle second = FileOpen(file, fmOpenRead | fmShareDenyNone);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    FileClose(first);
    FileClose(second);
}

TEST(FileSystemWin32, ForceDirectoriesRefusesAFileAndTooLongAPath) {
    TempDir dir;
    WriteFile(dir.Path() + "\\offline3", "a file");
    EXPECT_FALSE(ForceDirectories(dir.Path() + "\\offline3"));
    EXPECT_FALSE(ForceDirectories(dir.Path() + "\\offline3\\below"));
    EXPECT_FALSE(ForceDirectories(dir.Path() + "\\" + std::string(300, 'n')));
    EXPECT_TRUE(ForceDirectories(dir.Path().substr(0, 3)));  // a drive's root
}

TEST(FileSystemWin32, InstanceFolderIsKeptFromTheSearchWhileItsOwnerRuns) {
    TempDir dir;
    std::vector<std::string> removed;
    // The folder is emptied as the player does it: listed, then each file deleted.
    auto remember = [&removed](const std::string& path) {
        std::vector<TFolderEntry> entries;
        EXPECT_TRUE(ListFolder(path, entries)) << "an abandoned folder can be listed";
        for (const TFolderEntry& entry : entries)
            if (!(entry.Attr & faDirectory)) {
                EXPECT_TRUE(DeleteFile(path + entry.Name));
            }
        removed.push_back(path);
    };
    {
        const TInstanceFolder running(dir.Path(), "player-");
        EXPECT_EQ(running.Path().rfind(dir.Path() + "\\player-", 0), 0u);
        EXPECT_EQ(running.Path().back(), '\\');
        ASSERT_TRUE(ForceDirectories(dir.Path() + "\\player-ended"));
        WriteFile(dir.Path() + "\\player-ended\\offline0.zip", "left by a killed player");
        RemoveAbandonedInstanceFolders(dir.Path(), "player-", remember);
        EXPECT_EQ(removed, std::vector<std::string>{dir.Path() + "\\player-ended\\"});
        EXPECT_FALSE(DirectoryExists(dir.Path() + "\\player-ended"));
        EXPECT_TRUE(DirectoryExists(running.Path()));
        // Its owner removes it while it holds it.
        EXPECT_TRUE(RemoveDir(running.Path()));
    }
    removed.clear();
    RemoveAbandonedInstanceFolders(dir.Path(), "player-", remember);
    EXPECT_TRUE(removed.empty());
}

TEST(FileSystemWin32, OemNamesBecomeUtf8) {
    EXPECT_EQ(OemToAnsi("plain.txt"), "plain.txt");
    const std::string converted = OemToAnsi("\x81\x84.txt");  // ü ä in both 437 and 850
    EXPECT_EQ(converted, "\xC3\xBC\xC3\xA4.txt");
}

// A link is made only where the system allows it (developer mode, or the
// right to make links); made or not, the answer says which.
TEST(FileSystemWin32, ALinkIsMadeOrReportedAsNotMade) {
    TempDir dir;
    WriteFile(dir.File("target.txt"), "t");
    const bool made = CreateSymbolicLink("target.txt", dir.File("link"));
    EXPECT_EQ(GetPathKind(dir.File("link")), made ? TPathKind::SymbolicLink : TPathKind::None);
    std::string target;
    EXPECT_EQ(ReadSymbolicLink(dir.File("link"), target), made);
}

// The text of a failure outlasts later calls that reset the thread's last
// error, as the unwinding of the exception that reports it may.
TEST(FileSystemWin32, TheLastFailureKeepsItsText) {
    TempDir dir;
    SetLastError(ERROR_FILE_NOT_FOUND);
    const std::string notFound = LastSystemErrorMessage();
    EXPECT_EQ(FileOpen(dir.Path() + "\\missing.zip", fmOpenRead), INVALID_HANDLE_VALUE);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(LastSystemErrorMessage(), notFound);
    EXPECT_NE(notFound, "system error 0");
}

TEST(FileSystemWin32, ExecutableFileNameIsThisProgram) {
    const std::string self = ExecutableFileName();
    EXPECT_EQ(self[1], ':');
    EXPECT_NE(self.find("quarlen_tests.exe"), std::string::npos) << self;
    EXPECT_TRUE(FileExists(self));
}

}  // namespace
}  // namespace quarlen::test
