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
TZipHeaderInfo EntryNamed(const std::string& storedName) {
    const uint8_t header[kCentralHeaderSize] = {};
    TZipHeaderInfo entry;
    entry.FillFromCentral(header, ToStoredSeparators(storedName));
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
    return BuildOutputDir(destDir, entry, recreateDirs, relativePathList) +
           OutputFileName(entry.FileName);
}

// A path in the system's form, written with '/'.
std::string Sys(std::string path) {
    std::replace(path.begin(), path.end(), '/', kPathDelim);
    return path;
}

// The destination is the user's: taken as it is, a backslash included.
const std::string kDest = R"(C:\out)";

// A ':' inside a name, as the system takes it: Windows would read it as the
// start of a stream name.
std::string Colon(const std::string& path) {
    std::string out = path;
    if (kPathDelim == '\\')
        for (char& c : out)
            if (c == ':') c = '_';
    return out;
}

struct NameCase {
    std::string storedName;
    std::string outputPath;
};

const NameCase kRecreatedCases[] = {
    {"images/a.jpg", kDest + Sys("/images/a.jpg")},
    {"/abs/b.txt", kDest + Sys("/abs/b.txt")},
    {"D:/x/c.txt", kDest + Sys("/x/c.txt")},
    // Only a drive before a separator is one; any other ':' is part of a name
    // (on Windows a '_').
    {"D:y/d.txt", kDest + Colon(Sys("/D:y/d.txt"))},
    {"a:b.txt", kDest + Colon(Sys("/a:b.txt"))},
    {"note: x.txt", kDest + Colon(Sys("/note: x.txt"))},
    {"../../e.txt", kDest + Sys("/e.txt")},
    {"a/../f.txt", kDest + Sys("/a/f.txt")},
    {"top.txt", kDest + Sys("/top.txt")},
    {"images/", kDest + Sys("/images/")},
    {"D:", kDest + Colon(Sys("/D:"))},
    {"//server/share/g.txt", kDest + Sys("/server/share/g.txt")},
    {"a//b/./h.txt", kDest + Sys("/a/b/h.txt")},
    {"./../i.txt", kDest + Sys("/i.txt")},
    {"/../../j.txt", kDest + Sys("/j.txt")},
    {"D:../k.txt", kDest + Colon(Sys("/D:../k.txt"))},
    {"C:/D:/l.txt", kDest + Colon(Sys("/D:/l.txt"))},  // a second drive is a folder name
    {"a..b/.../m.txt", kDest + Sys("/a..b/.../m.txt")},
    // The system would see the folder "..<NUL>x" as "..".
    {std::string("..\0x/n.txt", 10), kDest + Sys("/n.txt")},
    {std::string("a/..\0/o.txt", 11), kDest + Sys("/a/o.txt")},
};

TEST(OutputNaming, RecreatedFoldersStayInsideDestDir) {
    for (const NameCase& c : kRecreatedCases) {
        SCOPED_TRACE("stored name '" + c.storedName + "'");
        EXPECT_EQ(OutputPath(kDest, c.storedName, true), c.outputPath);
    }
}

TEST(OutputNaming, WithoutRecreatedFoldersEveryFileLandsInDestDir) {
    for (const char* name : {"images/a.jpg", "deep/er/a.jpg", "../../a.jpg", "D:/a.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(OutputPath(kDest, name, false), kDest + Sys("/a.jpg"));
    }
}

TEST(OutputNaming, RootDirPrefixIsStrippedBeforeTheFolderIsMadeRelative) {
    const TStrings rootDir = Lines({"data\\"});
    EXPECT_EQ(OutputPath(kDest, "DATA/img/a.png", true, rootDir), kDest + Sys("/img/a.png"));
    EXPECT_EQ(OutputPath(kDest, "other/b.png", true, rootDir), kDest + Sys("/other/b.png"));
    EXPECT_EQ(OutputPath(kDest, "data/c.png", true, rootDir), kDest + Sys("/c.png"));
    EXPECT_EQ(OutputPath(kDest, "data/../../d.png", true, rootDir), kDest + Sys("/d.png"));
}

TEST(OutputNaming, EmptyDestDirMeansTheCurrentFolder) {
    EXPECT_EQ(OutputPath("", "images/a.jpg", true), Sys("images/a.jpg"));
    EXPECT_EQ(OutputPath("", "//server/share/a.jpg", true), Sys("server/share/a.jpg"));
    EXPECT_EQ(OutputPath("", "a.jpg", true), "a.jpg");
}

TEST(OutputNaming, DestDirIsTakenAsTheUserGaveIt) {
    EXPECT_EQ(OutputPath(Sys("out/"), "a/b.txt", true), Sys("out/a/b.txt"))
        << "no second separator";
    EXPECT_EQ(OutputPath(R"(odd\name)", "a/b.txt", true), R"(odd\name)" + Sys("/a/b.txt"));
    EXPECT_EQ(OutputPath(R"(odd\name)", "a/b.txt", false), R"(odd\name)" + Sys("/b.txt"));
}

// A '/' in a stored name stands for a backslash that a name from Unix holds
// as a character: part of one name, never a separator, so it cannot smuggle
// a ".." or a leading separator past the cleaning.
TEST(OutputNaming, KeptBackslashIsACharacterOfTheName) {
    const std::string bs = kPathDelim == '/' ? "\\" : "_";
    TZipHeaderInfo entry;
    entry.Directory = "a/../../b\\";
    EXPECT_EQ(BuildOutputDir("dest", entry, true, {}),
              Sys("dest/a" + bs + ".." + bs + ".." + bs + "b/"));
    entry.Directory = "/etc\\";
    EXPECT_EQ(BuildOutputDir("dest", entry, true, {}), Sys("dest/") + bs + "etc" + kPathDelim);
    EXPECT_EQ(OutputFileName("unix/name.txt"), "unix" + bs + "name.txt");
    EXPECT_EQ(OutputFileName("plain.txt"), "plain.txt");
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
