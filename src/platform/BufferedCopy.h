// The portable way of FileCopyBlock: through a buffer of this program's.
// Each system's FileCopyBlock falls back on it where the system cannot copy
// by itself.
#pragma once

#include "FileSystem.h"

namespace quarlen {

int64_t CopyBlockThroughBuffer(THandle source, THandle dest, int64_t count);

}  // namespace quarlen
