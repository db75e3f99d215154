// The medium an archive lies on: whether the user changes it in its drive
// (the disks of a spanned set) and its label, which tells the disks apart.
// POSIX now; the Windows port answers from the drive letter of the path.
#pragma once

#include <string>

namespace quarlen {

// True when the file at path lies on removable media or an optical disc: on
// Windows a drive letter whose drive is removable or a CD-ROM drive, on
// POSIX a file system mounted from a device with the removable flag, or from
// an optical drive. False when the system cannot tell (no drive letter, a
// network path, a file that does not exist).
bool IsOnRemovableMedia(const std::string& path);

// The label of the volume that holds the file at path; empty when it has
// none or the system cannot tell.
std::string VolumeLabelOf(const std::string& path);

// A name of /dev/disk/by-label with its escapes ("\x20" for a space, as udev
// writes them) turned back into the label's bytes.
std::string UnescapeDeviceLabel(const std::string& escaped);

}  // namespace quarlen
