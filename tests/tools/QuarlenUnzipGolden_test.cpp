// Golden tests of quarlen-unzip: each folder under tests/golden/quarlen-unzip
// is one case. `args` holds the arguments, one a line; `stdout`, `stderr`,
// `exit` and `files` (the files and folders left in the working folder) what
// the run must give; a case that has a `modes` file also keeps there the
// modes, times and link targets of what the run left in `out`. The tool runs
// in a fresh temporary folder that holds copies of the archives the
// arguments name below `fixtures/` and `golden/`, so the archive names it
// prints are the same on every machine. QUARLEN_UPDATE_GOLDEN=1 writes what
// the runs give into the case folders instead of comparing (see
// tests/golden/README.md). On Windows the tool is started directly, without
// a shell; cases with a `modes` or a `posix-only` file run on POSIX only.
#ifdef _WIN32
#include "SystemApi.h"  // first: it keeps <windows.h> from renaming our calls
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "FileSystem.h"
#include "TestSupport.h"
#include "UserFolders.h"
#ifdef _WIN32
#include "WideText.h"
#endif

namespace quarlen {
namespace {

const std::string kCases = std::string(QUARLEN_GOLDEN) + "/quarlen-unzip";

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const std::string& name : test::FolderNames(kCases))
        if (name[0] != '.') names.push_back(name);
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

std::vector<std::string> Arguments(const std::string& caseDir) {
    std::istringstream lines(test::ReadFile(caseDir + "/args"));
    std::vector<std::string> args;
    for (std::string arg; std::getline(lines, arg);) args.push_back(arg);
    return args;
}

// Copies each archive an argument names below fixtures/ or golden/ into the
// same place below work.
void CopyArchives(const std::vector<std::string>& args, const std::string& work) {
    const std::pair<std::string, std::string> roots[] = {{"fixtures/", QUARLEN_FIXTURES},
                                                         {"golden/", QUARLEN_GOLDEN}};
    for (const std::string& arg : args) {
        for (const auto& [prefix, root] : roots) {
            if (arg.rfind(prefix, 0) != 0) continue;
            const std::string source = root + "/" + arg.substr(prefix.size());
            if (!FileExists(source)) continue;
            const std::string copy = work + kPathDelim + test::SystemPath(arg);
            ForceDirectories(copy.substr(0, copy.rfind(kPathDelim)));
            test::WriteFile(copy, test::ReadFile(source));
        }
    }
}

// The checksum of POSIX cksum: CRC-32 with the polynomial 0x04C11DB7, most
// significant bit first, over the data and then its length in as few bytes
// as it takes (least significant first), inverted.
uint32_t Cksum(const std::string& data) {
    uint32_t crc = 0;
    auto add = [&crc](uint8_t byte) {
        crc ^= static_cast<uint32_t>(byte) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    };
    for (const char c : data) add(static_cast<uint8_t>(c));
    for (uint64_t length = data.size(); length != 0; length >>= 8)
        add(static_cast<uint8_t>(length));
    return ~crc;
}

// Below folder ("./" + relative): folders as "./path/", files as "cksum
// size ./path"; links are neither.
void ListFiles(const std::string& folder, const std::string& relative,
               std::vector<std::string>& folders,
               std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<TFolderEntry> entries;
    ListFolder(folder, entries);
    for (const TFolderEntry& entry : entries) {
        if (entry.Name == "." || entry.Name == ".." || entry.SymLink) continue;
        const std::string path = relative + entry.Name;
        if (path == "./fixtures" || path == "./golden" || path == "./.out" || path == "./.err")
            continue;
        const std::string full = folder + kPathDelim + entry.Name;
        if (entry.Attr & faDirectory) {
            folders.push_back(path + "/");
            ListFiles(full, path + "/", folders, files);
        } else {
            const std::string data = test::ReadFile(full);
            files.emplace_back(
                path, std::to_string(Cksum(data)) + " " + std::to_string(data.size()) + " " + path);
        }
    }
}

// Files and folders the run left, as `find` and `cksum` give them sorted by
// path (LC_ALL=C sort -k3): the folders first, then the files.
std::string FilesLeft(const std::string& work) {
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> files;
    ListFiles(work, "./", folders, files);
    std::sort(folders.begin(), folders.end());
    std::sort(files.begin(), files.end());
    std::string text;
    for (const std::string& folder : folders) text += folder + "\n";
    for (const auto& file : files) text += file.second + "\n";
    return text;
}

#ifdef _WIN32

// One argument as the C run-time splits a command line: in quotes, with the
// backslashes before a quote doubled and the quote escaped.
std::wstring Quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    return out.append(2 * backslashes, L'\\') + L"\"";
}

