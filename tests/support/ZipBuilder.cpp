#include "ZipBuilder.h"

#include <zlib.h>

#include "TestSupport.h"

namespace quarlen::test {

uint32_t Crc32Of(const std::string& data) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string BuildZip(const ZipSpec& spec) {
    Bytes out;
    out.Text(spec.prefix);
    std::vector<uint32_t> offsets;
    for (const ZipEntrySpec& e : spec.entries) {
        offsets.push_back(static_cast<uint32_t>(out.data.size() - spec.prefix.size()));
        const uint32_t crc = Crc32Of(e.data);
        const uint32_t size = static_cast<uint32_t>(e.data.size());
        const uint16_t flags = e.flags | (e.dataDescriptor ? 0x0008 : 0);
        out.U32(0x04034B50).U16(20).U16(flags).U16(0).U32(e.dosDateTime);
        out.U32(e.dataDescriptor ? 0 : crc).U32(e.dataDescriptor ? 0 : size);
        out.U32(e.dataDescriptor ? 0 : size).U16(static_cast<uint16_t>(e.name.size())).U16(0);
        out.Text(e.name).Text(e.data);
        if (e.dataDescriptor) out.U32(0x08074B50).U32(crc).U32(size).U32(size);
    }
    const uint32_t centralStart = static_cast<uint32_t>(out.data.size() - spec.prefix.size());
    if (spec.withCentral) {
        for (size_t i = 0; i < spec.entries.size(); ++i) {
            const ZipEntrySpec& e = spec.entries[i];
            const uint16_t flags = e.flags | (e.dataDescriptor ? 0x0008 : 0);
            const uint32_t size = static_cast<uint32_t>(e.data.size());
            const uint32_t offset = e.centralOffsetOverride >= 0
                                        ? static_cast<uint32_t>(e.centralOffsetOverride)
                                        : offsets[i];
            out.U32(0x02014B50).U16(e.madeBy).U16(20).U16(flags).U16(0).U32(e.dosDateTime);
            out.U32(Crc32Of(e.data)).U32(size).U32(size);
            out.U16(static_cast<uint16_t>(e.name.size())).U16(0);
            out.U16(static_cast<uint16_t>(e.comment.size())).U16(0).U16(0);
            out.U32(e.externalAttributes).U32(offset).Text(e.name).Text(e.comment);
        }
    }
    const uint32_t centralSize =
        static_cast<uint32_t>(out.data.size() - spec.prefix.size()) - centralStart;
    if (spec.withEndRecord) {
        const uint16_t count = static_cast<uint16_t>(spec.entries.size());
        out.U32(0x06054B50).U16(0).U16(0).U16(count).U16(count).U32(centralSize);
        out.U32(centralStart).U16(static_cast<uint16_t>(spec.comment.size())).Text(spec.comment);
    }
    return out.Str();
}

}  // namespace quarlen::test
