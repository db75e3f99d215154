// Arbitrary bytes as the compressed data of one entry of Shrinking, fed
// to the decoder alone. The first four bytes choose the declared size (a
// 24-bit count shifted by up to 15 bits) and the method's variant; the rest
// is copied into an exactly sized buffer. Output stops at 64 KiB.
#include <cstdint>
#include <vector>

#include "../support/DecoderHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int64_t declaredSize = static_cast<int64_t>(data[0] | data[1] << 8 | data[2] << 16)
                                 << (data[3] >> 4);
    const uint16_t method = 1, flags = 0;
    const std::vector<uint8_t> input(data + 4, data + size);
    quarlen::test::DecodeOlderMethod(method, flags, input.data(), input.size(), declaredSize,
                                     1 << 16);
    return 0;
}
