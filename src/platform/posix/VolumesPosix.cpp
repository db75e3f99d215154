// The medium behind a file on POSIX (Linux): the block device that holds the
// file system is found from the file's device number in sysfs; its
// "removable" flag, or an optical drive's "sr" name, makes it removable. The
// label comes from udev's /dev/disk/by-label links, whose targets are device
// nodes: the one whose device number is the file's names its volume.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "../Volumes.h"

namespace quarlen {

namespace {

constexpr const char* kLabelFolder = "/dev/disk/by-label/";

struct FolderCloser {
    void operator()(DIR* folder) const { closedir(folder); }
};

bool DeviceOf(const std::string& path, dev_t& device) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    device = info.st_dev;
    return true;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

std::string LastComponent(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sysfs folder of the whole disk behind a device number: a partition's
// folder lies inside its disk's.
std::string DiskFolderOf(dev_t device) {
    const std::string link =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::unique_ptr<char, decltype(&free)> real(realpath(link.c_str(), nullptr), &free);
    if (!real) return {};
    std::string folder = real.get();
    struct stat info {};
    if (stat((folder + "/partition").c_str(), &info) == 0)
        folder = folder.substr(0, folder.find_last_of('/'));
    return folder;
}

}  // namespace

bool IsOnRemovableMedia(const std::string& path) {
    dev_t device = 0;
    if (!DeviceOf(path, device)) return false;
    const std::string disk = DiskFolderOf(device);
    if (disk.empty()) return false;
    // SCSI CD-ROM drives are "sr0", "sr1" ...
    if (LastComponent(disk).rfind("sr", 0) == 0) return true;
    return ReadFirstLine(disk + "/removable") == "1";
}

std::string VolumeLabelOf(const std::string& path) {
    dev_t device = 0;
    if (!DeviceOf(path, device)) return {};
    std::unique_ptr<DIR, FolderCloser> folder(opendir(kLabelFolder));
    if (!folder) return {};
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat node {};
        if (stat((kLabelFolder + name).c_str(), &node) == 0 && S_ISBLK(node.st_mode) &&
            node.st_rdev == device)
            return UnescapeDeviceLabel(name);
    }
    return {};
}

}  // namespace quarlen
