// The compression methods extraction decodes. A method arrives as its
// decoder's file and one line here.
#include "MethodTable.h"

#include "ZipReader.h"

namespace quarlen {

namespace {

struct MethodDecoder {
    uint16_t method;
    DecoderEntry decode;
};

constexpr MethodDecoder kDecoders[] = {
    {0, CopyStoredEntry},
    {8, InflateEntry},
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
