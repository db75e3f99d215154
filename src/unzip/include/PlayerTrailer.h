// The layout of a player that carries a publication: the program image, a
// stand-alone ZIP archive, then ten ASCII decimal digits giving the
// archive's start offset (the image's length). The player reads the offset
// as a signed 32-bit number, which caps the whole file at 2147483647 bytes.
// quarlen-pack writes this layout and the player reads it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarlen {

constexpr int32_t kTrailerSize = 10;
constexpr uint64_t kMaxPlayerBytes = 2147483647;

// The trailer for an archive starting at offset: zero-padded to ten digits.
inline std::string TrailerText(uint64_t offset) {
    std::string digits = std::to_string(offset);
    return std::string(digits.size() < kTrailerSize ? kTrailerSize - digits.size() : 0, '0') +
           digits;
}

// Whether image + archive + trailer stays within what the player can read.
inline bool FitsPlayerSizeLimit(uint64_t imageBytes, uint64_t archiveBytes) {
    return imageBytes <= kMaxPlayerBytes && archiveBytes <= kMaxPlayerBytes &&
           imageBytes + archiveBytes + kTrailerSize <= kMaxPlayerBytes;
}

// A trailer exactly as TrailerText writes it: ten ASCII digits. (The player
// itself is more lenient: it takes whatever its number conversion accepts.)
inline std::optional<uint64_t> ParseTrailer(std::string_view tail) {
    if (tail.size() != kTrailerSize) return std::nullopt;
    uint64_t value = 0;
    for (const char c : tail) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

}  // namespace quarlen
