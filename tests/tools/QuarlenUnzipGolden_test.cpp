// Golden tests of quarlen-unzip: each folder under tests/golden/quarlen-unzip
// is one case. `args` holds the arguments, one a line; `stdout`, `stderr`,
// `exit` and `files` (the files and folders left in the working folder) what
// the run must give; a case that has a `modes` file also keeps there the
// modes, times and link targets of what the run left in `out`. The tool runs in a fresh temporary
// folder in which `fixtures` and `golden` lead to tests/fixtures and tests/golden, so the archive
// names it prints are the same on every machine. QUARLEN_UPDATE_GOLDEN=1 writes what the runs give
// into the case folders instead of comparing (see tests/golden/README.md).
#include <dirent.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "TestSupport.h"

namespace quarlen {
namespace {

const std::string kCases = std::string(QUARLEN_GOLDEN) + "/quarlen-unzip";

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    if (DIR* dir = opendir(kCases.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool Updating() {
    const char* update = std::getenv("QUARLEN_UPDATE_GOLDEN");
    return update != nullptr && std::string(update) == "1";
}

std::string Replaced(const std::string& text, const std::string& what, const std::string& with) {
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from).append(with);
        from = at + what.size();
    }
    return out.append(text, from);
}

// What one run gave, with the temporary folder's path written as $TMP.
struct Result {
    std::string stdoutText, stderrText, exitText, files, modes;
};

std::string CommandLine(const std::string& caseDir) {
    std::istringstream lines(test::ReadFile(caseDir + "/args"));
    std::string command = test::ShellQuote(test::ToolPath("quarlen-unzip"));
    for (std::string arg; std::getline(lines, arg);)
        command.append(" ").append(test::ShellQuote(arg));
    return command;
}

// Files and folders the run left, each file with its POSIX checksum and size.
std::string FilesLeft(const std::string& work) {
    std::string files;
    test::RunCommand("cd " + test::ShellQuote(work) +
                         " && find . -mindepth 1 \\( -path ./fixtures -o -path ./golden -o -path "
                         "./.out -o -path ./.err \\) -prune -o \\( -type d -printf '%p/\\n' \\) "
                         "-o \\( -type f -exec cksum {} + \\) | LC_ALL=C sort -k3",
                     &files);
    return files;
}

// Below out: each path with its mode and, for a link, its target, else its
// last-write time (UTC).
std::string ModesLeft(const std::string& work) {
    std::string modes;
    test::RunCommand("cd " + test::ShellQuote(work) +
                         " && { [ ! -d out ] || find out -mindepth 1 \\( -type l -printf '%p %M -> "
                         "%l\\n' \\) -o -printf '%p %M %TY-%Tm-%Td %TT\\n'; } | LC_ALL=C sort",
                     &modes);
    return modes;
}

Result RunCase(const std::string& caseDir) {
    test::TempDir dir;
    const std::string work = dir.Path();
    const std::string q = test::ShellQuote(work);
    test::RunCommand("ln -s " + test::ShellQuote(QUARLEN_FIXTURES) + " " + q +
                     "/fixtures && ln -s " + test::ShellQuote(QUARLEN_GOLDEN) + " " + q +
                     "/golden");
    // No terminal: a case that would ask for a password gets no answer.
    const int code = test::RunCommand("cd " + q + " && umask 022 && TZ=UTC LC_ALL=C setsid -w " +
                                      CommandLine(caseDir) + " >.out 2>.err </dev/null");
    Result result;
    result.stdoutText = Replaced(test::ReadFile(work + "/.out"), work, "$TMP");
    result.stderrText = Replaced(test::ReadFile(work + "/.err"), work, "$TMP");
    result.exitText = std::to_string(code) + "\n";
    result.files = FilesLeft(work);
    if (FileExists(caseDir + "/modes")) result.modes = ModesLeft(work);
    // Read-only folders the run made must not keep the folder from going.
    test::RunCommand("chmod -R u+w " + q);
    return result;
}

class QuarlenUnzipGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(QuarlenUnzipGolden, OutputAsRecorded) {
    const std::string caseDir = kCases + "/" + GetParam();
    ASSERT_FALSE(test::ReadFile(caseDir + "/args").empty()) << "no args in " << caseDir;
    const Result got = RunCase(caseDir);
    const std::pair<const char*, const std::string*> parts[] = {{"stdout", &got.stdoutText},
                                                                {"stderr", &got.stderrText},
                                                                {"exit", &got.exitText},
                                                                {"files", &got.files},
                                                                {"modes", &got.modes}};
    for (const auto& [name, text] : parts) {
        if (std::string(name) == "modes" && !FileExists(caseDir + "/modes")) continue;
        const std::string path = caseDir + "/" + name;
        if (Updating())
            test::WriteFile(path, *text);
        else
            EXPECT_EQ(*text, test::ReadFile(path))
                << path << " (QUARLEN_UPDATE_GOLDEN=1 rewrites it; see tests/golden/README.md)";
    }
}

std::string CaseTestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// An empty or missing case folder leaves the suite uninstantiated, which
// GoogleTest reports as a failure.
INSTANTIATE_TEST_SUITE_P(Cases, QuarlenUnzipGolden, ::testing::ValuesIn(CaseNames()), CaseTestName);

}  // namespace
}  // namespace quarlen
