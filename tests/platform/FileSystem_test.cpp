#include "FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "TestSupport.h"

namespace quarlen {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// New files are made only where nothing stands: not over a file, nor
// through a link (a dangling one included), and with the umask's rights.
TEST(FileSystem, NewFilesNeverTakeAnExistingName) {
    TempDir dir;
    WriteFile(dir.File("file"), "kept");
    ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("dangling").c_str()), 0);
    for (const char* name : {"file", "dangling"}) {
        EXPECT_EQ(FileCreateNew(dir.File(name)), INVALID_HANDLE_VALUE) << name;
    }
    EXPECT_EQ(ReadFile(dir.File("file")), "kept");
    EXPECT_FALSE(FileExists(dir.File("elsewhere")));

    const mode_t mask = ::umask(022);
    const THandle handle = FileCreateNew(dir.File("new"));
    ::umask(mask);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(FileClose(handle));
    struct stat info {};
    ASSERT_EQ(::stat(dir.File("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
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
    EXPECT_EQ(FileCreateUnique(dir.File("missing/.x."), name), INVALID_HANDLE_VALUE);
    EXPECT_TRUE(name.empty());
}

// Attributes describe what stands at the name, a link as a link.
TEST(FileSystem, AttributesDoNotFollowLinks) {
    TempDir dir;
    WriteFile(dir.File("file"), "x");
    ASSERT_EQ(::symlink("file", dir.File("link").c_str()), 0);
    EXPECT_EQ(FileGetAttr(dir.File("link")), static_cast<int32_t>(faSymLink));
    EXPECT_EQ(FileGetAttr(dir.File("file")) & faSymLink, 0);
    EXPECT_EQ(FileGetAttr(dir.File("none")), -1);
    EXPECT_NE(FileGetAttr(dir.Path()) & faDirectory, 0);
}

// A Unix mode is a folder's exact mode; an MS-DOS read-only attribute takes
// the write rights of group and others only, so the folder can still be
// emptied by its owner.
TEST(FileSystem, FolderModesFromUnixAndFromMsDos) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    const struct {
        uint32_t attributes;
        mode_t mode;
    } cases[] = {
        {0040555u << 16 | faDirectory, 0555},
        {0040750u << 16 | faDirectory, 0750},
        {faDirectory | faReadOnly, 0755},
        {faDirectory, 0775},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0775), 0);
        EXPECT_TRUE(FolderSetAttr(dir.Path(), c.attributes));
        struct stat info {};
        ASSERT_EQ(::stat(dir.Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode) << std::oct << c.attributes;
    }
    ::umask(mask);
    ::chmod(dir.Path().c_str(), 0700);
}

}  // namespace
}  // namespace quarlen
