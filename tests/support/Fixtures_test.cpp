// The fixture folder is complete and unchanged: every file SHA256SUMS lists
// is there with the listed bytes, nothing lies there unlisted, and the
// MANIFEST describes each file.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "TestSupport.h"

namespace quarlen {
namespace {

const std::string kFolder = QUARLEN_FIXTURES;

TEST(Fixtures, EveryListedFileIsThereUnchanged) {
    std::string report;
    const int code = test::RunCommand(
        "cd " + test::ShellQuote(kFolder) + " && sha256sum --quiet --strict -c SHA256SUMS 2>&1",
        &report);
    EXPECT_EQ(code, 0) << "files missing or changed in " << kFolder << ":\n" << report;
}

TEST(Fixtures, EveryFileIsListedAndDescribed) {
    const std::vector<std::string> listed = test::FixtureNames();
    const std::set<std::string> names(listed.begin(), listed.end());
    std::string found;
    ASSERT_EQ(test::RunCommand("cd " + test::ShellQuote(kFolder) +
                                   " && find . -type f ! -name MANIFEST.md ! -name SHA256SUMS",
                               &found),
              0);
    std::istringstream lines(found);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(names.count(line.substr(2))) << line << " is not listed in SHA256SUMS";
    const std::string manifest = test::ReadFile(test::FixturePath("MANIFEST.md"));
    for (const std::string& name : listed)
        EXPECT_NE(manifest.find("`" + name + "`"), std::string::npos)
            << name << " is not described in MANIFEST.md";
}

}  // namespace
}  // namespace quarlen
