// The fixture folder is complete and unchanged: every file SHA256SUMS lists
// is there with the listed bytes, nothing lies there unlisted, and the
// MANIFEST describes each file. The check is the tests' own, so that it runs
// where no sha256sum is at hand.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "Sha256.h"
#include "TestSupport.h"

namespace quarlen {
namespace {

const std::string kFolder = QUARLEN_FIXTURES;

TEST(Fixtures, TheChecksumIsSha256) {
    // FIPS 180-4's examples: the empty string, "abc" and a two-block message.
    EXPECT_EQ(test::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(test::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(test::Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

TEST(Fixtures, EveryListedFileIsThereUnchanged) {
    std::istringstream lines(test::ReadFile(kFolder + "/SHA256SUMS"));
    int checked = 0;
    // "<64 hex digits>  <name>", as sha256sum writes it.
    for (std::string line; std::getline(lines, line); ++checked) {
        ASSERT_GT(line.size(), 66u) << line;
        const std::string name = line.substr(66);
        const std::string path = kFolder + "/" + name;
        EXPECT_TRUE(FileExists(path)) << name << " is missing from " << kFolder;
        EXPECT_EQ(test::Sha256Hex(test::ReadFile(path)), line.substr(0, 64))
            << name << " changed in " << kFolder;
    }
    EXPECT_GT(checked, 0) << "no fixtures listed in " << kFolder << "/SHA256SUMS";
}

TEST(Fixtures, EveryFileIsListedAndDescribed) {
    const std::vector<std::string> listed = test::FixtureNames();
    const std::set<std::string> names(listed.begin(), listed.end());
    for (const std::string& file : test::FilesBelow(kFolder)) {
        if (file == "MANIFEST.md" || file == "SHA256SUMS") continue;
        EXPECT_TRUE(names.count(file)) << file << " is not listed in SHA256SUMS";
    }
    const std::string manifest = test::ReadFile(test::FixturePath("MANIFEST.md"));
    for (const std::string& name : listed)
        EXPECT_NE(manifest.find("`" + name + "`"), std::string::npos)
            << name << " is not described in MANIFEST.md";
}

}  // namespace
}  // namespace quarlen
