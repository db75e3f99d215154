// Real split sets read in place: every set among the fixtures, and sets made
// here with Info-ZIP's zip -s 64k, extract to the same bytes that unzip gets
// from the same set joined into one file (zip -s 0). Files are compared by
// size and CRC-32, as names of the one set differ where the two tools decode
// a name differently.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "FileSystem.h"
#include "TestSupport.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

namespace fs = std::filesystem;
using Sums = std::vector<std::pair<uint64_t, uint32_t>>;

Sums SumsOfFiles(const std::string& folder) {
    Sums sums;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        if (!item.is_regular_file()) continue;
        const std::string bytes = test::ReadFile(item.path().string());
        sums.emplace_back(bytes.size(), static_cast<uint32_t>(
                                            crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                  static_cast<uInt>(bytes.size()))));
    }
    std::sort(sums.begin(), sums.end());
    return sums;
}

Sums ExtractWithReader(const std::string& archive, const std::string& dest, TBlockMode mode) {
    TZipReader reader;
    reader.BlockMode = mode;
    reader.SetZipName(archive);
    reader.SetDestDir(dest);
    reader.RecreateDirs = true;
    reader.DoAll = true;
    int badCrc = 0;
    reader.OnBadCRC = [&](TObject*, int32_t, int32_t, int) { ++badCrc; };
    const int extracted = reader.ExtractSelected();
    EXPECT_EQ(badCrc, 0) << archive;
    EXPECT_GT(extracted, 0) << archive;
    return SumsOfFiles(dest);
}

// unzip on the set joined into one file.
Sums ExtractJoinedWithUnzip(const std::string& joined, const std::string& dest) {
    // 1: warnings only (WinZip's set has an odd extra field).
    EXPECT_LE(test::RunCommand("unzip -qq -o " + test::ShellQuote(joined) + " -d " +
                               test::ShellQuote(dest) + " >/dev/null 2>&1"),
              1)
        << joined;
    return SumsOfFiles(dest);
}

bool HaveInfoZip() {
    return test::HaveCommand("zip") && test::HaveCommand("unzip");
}

void CopyFixture(const std::string& name, const test::TempDir& dir) {
    test::WriteFile(dir.File(name), test::ReadFile(test::FixturePath(name)));
}

void ExpectSetMatchesUnzip(const test::TempDir& dir, const std::string& lastPart,
                           TBlockMode mode = bmStandard) {
    ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir.Path()) + " && zip -q -s 0 " +
                               test::ShellQuote(lastPart) + " --out joined.zip"),
              0);
    const Sums oracle = ExtractJoinedWithUnzip(dir.File("joined.zip"), dir.File("unzip"));
    ASSERT_FALSE(oracle.empty());
    EXPECT_EQ(ExtractWithReader(dir.File(lastPart), dir.File("ours"), mode), oracle) << lastPart;
}

TEST(SplitSets, FixtureSetsMatchUnzip) {
    if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not installed";
    const std::vector<std::vector<std::string>> sets = {
        {"split-infozip-nocomp.z01", "split-infozip-nocomp.zip"},
        {"split-infozip-zip64.z01", "split-infozip-zip64.z02", "split-infozip-zip64.zip"},
        {"split-winzip26-nocomp.z01", "split-winzip26-nocomp.zip"},
        {"split-winrar.z01", "split-winrar.z02", "split-winrar.zip"},
    };
    for (const auto& set : sets) {
        test::TempDir dir;
        for (const std::string& part : set) CopyFixture(part, dir);
        ExpectSetMatchesUnzip(dir, set.back());
    }
}

TEST(SplitSets, ByteCutPiecesMatchUnzip) {
    if (!HaveInfoZip()) GTEST_SKIP() << "unzip is not installed";
    test::TempDir dir;
    std::string joined;
    for (int piece = 1; piece <= 6; ++piece)
        joined += test::ReadFile(test::FixturePath("split-raw-7zstyle.00" + std::to_string(piece)));
    test::WriteFile(dir.File("joined.zip"), joined);
    const Sums oracle = ExtractJoinedWithUnzip(dir.File("joined.zip"), dir.File("unzip"));
    ASSERT_EQ(oracle.size(), 3u);
    EXPECT_EQ(
        ExtractWithReader(test::FixturePath("split-raw-7zstyle.001"), dir.File("ours"), bmStandard),
        oracle);
}

