// Extraction where POSIX has more to say: links planted in the destination
// or made from the archive, modes and the umask, ':' inside names, and write
// failures made with a file size limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include "ExtractionSetup.h"
#include "FileSystem.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

namespace quarlen {
namespace {

using test::BuildZip;
using test::Entry;
using test::Extraction;
using test::ZipSpec;

// Entries through a link planted in the destination: the file and the
// folder entry are not made, nothing lands outside.
TEST(ZipExtractPosix, EntriesThroughALinkInTheDestination) {
    ZipSpec spec;
    spec.entries = {Entry("link/evil.txt", "e"), Entry("link/made/", ""), Entry("ok.txt", "ok")};
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    ASSERT_TRUE(ForceDirectories(x.dir.File("elsewhere")));
    ASSERT_EQ(symlink(x.dir.File("elsewhere").c_str(), x.Out("link").c_str()), 0);
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(test::ReadFile(x.Out("ok.txt")), "ok");
    EXPECT_EQ(test::FilesBelow(x.dir.File("elsewhere")), std::vector<std::string>{});
    EXPECT_FALSE(DirectoryExists(x.dir.File("elsewhere/made")));
    // The folder entry is reported like a file through a link: cannot create.
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("link/evil.txt"),
                                                   "3:" + x.Out("link/made/")}));
}

