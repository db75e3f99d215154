// quarlen-unzip beside Debian's unzip on archives that zip, 7z, bsdtar, jar
// and Python make here of one tree (files and folders with modes and times of
// their own, symbolic links, a UTF-8 name): names, contents, modes, times
// and link targets must come out the same. Where unzip is the one that is
// wrong, 7z's extraction is the reference instead: unzip does not read the
// exact times of the NTFS blocks that 7z writes, and it mangles the UTF-8
// names that jar marks as such in entries from MS-DOS hosts (it takes them
// for OEM names). An archiver that is not installed skips its test.
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace quarlen {
namespace {

std::string Q(const std::string& s) {
    return test::ShellQuote(s);
}

// Files with their own modes and times, folders with theirs (one read-only),
// links inside the tree, a name in UTF-8. Times are set last, deepest first.
const char* const kMakeTree =
    "umask 022 && mkdir -p tree/dir/deeper tree/rodir"
    " && printf plain > tree/plain.txt && printf private > tree/private.txt"
    " && printf '#!/bin/sh\\necho hi\\n' > tree/script.sh && printf ro > tree/ro.txt"
    " && printf inner > tree/dir/inner.txt && seq 1 20000 > tree/dir/deeper/numbers.txt"
    " && printf locked > tree/rodir/locked.txt && printf umlaut > 'tree/Gr\xC3\xBC\xC3\x9F"
    "e.txt'"
    " && ln -s plain.txt tree/link && ln -s ../plain.txt tree/dir/uplink"
    " && chmod 600 tree/private.txt && chmod 755 tree/script.sh && chmod 444 tree/ro.txt"
    " && chmod 750 tree/dir && chmod 700 tree/dir/deeper"
    " && touch -d @1000000001 tree/plain.txt tree/private.txt tree/dir/inner.txt"
    " && touch -d @1100000003 tree/script.sh tree/ro.txt tree/dir/deeper/numbers.txt"
    " && touch -d @1200000005 tree/rodir/locked.txt 'tree/Gr\xC3\xBC\xC3\x9F"
    "e.txt'"
    " && touch -d @1300000007 tree/dir/deeper && touch -d @1400000009 tree/dir"
    " && touch -d @1500000011 tree/rodir && chmod 555 tree/rodir"
    " && touch -d @1600000013 tree";

// What a comparison looks at besides names, contents and link targets.
struct Facts {
    bool times = true;        // last-write times, whole seconds
    bool folderModes = true;  // modes of folders (those of files always)
    bool folderTimes = true;  // with times: those of folders too
    bool exitCode = true;     // the reference's exit code (unzip's are ours)
};

// Below root: every path with its kind, mode and time, and its size and
// checksum or its link target.
std::string TreeFacts(const std::string& root, Facts facts) {
    const std::string time = facts.times ? " %Ts" : "";
    const std::string folderMode = facts.folderModes ? " %m" : "";
    const std::string folderTime = facts.folderTimes ? time : "";
    std::string text;
    test::RunCommand("cd " + Q(root) +
                         " && find . -mindepth 1 \\( -type l -printf '%P link -> %l\\n' \\)"
                         " -o \\( -type d -printf '%P dir" +
                         folderMode + folderTime +
                         "\\n' \\)"
                         " -o -printf '%P file %m" +
                         time +
                         " %s\\n' | LC_ALL=C sort"
                         " && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r md5sum",
                     &text);
    return text;
}

class QuarlenUnzipDifferential : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::HaveCommand("unzip")) GTEST_SKIP() << "unzip not installed";
        ASSERT_EQ(Run(kMakeTree), 0);
    }
    void TearDown() override { Run("chmod -R u+w ."); }

    int Run(const std::string& command, std::string* output = nullptr) {
        return test::RunCommand("cd " + Q(dir.Path()) + " && umask 022 && " + command, output);
    }

    // Extracts archive with ours and with reference (a command that takes
    // the archive and the folder to extract into) and compares the trees.
    void ExpectSameAs(const std::string& archive, const std::string& reference, Facts facts) {
        SCOPED_TRACE(archive + " against " + reference);
        const std::string theirs = "ref-" + archive, ours = "ours-" + archive;
        Run("chmod -R u+w " + Q(theirs) + " " + Q(ours) + " 2>/dev/null; rm -rf " + Q(theirs) +
            " " + Q(ours));
        std::string output;
        const int theirCode = Run(reference + " " + Q(archive) + " " + Q(theirs), &output);
        ASSERT_LE(theirCode, 1) << output;
        const int ourCode = Run(
            Q(test::ToolPath("quarlen-unzip")) + " -qo " + Q(archive) + " -d " + Q(ours) + " 2>&1",
            &output);
        if (facts.exitCode) {
            EXPECT_EQ(ourCode, theirCode) << output;
        }
        const std::string ourFacts = TreeFacts(dir.File(ours), facts);
        EXPECT_EQ(ourFacts, TreeFacts(dir.File(theirs), facts));
        EXPECT_NE(ourFacts.find("plain.txt"), std::string::npos) << "nothing extracted";
    }
    void ExpectSameAsUnzip(const std::string& archive, Facts facts = {}) {
        ExpectSameAs(archive, "sh -c 'unzip -qo \"$0\" -d \"$1\" 2>&1'", facts);
    }
    // Links that lead up a folder are made too (-snld), as unzip makes them.
    // 7z does not give folders the modes the archive holds: unzip is the
    // reference for those.
    void ExpectSameAsSevenZip(const std::string& archive) {
        ExpectSameAs(
            archive,
            "sh -c '" + test::SevenZip() + " x -snl -snld -bd -y -o\"$1\" \"$0\" >/dev/null'",
            {.folderModes = false, .exitCode = false});
    }

    test::TempDir dir;
};

