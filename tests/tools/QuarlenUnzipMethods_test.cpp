// quarlen-unzip against 7-Zip on the newer methods: archives made here by
// 7-Zip (Deflate64, BZip2, LZMA with and without its end marker, XZ), by
// Python's zipfile (bzip2, LZMA) and by the tests' own writer (XZ,
// Zstandard, which neither writes) extract byte-identical to what `7z x`
// extracts, test clean and list with their method's name. Cut and corrupted
// entries of every method fail alone and leave no file behind.
#include <gtest/gtest.h>

#include <string>

#include "MethodDecoders.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

std::string Q(const std::string& s) {
    return test::ShellQuote(s);
}
std::string Tool() {
    return Q(test::ToolPath("quarlen-unzip"));
}

class QuarlenUnzipMethods : public ::testing::Test {
  protected:
    void SetUp() override {
        sevenZip = test::SevenZip();
        if (sevenZip.empty()) GTEST_SKIP() << "7-Zip is not installed";
        // Text with repeats farther apart than deflate's 32 KiB, runs longer
        // than 258 bytes, random data, an empty file.
        ASSERT_EQ(Run("mkdir tree && seq 1 60000 > tree/numbers.txt"
                      " && head -c 150000 /dev/urandom > tree/random.bin"
                      " && cat tree/random.bin tree/numbers.txt tree/random.bin > tree/far.bin"
                      " && head -c 300000 /dev/zero > tree/zeros.bin && : > tree/empty"),
                  0);
    }
    int Run(const std::string& command, std::string* output = nullptr) {
        return test::RunCommand("cd " + Q(dir.Path()) + " && " + command, output);
    }
    // Extracts with both tools, compares the trees, tests and lists.
    void ExpectSameAs7Zip(const std::string& archive, const std::string& methodName) {
        SCOPED_TRACE(archive);
        std::string output;
        ASSERT_EQ(
            Run(sevenZip + " x -y -o" + Q("7z-" + archive) + " " + Q(archive) + " >/dev/null 2>&1"),
            0);
        ASSERT_EQ(
            Run(Tool() + " -qo " + Q(archive) + " -d " + Q("ours-" + archive) + " 2>&1", &output),
            0)
            << output;
        EXPECT_EQ(Run("diff -r " + Q("ours-" + archive) + " " + Q("7z-" + archive)), 0);
        EXPECT_EQ(Run(Tool() + " -tq " + Q(archive)), 0);
        ASSERT_EQ(Run(Tool() + " -v " + Q(archive), &output), 0);
        EXPECT_NE(output.find(" " + methodName + " "), std::string::npos) << output;
    }
    std::string sevenZip;
    test::TempDir dir;
};

TEST_F(QuarlenUnzipMethods, ArchivesOf7ZipExtractAs7ZipExtractsThem) {
    const struct {
        const char* option;
        const char* archive;
        uint16_t method;
        const char* listed;
    } cases[] = {
        {"-mm=Deflate64", "deflate64.zip", kMethodDeflate64, "Def64"},
        {"-mm=BZip2", "bzip2.zip", kMethodBzip2, "BZip2"},
        {"-mm=LZMA:eos", "lzma-eos.zip", kMethodLzma, "LZMA"},
        {"-m0=LZMA:eos=off", "lzma.zip", kMethodLzma, "LZMA"},
        {"-mm=XZ", "xz.zip", kMethodXz, "XZ"},
    };
    for (const auto& c : cases) {
        if (!TZipReader::IsSupportedMethod(c.method)) continue;
        ASSERT_EQ(Run("cd tree && " + sevenZip + " a -tzip " + c.option + " ../" + c.archive +
                      " . >/dev/null"),
                  0)
            << c.option;
        ExpectSameAs7Zip(c.archive, c.listed);
    }
}

