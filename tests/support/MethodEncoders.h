// Compressors of the newer methods for tests: each returns an entry's data as
// an archiver writes it, with the libraries the reader decodes them with
// (where this build has them). ZipBuilder uses them for compressAs.
#pragma once

#include <cstdint>
#include <string>

namespace quarlen::test {

#if QUARLEN_WITH_BZIP2
std::string Bzip2Compress(const std::string& data);
#endif
#if QUARLEN_WITH_LZMA
// The ZIP LZMA header (version, properties size, properties) and a raw LZMA
// stream that ends with the end marker (general-purpose bit 1).
std::string ZipLzmaCompress(const std::string& data, uint32_t dictionarySize = 1 << 20);
std::string XzCompress(const std::string& data, uint32_t preset = 6);
#endif
#if QUARLEN_WITH_ZSTD
std::string ZstdCompress(const std::string& data, int level = 3);
#endif

}  // namespace quarlen::test
