// quarlen-unzip on archives made to mislead: overlapping entries, strong
// encryption, exclusions that name folders.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZipBuilder.h"

namespace quarlen {
namespace {

using test::BuildZip;
using test::Entry;
using test::ZipSpec;

// Quotes for the shell, since every argument below reaches the tool through a command line.
std::string Q(const std::string& s) {
    return test::ShellQuote(s);
}

// Each test builds its archive in a fresh temporary folder and runs the tool there; Run returns
// the tool's exit code.
class QuarlenUnzipHostile : public ::testing::Test {
  protected:
    // The arguments reach the shell unquoted, so callers quote what needs it; standard error is
    // merged into output so a message can be found whichever stream carries it.
    int Run(const std::string& arguments, std::string* output = nullptr) {
        return test::RunCommand("cd " + Q(dir.Path()) + " && " +
                                    Q(test::ToolPath("quarlen-unzip")) + " " + arguments + " 2>&1",
                                output);
    }
    test::TempDir dir;
};

// Entries that share one block of data: each declares all that follows it.
TEST_F(QuarlenUnzipHostile, OverlappedComponentsAreRefused) {
    ZipSpec spec;
    spec.entries = {Entry("a.txt", "aaaa"), Entry("b.txt", "bbbb"), Entry("c.txt", "cccc")};
    // Taking a local record as the 30-byte fixed header, the 5-byte name and 4 bytes of data, 2 *
    // 39 + 4 = 82 makes a.txt's data run over the whole records of b.txt and c.txt, and 43 makes
    // b.txt's run over c.txt's.
    spec.entries[0].compressedSizeOverride = 2 * (30 + 5 + 4) + 4;
    spec.entries[1].compressedSizeOverride = 30 + 5 + 4 + 4;
    test::WriteFile(dir.File("bomb.zip"), BuildZip(spec));
    // Testing, listing and extracting must each stop on the overlap with exit 3.
    for (const char* options : {"-t", "-l", "-d out"}) {
        SCOPED_TRACE(options);
        std::string output;
        EXPECT_EQ(Run(std::string(options) + " bomb.zip", &output), 3);
        EXPECT_NE(output.find("bomb.zip: overlapped components (possible zip bomb)"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("No errors"), std::string::npos) << output;
    }
    // A refused extraction leaves no destination folder behind.
    EXPECT_NE(test::RunCommand("test -e " + Q(dir.File("out"))), 0);
}

// Strong encryption is unsupported: no password is tried, exit 81.
TEST_F(QuarlenUnzipHostile, StrongEncryptionIsUnsupported) {
    ZipSpec spec;
    spec.entries = {Entry("plain.txt", "plain"), Entry("strong.bin", std::string(40, 's'))};
    // Bits 0 (encrypted) and 6 (strong encryption) of the general-purpose flags.
    spec.entries[1].flags = 0x0041;
    test::WriteFile(dir.File("strong.zip"), BuildZip(spec));
    std::string output;
    EXPECT_EQ(Run("-o -P pw strong.zip -d out", &output), 81) << output;
    EXPECT_NE(output.find("skipping: strong.bin  unsupported encryption (strong encryption)"),
              std::string::npos)
        << output;
    // No message mentions a password: the entry is skipped before any decryption is tried.
    EXPECT_EQ(output.find("password"), std::string::npos) << output;
    // Skipping one entry still lets the plain entry be extracted, though the whole run exits 81.
    EXPECT_EQ(test::ReadFile(dir.File("out/plain.txt")), "plain");
    EXPECT_NE(test::RunCommand("test -e " + Q(dir.File("out/strong.bin"))), 0);

    const std::string fixture = Q(test::FixturePath("strong-encryption-pw12345678.zip"));
    EXPECT_EQ(Run("-t -P 12345678 " + fixture, &output), 81) << output;
    EXPECT_NE(output.find("unsupported encryption"), std::string::npos) << output;
}

// An exclusion applies to folder entries as to files: no empty folder is made.
TEST_F(QuarlenUnzipHostile, ExclusionsApplyToFolders) {
    ZipSpec spec;
    spec.entries = {Entry("skip/", ""), Entry("skip/a.txt", "a"), Entry("keep/", ""),
                    Entry("keep/b.txt", "b"), Entry("empty/", "")};
    // High half 0x41ED is the Unix mode of a directory with permissions 755 and low byte 0x10 the
    // MS-DOS directory attribute, so these three entries are folders.
    spec.entries[0].externalAttributes = spec.entries[2].externalAttributes =
        spec.entries[4].externalAttributes = 0x41ED0010;
    test::WriteFile(dir.File("tree.zip"), BuildZip(spec));
    std::string output;
    EXPECT_EQ(Run("-q tree.zip -x 'skip/*' 'empty/' -d out", &output), 0) << output;
    EXPECT_EQ(test::RunCommand("cd " + Q(dir.File("out")) + " && find . | sort", &output), 0);
    EXPECT_EQ(output, ".\n./keep\n./keep/b.txt\n");
}

}  // namespace
}  // namespace quarlen
