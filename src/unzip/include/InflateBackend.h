// Which inflate implementation extraction uses: zlib (the reference, always
// built) or Intel ISA-L (faster, where it was found at build time).
#pragma once

namespace quarlen {

enum class InflateBackend { Zlib, Isal };

// ISA-L where it is built in, zlib otherwise.
InflateBackend DefaultInflateBackend();

}  // namespace quarlen
