/*
 * Implements the test helpers: a byte-vector stream, a little-endian record builder, temporary
 * folders and fixture lookup. It also covers shell commands for the oracle tools and file, folder
 * and environment calls. Where Windows and POSIX differ, an #ifdef pair gives each platform its
 * own body. The fixture helpers report problems with ADD_FAILURE and still return, so a test goes
 * on and fails rather than stopping.
 */
#ifdef _WIN32
#include "SystemApi.h"  // first: it keeps <windows.h> from renaming our calls
#endif
#include "TestSupport.h"

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "FileSystem.h"
#include "UserFolders.h"
#ifdef _WIN32
#include "WideText.h"
#endif

namespace quarlen::test {

int32_t MemoryStream::Read(void* buffer, int32_t count) {
    // Reading at or past the end, including after a seek beyond it, returns 0. A short tail
    // returns only what is left.
    if (count <= 0 || Pos >= static_cast<int64_t>(Bytes.size())) return 0;
    const int64_t n = std::min<int64_t>(count, static_cast<int64_t>(Bytes.size()) - Pos);
    std::memcpy(buffer, Bytes.data() + Pos, static_cast<size_t>(n));
    Pos += n;
    return static_cast<int32_t>(n);
}

int32_t MemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Writing past the end grows the vector and zero-fills any gap left by a seek. For example, at
    // Pos 10 over 4 bytes, writing 2 leaves 12 bytes with bytes 4..9 zero.
    const size_t end = static_cast<size_t>(Pos) + static_cast<size_t>(count);
    if (end > Bytes.size()) Bytes.resize(end);
    std::memcpy(Bytes.data() + Pos, buffer, static_cast<size_t>(count));
    Pos += count;
    return count;
}

int64_t MemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    switch (origin) {
        case soBeginning:
            Pos = offset;
            break;
        case soCurrent:
            Pos += offset;
            break;
        case soEnd:
            Pos = static_cast<int64_t>(Bytes.size()) + offset;
            break;
    }
    // A position before the start is clamped to 0, while one past the end is kept.
    if (Pos < 0) Pos = 0;
    return Pos;
}

Bytes& Bytes::U8(uint8_t v) {
    data.push_back(v);
    return *this;
}
Bytes& Bytes::U16(uint16_t v) {
    // Bytes are appended low byte first: U16(0x1234) appends 0x34, then 0x12.
    for (int i = 0; i < 2; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}
Bytes& Bytes::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}
Bytes& Bytes::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}
Bytes& Bytes::Text(const std::string& s) {
    data.insert(data.end(), s.begin(), s.end());
    return *this;
}
Bytes& Bytes::Append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
}

#ifdef _WIN32

namespace {

// Everything below folder, read-only files too, then the folder itself.
void RemoveTree(const std::string& folder) {
    std::vector<TFolderEntry> entries;
    if (ListFolder(folder, entries)) {
        for (const TFolderEntry& entry : entries) {
            if (entry.Name == "." || entry.Name == "..") continue;
            const std::string path = folder + "\\" + entry.Name;
            // The read-only attribute is cleared first, because DeleteFile and RemoveDirectory
            // refuse read-only entries.
            FileSetAttr(path, faArchive);
            if (entry.Attr & faDirectory)
                RemoveTree(path);
            else if (!DeleteFile(path))
                RemoveDir(path);  // a link to a folder
        }
    }
    RemoveDir(folder);
}

}  // namespace

TempDir::TempDir() {
    for (int attempt = 0; attempt < 100 && FPath.empty(); ++attempt) {
        // CreateUniqueFile reserves a fresh name by creating a file there. The file is deleted and
        // a folder is made in its place, with up to 100 tries when that fails.
        const std::string name = CreateUniqueFile(GetTempPath() + "quarlen-test-");
        if (name.empty()) break;
        DeleteFile(name);
        if (ForceDirectories(name) && DirectoryExists(name)) FPath = name;
    }
    if (FPath.empty()) throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
    RemoveTree(FPath);
}

#else

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // The base is TMPDIR when it is set and not empty, otherwise /tmp. mkdtemp replaces the six
    // X's in place.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quarlen-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TempDir::~TempDir() {
    // Make everything writable first: tests leave read-only files behind.
    RunCommand("chmod -R u+rwx " + ShellQuote(FPath) + " 2>/dev/null; rm -rf " + ShellQuote(FPath));
}

#endif

std::string FixturePath(const std::string& name) {
    const std::string path = std::string(QUARLEN_FIXTURES) + "/" + name;
    struct stat info;
    // A fixture that is missing or is not a regular file fails the test, but the path is still
    // returned.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        ADD_FAILURE() << "missing fixture: " << path << " (see tests/fixtures/MANIFEST.md)";
    return path;
}

