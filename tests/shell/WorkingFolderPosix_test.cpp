// The private temporary folder and the emptying of a folder where POSIX has
// more to say: the cache folder and its modes, symbolic links, names with a
// backslash and hidden dot names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "MainFrm.h"
#include "ShellFakes.h"
#include "UserFolders.h"

namespace quarlen::test {
namespace {

// Uses lstat rather than stat, so a symbolic link reports its own mode and not its target's. If
// the call fails, the test is marked failed and the zeroed mode is returned, so the caller's mode
// checks fail as well.
mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

// Builds the per-user folder under the given temporary root from the effective user id. For
// example, euid 1000 under "/tmp" gives "/tmp/quarlen-1000". The tests expect this folder when no
// cache folder can be used.
std::string OurFolderUnder(const std::string& tmp) {
    return tmp + "/quarlen-" + std::to_string(::geteuid());
}

// Sets an environment variable (or unsets it, for nullopt) for as long as
// the scope lasts.
class ScopedEnv {
  public:
    // Saves the old value before the first Set, so the destructor can restore it. If the variable
    // was unset, FOld stays nullopt and the destructor unsets it again.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        Set(value);
    }
    ~ScopedEnv() { Set(FOld); }
    // Copying is deleted because two copies would each restore the variable, and the later restore
    // would undo the earlier one.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    void Set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(FName, value->c_str(), 1);
        else
            ::unsetenv(FName);
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; every caller here passes a
    // string literal.
    const char* FName;
    std::optional<std::string> FOld;
};

TEST(ShellTempFolder, ThePrivateFolderOfTheCacheIsClosedToOthers) {
    ShellEnvironment env;
    Shell shell;
    const std::string folder = shell.Form.GetTempFolder();
    // rfind with position 0 matches only at the start, so this checks that the folder path begins
    // with the shared folder followed by "player-".
    ASSERT_EQ(folder.rfind(env.Shared() + "/player-", 0), 0u) << folder;
    EXPECT_EQ(ModeOf(env.Cache) & 07777, 0700u) << "a cache folder made for us is private";
    EXPECT_EQ(ModeOf(env.Shared()) & 07777, 0700u);
    EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
    EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
    // When the cache folder can be used, the fallback folder under the temporary root must not be
    // created as well.
    EXPECT_FALSE(Exists(OurFolderUnder(env.Tmp)));
}

TEST(ShellTempFolder, TheCacheFolderComesFromTheHomeFolderWhenNotSet) {
    ShellEnvironment env;
    const std::string home = env.Root.Path() + "/home";
    // HOME must point at an existing folder so that "$HOME/.cache/quarlen" can be created.
    ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
    ScopedEnv homeVar("HOME", home);
    // Unset, empty and relative values are each expected to be ignored in favour of HOME.
    const std::optional<std::string> unusable[] = {std::nullopt, "", "relative/cache"};
    for (const auto& cache : unusable) {
        SCOPED_TRACE(cache.value_or("(unset)"));
        ::unsetenv("XDG_CACHE_HOME");
        if (cache) ::setenv("XDG_CACHE_HOME", cache->c_str(), 1);
        Shell shell;
        EXPECT_EQ(shell.Form.GetTempFolder().rfind(home + "/.cache/quarlen/player-", 0), 0u);
    }
}

TEST(ShellTempFolder, WithoutACacheFolderOneOfOursUnderTmpdir) {
    ShellEnvironment env;
    // With HOME also unset, no cache folder can be derived, so only the folder under the temporary
    // root is left.
    ScopedEnv homeVar("HOME", std::nullopt);
    // The executable is a regular file, so the "a file" and "below a file" cases point at
    // something that exists but is not a folder.
    WriteFile(env.Exe(), "x");
    const struct {
        const char* why;
        std::optional<std::string> cache;
    } cases[] = {
        {"unset", std::nullopt},
        {"relative", "cache"},
        {"a file", env.Exe()},
        {"below a file", env.Exe() + "/cache"},
    };
    const std::string ours = OurFolderUnder(env.Tmp);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        ::unsetenv("XDG_CACHE_HOME");
        if (c.cache) ::setenv("XDG_CACHE_HOME", c.cache->c_str(), 1);
        Shell shell;
        EXPECT_EQ(shell.Form.GetTempFolder().rfind(ours + "/player-", 0), 0u);
        EXPECT_EQ(ModeOf(ours) & 07777, 0700u);
        EXPECT_TRUE(S_ISDIR(ModeOf(ours)));
    }
}

