// Cuts a fuzz input into the files of a multi-part set, steered by its first
// bytes: the low two bits of the first byte give the number of parts less
// one, its high bit the naming (split parts arch.z01 ... arch.zip, or byte-cut
// pieces arch.zip.001 ...), and one byte per cut where it falls. The rest of
// the input is the archive. Returns the name to open.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fuzzing {

inline bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    if (size > 0) std::fwrite(data, 1, size, file);
    std::fclose(file);
    return true;
}

// stem: the path of the set without extension; the files of earlier inputs
// are removed first.
inline std::string WriteSplitInput(const std::string& stem, const uint8_t* data, size_t size) {
    for (const char* suffix :
         {".zip", ".z01", ".z02", ".z03", ".zip.001", ".zip.002", ".zip.003", ".zip.004"})
        std::remove((stem + suffix).c_str());
    const size_t parts = size > 0 ? 1 + (data[0] & 3) : 1;
    const bool pieces = size > 0 && (data[0] & 0x80) != 0;
    const size_t header = size > 0 ? parts : 0;  // the first byte and one per cut
    if (size < header) return stem + ".zip";
    const uint8_t* archive = data + header;
    const size_t archiveSize = size - header;
    std::vector<size_t> cuts{0};
    for (size_t i = 1; i < parts; ++i)
        cuts.push_back(std::max(cuts.back(), archiveSize * data[i] / 255));
    cuts.push_back(archiveSize);
    for (size_t i = 0; i < parts; ++i) {
        char suffix[16];
        if (pieces)
            std::snprintf(suffix, sizeof suffix, ".zip.%03zu", i + 1);
        else if (i + 1 == parts)
            std::snprintf(suffix, sizeof suffix, ".zip");
        else
            std::snprintf(suffix, sizeof suffix, ".z%02zu", i + 1);
        WriteBytes(stem + suffix, archive + cuts[i], cuts[i + 1] - cuts[i]);
    }
    return stem + (pieces ? ".zip.001" : ".zip");
}

}  // namespace fuzzing
