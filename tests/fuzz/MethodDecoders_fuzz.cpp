// Arbitrary bytes as the compressed data of one entry of a newer method
// (Deflate64, bzip2, LZMA with and without its end marker, Zstandard, XZ) or
// of deflate, fed to the decoder alone through the method table. The first
// byte chooses the method, the next three the declared size; the rest is
// copied into an exactly sized buffer. Output stops at 1 MiB and the
// dictionary limit is 16 MiB, so neither bombs nor large windows stall the
// fuzzer.
#include <cstdint>
#include <string>

#include "../support/DecoderHarness.h"
#include "MethodDecoders.h"
#include "ZipObj.h"

namespace {

struct Choice {
    uint16_t method;
    uint16_t flags;
};

constexpr Choice kChoices[] = {
    {quarlen::kMethodDeflate64, 0}, {quarlen::kMethodBzip2, 0},
    {quarlen::kMethodLzma, 0},      {quarlen::kMethodLzma, quarlen::kFlagLzmaEndMarker},
    {quarlen::kMethodZstd, 0},      {quarlen::kMethodXz, 0},
    {quarlen::kMethodDeflated, 0},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const Choice& choice = kChoices[data[0] % std::size(kChoices)];
    const int64_t declaredSize = data[1] | data[2] << 8 | data[3] << 16;
    const std::string input(reinterpret_cast<const char*>(data) + 4, size - 4);
    quarlen::test::DecodeMethod(choice.method, choice.flags, input, declaredSize, 1 << 20,
                                uint64_t{16} << 20);
    return 0;
}
