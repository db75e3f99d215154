// The private temporary folder and the emptying of a folder, on real files
// and on every system: paths in the system's form, names outside the ANSI
// code page, hidden, system and read-only files.
#include <gtest/gtest.h>

#include "MainFrm.h"
#include "ShellFakes.h"
#include "UserFolders.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quarlen::test {
namespace {

const std::string kGreek = "\xCE\xB1\xCE\xB2\xCE\xB3";                 // αβγ
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語

TEST(ShellTempFolder, APlayerFolderOfItsOwnInTheUsersPrivateFolder) {
    ShellEnvironment env;
    Shell shell;
    const std::string folder = shell.Form.GetTempFolder();
    ASSERT_EQ(folder.rfind(env.Shared() + kPathDelim + "player-", 0), 0u) << folder;
    EXPECT_EQ(folder.back(), kPathDelim);
    EXPECT_TRUE(DirectoryExists(folder));
    EXPECT_EQ(shell.Form.GetTempFolder(), folder) << "one folder for the whole run";
    Shell other;
    EXPECT_NE(other.Form.GetTempFolder(), folder) << "each player has its own";
}

// A folder tree of every kind of file the system has, nested, with names
// outside the ANSI code page.
std::string MakeTree(const TempDir& root) {
    const std::string work = root.File("work");
    const std::string sub = work + kPathDelim + kJapanese;
    EXPECT_TRUE(ForceDirectories(sub + kPathDelim + "deeper"));
    EXPECT_TRUE(ForceDirectories(sub + kPathDelim + ".hidden-dir"));
    const struct {
        std::string name;
        uint32_t attributes;
    } files[] = {
        {work + kPathDelim + "a.txt", faArchive},
        {work + kPathDelim + ".hidden", faHidden},
        {work + kPathDelim + "system.sys", faSysFile | faHidden},
        {sub + kPathDelim + kGreek + ".txt", faArchive},
        {sub + kPathDelim + "deeper" + kPathDelim + "c.txt", faArchive},
        {sub + kPathDelim + ".hidden-dir" + kPathDelim + "d", faHidden},
    };
    for (const auto& file : files) {
        WriteFile(file.name, "x");
        EXPECT_TRUE(FileSetAttr(file.name, file.attributes)) << file.name;
    }
    return work;
}

TEST(ShellClearFolder, EmptiesDepthFirstHiddenAndSystemFilesToo) {
    for (const std::string& suffix : {std::string(), std::string(1, kPathDelim)}) {
        SCOPED_TRACE("path suffix [" + suffix + "]");
        TempDir root;
        const std::string work = MakeTree(root);
        WriteFile(root.File("beside.txt"), "beside");
        Shell shell;
        shell.Form.ClearFolder(work + suffix);
        EXPECT_TRUE(DirectoryExists(work)) << "the folder itself stays";
        EXPECT_EQ(FolderNames(work), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(root.File("beside.txt")), "beside");
    }
}

TEST(ShellClearFolder, MissingFolderIsNothingToDo) {
    TempDir root;
    Shell shell;
    shell.Form.ClearFolder(root.File("missing"));
    EXPECT_FALSE(Exists(root.File("missing")));
}

// keep.txt in folder made undeletable: on Windows a read-only file, on POSIX
// a file in a folder without the write right.
void MakeUndeletable(const std::string& folder, const std::string& file) {
#ifdef _WIN32
    (void)folder;
    ASSERT_TRUE(FileSetAttr(file, faReadOnly));
#else
    (void)file;
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
#endif
}

TEST(ShellClearFolder, WhatTheSystemRefusesStaysWithItsFolderChain) {
    if (RunningAsRoot()) GTEST_SKIP() << "root may delete anything";
    TempDir root;
    const std::string work = root.File("work");
    const std::string sub = work + kPathDelim + "sub";
    const std::string locked = sub + kPathDelim + "locked";
    ASSERT_TRUE(ForceDirectories(locked));
    WriteFile(work + kPathDelim + "a.txt", "a");
    WriteFile(sub + kPathDelim + "b.txt", "b");
    const std::string kept = locked + kPathDelim + "keep.txt";
    WriteFile(kept, "kept");
    MakeUndeletable(locked, kept);
    Shell shell;
    shell.Form.ClearFolder(work);
    EXPECT_EQ(ReadFile(kept), "kept");
    EXPECT_EQ(FolderNames(work), std::vector<std::string>{"sub"});
    EXPECT_EQ(FolderNames(sub), std::vector<std::string>{"locked"});
#ifndef _WIN32
    ::chmod(locked.c_str(), 0700);
#endif
}

}  // namespace
}  // namespace quarlen::test
