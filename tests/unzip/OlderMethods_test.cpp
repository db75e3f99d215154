// The older methods through the extraction driver: every entry of the sample
// archives that use Shrinking, Reducing or Imploding extracts with its CRC,
// the plain files that come with them compare byte for byte, and Debian's
// unzip and 7-Zip, where they read the method, give the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include <random>

#include "FileSystem.h"
#include "OlderEncoders.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

// One sample archive and whether each outside tool can read its method; CompareWithTool picks one
// of the two flags through a member pointer.
struct OlderArchive {
    const char* name;
    bool unzipReads, sevenZipReads;  // Reducing is read by neither
};

// Every archive here is extracted and CRC-checked by EveryFixtureEntryExtractsWithItsCrc; only
// those whose flag is set are compared against unzip or 7-Zip.
constexpr OlderArchive kArchives[] = {
    {"shrink-pkzip110-2files.zip", true, true},
    {"shrink-example-s.zip", true, true},
    {"shrink-first-txt.zip", true, true},
    {"shrink-hwzip23-3files.zip", true, true},
    {"shrink-pkzip110-es-14files.zip", true, true},
    {"reduce4-first-txt.zip", false, false},
    {"reduce4-example-r.zip", false, false},
    {"reduce4-hwzip23-3files.zip", false, false},
    {"reduce1-pkzip090-14files.zip", false, false},
    {"reduce2-pkzip090-14files.zip", false, false},
    {"reduce3-pkzip090-14files.zip", false, false},
    {"reduce4-pkzip090-14files.zip", false, false},
    {"reduce1-sharpcompress.zip", false, false},
    {"reduce2-sharpcompress.zip", false, false},
    {"reduce3-sharpcompress.zip", false, false},
    {"reduce4-sharpcompress.zip", false, false},
    {"implode-4k-2trees.zip", true, true},
    {"implode-8k-3trees.zip", true, true},
    {"implode-4k-2trees-example-i.zip", true, true},
    {"implode-8k-3trees-first-txt.zip", true, true},
    {"implode-8k-3trees-hwzip23-3files.zip", true, true},
    {"implode-mixed-4k2t-8k3t.zip", true, true},
    {"implode-8k-3trees-comment.zip", true, true},
    {"pkzip110-default-mixed-14files.zip", true, true},
};

// Extracts the whole archive (a path) below dest, every entry with its CRC; returns
// the entries' paths.
std::vector<std::string> ExtractAll(const std::string& archive, const std::string& dest) {
    TZipReader reader;
    reader.SetZipName(archive);
    reader.SetDestDir(dest);
    reader.RecreateDirs = true;
    reader.DoAll = true;
    std::vector<int> badCrc;
    std::vector<std::string> skipped;
    // Bad CRCs and skipped entries are recorded rather than asserted in the callback, so each
    // archive reports all of its failures together in the checks below.
    reader.OnBadCRC = [&](TObject*, int32_t, int32_t, int index) { badCrc.push_back(index); };
    reader.OnSkippingFile = [&](TObject*, TSkipReason, const std::string& name, int, bool&) {
        skipped.push_back(name);
    };
    const int extracted = reader.ExtractSelected();
    // One skipped or failed entry makes the extracted count fall below Count(), so this catches
    // failures that raise no event.
    EXPECT_EQ(extracted, reader.Count()) << archive;
    EXPECT_TRUE(badCrc.empty()) << archive;
    EXPECT_TRUE(skipped.empty()) << archive;
    std::vector<std::string> paths;
    for (int32_t i = 0; i < reader.Count(); ++i) {
        // Entries are walked in the sorted view's order, so the returned paths follow that order,
        // not the order stored in the archive.
        const TZipHeaderInfo& entry = *reader.SortedView()->Entry(i);
        std::string path = entry.Directory + entry.FileName;
        // Backslashes become '/', so callers can compare these paths with names written with '/'.
        for (char& c : path)
            if (c == '\\') c = '/';
        // Folder entries have an empty FileName and are left out. An archive holding only folders
        // would therefore return an empty list.
        if (!entry.FileName.empty()) paths.push_back(path);
    }
    return paths;
}

