#pragma once

#include <cstdint>

namespace quarlen {

// The platform's pseudo-random generator: a linear congruential one whose
// state starts at 0 and is never seeded, so its draws are the same on every
// run.
class TRandomGenerator {
  public:
    // A number in 0 .. range - 1.
    int32_t Random(int32_t range) {
        RandSeed = RandSeed * 134775813u + 1u;  // 0x08088405, modulo 2^32
        return static_cast<int32_t>(
            (static_cast<uint64_t>(RandSeed) * static_cast<uint32_t>(range)) >> 32);
    }
    uint32_t RandSeed = 0;
};

}  // namespace quarlen
