// The compression methods extraction decodes. A method arrives as its
// decoder's file and one line here; those whose library this build lacks
// are left out, so IsSupportedMethod answers for the build.
#include "MethodTable.h"

#include "MethodDecoders.h"
#include "OlderMethods.h"
#include "ZipReader.h"

namespace quarlen {

namespace {

struct MethodDecoder {
    uint16_t method;
    DecoderEntry decode;
};

constexpr MethodDecoder kDecoders[] = {
    {kMethodStored, CopyStoredEntry},   {kMethodShrunk, UnshrinkEntry},
    {kMethodReduced1, UnreduceEntry},   {kMethodReduced2, UnreduceEntry},
    {kMethodReduced3, UnreduceEntry},   {kMethodReduced4, UnreduceEntry},
    {kMethodImploded, ExplodeEntry},    {kMethodDeflated, InflateEntry},
    {kMethodDeflate64, Inflate64Entry},
#if QUARLEN_WITH_BZIP2
    {kMethodBzip2, Bunzip2Entry},
#endif
#if QUARLEN_WITH_LZMA
    {kMethodLzma, UnlzmaEntry},         {kMethodXz, UnxzEntry},
#endif
#if QUARLEN_WITH_ZSTD
    {kMethodZstd, UnzstdEntry},
#endif
};

}  // namespace

DecoderEntry DecoderFor(uint16_t method) {
    for (const MethodDecoder& decoder : kDecoders)
        if (decoder.method == method) return decoder.decode;
    return nullptr;
}

bool TZipReader::IsSupportedMethod(uint16_t method) {
    return DecoderFor(method) != nullptr;
}

}  // namespace quarlen
