// Where an extracted entry is written: below DestDir, in the entry's stored
// folder when folders are recreated. The stored folder is made relative
// (drive prefixes, leading separators, empty, "." and ".." components go),
// so that no entry name can lead outside DestDir. Paths use '\'; the
// platform layer turns them into the system's separators.
#pragma once

#include <string>

#include "Classes.h"
#include "ZipObj.h"

namespace quarlen {

// Removes from dir the first line of relativePathList that starts it
// (compared without regard to A..Z case); an empty line removes nothing and
// ends the search.
void StripRelativePath(std::string& dir, const TStrings& relativePathList);

// The output folder of entry, ending in '\': destDir + "\" when recreateDirs
// is false or the entry has no folder, else destDir + "\" + the entry's
// Directory, stripped by relativePathList and made relative.
std::string BuildOutputDir(const std::string& destDir, const TZipHeaderInfo& entry,
                           bool recreateDirs, const TStrings& relativePathList);

}  // namespace quarlen
