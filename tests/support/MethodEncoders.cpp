/*
 * Wraps the one-shot buffer encoders of bzip2, liblzma and Zstandard; each is compiled only when
 * its QUARLEN_WITH_ flag is set. Every function takes the whole input in memory and sizes its
 * output buffer up front. It throws std::runtime_error when the library reports failure, and keeps
 * no state between calls.
 */
#include "MethodEncoders.h"

#include <stdexcept>
#include <vector>

#if QUARLEN_WITH_BZIP2
#include <bzlib.h>
#endif
#if QUARLEN_WITH_LZMA
#include <lzma.h>
#endif
#if QUARLEN_WITH_ZSTD
#include <zstd.h>
#endif

namespace quarlen::test {

#if QUARLEN_WITH_BZIP2
std::string Bzip2Compress(const std::string& data) {
    // The buffer leaves room for 1% growth plus 1024 bytes, so incompressible input still fits.
    // outSize goes in as the capacity and comes back as the number of bytes written.
    std::string out(data.size() + data.size() / 100 + 1024, '\0');
    unsigned outSize = static_cast<unsigned>(out.size());
    // The arguments are block size 9 (900k blocks), verbosity 0 and work factor 0, which selects
    // the library default.
    if (BZ2_bzBuffToBuffCompress(out.data(), &outSize, const_cast<char*>(data.data()),
                                 static_cast<unsigned>(data.size()), 9, 0, 0) != BZ_OK)
        throw std::runtime_error("bzip2 compression failed");
    out.resize(outSize);
    return out;
}
#endif

#if QUARLEN_WITH_LZMA
std::string ZipLzmaCompress(const std::string& data, uint32_t dictionarySize) {
    lzma_options_lzma options;
    // Preset 6 fills in every option and only the dictionary size is overridden. The same filter
    // chain produces both the property bytes and the raw stream.
    lzma_lzma_preset(&options, 6);
    options.dict_size = dictionarySize;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    uint32_t propertiesSize = 0;
    lzma_properties_size(&propertiesSize, filters);
    lzma_properties_encode(filters, properties);
    // Encoder version 10.02 as 7-Zip writes it, then 5 bytes of properties.
    std::string out = std::string("\x0A\x02\x05\x00", 4);
    out.append(reinterpret_cast<const char*>(properties), propertiesSize);
    std::vector<uint8_t> raw(data.size() + data.size() / 2 + 4096);
    size_t rawSize = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                               data.size(), raw.data(), &rawSize, raw.size()) != LZMA_OK)
        throw std::runtime_error("LZMA compression failed");
    return out.append(reinterpret_cast<const char*>(raw.data()), rawSize);
}

std::string XzCompress(const std::string& data, uint32_t preset) {
    std::vector<uint8_t> out(lzma_stream_buffer_bound(data.size()));
    size_t outSize = 0;
    if (lzma_easy_buffer_encode(preset, LZMA_CHECK_CRC64, nullptr,
                                reinterpret_cast<const uint8_t*>(data.data()), data.size(),
                                out.data(), &outSize, out.size()) != LZMA_OK)
        throw std::runtime_error("XZ compression failed");
    return std::string(reinterpret_cast<const char*>(out.data()), outSize);
}
#endif

#if QUARLEN_WITH_ZSTD
std::string ZstdCompress(const std::string& data, int level) {
    // ZSTD_compressBound gives the worst case, so the output cannot run out of room. The returned
    // value is either a size or an error code, and ZSTD_isError tells them apart.
    std::string out(ZSTD_compressBound(data.size()), '\0');
    const size_t size = ZSTD_compress(out.data(), out.size(), data.data(), data.size(), level);
    if (ZSTD_isError(size)) throw std::runtime_error("Zstandard compression failed");
    out.resize(size);
    return out;
}
#endif

}  // namespace quarlen::test
