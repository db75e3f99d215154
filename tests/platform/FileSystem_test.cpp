// The file layer on every system: paths in the system's own form (on
// Windows a drive letter and backslashes), names outside any ANSI code page,
// new and unique files, and attributes as archives record them.
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <set>

#include "TestSupport.h"

namespace quarlen {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Greek and Japanese: no single ANSI code page holds both.
const std::string kGreek = "\xCE\xB1\xCE\xB2\xCE\xB3.txt";             // αβγ.txt
const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語

TEST(FileSystem, TemporaryFolderIsInTheSystemsForm) {
    const std::string temp = GetTempPath();
    EXPECT_EQ(temp.back(), kPathDelim);
    EXPECT_TRUE(DirectoryExists(temp));
    TempDir dir;
    EXPECT_EQ(dir.Path().rfind(temp, 0), 0u) << dir.Path();
#ifdef _WIN32
    EXPECT_EQ(dir.Path().substr(1, 2), ":\\") << "a drive letter";
#endif
}

// Every name goes in and comes back as it was, in a folder of such a name.
TEST(FileSystem, NamesOutsideTheAnsiCodePage) {
    TempDir dir;
    const std::string folder = dir.File(kJapanese);
    ASSERT_TRUE(ForceDirectories(folder + kPathDelim + kJapanese));
    for (const std::string& name : {std::string("plain.txt"), kGreek, kJapanese + ".swf"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + kPathDelim + name;
        WriteFile(path, name);
        EXPECT_TRUE(FileExists(path));
        EXPECT_EQ(ReadFile(path), name);
        TFileInfo info;
        ASSERT_TRUE(GetFileInfo(path, info));
        EXPECT_EQ(info.Size, name.size());
        EXPECT_TRUE(RenameFile(path, path + ".old"));
        EXPECT_EQ(ReadFile(path + ".old"), name);
    }
    EXPECT_EQ(test::FolderNames(folder),
              (std::vector<std::string>{"plain.txt.old", kGreek + ".old", kJapanese,
                                        kJapanese + ".swf.old"}));
    EXPECT_TRUE(DirectoryExists(folder + kPathDelim + kJapanese));
    EXPECT_TRUE(RemoveDir(folder + kPathDelim + kJapanese));
    EXPECT_TRUE(DeleteFile(folder + kPathDelim + kGreek + ".old"));
    EXPECT_FALSE(FileExists(folder + kPathDelim + kGreek + ".old"));
}

TEST(FileSystem, NewFilesNeverTakeAnExistingName) {
    TempDir dir;
    WriteFile(dir.File("file"), "kept");
    ASSERT_TRUE(ForceDirectories(dir.File("folder")));
    for (const char* name : {"file", "folder"})
        EXPECT_EQ(FileCreateNew(dir.File(name)), INVALID_HANDLE_VALUE) << name;
    EXPECT_EQ(ReadFile(dir.File("file")), "kept");
    const THandle handle = FileCreateNew(dir.File(kGreek));
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileWrite(handle, "new", 3), 3);
    EXPECT_TRUE(FileClose(handle));
    EXPECT_EQ(ReadFile(dir.File(kGreek)), "new");
}

TEST(FileSystem, UniqueFilesGetDistinctNamesBesideThePrefix) {
    TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 50; ++i) {
        std::string name;
        const THandle handle = FileCreateUnique(dir.File(".x."), name);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        FileClose(handle);
        EXPECT_EQ(name.size(), dir.File(".x.").size() + 6);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 50u);
    std::string name = "unchanged";
    EXPECT_EQ(FileCreateUnique(dir.File("missing") + kPathDelim + ".x.", name),
              INVALID_HANDLE_VALUE);
    EXPECT_TRUE(name.empty());
}

// Read-only as an MS-DOS attribute or as a Unix mode without write bits; a
// folder keeps its owner's rights whatever it is given.
TEST(FileSystem, ReadOnlyFilesAndFoldersThatStayWritable) {
    TempDir dir;
    const std::string file = dir.File(kGreek);
    WriteFile(file, "x");
    const struct {
        uint32_t attributes;
        bool readOnly;
    } cases[] = {
        {faReadOnly, true}, {faArchive, false}, {0100444u << 16, true}, {0100644u << 16, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.attributes));
        ASSERT_TRUE(FileSetAttr(file, c.attributes));
        EXPECT_EQ((FileGetAttr(file) & faReadOnly) != 0, c.readOnly);
        EXPECT_EQ(FileGetAttr(file) & faDirectory, 0);
    }
    EXPECT_EQ(FileGetAttr(dir.File("none")), -1);

    const std::string folder = dir.File(kJapanese);
    ASSERT_TRUE(ForceDirectories(folder));
    EXPECT_NE(FileGetAttr(folder) & faDirectory, 0);
    for (const uint32_t attributes : {faDirectory | faReadOnly, 0040555u << 16 | faDirectory}) {
        ASSERT_TRUE(FileSetAttr(folder, attributes));
        WriteFile(folder + kPathDelim + "inside", "still writable");
        EXPECT_EQ(ReadFile(folder + kPathDelim + "inside"), "still writable");
    }
}

}  // namespace
}  // namespace quarlen
