// Whether a symbolic link extracted below a destination leads back into it.
// The target is followed as the system would follow it, through the links
// already standing below the destination; where that cannot be known (a ".."
// behind something that is not a real folder), the answer is no.
#pragma once

#include <string>

namespace quarlen {

// linkPath: where the link is to stand, destDir followed by its path below
// it (as BuildOutputDir gives it); target: what the link is to hold.
bool LinkStaysInside(const std::string& destDir, const std::string& linkPath,
                     const std::string& target);

}  // namespace quarlen
