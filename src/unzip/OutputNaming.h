// Where an extracted entry is written: below DestDir, in the entry's stored
// folder when folders are recreated. The stored folder is made relative
// (drive prefixes, leading separators, empty, "." and ".." components go),
// so that no entry name can lead outside DestDir. This is the one place where
// a stored name (folders separated by '\') becomes a path of the system's:
// DestDir, which the user gives, is taken as it is.
#pragma once

#include <string>

#include "Classes.h"
#include "ZipObj.h"

namespace quarlen {

// A stored FileName as a name of the system's: a backslash kept in it is one
// of its characters where the system allows it, a '_' elsewhere.
std::string OutputFileName(const std::string& fileName);

// Removes from dir the first line of relativePathList that starts it
// (compared without regard to A..Z case); an empty line removes nothing and
// ends the search.
void StripRelativePath(std::string& dir, const TStrings& relativePathList);

// The output folder of entry in the system's form, ending in its separator
// (or empty: the current folder, for an empty destDir and no folder):
// destDir when recreateDirs is false or the entry has no folder, else destDir
// + the entry's Directory, stripped by relativePathList and made relative.
// The entry's FileName holds no separator, so the output file is this
// folder + OutputFileName(FileName).
std::string BuildOutputDir(const std::string& destDir, const TZipHeaderInfo& entry,
                           bool recreateDirs, const TStrings& relativePathList);

}  // namespace quarlen
