// The decoders of the newer methods: Deflate64 (9), bzip2 (12), LZMA (14),
// Zstandard (93) and XZ (95). Each moves bytes between an input and an output
// block behind the interface of the inflate back ends (Inflater), so one
// loop, DecodeStreamEntry, feeds every streaming decoder the entry's data and
// flushes what it produces. The library decoders are built only where CMake
// found their library; Deflate64 is our own and always there.
#pragma once

#include <cstdint>
#include <memory>

#include "ExtractState.h"
#include "Inflater.h"

namespace quarlen {

constexpr uint16_t kMethodDeflate64 = 9;
constexpr uint16_t kMethodBzip2 = 12;
constexpr uint16_t kMethodLzma = 14;
constexpr uint16_t kMethodZstd = 93;
constexpr uint16_t kMethodXz = 95;

// General-purpose flag bit of an LZMA entry: the stream ends with an
// end-of-stream marker (else it ends at the entry's uncompressed size).
constexpr uint16_t kFlagLzmaEndMarker = 0x0002;

// Runs decoder over the entry's data until it reports the end of its stream.
// Damaged data, data that ends first and a decoder that cannot get its memory
// end the entry with EZCompressionError, whose message starts with methodName
// and gives the decoder's reason where it has one.
void DecodeStreamEntry(ExtractState& state, Inflater& decoder, const char* methodName);

// Deflate64 ("enhanced deflate"); enhanced false decodes plain deflate with
// the same code (its tests cross-check that against zlib).
std::unique_ptr<Inflater> MakeDeflate64Decoder(bool enhanced = true);
void Inflate64Entry(ExtractState& state);

#if QUARLEN_WITH_BZIP2
std::unique_ptr<Inflater> MakeBzip2Decoder();
void Bunzip2Entry(ExtractState& state);
#endif

#if QUARLEN_WITH_LZMA
// An LZMA entry's data: a 4-byte version and size header, the 5 bytes of
// properties (one byte of lc/lp/pb, a 32-bit dictionary size), then the raw
// LZMA stream. It ends with its end marker (endMarker) or at
// uncompressedSize. A dictionary above dictionaryLimit is refused before
// anything is allocated.
struct LzmaEntryOptions {
    uint64_t dictionaryLimit = kDefaultDictionaryLimit;
    bool endMarker = false;
    uint64_t uncompressedSize = 0;
};
std::unique_ptr<Inflater> MakeLzmaDecoder(const LzmaEntryOptions& options);
void UnlzmaEntry(ExtractState& state);

// One .xz stream; a stream whose dictionaries need more than dictionaryLimit
// is refused before its memory is allocated.
std::unique_ptr<Inflater> MakeXzDecoder(uint64_t dictionaryLimit);
void UnxzEntry(ExtractState& state);
#endif

#if QUARLEN_WITH_ZSTD
// One or more Zstandard frames; a frame whose window is above windowLimit is
// refused before its memory is allocated.
std::unique_ptr<Inflater> MakeZstdDecoder(uint64_t windowLimit);
void UnzstdEntry(ExtractState& state);
#endif

}  // namespace quarlen
