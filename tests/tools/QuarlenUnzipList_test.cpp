// quarlen-unzip -v against zipinfo's facts, on fixtures and on archives made
// here with zip and 7z, including damaged ones the tool must recover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "TestSupport.h"
#include "ZipInfoOracle.h"

namespace quarlen {
namespace {

// One body line of the -v listing in its column order; the ratio column is read but not kept.
struct Row {
    uint64_t length = 0, compressed = 0;
    std::string method, date, time, name;
    uint32_t crc = 0;
};

struct Listing {
    int exitCode = -1;
    std::vector<Row> rows;
    std::string output;
};

// Runs the -v listing with errors discarded and parses its rows; extra goes to the shell unquoted
// before the archive name. The exit code and raw output are kept so a failing expectation can
// print them.
Listing ListVerbose(const std::string& archive, const std::string& extra = "") {
    Listing listing;
    listing.exitCode =
        test::RunCommand(test::ShellQuote(test::ToolPath("quarlen-unzip")) + " -v " + extra + " " +
                             test::ShellQuote(archive) + " 2>/dev/null",
                         &listing.output);
    std::istringstream in(listing.output);
    std::string line;
    bool body = false;
    while (std::getline(in, line)) {
        // The first dashed line opens the body and the second closes it, so the column header
        // above and the totals line below are never parsed as rows.
        if (line.rfind("--------", 0) == 0) {
            body = !body;
            continue;
        }
        if (!body) continue;
        std::istringstream fields(line);
        Row row;
        std::string ratio, crc;
        // Fields split on whitespace; a missing CRC column leaves crc empty, and strtoul then
        // gives 0.
        fields >> row.length >> row.method >> row.compressed >> ratio >> row.date >> row.time >>
            crc;
        row.crc = static_cast<uint32_t>(std::strtoul(crc.c_str(), nullptr, 16));
        // The rest of the line is the name, kept whole after its leading spaces so names
        // containing spaces survive.
        std::getline(fields, row.name);
        row.name.erase(0, row.name.find_first_not_of(' '));
        listing.rows.push_back(row);
    }
    return listing;
}

// "2026 Dec 15 04:47:40" -> "2026-12-15 04:47"
std::string ListingDate(const std::string& zipinfoDate) {
    static const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::istringstream in(zipinfoDate);
    int year = 0, day = 0;
    std::string month, time;
    in >> year >> month >> day >> time;
    // Each month takes three letters in kMonths, so its offset divided by 3, plus 1, is its
    // number: Dec is at 33, giving 12.
    const size_t m = std::string(kMonths).find(month) / 3 + 1;
    char text[32];
    // Seconds are dropped because the listing shows times to the minute only: 04:47:40 becomes
    // 04:47.
    std::snprintf(text, sizeof text, "%04d-%02zu-%02d %s", year, m, day, time.substr(0, 5).c_str());
    return text;
}

void ExpectListingMatches(const Listing& listing, const std::vector<test::OracleEntry>& oracle,
                          bool compareNames = true) {
    // Rows must come in the oracle's order; a count mismatch stops here so the loop never indexes
    // past either vector.
    ASSERT_EQ(listing.rows.size(), oracle.size()) << listing.output;
    for (size_t i = 0; i < oracle.size(); ++i) {
        const Row& row = listing.rows[i];
        const test::OracleEntry& o = oracle[i];
        if (compareNames) {
            EXPECT_EQ(row.name, o.name);
        }
        EXPECT_EQ(row.length, o.uncompressedSize) << o.name;
        // An encrypted entry is shown without the 12 bytes in front of its
        // data, as unzip shows it (zipinfo counts them).
        EXPECT_TRUE(row.compressed == o.compressedSize || row.compressed + 12 == o.compressedSize)
            << o.name << ": " << row.compressed << " of " << o.compressedSize;
        EXPECT_EQ(row.crc, o.crc) << o.name;
        // The listing shows the time extraction gives the file, as unzip
        // does: an extended timestamp's when there is one. An NTFS block's
        // exact time, which unzip does not read, is left to the golden and
        // differential tests.
        if (!o.utModified.empty()) {
            EXPECT_EQ(row.date + " " + row.time, ListingDate(o.utModified)) << o.name;
        } else if (o.hasNtfsTimes) {
            continue;
        } else if (o.modified.find(" 000 ") == std::string::npos) {
            EXPECT_EQ(row.date + " " + row.time, ListingDate(o.modified)) << o.name;
        }
    }
}

class QuarlenUnzipList : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::HaveCommand("zip") || !test::HaveCommand("zipinfo"))
            GTEST_SKIP() << "zip/zipinfo not installed";
        // Builds one small tree and from it a plain archive, a forced Zip64 one (-fz), a copy
        // given a comment read from standard input, and plain.zip behind 3000 zero bytes whose
        // offsets still count from the start of plain.zip.
        ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir.Path()) +
                                   " && mkdir -p tree/sub && printf hello > tree/a.txt"
                                   " && : > tree/empty && seq 1 30000 > tree/sub/n.txt"
                                   " && head -c 100000 /dev/urandom > tree/sub/r.bin"
                                   " && zip -qr plain.zip tree && zip -qr -fz z64.zip tree"
                                   " && cp plain.zip commented.zip"
                                   " && (echo 'a comment' | zip -qz commented.zip)"
                                   " && head -c 3000 /dev/zero > prefix"
                                   " && cat prefix plain.zip > prefixed.zip"),
                  0);
    }
    std::vector<test::OracleEntry> Oracle(const std::string& name) {
        std::vector<test::OracleEntry> oracle;
        // A failed zipinfo read is recorded with EXPECT and returns whatever was read, so the
        // row-count assertion then reports the mismatch.
        EXPECT_TRUE(test::ReadWithZipInfo(dir.File(name), oracle));
        return oracle;
    }
    test::TempDir dir;
};

