// An archive cut into pieces byte for byte (arch.zip.001, arch.zip.002 ...,
// as 7-Zip and split(1) cut it): the archive itself knows nothing of parts,
// so the pieces are read as the one file they were cut from, in place,
// without joining them on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ZipLib.h"

namespace quarlen {

// Opens the archive file name for reading: as one stream over its pieces
// when the name ends in ".001" and a ".002" lies beside it, else as itself.
// Raises EFOpenError as a file stream does.
std::unique_ptr<TLFNFileStream> OpenArchiveFile(const std::string& name, uint16_t mode,
                                                bool flushOnClose, int32_t blockSize);

}  // namespace quarlen
