// The listing commands: -l, -v and -z.
#pragma once

#include "Options.h"
#include "ZipReader.h"

namespace quarlen::tool {

int ListArchive(TZipReader& reader, const Options& options);
int ShowComment(TZipReader& reader);
// The stored name as users know it: with '/' separators.
std::string DisplayName(const TZipHeaderInfo& entry);

}  // namespace quarlen::tool
