// Extraction and testing (-t) with progress, prompts and unzip's exit codes.
#pragma once

#include "Options.h"
#include "ZipReader.h"

namespace quarlen::tool {

int ExtractArchive(TZipReader& reader, const Options& options);

}  // namespace quarlen::tool
