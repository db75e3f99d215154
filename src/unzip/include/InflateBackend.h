// Which inflate implementation extraction uses: zlib (the reference, always
// built) or Intel ISA-L (faster, where it was found at build time).
#pragma once

#include <cstdint>

namespace quarlen {

enum class InflateBackend { Zlib, Isal };

// The largest dictionary or window an LZMA, XZ or Zstandard entry may
// declare: the decoders allocate what the stream asks for, so a larger one
// is refused as damage instead (1 GiB is above what the archivers' strongest
// settings use: 7-Zip's LZMA ultra 64 MiB, zstd --ultra -22 128 MiB).
constexpr uint64_t kDefaultDictionaryLimit = uint64_t{1} << 30;

// ISA-L where it is built in, zlib otherwise.
InflateBackend DefaultInflateBackend();

}  // namespace quarlen
