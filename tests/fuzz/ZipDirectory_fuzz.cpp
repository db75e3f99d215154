// Loads the directory of arbitrary bytes as an archive file, with each way of
// handling a missing end record, and reads every comment.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ZipReader.h"

namespace {

std::string ScratchFile() {
    static const std::string path = [] {
        char name[] = "/tmp/quarlen-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = ScratchFile();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);

    quarlen::TZipReader reader;
    reader.IncompleteZipMode = static_cast<quarlen::TIncompleteZipMode>(size % 3);
    reader.SortMode = static_cast<quarlen::TZipSortMode>((size / 3) % 8);
    reader.SetZipName(path);
    try {
        reader.ReadDirectory();
        for (int32_t i = 0; i < reader.Count(); ++i) {
            (void)reader.EntryFileName(i);
            (void)reader.FileComment(i);
        }
        (void)reader.ZipComment();
    } catch (const quarlen::Exception&) {
    }
    return 0;
}
