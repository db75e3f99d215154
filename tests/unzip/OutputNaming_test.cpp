// Output naming: where each stored name lands below DestDir, including
// names built to climb out of it (drive prefixes, absolute paths, "..").
#include "OutputNaming.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

namespace quarlen {
namespace {

// An entry as the directory reader leaves it: '/' turned into '\' and the
// name split into Directory and FileName.
TZipHeaderInfo EntryNamed(std::string storedName) {
    std::replace(storedName.begin(), storedName.end(), '/', '\\');
    const uint8_t header[kCentralHeaderSize] = {};
    TZipHeaderInfo entry;
    entry.FillFromCentral(header, storedName);
    return entry;
}

TStrings Lines(std::initializer_list<const char*> lines) {
    TStrings list;
    for (const char* line : lines) list.Add(line);
    return list;
}

std::string OutputPath(const std::string& destDir, const std::string& storedName, bool recreateDirs,
                       const TStrings& relativePathList = {}) {
    const TZipHeaderInfo entry = EntryNamed(storedName);
    return BuildOutputDir(destDir, entry, recreateDirs, relativePathList) + entry.FileName;
}

struct NameCase {
    std::string storedName;
    const char* outputPath;
};

const NameCase kRecreatedCases[] = {
    {"images/a.jpg", R"(C:\out\images\a.jpg)"},
    {"/abs/b.txt", R"(C:\out\abs\b.txt)"},
    {"D:/x/c.txt", R"(C:\out\x\c.txt)"},
    {"D:y/d.txt", R"(C:\out\y\d.txt)"},
    {"../../e.txt", R"(C:\out\e.txt)"},
    {"a/../f.txt", R"(C:\out\a\f.txt)"},
    {"top.txt", R"(C:\out\top.txt)"},
    {"images/", R"(C:\out\images\)"},
    {"D:", R"(C:\out\)"},
    {"//server/share/g.txt", R"(C:\out\server\share\g.txt)"},
    {"a//b/./h.txt", R"(C:\out\a\b\h.txt)"},
    {"./../i.txt", R"(C:\out\i.txt)"},
    {"/../../j.txt", R"(C:\out\j.txt)"},
    {"D:../k.txt", R"(C:\out\k.txt)"},
    {"C:/D:/l.txt", R"(C:\out\D:\l.txt)"},  // a second drive is a folder name
    {"a..b/.../m.txt", R"(C:\out\a..b\...\m.txt)"},
    // The system would see the folder "..<NUL>x" as "..".
    {std::string("..\0x/n.txt", 10), R"(C:\out\n.txt)"},
    {std::string("a/..\0/o.txt", 11), R"(C:\out\a\o.txt)"},
};

TEST(OutputNaming, RecreatedFoldersStayInsideDestDir) {
    for (const NameCase& c : kRecreatedCases) {
        SCOPED_TRACE("stored name '" + c.storedName + "'");
        EXPECT_EQ(OutputPath(R"(C:\out)", c.storedName, true), c.outputPath);
    }
}

TEST(OutputNaming, WithoutRecreatedFoldersEveryFileLandsInDestDir) {
    for (const char* name : {"images/a.jpg", "deep/er/a.jpg", "../../a.jpg", "D:/a.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OutputPath(R"(C:\out)", name, false), R"(C:\out\a.jpg)");
    }
}

TEST(OutputNaming, RootDirPrefixIsStrippedBeforeTheFolderIsMadeRelative) {
    const TStrings rootDir = Lines({"data\\"});
    EXPECT_EQ(OutputPath(R"(C:\out)", "DATA/img/a.png", true, rootDir), R"(C:\out\img\a.png)");
    EXPECT_EQ(OutputPath(R"(C:\out)", "other/b.png", true, rootDir), R"(C:\out\other\b.png)");
    EXPECT_EQ(OutputPath(R"(C:\out)", "data/c.png", true, rootDir), R"(C:\out\c.png)");
    EXPECT_EQ(OutputPath(R"(C:\out)", "data/../../d.png", true, rootDir), R"(C:\out\d.png)");
}

TEST(OutputNaming, EmptyDestDirMeansTheRootOfTheCurrentDrive) {
    EXPECT_EQ(OutputPath("", "images/a.jpg", true), R"(\images\a.jpg)");
    EXPECT_EQ(OutputPath("", "//server/share/a.jpg", true), R"(\server\share\a.jpg)");
    EXPECT_EQ(OutputPath("", "a.jpg", true), R"(\a.jpg)");
}

// The reader never leaves a '/' in a name, but on POSIX it would separate
// folders, so it must not smuggle a ".." past the cleaning.
TEST(OutputNaming, SlashInARecordSetByHandIsASeparatorToo) {
    TZipHeaderInfo entry;
    entry.Directory = "a/../../b/";
    EXPECT_EQ(BuildOutputDir("dest", entry, true, {}), R"(dest\a\b\)");
    entry.Directory = "/etc/";
    EXPECT_EQ(BuildOutputDir("dest", entry, true, {}), R"(dest\etc\)");
}

struct StripCase {
    TStrings lines;
    const char* dir;
    const char* stripped;
};

TEST(OutputNaming, StripRelativePathRemovesTheFirstMatchingPrefix) {
    const StripCase cases[] = {
        {Lines({"data\\"}), R"(DATA\img\)", R"(img\)"},
        {Lines({"data\\"}), R"(database\)", R"(database\)"},
        {Lines({"data\\img\\"}), R"(data\)", R"(data\)"},  // prefix longer than the folder
        {Lines({"x\\", "data\\", "data\\img\\"}), R"(data\img\a\)", R"(img\a\)"},
        {Lines({"", "data\\"}), R"(data\img\)", R"(data\img\)"},  // empty line ends the search
        {Lines({"data"}), R"(data\img\)", R"(\img\)"},
        {Lines({}), R"(data\)", R"(data\)"},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.dir);
        std::string dir = c.dir;
        StripRelativePath(dir, c.lines);
        EXPECT_EQ(dir, c.stripped);
    }
}

}  // namespace
}  // namespace quarlen
