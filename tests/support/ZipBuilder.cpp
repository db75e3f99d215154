/*
 * Builds a ZIP archive in memory from a ZipSpec, with knobs that let tests make archives with
 * unusual or inconsistent fields. Each entry is first run through Prepared, which compresses it if
 * asked and takes the CRC and uncompressed size from the data before compression. BuildZip then
 * writes, after the prefix, each local header followed by its data and an optional data
 * descriptor. It then writes the central records and the end record. All offsets count from the
 * end of the prefix, so a prefix leaves them unadjusted.
 */
#include "ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

#include "MethodEncoders.h"
#include "TestSupport.h"

namespace quarlen::test {

uint32_t Crc32Of(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

namespace {

// Window bits of -15 give a raw deflate stream with no zlib header or trailer, the form ZIP method
// 8 stores.
std::string RawDeflate(const std::string& data) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // The output buffer is deflateBound plus slack, so the single deflate(Z_FINISH) call below can
    // finish the stream in one go.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    // This trims the buffer to the bytes actually produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The data compressed with method (and the flags it sets).
std::string Compressed(const std::string& data, uint16_t method, [[maybe_unused]] uint16_t& flags) {
    // Only method 8 is always available; the others exist only when their build flag is on, and
    // any other method throws.
    switch (method) {
        case 8:
            return RawDeflate(data);
#if QUARLEN_WITH_BZIP2
        case 12:
            return Bzip2Compress(data);
#endif
#if QUARLEN_WITH_LZMA
        case 14:
            flags |= 0x0002;  // the stream ends with its end marker
            return ZipLzmaCompress(data);
        case 95:
            return XzCompress(data);
#endif
#if QUARLEN_WITH_ZSTD
        case 93:
            return ZstdCompress(data);
#endif
        default:
            throw std::invalid_argument("no compressor for method " + std::to_string(method));
    }
}

// What the entry holds in the archive: the data as given, or compressed.
ZipEntrySpec Prepared(const ZipEntrySpec& given) {
    ZipEntrySpec e = given;
    // The deflate flag is shorthand for method 8 and wins over any compressAs value.
    if (e.deflate) e.compressAs = 8;
    // When nothing is compressed, the entry is returned unchanged and keeps whatever method it was
    // given.
    if (e.compressAs == 0) return e;
    // The CRC and uncompressed size must be taken here, before the data is replaced, unless the
    // test set them itself.
    if (e.crcOverride < 0) e.crcOverride = Crc32Of(e.data);
    if (e.uncompressedSizeOverride < 0)
        e.uncompressedSizeOverride = static_cast<int64_t>(e.data.size());
    e.data = Compressed(e.data, e.compressAs, e.flags);
    // A keepCompressed value cuts the compressed stream short; a value larger than the stream pads
    // it with zero bytes instead.
    if (e.keepCompressed >= 0) e.data.resize(static_cast<size_t>(e.keepCompressed));
    e.method = e.compressAs;
    return e;
}

}  // namespace

std::string BuildZip(const ZipSpec& given) {
    ZipSpec spec = given;
    // Every entry is prepared once, so the local and central records describe the same bytes.
    for (ZipEntrySpec& e : spec.entries) e = Prepared(e);
    Bytes out;
    out.Text(spec.prefix);
    std::vector<uint32_t> offsets;
    auto crcOf = [](const ZipEntrySpec& e) {
        // For compressed entries crcOverride is already set by Prepared, so this yields the CRC of
        // the uncompressed data.
        return e.crcOverride >= 0 ? static_cast<uint32_t>(e.crcOverride) : Crc32Of(e.data);
    };
    auto flagsOf = [](const ZipEntrySpec& e) {
        // Bit 3 (0x0008) is set for a data descriptor and bit 0 (0x0001) for the encrypted flag,
        // on top of any flags the entry carries.
        return static_cast<uint16_t>(e.flags | (e.dataDescriptor ? 0x0008 : 0) |
                                     (e.encryptedFlag ? 0x0001 : 0));
    };
    auto usizeOf = [](const ZipEntrySpec& e) {
        return e.uncompressedSizeOverride >= 0 ? static_cast<uint32_t>(e.uncompressedSizeOverride)
                                               : static_cast<uint32_t>(e.data.size());
    };
    for (const ZipEntrySpec& e : spec.entries) {
        // Offsets exclude the prefix: with a 4-byte prefix, the first local header sits at byte 4
        // but is recorded as offset 0.
        offsets.push_back(static_cast<uint32_t>(out.data.size() - spec.prefix.size()));
        const uint32_t crc = crcOf(e);
        const uint32_t size = e.compressedSizeOverride >= 0
                                  ? static_cast<uint32_t>(e.compressedSizeOverride)
                                  : static_cast<uint32_t>(e.data.size());
        const uint16_t flags = flagsOf(e);
        out.U32(0x04034B50).U16(20).U16(flags).U16(e.method).U32(e.dosDateTime);
        // With a data descriptor, the local CRC and sizes are zero, and the real values follow the
        // data.
        out.U32(e.dataDescriptor ? 0 : crc).U32(e.dataDescriptor ? 0 : size);
        out.U32(e.dataDescriptor ? 0 : usizeOf(e));
        // The local header is always written with an empty extra field.
        out.U16(static_cast<uint16_t>(e.name.size())).U16(0);
        out.Text(e.name).Text(e.data);
        if (e.dataDescriptor) out.U32(0x08074B50).U32(crc).U32(size).U32(usizeOf(e));
    }
    const uint32_t centralStart = static_cast<uint32_t>(out.data.size() - spec.prefix.size());
    if (spec.withCentral) {
        for (size_t i = 0; i < spec.entries.size(); ++i) {
            const ZipEntrySpec& e = spec.entries[i];
            const uint16_t flags = flagsOf(e);
            const uint32_t size = e.compressedSizeOverride >= 0
                                      ? static_cast<uint32_t>(e.compressedSizeOverride)
                                      : static_cast<uint32_t>(e.data.size());
            const uint32_t offset = e.centralOffsetOverride >= 0
                                        ? static_cast<uint32_t>(e.centralOffsetOverride)
                                        : offsets[i];
            out.U32(0x02014B50).U16(e.madeBy).U16(20).U16(flags).U16(e.method);
            // A ZIP64 uncompressed size goes into an extra block behind the escape.
            Bytes extra;
            // The ZIP64 extra block has header ID 1 and an 8-byte payload holding the size; the
            // 0xFFFFFFFF written just below tells readers to look for it.
            if (e.zip64UncompressedSize >= 0)
                extra.U16(1).U16(8).U64(static_cast<uint64_t>(e.zip64UncompressedSize));
            out.U32(e.dosDateTime).U32(crcOf(e)).U32(size);
            out.U32(e.zip64UncompressedSize >= 0 ? 0xFFFFFFFF : usizeOf(e));
            out.U16(static_cast<uint16_t>(e.name.size()));
            out.U16(static_cast<uint16_t>(extra.data.size()));
            // These are the comment length, the starting disk (0) and the internal attributes (0).
            out.U16(static_cast<uint16_t>(e.comment.size())).U16(0).U16(0);
            out.U32(e.externalAttributes)
                .U32(offset)
                .Text(e.name)
                .Append(extra.data)
                .Text(e.comment);
        }
    }
    // When withCentral is false this is 0, and centralStart still points just past the last local
    // record.
    const uint32_t centralSize =
        static_cast<uint32_t>(out.data.size() - spec.prefix.size()) - centralStart;
    if (spec.withEndRecord) {
        // The entry count is cut to 16 bits, and the same value fills both the per-disk count and
        // the total count.
        const uint16_t count = static_cast<uint16_t>(spec.entries.size());
        out.U32(0x06054B50).U16(0).U16(0).U16(count).U16(count).U32(centralSize);
        out.U32(centralStart).U16(static_cast<uint16_t>(spec.comment.size())).Text(spec.comment);
    }
    return out.Str();
}

}  // namespace quarlen::test
