// What stands at a path, symbolic links and folder attributes on Windows.
// Links are NTFS symbolic links; a reparse point of any other kind (a
// junction, a mount point) is reported as a link that leads elsewhere, so
// nothing is ever written through it.
#include "SystemApi.h"

#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "../FileSystem.h"
#include "WideText.h"

namespace quarlen {

namespace {

constexpr DWORD kSymlinkTag = 0xA000000C;        // IO_REPARSE_TAG_SYMLINK
constexpr ULONG kSymlinkRelative = 1;            // SYMLINK_FLAG_RELATIVE
constexpr DWORD kAllowUnprivilegedCreate = 0x2;  // developer mode

// The head of a symbolic link's reparse data, as the system returns it.
struct SymlinkReparseData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    ULONG flags;
    // the path buffer follows
};

std::wstring WithBackslashes(std::wstring path) {
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

std::string WithSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

TPathKind GetPathKind(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Widen(path.empty() ? "." : path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::None;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return TPathKind::SymbolicLink;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TPathKind::Directory;
    return (attributes & FILE_ATTRIBUTE_DEVICE) ? TPathKind::Other : TPathKind::File;
}

bool FolderSetAttr(const std::string& dir, uint32_t attributes) {
    // A folder is never made read-only here, and FileSetAttr leaves links.
    return GetPathKind(dir) == TPathKind::Directory && FileSetAttr(dir, attributes);
}

bool CreateSymbolicLink(const std::string& target, const std::string& linkPath) {
    const std::wstring wideTarget = WithBackslashes(Widen(target));
    const std::wstring wideLink = Widen(linkPath);
    // A link to a folder is made as one; the target is looked up from the
    // link's own folder.
    std::wstring resolved = wideTarget;
    const size_t slash = wideLink.find_last_of(L"\\/");
    if (slash != std::wstring::npos) resolved = wideLink.substr(0, slash + 1) + wideTarget;
    const DWORD targetAttributes = GetFileAttributesW(resolved.c_str());
    DWORD flags = kAllowUnprivilegedCreate;
    if (targetAttributes != INVALID_FILE_ATTRIBUTES &&
        (targetAttributes & FILE_ATTRIBUTE_DIRECTORY))
        flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (::CreateSymbolicLinkW(wideLink.c_str(), wideTarget.c_str(), flags)) {
        // Wine answers success and makes nothing: only a link that stands
        // there counts.
        if (GetPathKind(linkPath) == TPathKind::SymbolicLink) return true;
        SetLastError(ERROR_NOT_SUPPORTED);
    }
    SetErrnoFromLastError();
    return false;
}

bool ReadSymbolicLink(const std::string& path, std::string& target) {
    const HANDLE link =
        CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (link == SystemInvalidHandle()) return false;
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    const BOOL read = DeviceIoControl(link, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &got, nullptr);
    CloseHandle(link);
    if (!read) {
        // A link whose data cannot be read is one that leads elsewhere.
        if (GetPathKind(path) != TPathKind::SymbolicLink) return false;
        target = "/";
        return true;
    }
    SymlinkReparseData head{};
    if (got < sizeof head) return false;
    std::memcpy(&head, buffer.data(), sizeof head);
    const size_t nameStart = sizeof head + head.printOffset;
    const bool fits = head.tag == kSymlinkTag && nameStart + head.printLength <= got;
    if (!fits || (head.flags & kSymlinkRelative) == 0) {
        // Absolute, or a reparse point of another kind: it leads elsewhere.
        target = "/";
        return true;
    }
    std::wstring name(head.printLength / sizeof(wchar_t), L'\0');
    std::memcpy(name.data(), buffer.data() + nameStart, name.size() * sizeof(wchar_t));
    target = WithSlashes(Narrow(name));
    return true;
}

}  // namespace quarlen