TEST_F(QuarlenUnzipMethods, ArchivesOfPythonExtractAs7ZipExtractsThem) {
    if (!test::HaveCommand("python3")) GTEST_SKIP() << "Python is not installed";
    const struct {
        const char* compression;
        const char* archive;
        uint16_t method;
        const char* listed;
    } cases[] = {
        {"ZIP_BZIP2", "py-bzip2.zip", kMethodBzip2, "BZip2"},
        {"ZIP_LZMA", "py-lzma.zip", kMethodLzma, "LZMA"},
    };
    for (const auto& c : cases) {
        if (!TZipReader::IsSupportedMethod(c.method)) continue;
        const std::string script =
            "import zipfile, os\n"
            "with zipfile.ZipFile('" +
            std::string(c.archive) + "', 'w', zipfile." + c.compression +
            ") as z:\n"
            "    for name in sorted(os.listdir('tree')):\n"
            "        z.write('tree/' + name, name)\n";
        test::WriteFile(dir.File("make.py"), script);
        ASSERT_EQ(Run("python3 make.py"), 0) << c.compression;
        ExpectSameAs7Zip(c.archive, c.listed);
    }
}

TEST_F(QuarlenUnzipMethods, ArchivesOfOurWriterExtractAs7ZipExtractsThem) {
    const struct {
        uint16_t method;
        const char* archive;
        const char* listed;
    } cases[] = {
        {kMethodXz, "xz.zip", "XZ"},
        {kMethodZstd, "zstd.zip", "Zstd"},
        {kMethodBzip2, "builder-bzip2.zip", "BZip2"},
        {kMethodLzma, "builder-lzma.zip", "LZMA"},
    };
    for (const auto& c : cases) {
        if (!TZipReader::IsSupportedMethod(c.method)) continue;
        test::ZipSpec spec;
        for (const char* name : {"numbers.txt", "far.bin", "zeros.bin", "empty"}) {
            spec.entries.push_back(test::Entry(name, test::ReadFile(dir.File("tree/") + name)));
            // An empty file is stored, as the archivers do (7-Zip reports
            // an empty XZ stream in a ZIP entry as data after the end).
            if (!spec.entries.back().data.empty()) spec.entries.back().compressAs = c.method;
        }
        test::WriteFile(dir.File(c.archive), test::BuildZip(spec));
        ExpectSameAs7Zip(c.archive, c.listed);
    }
}

// A cut stream and a corrupted one fail their entry (the data is damaged or
// its CRC is wrong); the good entry beside them is extracted, and the
// failed ones leave nothing in the destination.
TEST_F(QuarlenUnzipMethods, CutAndCorruptedEntriesFailAloneAndLeaveNoFile) {
    const std::string plain = test::ReadFile(dir.File("tree/numbers.txt"));
    for (const uint16_t method :
         {uint16_t{kMethodDeflated}, kMethodBzip2, kMethodLzma, kMethodXz, kMethodZstd}) {
        if (!TZipReader::IsSupportedMethod(method)) continue;
        SCOPED_TRACE(method);
        test::ZipSpec spec;
        spec.entries = {test::Entry("good.txt", plain), test::Entry("cut.txt", plain),
                        test::Entry("corrupted.txt", plain)};
        for (test::ZipEntrySpec& e : spec.entries) e.compressAs = method;
        spec.entries[1].keepCompressed = 5000;
        // Corrupt a byte in the middle of the third entry's data.
        std::string archive = test::BuildZip(spec);
        const size_t third = archive.find("corrupted.txt") + 13;
        archive[third + 3000] = static_cast<char>(archive[third + 3000] ^ 0x21);
        test::WriteFile(dir.File("damaged.zip"), archive);
        std::string output;
        EXPECT_EQ(Run(Tool() + " -o damaged.zip -d out 2>&1", &output), 2) << output;
        EXPECT_NE(output.find("cut.txt"), std::string::npos) << output;
        EXPECT_NE(output.find("corrupted.txt"), std::string::npos) << output;
        EXPECT_TRUE(test::ReadFile(dir.File("out/good.txt")) == plain);
        std::string left;
        Run("ls -A out", &left);
        EXPECT_EQ(left, "good.txt\n");
        Run("rm -rf out");
    }
}

}  // namespace
}  // namespace quarlen
