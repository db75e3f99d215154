// The CRC-32 of the ZIP format (reflected polynomial 0xEDB88320). The running
// value follows zlib's crc32(): start at 0, feed the data in any pieces, and the
// value after the last piece is the CRC of the whole (the pre- and
// post-complement happen inside each call).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarlen {

constexpr uint32_t kCrcPolynomial = 0xEDB88320;

// Entry n: n shifted right eight times, XOR-ed with the polynomial each time the
// bit shifted out was 1. Also drives the key update of the traditional cipher.
constexpr std::array<uint32_t, 256> kCrcTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ kCrcPolynomial : c >> 1;
        table[n] = c;
    }
    return table;
}();
static_assert(kCrcTable[1] == 0x77073096 && kCrcTable[255] == 0x2D02EF8D);

// One step of the raw (uncomplemented) register, the form the cipher uses.
constexpr uint32_t CrcStep(uint32_t reg, uint8_t byte) {
    return kCrcTable[(reg ^ byte) & 0xFF] ^ (reg >> 8);
}

// Fast: ISA-L's folding CRC when the build has it, otherwise zlib's.
uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t size);

// The same result one table lookup per byte; the reference for the fast one.
uint32_t UpdateCrc32Bytewise(uint32_t crc, const uint8_t* data, size_t size);

}  // namespace quarlen
