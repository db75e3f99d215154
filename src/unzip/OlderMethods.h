// The decompressors of the older PKZIP methods, each over one ExtractState:
// method 1 (Shrinking), 2-5 (Reducing with factors 1-4) and 6 (Imploding).
// Damaged data ends the entry with EZCompressionError naming the fault.
#pragma once

#include "ExtractState.h"

namespace quarlen {

void UnshrinkEntry(ExtractState& state);
void UnreduceEntry(ExtractState& state);
// Reads the dictionary size and tree count from the state's Flags.
void ExplodeEntry(ExtractState& state);

// General-purpose flag bits of an imploded entry.
constexpr uint16_t kFlagImplode8K = 0x0002;          // 8 KiB dictionary, else 4 KiB
constexpr uint16_t kFlagImplodeThreeTrees = 0x0004;  // literals coded too

// The first-level width of the distance code: wider for entries of more
// than 200,000 compressed bytes.
int ExplodeDistanceLookupBits(int64_t compressedSize);

}  // namespace quarlen
