// CRC-32 through the fastest routine the build has. Both ISA-L's
// crc32_gzip_refl and zlib's crc32 complement the value on entry and exit, so
// they share the running-value convention of the bytewise reference.
#include "Crc32.h"

#include <algorithm>
#include <climits>

#if QUARLEN_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

namespace quarlen {

uint32_t UpdateCrc32(uint32_t crc, const uint8_t* data, size_t size) {
    if (size == 0) return crc;
#if QUARLEN_HAVE_ISAL
    // The length parameter is 64-bit: one call covers any buffer.
    return crc32_gzip_refl(crc, data, size);
#else
    // zlib takes a uInt length: feed very large buffers in pieces.
    while (size > 0) {
        const uInt piece = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
        crc = static_cast<uint32_t>(crc32(crc, data, piece));
        data += piece;
        size -= piece;
    }
    return crc;
#endif
}

uint32_t UpdateCrc32Bytewise(uint32_t crc, const uint8_t* data, size_t size) {
    uint32_t reg = ~crc;
    for (size_t i = 0; i < size; ++i) reg = CrcStep(reg, data[i]);
    return ~reg;
}

}  // namespace quarlen
