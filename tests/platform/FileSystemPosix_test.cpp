// The file layer where POSIX has more to say: symbolic links, the umask and
// the mode bits a folder's attributes become.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"
#include "TestSupport.h"

namespace quarlen {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// New files are made only where nothing stands, not through a link (a
// dangling one included), and with the umask's rights.
TEST(FileSystemPosix, NewFilesNeverGoThroughALinkAndTakeTheUmask) {
    TempDir dir;
    ASSERT_EQ(::symlink(dir.File("elsewhere").c_str(), dir.File("dangling").c_str()), 0);
    EXPECT_EQ(FileCreateNew(dir.File("dangling")), INVALID_HANDLE_VALUE);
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

// Attributes describe what stands at the name, a link as a link.
TEST(FileSystemPosix, AttributesDoNotFollowLinks) {
    TempDir dir;
    WriteFile(dir.File("file"), "x");
    ASSERT_EQ(::symlink("file", dir.File("link").c_str()), 0);
    EXPECT_EQ(FileGetAttr(dir.File("link")), static_cast<int32_t>(faSymLink));
    EXPECT_EQ(FileGetAttr(dir.File("file")) & faSymLink, 0);
    EXPECT_FALSE(FileSetAttr(dir.File("link"), faReadOnly));
    EXPECT_EQ(ReadFile(dir.File("file")), "x");
}

// A Unix mode is a folder's exact mode; an MS-DOS read-only attribute takes
// the write rights of group and others only, so the folder can still be
// emptied by its owner.
TEST(FileSystemPosix, FolderModesFromUnixAndFromMsDos) {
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