HANDLE InheritableFile(const std::string& name, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(Widen(name).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The tool started directly in work, with no standard input; its output and
// errors go to .out and .err there. The exit code, or -1.
int RunTool(const std::vector<std::string>& args, const std::string& work) {
    const std::wstring tool = Widen(test::SystemPath(test::ToolPath("quarlen-unzip") + ".exe"));
    std::wstring commandLine = Quoted(tool);
    for (const std::string& arg : args) commandLine += L" " + Quoted(Widen(arg));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = InheritableFile("NUL", GENERIC_READ, OPEN_EXISTING);
    startup.hStdOutput = InheritableFile(work + "\\.out", GENERIC_WRITE, CREATE_ALWAYS);
    startup.hStdError = InheritableFile(work + "\\.err", GENERIC_WRITE, CREATE_ALWAYS);
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, Widen(work).c_str(), &startup, &process);
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        CloseHandle(handle);
    if (!started) return -1;
    DWORD code = 0;
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return static_cast<int>(code);
}

// What the tool printed, its lines ended as on POSIX.
std::string Printed(const std::string& file) {
    return Replaced(test::ReadFile(file), "\r\n", "\n");
}

#else

int RunTool(const std::vector<std::string>& args, const std::string& work) {
    std::string command = test::ShellQuote(test::ToolPath("quarlen-unzip"));
    for (const std::string& arg : args) command.append(" ").append(test::ShellQuote(arg));
    // No terminal: a case that would ask for a password gets no answer.
    return test::RunCommand("cd " + test::ShellQuote(work) +
                            " && umask 022 && TZ=UTC LC_ALL=C setsid -w " + command +
                            " >.out 2>.err </dev/null");
}

std::string Printed(const std::string& file) {
    return test::ReadFile(file);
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

#endif

Result RunCase(const std::string& caseDir) {
    test::TempDir dir;
    const std::string work = dir.Path();
    const std::vector<std::string> args = Arguments(caseDir);
    CopyArchives(args, work);
    const int code = RunTool(args, work);
    Result result;
    result.stdoutText = Replaced(Printed(work + kPathDelim + ".out"), work, "$TMP");
    result.stderrText = Replaced(Printed(work + kPathDelim + ".err"), work, "$TMP");
    result.exitText = std::to_string(code) + "\n";
    result.files = FilesLeft(work);
#ifndef _WIN32
    if (FileExists(caseDir + "/modes")) result.modes = ModesLeft(work);
    // Read-only folders the run made must not keep the folder from going.
    test::RunCommand("chmod -R u+w " + test::ShellQuote(work));
#endif
    return result;
}

class QuarlenUnzipGolden : public ::testing::TestWithParam<std::string> {};

TEST_P(QuarlenUnzipGolden, OutputAsRecorded) {
    const std::string caseDir = kCases + "/" + GetParam();
    ASSERT_FALSE(test::ReadFile(caseDir + "/args").empty()) << "no args in " << caseDir;
#ifdef _WIN32
    if (FileExists(caseDir + "/modes") || FileExists(caseDir + "/posix-only"))
        GTEST_SKIP() << "a POSIX case: " << caseDir;
#endif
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