TEST_F(QuarlenUnzipDifferential, ZipWithLinksAndTimestamps) {
    if (!test::HaveCommand("zip")) GTEST_SKIP() << "zip not installed";
    ASSERT_EQ(Run("zip -qry zip.zip tree"), 0);
    ExpectSameAsUnzip("zip.zip");
}

// 7z stores exact times in NTFS blocks, which unzip does not read (it dates
// the files from their MS-DOS times): 7z's own extraction is the reference.
TEST_F(QuarlenUnzipDifferential, SevenZipComparedWithSevenZip) {
    const std::string sevenZip = test::SevenZip();
    if (sevenZip.empty()) GTEST_SKIP() << "7z not installed";
    ASSERT_EQ(Run(sevenZip + " a -tzip -snl -bd 7z.zip tree >/dev/null"), 0);
    ExpectSameAsSevenZip("7z.zip");
    ExpectSameAsUnzip("7z.zip", {.times = false});
}

TEST_F(QuarlenUnzipDifferential, BsdtarZip) {
    if (!test::HaveCommand("bsdtar")) GTEST_SKIP() << "bsdtar not installed";
    ASSERT_EQ(Run("bsdtar --format zip -cf bsdtar.zip tree"), 0);
    ExpectSameAsUnzip("bsdtar.zip");
}

// jar follows links and keeps no modes; its deflated entries have data
// descriptors. A JDK module is such an archive behind 4 bytes "JM\1\0",
// its offsets not adjusted. jar marks its names as UTF-8 in entries from
// MS-DOS hosts, which unzip mangles: 7z is the reference for the UTF-8 name,
// unzip for the rest.
TEST_F(QuarlenUnzipDifferential, JarAndJdkStyleModule) {
    if (!test::HaveCommand("jar")) GTEST_SKIP() << "jar not installed";
    ASSERT_EQ(Run("jar cf tree.jar tree && { printf 'JM\\001\\000'; cat tree.jar; } > tree.jmod"),
              0);
    // Each folder an entry: none is made without a time of its own.
    ASSERT_EQ(Run("jar cf ascii.jar -C tree dir -C tree rodir -C tree plain.txt"
                  " -C tree private.txt -C tree ro.txt -C tree script.sh"),
              0);
    ASSERT_EQ(Run("{ printf 'JM\\001\\000'; cat ascii.jar; } > ascii.jmod"), 0);
    ExpectSameAsUnzip("ascii.jar");
    ExpectSameAsUnzip("ascii.jmod");
    if (test::SevenZip().empty()) GTEST_SKIP() << "7z not installed";
    ExpectSameAsSevenZip("tree.jar");
    ExpectSameAsSevenZip("tree.jmod");
}

// A wheel as Python's writestr makes it: modes without the type bits, no
// folder entries; and Python's own symbolic-link and folder entries.
TEST_F(QuarlenUnzipDifferential, PythonWheelAndModes) {
    if (!test::HaveCommand("python3")) GTEST_SKIP() << "python3 not installed";
    const char* const script = R"PY(
import zipfile
def entry(name, mode, when=(2021, 6, 7, 8, 9, 10)):
    info = zipfile.ZipInfo(name, when)
    info.create_system = 3
    info.external_attr = mode << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info
with zipfile.ZipFile('wheel.whl', 'w') as z:
    z.writestr(entry('pkg/__init__.py', 0o644), 'x = 1\n')
    z.writestr(entry('pkg/plain.txt', 0o600), 'private\n')
    z.writestr(entry('pkg/tool.sh', 0o755), '#!/bin/sh\n')
    z.writestr(entry('pkg-1.0.dist-info/RECORD', 0o664), 'pkg/__init__.py,,\n')
with zipfile.ZipFile('python.zip', 'w') as z:
    z.writestr(entry('tree/', 0o40750, (2003, 4, 5, 6, 7, 8)), '')
    z.writestr(entry('tree/plain.txt', 0o100640), 'plain\n')
    z.writestr(entry('tree/link', 0o120777), 'plain.txt')
    z.writestr(entry('tree/sub/', 0o40555, (2004, 5, 6, 7, 8, 10)), '')
    z.writestr(entry('tree/sub/up', 0o120777), '../plain.txt')
)PY";
    test::WriteFile(dir.File("make.py"), script);
    ASSERT_EQ(Run("python3 make.py"), 0);
    // A wheel has no folder entries: its folders are made when extracted.
    ExpectSameAsUnzip("wheel.whl", {.folderTimes = false});
    ExpectSameAsUnzip("python.zip");
}

}  // namespace
}  // namespace quarlen