TEST(OlderMethods, EveryFixtureEntryExtractsWithItsCrc) {
    for (const OlderArchive& a : kArchives) {
        test::TempDir dir;
        // Beyond the checks inside ExtractAll, this only requires at least one file. An archive
        // whose files all came back as folders would fail here.
        EXPECT_FALSE(ExtractAll(test::FixturePath(a.name), dir.File("out")).empty()) << a.name;
    }
}

TEST(OlderMethods, ExtractedFilesMatchThePlainFiles) {
    const struct {
        const char* archive;
        const char* entry;
        const char* plain;
    } cases[] = {
        {"shrink-first-txt.zip", "FIRST.TXT", "first.txt"},
        {"reduce4-first-txt.zip", "first.txt", "first.txt"},
        {"implode-8k-3trees-first-txt.zip", "first.txt", "first.txt"},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // Extracting straight into dir lets dir.File(c.entry) find the file by its stored name,
        // e.g. "FIRST.TXT" for the shrunk archive, even though the plain file is first.txt.
        ExtractAll(test::FixturePath(c.archive), dir.Path());
        EXPECT_TRUE(test::ReadFile(dir.File(c.entry)) ==
                    test::ReadFile(test::FixturePath(std::string("expected/") + c.plain)))
            << c.archive;
    }
    for (const char* archive : {"shrink-hwzip23-3files.zip", "reduce4-hwzip23-3files.zip",
                                "implode-8k-3trees-hwzip23-3files.zip"}) {
        test::TempDir dir;
        ExtractAll(test::FixturePath(archive), dir.Path());
        for (const char* plain : {"TESTDAT1.TXT", "TESTDAT2.TXT", "TESTDAT3.TXT"})
            EXPECT_TRUE(test::ReadFile(dir.File(plain)) ==
                        test::ReadFile(test::FixturePath(std::string("expected/") + plain)))
                << archive << " " << plain;
    }
}

// The contents of every file below dir, sorted: the tools turn the names'
// old code page into different characters, so names are not compared.
std::vector<std::string> FileContents(const std::string& dir) {
    std::vector<std::string> contents;
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir))
        if (item.is_regular_file()) contents.push_back(test::ReadFile(item.path().string()));
    // The directory walk has no set order, so both sides are sorted before comparing.
    std::sort(contents.begin(), contents.end());
    return contents;
}

void CompareWithTool(const std::string& tool, bool OlderArchive::*reads,
                     const std::string& extractCommand) {
    // GTEST_SKIP here leaves only this helper, which returns at once, so the calling test ends as
    // skipped.
    if (tool.empty()) GTEST_SKIP() << "the comparison tool is not installed";
    for (const OlderArchive& a : kArchives) {
        if (!(a.*reads)) continue;
        test::TempDir ours, theirs;
        ExtractAll(test::FixturePath(a.name), ours.Path());
        // The tool's command is a shell function, so archive and folder arrive as $1 and $2. Each
        // tool can then put them where it wants them, such as 7-Zip's -o glued to the folder.
        const std::string command = extractCommand + " " +
                                    test::ShellQuote(test::FixturePath(a.name)) + " " +
                                    test::ShellQuote(theirs.Path()) + " >/dev/null 2>&1";
        ASSERT_EQ(test::RunCommand(command), 0) << command;
        const std::vector<std::string> mine = FileContents(ours.Path());
        const std::vector<std::string> other = FileContents(theirs.Path());
        // Sizes are compared first, so a missing or extra file shows as a count mismatch before
        // the full comparison.
        EXPECT_EQ(mine.size(), other.size()) << a.name;
        EXPECT_TRUE(mine == other) << a.name << ": the files differ from " << tool << "'s";
    }
}