// A hard link planted in the destination: the entry replaces the name, the
// file it shared its contents and mode with stays as it was.
TEST(ZipExtractPosix, AHardLinkInTheDestinationIsNotWrittenThrough) {
    ZipSpec spec;
    spec.entries = {Entry("f.txt", "from the archive")};
    spec.entries[0].externalAttributes = 0x81FF0000;  // Unix rwxrwxrwx
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    const std::string outside = x.dir.File("outside.txt");
    test::WriteFile(outside, "precious");
    ASSERT_EQ(chmod(outside.c_str(), 0600), 0);
    ASSERT_EQ(link(outside.c_str(), x.Out("f.txt").c_str()), 0);
    x.reader.OverwriteMode = Always;
    x.reader.RetainAttributes = true;
    EXPECT_EQ(x.ExtractAll(), 1);
    EXPECT_EQ(test::ReadFile(x.Out("f.txt")), "from the archive");
    EXPECT_EQ(test::ReadFile(outside), "precious");
    struct stat info {};
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_nlink, 1u);
    ASSERT_EQ(stat(x.Out("f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0777u);
}

// A file made without an attribute gets the rights a new file gets, not
// those of the temporary it was written to.
TEST(ZipExtractPosix, ExtractedFilesGetTheUsualRights) {
    ZipSpec spec;
    spec.entries = {Entry("f.txt", "x")};
    Extraction x(BuildZip(spec));
    const mode_t mask = umask(022);
    EXPECT_EQ(x.ExtractAll(), 1);
    umask(mask);
    struct stat info {};
    ASSERT_EQ(stat(x.Out("f.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

// Folder entries through a link planted in the destination: nothing made,
// no mode changed outside.
TEST(ZipExtractPosix, FolderEntriesDoNotPassLinks) {
    ZipSpec spec;
    spec.entries = {Entry("sub/", ""), Entry("sub/x/", "")};
    for (auto& entry : spec.entries) entry.externalAttributes = 0x41FF0000;  // drwxrwxrwx
    Extraction x(BuildZip(spec));
    ASSERT_TRUE(ForceDirectories(x.Dest()));
    const std::string outside = x.dir.File("outside");
    ASSERT_TRUE(ForceDirectories(outside));
    ASSERT_EQ(chmod(outside.c_str(), 0700), 0);
    ASSERT_EQ(symlink(outside.c_str(), x.Out("sub").c_str()), 0);
    x.reader.RetainAttributes = true;
    EXPECT_EQ(x.ExtractAll(), 0);
    struct stat info {};
    ASSERT_EQ(stat(outside.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(test::FolderNames(outside), std::vector<std::string>{});
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("sub/"), "3:" + x.Out("sub/x/")}));
}

// A folder's mode and time wait for the end of the run; by then a link may
// stand where the folder was: it is not followed, nothing outside changes.
TEST(ZipExtractPosix, FolderModesAtTheEndDoNotFollowALinkPlantedMeanwhile) {
    ZipSpec spec;
    spec.entries = {Entry("sub/", ""), Entry("sub/f.txt", "x"), Entry("other.txt", "y")};
    spec.entries[0].externalAttributes = 0x416D0000;  // dr-xr-xr-x
    Extraction x(BuildZip(spec));
    const std::string outside = x.dir.File("outside");
    ASSERT_TRUE(ForceDirectories(outside));
    ASSERT_EQ(chmod(outside.c_str(), 0700), 0);
    struct stat before {};
    ASSERT_EQ(stat(outside.c_str(), &before), 0);
    x.reader.OnEndUnZip = [&](TObject*, int, const std::string& name) {
        if (name != x.Out("other.txt")) return;
        ASSERT_EQ(rename(x.Out("sub").c_str(), x.dir.File("moved").c_str()), 0);
        ASSERT_EQ(symlink(outside.c_str(), x.Out("sub").c_str()), 0);
    };
    EXPECT_EQ(x.ExtractAll(), 3);
    struct stat after {};
    ASSERT_EQ(stat(outside.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode & 07777, 0700u);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
}

// A link entry is made after every file: a file entry under the link's name
// lands in a real folder, and the link is then not made.
TEST(ZipExtractPosix, LinksAreMadeAfterTheFiles) {
    ZipSpec spec;
    spec.entries = {Entry("target.txt", "t"), Entry("link", "target.txt"),
                    Entry("place", "elsewhere"), Entry("place/f.txt", "f")};
    spec.entries[1].externalAttributes = 0xA1FF0000;  // lrwxrwxrwx
    spec.entries[2].externalAttributes = 0xA1FF0000;
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 3);
    std::string target;
    ASSERT_TRUE(ReadSymbolicLink(x.Out("link"), target));
    EXPECT_EQ(target, "target.txt");
    EXPECT_EQ(GetPathKind(x.Out("place")), TPathKind::Directory);
    EXPECT_EQ(test::ReadFile(x.Out("place/f.txt")), "f");
    EXPECT_EQ(x.ended.back(), x.Out("link"));
    EXPECT_EQ(x.skipped, (std::vector<std::string>{"3:" + x.Out("place")}));
}

// Only a leading drive is dropped from a stored name; any other ':' is an
// ordinary character.
TEST(ZipExtractPosix, AColonIsPartOfTheName) {
    struct Case {
        const char* stored;
        const char* written;
    };
    const Case cases[] = {{"a:b.txt", "a:b.txt"},
                          {"note: x.txt", "note: x.txt"},
                          {"d:x/f.txt", "d:x/f.txt"},
                          {"C:/dir/f.txt", "dir/f.txt"},
                          {"b.txt", "b.txt"}};
    ZipSpec spec;
    for (const Case& c : cases) spec.entries.push_back(Entry(c.stored, c.stored));
    Extraction x(BuildZip(spec));
    EXPECT_EQ(x.ExtractAll(), 5);
    for (const Case& c : cases) EXPECT_EQ(test::ReadFile(x.Out(c.written)), c.stored);
}

// Writes that fail, here beyond a file size limit (EFBIG, no root needed):
// the run stops with the write error, the file goes, earlier files stay.
// The last partial block fails only when the file is closed.
TEST(ZipExtractPosix, WriteFailuresReachTheRun) {
    struct Case {
        size_t size;
        rlim_t limit;
    };
    for (const Case c : {Case{100000, 98304}, Case{300000, 98304}}) {
        ZipSpec spec;
        spec.entries = {Entry("first.txt", "first"), Entry("last.bin", std::string(c.size, 'z'))};
        Extraction x(BuildZip(spec));
        x.reader.StreamBufferSize = 8192;
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = old;
        limited.rlim_cur = c.limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        EXPECT_THROW(x.ExtractAll(), ECantWriteUCF);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(test::ReadFile(x.Out("first.txt")), "first");
        EXPECT_EQ(test::FolderNames(x.Dest()), std::vector<std::string>{"first.txt"});
    }
}

}  // namespace
}  // namespace quarlen
