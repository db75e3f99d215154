// Shared helpers of the tests: an in-memory stream, temporary folders,
// fixture paths, running oracle commands and building records byte by byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Classes.h"
#include "FileSystem.h"

namespace quarlen::test {

// A growable in-memory stream over a byte vector.
class MemoryStream : public TStream {
  public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}
    explicit MemoryStream(const std::string& bytes) : Bytes(bytes.begin(), bytes.end()) {}
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    std::vector<uint8_t> Bytes;
    int64_t Pos = 0;
};

// Little-endian record builder: b.U16(1).U32(2).Text("name").
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U8(uint8_t v);
    Bytes& U16(uint16_t v);
    Bytes& U32(uint32_t v);
    Bytes& U64(uint64_t v);
    Bytes& Text(const std::string& s);
    Bytes& Append(const std::vector<uint8_t>& more);
    std::string Str() const { return std::string(data.begin(), data.end()); }
};

// A fresh, empty folder for one test, removed by the destructor.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // In the system's form: on Windows a drive letter and backslashes.
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& name) const { return FPath + kPathDelim + name; }

  private:
    std::string FPath;
};

// The test archives live in tests/fixtures; SHA256SUMS there lists every
// file. A fixture that is missing is a test failure that names it: tests
// never pass without the files they are meant to check.
std::string FixturePath(const std::string& name);
std::vector<std::string> FixtureNames();        // every file SHA256SUMS lists
std::vector<std::string> FixtureArchives();     // the *.zip among them
std::string ToolPath(const std::string& tool);  // a program of ours in the build tree

// Runs a shell command; returns its exit code and puts its stdout in output.
int RunCommand(const std::string& command, std::string* output = nullptr);
bool HaveCommand(const std::string& name);
// The 7-Zip command of this machine ("7z" or Debian 12's "7zz"), or empty.
std::string SevenZip();
std::string ShellQuote(const std::string& s);

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);  // empty when it cannot be read
// path with each '/' turned into the system's separator.
std::string SystemPath(const std::string& path);
// The names in a folder, sorted, without "." and ".." (hidden ones included).
std::vector<std::string> FolderNames(const std::string& folder);
// The files (and links) below a folder as relative paths with '/', sorted;
// folders are descended into, links never.
std::vector<std::string> FilesBelow(const std::string& folder);
// Permission tests mean nothing to root, who may read and delete anything.
bool RunningAsRoot();

// Sets an environment variable for this process and what it starts (UTF-8
// names and values), or removes it when value is empty.
void SetEnvironment(const char* name, const std::optional<std::string>& value);

}  // namespace quarlen::test