TEST(OlderMethods, SameBytesAsDebianUnzip) {
    // unzip -d takes the folder after the archive.
    CompareWithTool(test::HaveCommand("unzip") ? "unzip" : "", &OlderArchive::unzipReads,
                    "f() { unzip -qq -o \"$1\" -d \"$2\"; }; f");
}

TEST(OlderMethods, SameBytesAs7Zip) {
    // An empty result leads CompareWithTool to skip the test.
    const std::string sevenZip = test::SevenZip();
    CompareWithTool(sevenZip, &OlderArchive::sevenZipReads,
                    "f() { " + sevenZip + " x -y \"-o$2\" \"$1\"; }; f");
}

// Long streams made by the test encoders: Shrinking through several partial
// clears, Imploding with codes fitted to the data (sub-tables in use), and
// Reducing with follower sets of many sizes.
TEST(OlderMethods, LongEncodedStreamsGiveTheSameBytesAsUnzipAnd7Zip) {
    const std::string source = test::ReadFile(test::FixturePath("expected/TESTDAT3.TXT"));
    // A fixed seed makes the same plain text on every run.
    std::mt19937 rng(12);
    std::string plain;
    while (plain.size() < 250000)
        plain += source.substr(rng() % (source.size() - 100), 20 + rng() % 80);
    const struct {
        const char* name;
        // These are ZIP method numbers: 1 Shrunk, 5 Reduced with factor 4, 6 Imploded. For
        // Imploding, flag bit 1 asks for the 8K window and bit 2 for three trees, so 6 sets both
        // and 0 gives 4K with two trees.
        uint16_t method, flags;
        std::string data;
        bool othersRead;
    } cases[] = {
        {"shrunk", 1, 0, test::Shrink(plain), true},
        {"imploded 8K/3", 6, 6, test::Implode(plain, true, true), true},
        {"imploded 4K/2", 6, 0, test::Implode(plain, false, false), true},
        {"reduced, factor 4", 5, 0, test::Reduce(plain), false},
    };
    const std::string sevenZip = test::SevenZip();
    for (const auto& c : cases) {
        test::TempDir dir;
        test::ZipSpec spec;
        spec.entries = {test::Entry("data.txt", c.data)};
        spec.entries[0].method = c.method;
        spec.entries[0].flags = c.flags;
        // The entry holds only the compressed stream, so the plain text's CRC and size are written
        // into the headers for the reader to check after decoding.
        spec.entries[0].crcOverride = test::Crc32Of(plain);
        spec.entries[0].uncompressedSizeOverride = static_cast<int64_t>(plain.size());
        const std::string archive = dir.File("a.zip");
        test::WriteFile(archive, test::BuildZip(spec));
        test::TempDir out;
        ExtractAll(archive, out.Path());
        EXPECT_TRUE(test::ReadFile(out.File("data.txt")) == plain) << c.name;
        // Neither tool reads Reducing, so that case ends after our own extraction.
        if (!c.othersRead) continue;
        std::string theirs;
        if (test::HaveCommand("unzip")) {
            // unzip -p writes the entry's bytes to standard output, which is captured in theirs.
            EXPECT_EQ(test::RunCommand("unzip -p " + test::ShellQuote(archive), &theirs), 0);
            EXPECT_TRUE(theirs == plain) << c.name << " differs from unzip's";
        }
        if (!sevenZip.empty()) {
            // 7-Zip's x -so likewise writes the extracted bytes to standard output, and its
            // messages are discarded.
            EXPECT_EQ(
                test::RunCommand(sevenZip + " x -so " + test::ShellQuote(archive) + " 2>/dev/null",
                                 &theirs),
                0);
            EXPECT_TRUE(theirs == plain) << c.name << " differs from 7-Zip's";
        }
    }
}

}  // namespace
}  // namespace quarlen