TEST(ShellTempFolder, OurFolderLeftOpenIsClosedAgain) {
    ShellEnvironment env;
    // The cache and shared folders are created beforehand with 0755. The test then checks that
    // only the shared folder is tightened to 0700.
    ASSERT_EQ(::mkdir(env.Cache.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(env.Shared().c_str(), 0755), 0);
    Shell shell;
    shell.Form.GetTempFolder();
    EXPECT_EQ(ModeOf(env.Shared()) & 07777, 0700u);
    EXPECT_EQ(ModeOf(env.Cache) & 07777, 0755u) << "the user's own cache folder is left as it is";
}

TEST(ShellTempFolder, SomethingElseInOurFolderPlaceIsRefused) {
    ShellEnvironment env;
    ASSERT_EQ(::mkdir(env.Cache.c_str(), 0700), 0);
    const std::string elsewhere = env.Root.Path() + "/elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);

    // A link put where the shared folder belongs must be refused rather than followed, so its
    // target keeps its 0755 mode.
    ASSERT_EQ(::symlink(elsewhere.c_str(), env.Shared().c_str()), 0);
    Shell shell;
    EXPECT_THROW(shell.Form.GetTempFolder(), Exception);
    EXPECT_EQ(ModeOf(elsewhere) & 07777, 0755u) << "the link's target is not touched";

    // unlink removes only the link itself. The same place then becomes a regular file, which must
    // be refused too.
    ASSERT_EQ(::unlink(env.Shared().c_str()), 0);
    WriteFile(env.Shared(), "a file");
    EXPECT_THROW(shell.Form.GetTempFolder(), Exception);
}

// A folder tree with every kind of entry, and things outside it that links
// inside point to.
struct Tree {
    explicit Tree(const TempDir& root) : Folder(root.File("work")), Outside(root.File("outside")) {
        // The folders are made before the files because WriteFile needs each parent folder to
        // exist. The list order puts every parent before its children.
        for (const std::string& dir : {Folder, Outside, Outside + "/dir", Folder + "/sub",
                                       Folder + "/sub/deeper", Folder + "/sub/.hidden-dir"})
            EXPECT_EQ(::mkdir(dir.c_str(), 0700), 0) << dir;
        WriteFile(Outside + "/target.txt", "target");
        WriteFile(Outside + "/dir/inside.txt", "inside");
        WriteFile(Folder + "/a.txt", "a");
        WriteFile(Folder + "/.hidden", "h");
        WriteFile(Folder + "/ro.txt", "read-only");
        // A 0444 file is still removable on POSIX, because removal depends on the write right of
        // its folder.
        EXPECT_EQ(::chmod((Folder + "/ro.txt").c_str(), 0444), 0);
        WriteFile(Folder + "/sub/b.txt", "b");
        WriteFile(Folder + "/sub/deeper/c.txt", "c");
        WriteFile(Folder + "/sub/.hidden-dir/d", "d");
        // There are three links: one to a file outside, one to a folder outside, and one whose
        // target never exists.
        EXPECT_EQ(::symlink((Outside + "/target.txt").c_str(), (Folder + "/file-link").c_str()), 0);
        EXPECT_EQ(::symlink((Outside + "/dir").c_str(), (Folder + "/sub/dir-link").c_str()), 0);
        EXPECT_EQ(::symlink((Outside + "/gone").c_str(), (Folder + "/dangling").c_str()), 0);
    }
    void ExpectOutsideIntact() const {
        EXPECT_EQ(ReadFile(Outside + "/target.txt"), "target");
        EXPECT_EQ(ReadFile(Outside + "/dir/inside.txt"), "inside");
    }
    std::string Folder;
    std::string Outside;
};

TEST(ShellClearFolder, EmptiesDepthFirstAndRemovesLinksNotTheirTargets) {
    // Both a bare path and one with a trailing slash must give the same result. Each pass builds a
    // fresh tree in a new TempDir.
    for (const std::string suffix : {"", "/"}) {
        SCOPED_TRACE("path suffix [" + suffix + "]");
        TempDir root;
        const Tree tree(root);
        Shell shell;
        shell.Form.ClearFolder(tree.Folder + suffix);
        EXPECT_TRUE(DirectoryExists(tree.Folder)) << "the folder itself stays";
        EXPECT_EQ(FolderNames(tree.Folder), std::vector<std::string>{});
        tree.ExpectOutsideIntact();
    }
}

TEST(ShellClearFolder, FolderThatIsALinkIsNotFollowed) {
    TempDir root;
    const Tree tree(root);
    const std::string link = root.File("link-to-outside");
    ASSERT_EQ(::symlink(tree.Outside.c_str(), link.c_str()), 0);
    Shell shell;
    // Clearing through a link, with or without a trailing slash, must leave the files behind the
    // link untouched.
    shell.Form.ClearFolder(link);
    shell.Form.ClearFolder(link + "/");
    tree.ExpectOutsideIntact();
}

TEST(ShellClearFolder, NameWithABackslashNeverReachesOutside) {
    TempDir root;
    ASSERT_EQ(::mkdir(root.File("work").c_str(), 0700), 0);
    WriteFile(root.File("victim"), "precious");
    // On POSIX a backslash is an ordinary character, so "..\\victim" is a single entry inside
    // work.
    WriteFile(root.File("work") + "/..\\victim", "odd name");
    Shell shell;
    shell.Form.ClearFolder(root.File("work"));
    EXPECT_EQ(ReadFile(root.File("victim")), "precious");
    EXPECT_EQ(FolderNames(root.File("work")), std::vector<std::string>{})
        << "the odd name is a file of the folder";
}

TEST(ShellClearFolder, ListingReportsLinksAsLinksAndDotNamesAsHidden) {
    TempDir root;
    const Tree tree(root);
    std::vector<TFolderEntry> entries;
    ASSERT_TRUE(ListFolder(tree.Folder + "/sub", entries));
    bool sawLink = false;
    for (const TFolderEntry& entry : entries) {
        if (entry.Name == "dir-link") {
            sawLink = true;
            EXPECT_TRUE(entry.SymLink);
            // The link is listed as a link with no directory bit, even though its target is a
            // folder.
            EXPECT_EQ(entry.Attr & faDirectory, 0u);
        }
        if (entry.Name == ".hidden-dir") {
            EXPECT_EQ(entry.Attr, faDirectory | faHidden);
        }
        if (entry.Name == "deeper") {
            EXPECT_EQ(entry.Attr, faDirectory);
        }
    }
    EXPECT_TRUE(sawLink);
    // A folder that does not exist makes ListFolder return false.
    EXPECT_FALSE(ListFolder(root.File("missing"), entries));
}

}  // namespace
}  // namespace quarlen::test
