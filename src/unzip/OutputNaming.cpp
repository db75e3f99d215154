// Output naming. Only '\' separates folders in a stored name; a '/' there
// stands for a backslash that is part of a name (kKeptBackslash) and becomes
// one on a system whose names may hold it, a '_' elsewhere: it never reaches
// the system as a separator. A name is cut at its first NUL byte, since the
// system sees only the bytes before it (a folder "..<NUL>x" would otherwise
// reach the system as "..").
#include "OutputNaming.h"

#include <string_view>

#include "FileSystem.h"
#include "SysUtils.h"

namespace quarlen {
namespace {

bool IsSeparator(char c) {
    return c == kStoredPathDelim;
}

// On a system that separates folders with '\' a kept backslash cannot be
// part of a name, and a ':' there would name a stream of another file
// ("a:b.txt" writes the stream "b.txt" of "a").
constexpr bool kWindowsNames = kPathDelim == '\\';
constexpr char kBackslashInName = kWindowsNames ? '_' : '\\';
constexpr char kColonInName = kWindowsNames ? '_' : ':';

void AppendNamePart(std::string& out, std::string_view part) {
    for (const char c : part)
        out += c == kKeptBackslash ? kBackslashInName : c == ':' ? kColonInName : c;
}

// A drive ("C:\") leads the folder; any other ':' is part of a name.
bool HasDrivePrefix(std::string_view s) {
    const bool letter =
        s.size() >= 3 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
    return letter && s[1] == ':' && IsSeparator(s[2]);
}

// Drops a drive prefix, then leading separators, then every empty, "." and
// ".." component. The result is empty or a relative folder of the system's,
// ending in its separator. A component that looks like a drive
// ("x\..\D:\") may remain; behind destDir it names a folder inside destDir
// (or an invalid one).
std::string MakeRelative(std::string_view dir) {
    dir = dir.substr(0, dir.find('\0'));
    if (HasDrivePrefix(dir)) dir.remove_prefix(2);
    while (!dir.empty() && IsSeparator(dir.front())) dir.remove_prefix(1);
    std::string out;
    out.reserve(dir.size() + 1);
    size_t start = 0;
    while (start <= dir.size()) {
        size_t end = start;
        while (end < dir.size() && !IsSeparator(dir[end])) ++end;
        const std::string_view part = dir.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            AppendNamePart(out, part);
            out += kPathDelim;
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string OutputFileName(const std::string& fileName) {
    std::string out;
    out.reserve(fileName.size());
    AppendNamePart(out, fileName);
    return out;
}

void StripRelativePath(std::string& dir, const TStrings& relativePathList) {
    for (const std::string& prefix : relativePathList.Lines()) {
        if (dir.size() >= prefix.size() && SameText(dir.substr(0, prefix.size()), prefix)) {
            dir.erase(0, prefix.size());
            return;
        }
    }
}

std::string BuildOutputDir(const std::string& destDir, const TZipHeaderInfo& entry,
                           bool recreateDirs, const TStrings& relativePathList) {
    const std::string root = destDir.empty() ? destDir : IncludeTrailingPathDelimiter(destDir);
    if (!recreateDirs || entry.Directory.empty()) return root;
    std::string dir = entry.Directory;
    if (relativePathList.Count() > 0) StripRelativePath(dir, relativePathList);
    return root + MakeRelative(dir);
}

}  // namespace quarlen
