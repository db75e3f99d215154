// quarlen-unzip against Debian's unzip on archives made here with zip and 7z:
// the extracted trees must be byte-identical with the same modification
// times; and the tool's options and exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "TestSupport.h"

namespace quarlen {
namespace {

std::string Q(const std::string& s) {
    return test::ShellQuote(s);
}
std::string Tool() {
    return Q(test::ToolPath("quarlen-unzip"));
}

// Every file below root with its size, modification time (whole seconds
// only without withFraction) and checksum.
std::string TreeFacts(const std::string& root, bool withFraction = true) {
    std::string facts;
    test::RunCommand("cd " + Q(root) + " && find . -type f -printf '%P %s " +
                         (withFraction ? "%T@" : "%Ts") +
                         "\\n' | sort"
                         " && find . -type f -print0 | sort -z | xargs -0 -r md5sum",
                     &facts);
    return facts;
}

class QuarlenUnzipExtract : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::HaveCommand("zip") || !test::HaveCommand("unzip")) GTEST_SKIP();
        // Text, random data, empty files, folders (one empty), many blocks.
        ASSERT_EQ(Run("mkdir -p tree/sub/deeper tree/emptydir && printf hello > tree/a.txt"
                      " && : > tree/empty && seq 1 200000 > tree/sub/numbers.txt"
                      " && head -c 700000 /dev/urandom > tree/sub/random.bin"
                      " && head -c 5 /dev/urandom > tree/sub/deeper/tiny.bin"
                      " && yes 'the same line again' | head -n 30000 > tree/sub/deeper/repeat.txt"),
                  0);
    }
    int Run(const std::string& command, std::string* output = nullptr) {
        return test::RunCommand("cd " + Q(dir.Path()) + " && " + command, output);
    }
    // Extracts with both tools and compares the trees. With timesOf7z the
    // times are compared with what 7z gives instead: its archives carry
    // exact times in an NTFS block, which Debian's unzip does not read.
    void ExpectSameAsUnzip(const std::string& archive, const std::string& password = "",
                           bool timesOf7z = false) {
        SCOPED_TRACE(archive);
        const std::string pw = password.empty() ? "" : " -P " + Q(password);
        const std::string theirs = dir.File("unzip-" + archive);
        const std::string ours = dir.File("ours-" + archive);
        ASSERT_EQ(Run("unzip -qo" + pw + " " + Q(archive) + " -d " + Q(theirs)), 0);
        std::string output;
        ASSERT_EQ(
            Run(Tool() + " -qo" + pw + " " + Q(archive) + " -d " + Q(ours) + " 2>&1", &output), 0)
            << output;
        if (timesOf7z) {
            const std::string sevens = dir.File("7z-" + archive);
            ASSERT_EQ(Run(test::SevenZip() + " x -bd -y " + (pw.empty() ? "" : "-p" + Q(password)) +
                          " -o" + Q(sevens) + " " + Q(archive) + " >/dev/null"),
                      0);
            EXPECT_EQ(TreeFacts(ours, false), TreeFacts(sevens, false));
        } else {
            EXPECT_EQ(TreeFacts(ours), TreeFacts(theirs));
        }
        EXPECT_EQ(Run("diff -r " + Q(ours) + " " + Q(theirs)), 0);
        EXPECT_EQ(Run(Tool() + " -tq" + pw + " " + Q(archive)), 0);
    }
    test::TempDir dir;
};

// zip -X leaves out the extra time fields: both tools then date files from
// the MS-DOS time.
TEST_F(QuarlenUnzipExtract, ZipLevelsAndEncryptionMatchUnzip) {
    for (const char* level : {"0", "1", "6", "9"}) {
        const std::string name = std::string("level") + level + ".zip";
        ASSERT_EQ(Run("zip -qrX -" + std::string(level) + " " + name + " tree"), 0);
        ExpectSameAsUnzip(name);
    }
    ASSERT_EQ(Run("zip -qrX -P 'pass word' crypt.zip tree"), 0);
    ExpectSameAsUnzip("crypt.zip", "pass word");
}

