// The bit reader of the older methods (Shrinking, Reducing): compressed bytes
// enter BitBuffer above the bits still unread and leave it least significant
// bit first. After the entry's data has ended, reads deliver zero bits and
// EndOfInput is set.
#pragma once

#include <cstdint>

#include "ExtractState.h"

namespace quarlen {

// ReadByte with the common case inline: the next byte of the block in hand.
inline bool NextCompressedByte(ExtractState& state, uint8_t& b) {
    if (state.InCount > 0 && state.CompressedLeft > 0) {
        b = *state.InPtr++;
        --state.InCount;
        --state.CompressedLeft;
        return true;
    }
    return ReadByte(state, b) == 8;
}

// Tops BitBuffer up to at least 25 valid bits while there is data; sets
// EndOfInput when no byte at all could be had.
void FillBitBuffer(ExtractState& state);

// The next bitCount (1..16) bits; missing bits past the end read as zero.
inline uint32_t ReadBits(ExtractState& state, unsigned bitCount) {
    if (state.BitCount < bitCount) FillBitBuffer(state);
    const uint32_t value = state.BitBuffer & ((1u << bitCount) - 1);
    state.BitBuffer >>= bitCount;
    state.BitCount = state.BitCount >= bitCount ? state.BitCount - bitCount : 0;
    return value;
}

}  // namespace quarlen