// Bytes that do not compress, the same on every run.
std::string NoiseBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1103515245u + 12345u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// Text that deflates to about half its size.
std::string WordText(size_t size, uint32_t seed) {
    static const char* const words[] = {"part ",  "disk ",    "split ", "set ",    "archive ",
                                        "entry ", "central ", "local ", "header ", "\n"};
    std::string text;
    while (text.size() < size) {
        seed = seed * 1103515245u + 12345u;
        text += words[(seed >> 16) % 10];
        text += static_cast<char>('a' + (seed >> 8) % 26);
    }
    return text.substr(0, size);
}

// A set of 64 KiB parts: the data of a.bin and of the deflated text runs
// over part boundaries, and the central directory of the many small files
// starts on one part and ends on the next.
std::vector<std::string> MakeInfoZipSet(const test::TempDir& dir) {
    const std::string in = dir.File("in");
    ForceDirectories(in);
    test::WriteFile(in + "/a.bin", NoiseBytes(82000, 1));
    test::WriteFile(in + "/text.txt", WordText(150000, 2));
    ForceDirectories(in + "/small");
    for (int i = 0; i < 120; ++i)
        test::WriteFile(in + "/small/file-" + std::to_string(i) + ".txt",
                        "small file " + std::to_string(i));
    EXPECT_EQ(test::RunCommand("cd " + test::ShellQuote(in) +
                               " && zip -q -r -X -s 64k ../set.zip a.bin text.txt small"),
              0);
    std::vector<std::string> parts;
    for (const auto& item : fs::directory_iterator(dir.Path()))
        if (item.path().stem() == "set") parts.push_back(item.path().filename().string());
    std::sort(parts.begin(), parts.end());  // set.z01 ... set.zip
    return parts;
}

TEST(SplitSets, InfoZipSetsMatchUnzip) {
    if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not installed";
    test::TempDir dir;
    const auto parts = MakeInfoZipSet(dir);
    ASSERT_GE(parts.size(), 3u);
    // The set shows what it is meant to: the directory spans two parts.
    TZipReader reader;
    reader.SetZipName(dir.File("set.zip"));
    reader.ReadDirectory();
    EXPECT_LT(reader.EndCentral.StartCentralDisk(), reader.EndCentral.ThisDisk());
    EXPECT_GT(fs::file_size(dir.File(parts[reader.EndCentral.StartCentralDisk()])),
              reader.EndCentral.CentralOffset());
    ExpectSetMatchesUnzip(dir, "set.zip");
}

// The same set with its parts numbered set.001, set.002 ... (bmClassic).
TEST(SplitSets, NumberedPartsMatchUnzip) {
    if (!HaveInfoZip()) GTEST_SKIP() << "Info-ZIP zip and unzip are not installed";
    test::TempDir dir;
    const auto parts = MakeInfoZipSet(dir);
    ASSERT_GE(parts.size(), 2u);
    ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                               " && zip -q -s 0 set.zip --out joined.zip"),
              0);
    const Sums oracle = ExtractJoinedWithUnzip(dir.File("joined.zip"), dir.File("unzip"));
    char last[32];
    for (size_t i = 0; i < parts.size(); ++i) {
        std::snprintf(last, sizeof last, "set.%03zu", i + 1);
        ASSERT_TRUE(RenameFile(dir.File(parts[i]), dir.File(last)));
    }
    EXPECT_EQ(ExtractWithReader(dir.File(last), dir.File("ours"), bmClassic), oracle);
}

// Only the last disk of a set is at hand: its directory lists, its entry
// cannot be read, and the error names the part that is missing.
TEST(SplitSets, OnlyTheLastDiskAtHand) {
    test::TempDir dir;
    CopyFixture("multidisk-last-disk-only.zip", dir);
    TZipReader reader;
    reader.SetZipName(dir.File("multidisk-last-disk-only.zip"));
    reader.ReadDirectory();
    ASSERT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.EntryFileName(0), "testfile.txt");
    EXPECT_EQ(reader.PartCount, 2);
    reader.SetDestDir(dir.File("out"));
    reader.DoAll = true;
    try {
        reader.ExtractSelected();
        ADD_FAILURE() << "no error";
    } catch (const EPartMissing& e) {
        EXPECT_EQ(std::string(e.what()),
                  "missing part 1 of 2: " + dir.File("multidisk-last-disk-only.z01"));
    }
}

}  // namespace
}  // namespace quarlen
