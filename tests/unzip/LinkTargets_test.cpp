// Where an extracted symbolic link leads: inside the destination or out of
// it, through the links already standing there.
#include "LinkTargets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "TestSupport.h"

namespace quarlen {
namespace {

TEST(LinkTargets, OnlyTargetsThatStayBelowTheDestinationAreTaken) {
    test::TempDir dir;
    const std::string dest = dir.File("dest");
    ASSERT_EQ(test::RunCommand("mkdir -p " + test::ShellQuote(dest) + "/a/b && cd " +
                               test::ShellQuote(dest) +
                               " && ln -s .. a/up && ln -s a/b down && ln -s /etc abs"),
              0);
    const struct {
        const char* link;  // below dest
        const char* target;
        bool inside;
    } cases[] = {
        {"l", "a/b/file", true},
        {"l", "missing", true},  // a dangling link stays inside
        {"a/l", "../x", true},
        {"a/b/l", "../../x", true},
        {"l", "../x", false},
        {"a/l", "../../x", false},
        {"l", "a/b/../../..", false},
        {"l", "/etc/passwd", false},
        {"l", "", false},
        {"l", "nothing/../x", false},  // ".." behind what is not a folder
        {"l", "down/../x", true},      // down is a/b: its ".." is a
        {"down/l", "../../x", false},
        {"l", "down/x", true},
        {"l", "a/up/x", true},  // a/up leads to dest itself
        {"l", "a/up/../x", false},
        {"a/l", "up/up/x", true},
        {"a/l", "up/../x", false},
        {"l", "abs/x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        EXPECT_EQ(LinkStaysInside(dest, dest + "/" + c.link, c.target), c.inside);
    }
    EXPECT_FALSE(LinkStaysInside(dest, dest + "/l", std::string("a\0/../..", 8)));
}

TEST(LinkTargets, EmptyDestinationIsTheCurrentFolder) {
    test::TempDir dir;
    char* const previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_TRUE(LinkStaysInside("", "l", "x"));
    EXPECT_FALSE(LinkStaysInside("", "l", "../x"));
    // The folder goes with the test: the tests after it work where they began.
    EXPECT_EQ(chdir(previous), 0);
    free(previous);
}

}  // namespace
}  // namespace quarlen
