// quarlen-unzip on multi-part sets: a set is opened by its last part (or a
// byte-cut archive by its first piece), and a missing part is named.
#include <gtest/gtest.h>

#include "FileSystem.h"
#include "TestSupport.h"

namespace quarlen {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr
};

ToolRun RunUnzip(const std::string& args) {
    ToolRun run;
    run.exitCode = test::RunCommand(
        test::ShellQuote(test::ToolPath("quarlen-unzip")) + " " + args + " 2>&1 </dev/null",
        &run.output);
    return run;
}

void CopyFixture(const std::string& name, const std::string& to) {
    test::WriteFile(to, test::ReadFile(test::FixturePath(name)));
}

TEST(QuarlenUnzipParts, EverySetTestsCleanFromItsLastPart) {
    for (const char* set :
         {"split-infozip-nocomp.zip", "split-infozip-zip64.zip", "split-winzip26-nocomp.zip",
          "split-winrar.zip", "split-raw-7zstyle.001"}) {
        const ToolRun run = RunUnzip("-t " + test::ShellQuote(test::FixturePath(set)));
        EXPECT_EQ(run.exitCode, 0) << set << "\n" << run.output;
        EXPECT_NE(run.output.find("No errors detected"), std::string::npos) << run.output;
    }
}

// Parts numbered arch.001, arch.002 ... are found from the last one.
TEST(QuarlenUnzipParts, NumberedPartsAreFoundFromTheLast) {
    test::TempDir dir;
    CopyFixture("split-winrar.z01", dir.File("arch.001"));
    CopyFixture("split-winrar.z02", dir.File("arch.002"));
    CopyFixture("split-winrar.zip", dir.File("arch.003"));
    const ToolRun run = RunUnzip("-tq " + test::ShellQuote(dir.File("arch.003")));
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(QuarlenUnzipParts, AMissingPartIsNamed) {
    test::TempDir dir;
    CopyFixture("split-winrar.z01", dir.File("arch.z01"));
    CopyFixture("split-winrar.zip", dir.File("arch.zip"));
    CopyFixture("multidisk-last-disk-only.zip", dir.File("lone.zip"));
    const struct {
        std::string archive;
        std::string message;
    } cases[] = {
        {dir.File("arch.zip"), "missing part 2 of 3: " + dir.File("arch.z02")},
        {dir.File("lone.zip"), "missing part 1 of 2: " + dir.File("lone.z01")},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunUnzip("-t " + test::ShellQuote(c.archive));
        EXPECT_EQ(run.exitCode, 3) << run.output;  // a severe error in the archive
        EXPECT_NE(run.output.find("quarlen-unzip: " + c.archive + ": " + c.message),
                  std::string::npos)
            << run.output;
        const ToolRun extract = RunUnzip("-q -d " + test::ShellQuote(dir.File("out")) + " " +
                                         test::ShellQuote(c.archive));
        EXPECT_EQ(extract.exitCode, 3) << extract.output;
    }
    // Listing needs only the parts of the central directory.
    EXPECT_EQ(RunUnzip("-l " + test::ShellQuote(dir.File("lone.zip"))).exitCode, 0);
}

}  // namespace
}  // namespace quarlen
