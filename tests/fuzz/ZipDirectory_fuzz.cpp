// Loads the directory of arbitrary bytes as an archive, with each way of
// handling a missing end record, and reads every comment. The input is cut
// into the parts of a set by its first bytes (SplitInput.h).
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "SplitInput.h"
#include "ZipReader.h"

namespace {

std::string ScratchStem() {
    static const std::string stem = [] {
        char name[] = "/tmp/quarlen-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr) abort();
        return std::string(name) + "/set";
    }();
    return stem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzing::WriteSplitInput(ScratchStem(), data, size);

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
