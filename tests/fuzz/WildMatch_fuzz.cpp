// Feeds arbitrary patterns and paths to the wildcard matcher, and arbitrary
// stored names to output naming, checking that no output folder leaves the
// destination. Input: a flag byte, then pattern, text, stored name and one
// relative-path line, separated by '\n'.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "FileSystem.h"
#include "OutputNaming.h"
#include "WildMatch.h"

namespace {

using namespace quarlen;

std::string_view NextField(std::string_view& rest) {
    const size_t cut = rest.find('\n');
    const std::string_view field = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    return field;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// The folder must be destDir, its separator (none for an empty destDir: the
// current folder), then a relative folder with no empty, "." or ".."
// component, ending in the separator when not empty. (A component such as
// "D:" may remain: behind the destination it is no drive.)
void CheckInside(const std::string& destDir, const std::string& outDir) {
    const std::string root =
        destDir.empty() ? std::string() : IncludeTrailingPathDelimiter(destDir);
    Check(outDir.compare(0, root.size(), root) == 0);
    const std::string_view rest = std::string_view(outDir).substr(root.size());
    Check(rest.find('\0') == std::string_view::npos);
    if (rest.empty()) return;
    Check(rest.front() != kPathDelim && rest.back() == kPathDelim);
    size_t start = 0;
    while (start < rest.size()) {
        const size_t end = rest.find(kPathDelim, start);
        const std::string_view part = rest.substr(start, end - start);
        Check(!part.empty() && part != "." && part != "..");
        start = end + 1;
    }
}

void CheckMatcher(const std::string& pattern, const std::string& text) {
    int64_t steps = 0;
    const int code = MatchPatternCountingSteps(pattern, text, steps);
    Check(code >= mrMatch && code <= mrMalformedClass);
    Check(code == MatchPattern(pattern, text));
    // The work stays within a small multiple of pattern x text.
    const auto cells = static_cast<int64_t>((pattern.size() + 1) * (text.size() + 1));
    Check(steps <= 8 * cells);
    Check(WildcardMatch(pattern, text) == (code == mrMatch));
    Check(MatchPattern("*", text) == mrMatch);
}

void CheckNaming(uint8_t flags, const std::string& name, const std::string& relativeLine) {
    static const char* const kDestDirs[] = {R"(C:\out)", "dest", ""};
    const std::string destDir = kDestDirs[(flags >> 1) % 3];
    TStrings relativePathList;
    if (flags & 1) relativePathList.Add(relativeLine);

    // As the directory reader leaves it: '/' turned into '\', then split.
    std::string stored = name;
    for (char& c : stored)
        if (c == '/') c = '\\';
    const uint8_t header[kCentralHeaderSize] = {};
    TZipHeaderInfo entry;
    entry.FillFromCentral(header, stored);
    CheckInside(destDir, BuildOutputDir(destDir, entry, true, relativePathList));
    CheckInside(destDir, BuildOutputDir(destDir, entry, false, relativePathList));

    // As it leaves a name from Unix, whose backslashes are characters: the
    // file name never holds a separator of the system's.
    TZipHeaderInfo unixEntry;
    unixEntry.FillFromCentral(header, ToStoredSeparatorsKeepingBackslashes(name));
    CheckInside(destDir, BuildOutputDir(destDir, unixEntry, true, relativePathList));
    Check(OutputFileName(unixEntry.FileName).find(kPathDelim) == std::string::npos);

    // And a record whose folder holds any bytes at all.
    entry.Directory = name;
    CheckInside(destDir, BuildOutputDir(destDir, entry, true, relativePathList));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string pattern(NextField(rest));
    const std::string text(NextField(rest));
    const std::string name(NextField(rest));
    const std::string relativeLine(rest);
    CheckMatcher(pattern, text);
    CheckNaming(flags, name, relativeLine);
    return 0;
}