TEST_F(QuarlenUnzipList, GeneratedArchivesMatchZipInfo) {
    for (const char* name : {"plain.zip", "z64.zip", "commented.zip"}) {
        SCOPED_TRACE(name);
        const Listing listing = ListVerbose(dir.File(name));
        EXPECT_EQ(listing.exitCode, 0);
        ExpectListingMatches(listing, Oracle(name));
    }
    // The 7z archive is checked only where 7z is available, and only against zipinfo's facts, not
    // for its exit code.
    if (!test::SevenZip().empty()) {
        ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(dir.Path()) + " && " +
                                   test::SevenZip() + " a -tzip -bd seven.zip tree >/dev/null"),
                  0);
        ExpectListingMatches(ListVerbose(dir.File("seven.zip")), Oracle("seven.zip"));
    }
    std::string comment;
    test::RunCommand(test::ShellQuote(test::ToolPath("quarlen-unzip")) + " -z " +
                         test::ShellQuote(dir.File("commented.zip")),
                     &comment);
    // -z prints only the archive comment, here the line zip read from echo.
    EXPECT_EQ(comment, "a comment\n");
}

TEST_F(QuarlenUnzipList, FixturesMatchZipInfo) {
    for (const std::string& name : test::FixtureArchives()) {
        // Split, multi-disk, damaged and "unadjusted" fixtures are skipped by name.
        if (name.rfind("split-", 0) == 0 || name.rfind("multidisk", 0) == 0 ||
            name.rfind("damaged-", 0) == 0 || name.find("unadjusted") != std::string::npos)
            continue;
        SCOPED_TRACE(name);
        std::vector<test::OracleEntry> oracle;
        ASSERT_TRUE(test::ReadWithZipInfo(test::FixturePath(name), oracle));
        const Listing listing = ListVerbose(test::FixturePath(name));
        // 1: read with a warning (data in front, recovered by the walk).
        EXPECT_LE(listing.exitCode, 1);
        // Names: ours are converted from the OEM code page, zipinfo's raw.
        ExpectListingMatches(listing, oracle, false);
    }
}

TEST_F(QuarlenUnzipList, DamagedArchivesAreRecovered) {
    const auto oracle = Oracle("plain.zip");
    // Data in front, offsets not adjusted: found by the walk, warning, exit 1.
    Listing prefixed = ListVerbose(dir.File("prefixed.zip"));
    EXPECT_EQ(prefixed.exitCode, 1);
    ExpectListingMatches(prefixed, oracle);
    // The central directory cut off, end record gone.
    const std::string whole = test::ReadFile(dir.File("plain.zip"));
    // plain.zip has no comment, so its end record is its last 22 bytes; cutting 60 removes that
    // record and the tail of the central directory, yet every row must still be recovered, with
    // the warning exit 1.
    test::WriteFile(dir.File("cut.zip"), whole.substr(0, whole.size() - 60));
    Listing cut = ListVerbose(dir.File("cut.zip"));
    EXPECT_EQ(cut.exitCode, 1);
    ExpectListingMatches(cut, oracle);
}

TEST_F(QuarlenUnzipList, ExitCodesForWhatCannotBeListed) {
    test::WriteFile(dir.File("empty.zip"), "");
    test::WriteFile(dir.File("junk.zip"), std::string(21, 'x'));
    const struct {
        std::string archive;
        int exitCode;
    } cases[] = {
        {dir.File("empty.zip"), 9},  // a 0-byte file is no archive
        {dir.File("junk.zip"), 9},
        {dir.File("missing.zip"), 9},
    };
    // Each case must fail with exit 9 and print at least one line of errors; the redirection order
    // sends errors into the captured text and discards standard output.
    for (const auto& c : cases) {
        std::string errors;
        const int code =
            test::RunCommand(test::ShellQuote(test::ToolPath("quarlen-unzip")) + " -l " +
                                 test::ShellQuote(c.archive) + " 2>&1 >/dev/null",
                             &errors);
        EXPECT_EQ(code, c.exitCode) << c.archive;
        if (c.exitCode != 0) {
            EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n') >= 1, true) << errors;
        }
    }
}

TEST_F(QuarlenUnzipList, SortOrders) {
    // --sort=usize orders rows by uncompressed size, largest first; equal sizes pass in either
    // order.
    const Listing byName = ListVerbose(dir.File("plain.zip"), "--sort=usize");
    ASSERT_FALSE(byName.rows.empty());
    for (size_t i = 1; i < byName.rows.size(); ++i)
        EXPECT_GE(byName.rows[i - 1].length, byName.rows[i].length);
    // An unknown sort key gives exit 10, not the 9 a missing archive gives, so the bad option is
    // reported first.
    EXPECT_EQ(test::RunCommand(test::ShellQuote(test::ToolPath("quarlen-unzip")) +
                               " --sort=bogus x.zip 2>/dev/null"),
              10);
}

}  // namespace
}  // namespace quarlen
