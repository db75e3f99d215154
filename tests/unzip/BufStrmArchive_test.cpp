// The buffered stream under the reader: an entry whose local header lies in
// the last block of the previous entry's stored data, which the previous
// entry's read moved straight to the caller without a copy. Such an archive
// has overlapping components and is refused before anything is read.
#include <gtest/gtest.h>

#include "FileSystem.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

using test::BuildZip;
using test::Entry;
using test::ZipSpec;

TEST(BufStrmArchive, HeaderInsideTheLastBlockOfTheEntryBeforeIt) {
    // "inner" on its own: its local header and data, embedded at the end of
    // "outer"'s data. Outer's header and data fill exactly two blocks of the
    // reader's 8 KiB, so the second one bypasses the buffer.
    ZipSpec alone;
    alone.entries = {Entry("inner", "inner data")};
    alone.withCentral = false;
    alone.withEndRecord = false;
    const std::string innerLocal = BuildZip(alone);
    const size_t outerHeader = 30 + 5;
    const size_t twoBlocks = 2 * 8192;
    std::string outerData(twoBlocks - outerHeader - innerLocal.size(), 'o');
    outerData += innerLocal;

    ZipSpec spec;
    spec.entries = {Entry("outer", outerData), Entry("inner", "inner data")};
    spec.entries[1].centralOffsetOverride = static_cast<int64_t>(twoBlocks - innerLocal.size());
    test::TempDir dir;
    test::WriteFile(dir.File("a.zip"), BuildZip(spec));

    // The inner entry's header lies inside the outer entry's data: the
    // archive's components overlap and it is refused as a whole.
    TZipReader reader;
    reader.SetZipName(dir.File("a.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    ASSERT_EQ(reader.StreamBufferSize, 8192);
    EXPECT_THROW(reader.ExtractSelected(), EOverlappedComponents);
    EXPECT_FALSE(FileExists(dir.File("out/outer")));
}

}  // namespace
}  // namespace quarlen
