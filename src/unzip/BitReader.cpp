// The refill of the older methods' bit reader: a byte at a time, so that one
// refill serves at least one code of up to 16 bits.
#include "BitReader.h"

namespace quarlen {

void FillBitBuffer(ExtractState& state) {
    state.EndOfInput = 1;
    uint8_t b = 0;
    while (state.BitCount < 25 && NextCompressedByte(state, b)) {
        state.BitBuffer |= static_cast<uint32_t>(b) << state.BitCount;
        state.BitCount += 8;
        state.EndOfInput = 0;
    }
}

}  // namespace quarlen
