// The constant tables of deflate and Deflate64: the base and extra bits of
// each length and distance code, computed at compile time from the pattern
// RFC 1951 gives them (four codes per extra bit for lengths, two for
// distances), and the order of the code-length code's lengths.
#pragma once

#include <cstdint>

namespace quarlen {

constexpr int kLiteralLengthSymbols = 288;  // the fixed code's, 286 and 287 unused
constexpr int kLiteralLengthUsed = 286;
constexpr int kDistanceSymbols = 32;
constexpr int kCodeLengthSymbols = 19;
constexpr int kLiteralLengthLookupBits = 9;
constexpr int kDistanceLookupBits = 8;
constexpr int kInvalidSymbol = 0x7FFF;  // completes an incomplete code; decodes to nothing

constexpr uint8_t kCodeLengthOrder[kCodeLengthSymbols] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

struct DeflateCodes {
    struct Code {
        uint32_t base;
        uint8_t extraBits;
    };
    Code lengths[29];  // symbols 257..285
    Code distances[kDistanceSymbols];
    int distanceCodes;  // 30 in deflate, 32 in Deflate64
};

constexpr DeflateCodes MakeDeflateCodes(bool enhanced) {
    DeflateCodes codes{};
    uint32_t base = 3;
    for (int i = 0; i < 28; ++i) {  // lengths 3..257: 8 codes without extra bits, then 4 per bit
        const uint8_t extra = static_cast<uint8_t>(i < 8 ? 0 : i / 4 - 1);
        codes.lengths[i] = {base, extra};
        base += uint32_t{1} << extra;
    }
    // Deflate gives code 285 the length 258; Deflate64 gives it 3 + 16 extra bits.
    codes.lengths[28] = enhanced ? DeflateCodes::Code{3, 16} : DeflateCodes::Code{258, 0};
    base = 1;
    for (int i = 0; i < kDistanceSymbols; ++i) {  // 4 codes without extra bits, then 2 per bit
        const uint8_t extra = static_cast<uint8_t>(i < 4 ? 0 : i / 2 - 1);
        codes.distances[i] = {base, extra};
        base += uint32_t{1} << extra;
    }
    codes.distanceCodes = enhanced ? 32 : 30;
    return codes;
}

inline constexpr DeflateCodes kDeflateCodes = MakeDeflateCodes(false);
inline constexpr DeflateCodes kDeflate64Codes = MakeDeflateCodes(true);

static_assert(kDeflateCodes.lengths[27].base == 227 && kDeflateCodes.lengths[27].extraBits == 5);
static_assert(kDeflateCodes.distances[29].base == 24577 &&
              kDeflateCodes.distances[29].extraBits == 13);
static_assert(kDeflate64Codes.distances[31].base == 49153 &&
              kDeflate64Codes.distances[31].extraBits == 14);

}  // namespace quarlen
