// Which decoder extracts which compression method.
#pragma once

#include <cstdint>

#include "ExtractState.h"

namespace quarlen {

// A decoder: decompresses the entry in hand from the positioned archive into
// its output, through ReadByte/TakeSourceBlock and FlushOutput; ends normally
// when the entry is complete and raises otherwise.
using DecoderEntry = void (*)(ExtractState& state);

// The decoder of method, or nullptr when extraction cannot decode it.
DecoderEntry DecoderFor(uint16_t method);

}  // namespace quarlen
