/*
 * Converts text between UTF-8 and UTF-16 with the system's code-page calls, and turns the thread's
 * last Win32 error into an errno value while keeping a per-thread copy of it. Each conversion
 * first asks the system for the length it needs, then converts into a buffer of that size.
 */
#include "WideText.h"

#include "SystemApi.h"

#include <cerrno>

namespace quarlen {

std::wstring Widen(const std::string& utf8) {
    // An empty input returns at once, without calling the system.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    return wide;
}

std::string Narrow(const wchar_t* wide, int length) {
    if (length <= 0) return {};
    const int needed = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

std::string Narrow(const std::wstring& wide) {
    return Narrow(wide.data(), static_cast<int>(wide.size()));
}

namespace {

// Per thread, so one thread's recorded error never overwrites another's; ERROR_SUCCESS until that
// thread's first SetErrnoFromLastError.
thread_local DWORD gRecordedError = ERROR_SUCCESS;

}  // namespace

unsigned long RecordedLastError() {
    return gRecordedError;
}

void SetErrnoFromLastError() {
    // The error is read before anything else can reset it.
    gRecordedError = GetLastError();
    switch (gRecordedError) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            errno = ENOENT;
            break;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            errno = ENOTDIR;
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            errno = ENAMETOOLONG;
            break;
        case ERROR_TOO_MANY_OPEN_FILES:
            errno = EMFILE;
            break;
        case ERROR_ACCESS_DENIED:
        // A sharing or lock violation also counts as EACCES for errno callers.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CANT_RESOLVE_FILENAME:
            errno = EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_NEGATIVE_SEEK:
        case ERROR_INVALID_PARAMETER:
            errno = EINVAL;
            break;
        // Any error not listed above becomes EIO.
        default:
            errno = EIO;
            break;
    }
}

}  // namespace quarlen