TEST_F(QuarlenUnzipExtract, SevenZipArchivesMatchUnzip) {
    if (test::SevenZip().empty()) GTEST_SKIP();
    const struct {
        const char* name;
        const char* switches;
        const char* password;
    } cases[] = {
        {"7z-deflate.zip", "-mm=Deflate", ""},
        {"7z-store.zip", "-mm=Copy", ""},
        {"7z-crypto.zip", "-mm=Deflate -mem=ZipCrypto -psecret", "secret"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(Run(test::SevenZip() + " a -tzip -bd -mtc=off " + c.switches + " " + c.name +
                      " tree >/dev/null"),
                  0);
        ExpectSameAsUnzip(c.name, c.password, true);
    }
}

TEST_F(QuarlenUnzipExtract, OptionsAndExitCodes) {
    ASSERT_EQ(Run("zip -qrX plain.zip tree && zip -qrX -P pw crypt.zip tree"), 0);
    std::string output;
    // Patterns, exclusions, junked paths.
    EXPECT_EQ(Run(Tool() + " -q plain.zip '*.txt' -x '*numbers*' -d sel"), 0);
    EXPECT_EQ(Run("cd sel/tree && find . -type f | sort", &output), 0);
    EXPECT_EQ(output, "./a.txt\n./sub/deeper/repeat.txt\n");
    EXPECT_EQ(Run(Tool() + " -qj plain.zip 'tree/sub/*' -d flat && ls flat", &output), 0);
    EXPECT_EQ(output, "numbers.txt\nrandom.bin\nrepeat.txt\ntiny.bin\n");
    EXPECT_EQ(Run(Tool() + " -q plain.zip 'nothing*' -d none"), 11);
    // Existing files: -n keeps them (a warning), -o replaces them.
    ASSERT_EQ(Run("printf changed > sel/tree/a.txt"), 0);
    EXPECT_EQ(Run(Tool() + " -qn plain.zip tree/a.txt -d sel"), 1);
    EXPECT_EQ(test::ReadFile(dir.File("sel/tree/a.txt")), "changed");
    EXPECT_EQ(Run(Tool() + " -qo plain.zip tree/a.txt -d sel"), 0);
    EXPECT_EQ(test::ReadFile(dir.File("sel/tree/a.txt")), "hello");
    // Passwords: wrong one (82), none without a terminal (82), right one.
    EXPECT_EQ(Run("setsid " + Tool() + " -q -P wrong crypt.zip -d c1 </dev/null 2>/dev/null"), 82);
    EXPECT_EQ(Run("setsid " + Tool() + " -q crypt.zip -d c2 </dev/null 2>/dev/null"), 82);
    EXPECT_EQ(Run(Tool() + " -q -P pw crypt.zip -d c3"), 0);
    // A damaged entry: CRC error, exit 2, the file removed.
    const std::string plain = test::ReadFile(dir.File("plain.zip"));
    std::string broken = plain;
    const size_t at = broken.find("hello");
    ASSERT_NE(at, std::string::npos);
    broken[at] = 'j';
    test::WriteFile(dir.File("broken.zip"), broken);
    EXPECT_EQ(Run(Tool() + " -q broken.zip -d b 2>/dev/null"), 2);
    EXPECT_FALSE(test::ReadFile(dir.File("b/tree/a.txt")).size());
    EXPECT_EQ(Run(Tool() + " -tq broken.zip 2>/dev/null"), 2);
    // --help warns about -P.
    EXPECT_EQ(Run(Tool() + " --help", &output), 0);
    EXPECT_NE(output.find("can be seen by other users"), std::string::npos);
}

TEST_F(QuarlenUnzipExtract, UnsupportedMethodsAreReported) {
    std::string errors;
    const int code = Run(Tool() + " -t " + Q(test::FixturePath("aes-winzip-pwtest.zip")) +
                             " -P test 2>&1 >/dev/null",
                         &errors);
    EXPECT_EQ(code, 81) << errors;
    EXPECT_NE(errors.find("unsupported compression method 99"), std::string::npos) << errors;
}

// Paths the user gives are the system's and are never rewritten: a backslash
// in the archive's name or in -d is part of a name on POSIX. The archive's
// own folders still become folders.
TEST_F(QuarlenUnzipExtract, UserPathsAreTakenAsTheyAre) {
    ASSERT_EQ(Run("zip -qrX 'x\\y.zip' tree"), 0);
    std::string listing;
    EXPECT_EQ(Run(Tool() + " -l 'x\\y.zip'", &listing), 0) << listing;
    EXPECT_NE(listing.find("tree/sub/deeper/tiny.bin"), std::string::npos) << listing;

    std::string output;
    ASSERT_EQ(Run(Tool() + " -q 'x\\y.zip' -d 'odd\\name' 2>&1", &output), 0) << output;
    EXPECT_EQ(Run("test -f 'odd\\name/tree/sub/deeper/tiny.bin'"), 0);
    EXPECT_NE(Run("test -e odd"), 0) << "the backslash made a folder";
    ASSERT_EQ(Run("unzip -q 'x\\y.zip' -d theirs"), 0);
    EXPECT_EQ(TreeFacts(dir.File("odd\\name")), TreeFacts(dir.File("theirs")));
}

TEST_F(QuarlenUnzipExtract, WithoutDestinationEntriesLandInTheCurrentFolder) {
    ASSERT_EQ(Run("zip -qrX t.zip tree && mkdir here"), 0);
    std::string output;
    ASSERT_EQ(Run("cd here && " + Tool() + " -q ../t.zip 2>&1", &output), 0) << output;
    ASSERT_EQ(Run("unzip -q t.zip -d theirs"), 0);
    EXPECT_EQ(TreeFacts(dir.File("here")), TreeFacts(dir.File("theirs")));
}

// A write that fails ends the run with exit 50: the file in hand is removed
// (no temporary stays), earlier files are intact. The size limit fails the
// last partial block only when the file is closed.
TEST_F(QuarlenUnzipExtract, WriteFailuresExitWithDiskFull) {
    ASSERT_EQ(Run("mkdir big && printf first > big/first.txt"
                  " && head -c 100000 /dev/urandom > big/last.bin"
                  " && zip -qX0 big.zip big/first.txt big/last.bin"),
              0);
    std::string output;
    EXPECT_EQ(Run("sh -c \"trap '' XFSZ; exec prlimit --fsize=98304 " + Tool() +
                      " -qo big.zip -d out\" 2>&1",
                  &output),
              50)
        << output;
    EXPECT_NE(output.find("disk full"), std::string::npos) << output;
    EXPECT_EQ(test::ReadFile(dir.File("out/big/first.txt")), "first");
    EXPECT_EQ(Run("ls -A out/big", &output), 0);
    EXPECT_EQ(output, "first.txt\n");
}

TEST_F(QuarlenUnzipExtract, AFullDiskExitsWithDiskFull) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ASSERT_EQ(Run("mkdir big small && printf first > big/first.txt"
                  " && head -c 300000 /dev/urandom > big/last.bin"
                  " && zip -qX0 big.zip big/first.txt big/last.bin"),
              0);
    if (Run("mount -t tmpfs -o size=128k tmpfs small 2>/dev/null") != 0)
        GTEST_SKIP() << "no tmpfs could be mounted here";
    std::string output;
    const int status = Run(Tool() + " -qo big.zip -d small/out 2>&1", &output);
    std::string listing;
    Run("ls -A small/out/big", &listing);
    const std::string first = test::ReadFile(dir.File("small/out/big/first.txt"));
    Run("umount small");
    EXPECT_EQ(status, 50) << output;
    EXPECT_EQ(first, "first");
    EXPECT_EQ(listing, "first.txt\n");
}

// An entry whose data ends before its declared size is damaged: exit 2, the
// entry named, no file.
TEST_F(QuarlenUnzipExtract, DataEndingEarlyIsDamaged) {
    ASSERT_EQ(Run("printf hello > short.txt && zip -qX0 short.zip short.txt"), 0);
    std::string bytes = test::ReadFile(dir.File("short.zip"));
    // The uncompressed size, in the local and the central header, says 1000.
    for (size_t at = bytes.find("PK\x03\x04"); at != std::string::npos;
         at = bytes.find("PK\x01\x02", at + 4)) {
        const size_t field = at + (bytes[at + 2] == '\x03' ? 22 : 24);
        bytes.replace(field, 4, std::string("\xE8\x03\x00\x00", 4));
    }
    test::WriteFile(dir.File("short.zip"), bytes);
    std::string output;
    EXPECT_EQ(Run(Tool() + " -q short.zip -d out 2>&1", &output), 2) << output;
    EXPECT_NE(output.find("Unexpected end of data in short.txt"), std::string::npos) << output;
    EXPECT_NE(Run("test -e out/short.txt"), 0);
    EXPECT_EQ(Run(Tool() + " -tq short.zip 2>/dev/null"), 2);
}

}  // namespace
}  // namespace quarlen