std::vector<std::string> FixtureNames() {
    const std::string list = std::string(QUARLEN_FIXTURES) + "/SHA256SUMS";
    std::ifstream in(list);
    // A name starts after 64 hex digits and two spaces, at offset 66. Shorter lines, such as blank
    // ones, are skipped.
    std::vector<std::string> names;
    std::string line;
    // "<64 hex digits>  <name>", as sha256sum writes it.
    while (std::getline(in, line))
        if (line.size() > 66) names.push_back(line.substr(66));
    if (names.empty()) ADD_FAILURE() << "no fixtures listed in " << list;
    return names;
}

std::vector<std::string> FixtureArchives() {
    std::vector<std::string> archives;
    for (const std::string& name : FixtureNames()) {
        // The name must end in .zip and have something before the suffix. The list is sorted so
        // parameterized tests come out in a fixed order.
        if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".zip") != 0) continue;
        FixturePath(name);  // fails the test where the file is gone
        archives.push_back(name);
    }
    std::sort(archives.begin(), archives.end());
    return archives;
}

std::string ToolPath(const std::string& tool) {
    return std::string(QUARLEN_TOOLS_DIR) + "/" + tool;
}

#ifdef _WIN32

// No POSIX shell runs the oracles here: every command counts as missing.
int RunCommand(const std::string&, std::string* output) {
    if (output) output->clear();
    return -1;
}

#else

int RunCommand(const std::string& command, std::string* output) {
    // popen runs the command through the shell, and all of stdout is read before pclose. The
    // result is the exit code, or -1 when popen fails or the command did not exit normally, such
    // as when it was killed by a signal.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

bool HaveCommand(const std::string& name) {
    // command -v is a shell builtin, so builtins and functions count as well as programs on PATH.
    return RunCommand("command -v " + ShellQuote(name) + " >/dev/null 2>&1") == 0;
}

std::string SevenZip() {
    // 7z is tried before 7zz.
    for (const char* name : {"7z", "7zz"})
        if (HaveCommand(name)) return name;
    return {};
}

std::string ShellQuote(const std::string& s) {
    // Inside single quotes the shell takes everything literally. An embedded quote closes the
    // string, adds an escaped quote and reopens it, so it's becomes 'it'\''s'.
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Through the platform's file calls, so that names outside the ANSI code page
// work on Windows too.
void WriteFile(const std::string& path, const std::string& contents) {
    const THandle file = FileCreate(path);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot create " << path;
        return;
    }
    if (FileWrite(file, contents.data(), static_cast<int32_t>(contents.size())) !=
        static_cast<int32_t>(contents.size()))
        ADD_FAILURE() << "cannot write " << path;
    FileClose(file);
}

std::string ReadFile(const std::string& path) {
    // The file is opened with shared read, so it can be read while another handle holds it open.
    const THandle file = FileOpen(path, fmOpenRead | fmShareDenyNone);
    // A file that cannot be opened reads as empty, the same as an empty file.
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[65536];
    int32_t got;
    while ((got = FileRead(file, buffer, sizeof buffer)) > 0) text.append(buffer, got);
    FileClose(file);
    return text;
}

std::string SystemPath(const std::string& path) {
    std::string out = path;
    for (char& c : out)
        if (c == '/') c = kPathDelim;
    return out;
}

std::vector<std::string> FolderNames(const std::string& folder) {
    std::vector<TFolderEntry> entries;
    ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const TFolderEntry& entry : entries)
        if (entry.Name != "." && entry.Name != "..") names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

void CollectFiles(const std::string& folder, const std::string& relative,
                  std::vector<std::string>& files) {
    std::vector<TFolderEntry> entries;
    ListFolder(folder, entries);
    for (const TFolderEntry& entry : entries) {
        if (entry.Name == "." || entry.Name == "..") continue;
        if (entry.Attr & faDirectory)
            CollectFiles(folder + kPathDelim + entry.Name, relative + entry.Name + "/", files);
        else
            files.push_back(relative + entry.Name);
    }
}

}  // namespace

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    CollectFiles(folder, "", files);
    std::sort(files.begin(), files.end());
    return files;
}

bool RunningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// On Windows an empty string removes the variable, as _wputenv_s does. On POSIX only nullopt
// removes it, and an empty string is set as a value.
void SetEnvironment(const char* name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The wide form: the system's calls (GetTempPathW) read it, whatever the
    // code page.
    _wputenv_s(Widen(name).c_str(), value ? Widen(*value).c_str() : L"");
#else
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
#endif
}

}  // namespace quarlen::test
