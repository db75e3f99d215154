// The medium of an archive on Windows: the drive of its path.
#include "SystemApi.h"

#include "../Volumes.h"
#include "WideText.h"

namespace quarlen {

namespace {

// The root of the drive that holds path ("C:\"), or empty when the path
// names none (a relative path, a network path).
std::wstring DriveRoot(const std::string& path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(Widen(path).c_str(), MAX_PATH, full, nullptr);
    if (length < 3 || length >= MAX_PATH || full[1] != L':') return {};
    return std::wstring(full, 2) + L"\\";
}

}  // namespace

bool IsOnRemovableMedia(const std::string& path) {
    const std::wstring root = DriveRoot(path);
    if (root.empty()) return false;
    const UINT type = GetDriveTypeW(root.c_str());
    return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

std::string VolumeLabelOf(const std::string& path) {
    const std::wstring root = DriveRoot(path);
    wchar_t label[MAX_PATH + 1] = {};
    if (root.empty() || !GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr,
                                               nullptr, nullptr, 0))
        return {};
    return Narrow(label);
}

}  // namespace quarlen
