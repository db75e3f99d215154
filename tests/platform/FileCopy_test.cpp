// Copying between two open files, in the system or through a buffer.
#include <gtest/gtest.h>

#include <string>

#include "BufferedCopy.h"
#include "FileSystem.h"
#include "TestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quarlen {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// i * 131 alone would repeat every 256 bytes; adding i / 997 breaks that period, so a block copied
// from the wrong place cannot match by chance.
std::string Pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + i / 997);
    return bytes;
}

using CopyFunction = int64_t (*)(THandle, THandle, int64_t);

// Copies from offset 100 of source in steps of step bytes until the end.
std::string CopyInSteps(CopyFunction copy, const std::string& source, int64_t step,
                        int64_t* calls) {
    TempDir dir;
    WriteFile(dir.File("in"), source);
    const THandle in = FileOpen(dir.File("in"), fmOpenRead);
    const THandle out = FileCreate(dir.File("out"));
    // Starting at offset 100 shows that the copy begins at the file pointer, not at the start of
    // the file.
    EXPECT_EQ(FileSeek(in, 100, 0), 100);
    *calls = 0;
    // Each call copies at most step bytes. The loop stops at 0 (nothing left) or at -1 (failure),
    // and counts only the calls that moved bytes.
    for (int64_t copied; (copied = copy(in, out, step)) > 0;) {
        EXPECT_LE(copied, step);
        ++*calls;
    }
    // After the last call, the source pointer must be at the end of the file, since each call
    // advances it past what it copied.
    EXPECT_EQ(FileSeek(in, 0, 1), static_cast<int64_t>(source.size())) << "source pointer moved";
    EXPECT_TRUE(FileClose(in));
    EXPECT_TRUE(FileClose(out));
    return ReadFile(dir.File("out"));
}

TEST(FileCopyBlock, CopiesFromTheFilePointerToTheEndInBothWays) {
    const std::string source = Pattern(3 * 1024 * 1024 + 777);
    const struct {
        const char* way;
        CopyFunction copy;
    } ways[] = {{"in the system", FileCopyBlock}, {"through a buffer", CopyBlockThroughBuffer}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        int64_t calls = 0;
        // 3 MiB + 777 bytes less the first 100 leaves 3 MiB + 677. That makes three full 1 MiB
        // steps and a short one, which is four calls.
        EXPECT_EQ(CopyInSteps(way.copy, source, 1 << 20, &calls), source.substr(100));
        EXPECT_EQ(calls, 4);
        // A count of zero returns 0 without touching the handles, even invalid ones.
        EXPECT_EQ(way.copy(INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE, 0), 0);
    }
}

TEST(FileCopyBlock, AFailureIsMinusOne) {
    TempDir dir;
    WriteFile(dir.File("in"), "data");
    const THandle in = FileOpen(dir.File("in"), fmOpenRead);
    // Written into a file open only for reading.
    EXPECT_EQ(FileCopyBlock(in, in, 4), -1);
    EXPECT_TRUE(FileClose(in));
}

#ifndef _WIN32
TEST(FileCopyBlock, FromAPipeGoesThroughTheBuffer) {
    // The system copies only between plain files.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "from a pipe", 11), 11);
    ::close(ends[1]);
    TempDir dir;
    const THandle out = FileCreate(dir.File("out"));
    // The pipe holds 11 bytes and its write end is closed. The first call takes all 11 even though
    // 100 were asked for, and the next call sees the end of the data and returns 0.
    EXPECT_EQ(FileCopyBlock(static_cast<THandle>(ends[0]), out, 100), 11);
    EXPECT_EQ(FileCopyBlock(static_cast<THandle>(ends[0]), out, 100), 0);
    ::close(ends[0]);
    EXPECT_TRUE(FileClose(out));
    EXPECT_EQ(ReadFile(dir.File("out")), "from a pipe");
}
#endif

}  // namespace
}  // namespace quarlen
