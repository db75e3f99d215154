// The buffered stream under the reader: an entry whose local header lies in
// the last block of the previous entry's stored data, which the previous
// entry's read moved straight to the caller without a copy.
#include <gtest/gtest.h>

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

    TZipReader reader;
    reader.SetZipName(dir.File("a.zip"));
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    std::vector<std::string> skipped;
    reader.OnSkippingFile = [&](TObject*, TSkipReason, const std::string& name, int, bool&) {
        skipped.push_back(name);
    };
    ASSERT_EQ(reader.StreamBufferSize, 8192);
    EXPECT_EQ(reader.ExtractSelected(), 2);
    EXPECT_TRUE(skipped.empty());
    EXPECT_EQ(test::ReadFile(dir.File("out/outer")), outerData);
    EXPECT_EQ(test::ReadFile(dir.File("out/inner")), "inner data");
}

}  // namespace
}  // namespace quarlen
