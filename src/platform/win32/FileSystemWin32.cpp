// Win32 implementation of the file layer, through the wide-character calls.
// A failing call also sets errno (WideText.h), which the callers report.
// MS-DOS times are local time, as the system's own archivers keep them.
#include "SystemApi.h"

#include <cerrno>

#include "../BufferedCopy.h"
#include "../FileSystem.h"
#include "WideText.h"

namespace quarlen {

namespace {

// THandle carries the raw HANDLE value; this undoes the cast made in FromHandle.
HANDLE ToHandle(THandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

THandle FromHandle(HANDLE handle) {
    // A failed open leaves errno set from the system's last error and gives the invalid handle
    // value that callers compare against.
    if (handle == SystemInvalidHandle()) {
        SetErrnoFromLastError();
        return INVALID_HANDLE_VALUE;
    }
    return reinterpret_cast<THandle>(handle);
}

bool Checked(BOOL result) {
    // errno is touched only on failure, so after a success it keeps whatever value it had.
    if (!result) SetErrnoFromLastError();
    return result != FALSE;
}

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// The attributes at name without following a link there, or
// INVALID_FILE_ATTRIBUTES.
DWORD AttributesAt(const std::wstring& name) {
    return GetFileAttributesW(name.c_str());
}

DWORD ShareModeOf(uint16_t mode) {
    // The sharing bits sit under mask 0x70. Exclusive shares nothing and deny-write lets others
    // read. Anything not listed, including 0, shares read, write and delete.
    switch (mode & 0x70) {
        case fmShareExclusive:
            return 0;
        case fmShareDenyWrite:
            return FILE_SHARE_READ;
        case 0x30:  // deny read
            return FILE_SHARE_WRITE;
        default:  // deny none, and the compatibility mode
            return FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    }
}

// A local file time as MS-DOS date-time; outside 1980..2107, 0 or with clamp
// the nearest end of that range.
uint32_t ToDosDateTime(const FILETIME& utc, bool clamp) {
    FILETIME local;
    SYSTEMTIME fields;
    // A time the system cannot convert is treated like one before 1980.
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &fields))
        return clamp ? 0x00210000u : 0;
    if (fields.wYear < 1980) return clamp ? 0x00210000u : 0;  // 1980-01-01 00:00:00
    if (fields.wYear > 2107) return clamp ? 0xFF9FBF7Du : 0;  // 2107-12-31 23:59:58
    WORD date = 0;
    WORD time = 0;
    // A failure at this last step gives 0 even when clamp is set.
    if (!FileTimeToDosDateTime(&local, &date, &time)) return 0;
    // The date goes in the high 16 bits and the time in the low 16.
    return (static_cast<uint32_t>(date) << 16) | time;
}

// Seconds since 1970 UTC as a file time (100 ns steps since 1601).
FILETIME FromUnixSeconds(int64_t seconds) {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
    // Worked example: 0 seconds gives 11644473600 × 10000000 = 116444736000000000 ticks, the file
    // time of 1970-01-01.
    const uint64_t ticks = static_cast<uint64_t>(seconds + kSecondsFrom1601To1970) * 10000000u;
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

// Folders too (backup semantics); a link is dated itself, not its target.
bool SetWriteTime(const std::string& name, const FILETIME& utc) {
    // Only FILE_WRITE_ATTRIBUTES is asked for, with full sharing, so handles that others hold open
    // on the file do not block the change.
    const HANDLE file =
        CreateFileW(Widen(name).c_str(), FILE_WRITE_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == SystemInvalidHandle()) {
        SetErrnoFromLastError();
        return false;
    }
    // The creation time is left alone; the last access and last write times both get the new time.
    const bool set = Checked(SetFileTime(file, nullptr, &utc, &utc));
    CloseHandle(file);
    return set;
}

}  // namespace

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    // An empty path yields the delimiter alone.
    return !path.empty() && path.back() == kPathDelim ? path : path + kPathDelim;
}

THandle FileOpen(const std::string& name, uint16_t mode) {
    DWORD access = GENERIC_READ;
    // The low two bits pick the access mode; a value that is neither write nor read-write leaves
    // read-only access.
    if ((mode & 3) == fmOpenWrite) access = GENERIC_WRITE;
    if ((mode & 3) == fmOpenReadWrite) access = GENERIC_READ | GENERIC_WRITE;
    // OPEN_EXISTING: a missing file fails here instead of being created.
    return FromHandle(CreateFileW(Widen(name).c_str(), access, ShareModeOf(mode), nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

THandle FileCreate(const std::string& name) {
    const std::wstring wide = Widen(name);
    const DWORD existing = AttributesAt(wide);
    DWORD flags = FILE_ATTRIBUTE_NORMAL;
    if (existing != INVALID_FILE_ATTRIBUTES) {
        // A link or a folder at the name is refused with access denied, so CREATE_ALWAYS never
        // truncates through a reparse point.
        if (existing & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
            SetLastError(ERROR_ACCESS_DENIED);
            SetErrnoFromLastError();
            return INVALID_HANDLE_VALUE;
        }
        // Truncating a hidden or system file asks for those attributes again.
        flags = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it stands in when neither hidden nor
        // system was set.
        if (flags == 0) flags = FILE_ATTRIBUTE_NORMAL;
    }
    return FromHandle(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, CREATE_ALWAYS, flags, nullptr));
}

int32_t FileRead(THandle handle, void* buffer, int32_t count) {
    // A count of zero or less returns 0 without calling the system, the same value a read at end
    // of file gives.
    if (count <= 0) return 0;
    DWORD got = 0;
    if (!ReadFile(ToHandle(handle), buffer, static_cast<DWORD>(count), &got, nullptr)) {
        SetErrnoFromLastError();
        return -1;
    }
    return static_cast<int32_t>(got);
}

int32_t FileWrite(THandle handle, const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    DWORD put = 0;
    if (!WriteFile(ToHandle(handle), buffer, static_cast<DWORD>(count), &put, nullptr)) {
        SetErrnoFromLastError();
        // A write that fails part way reports the bytes it did write; -1 comes only when nothing
        // was written.
        return put > 0 ? static_cast<int32_t>(put) : -1;
    }
    return static_cast<int32_t>(put);
}

int64_t FileCopyBlock(THandle source, THandle dest, int64_t count) {
    // Windows copies within the system only whole files (CopyFileEx).
    return CopyBlockThroughBuffer(source, dest, count);
}

int64_t FileSeek(THandle handle, int64_t offset, int origin) {
    static constexpr DWORD kMethod[3] = {FILE_BEGIN, FILE_CURRENT, FILE_END};
    // Origins 0, 1 and 2 index kMethod. Any other origin gives -1 without setting errno.
    if (origin < 0 || origin > 2) return -1;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    LARGE_INTEGER result;
    if (!Checked(SetFilePointerEx(ToHandle(handle), distance, &result, kMethod[origin]))) return -1;
    return result.QuadPart;
}

bool FileClose(THandle handle) {
    // Closing the invalid value succeeds without a call, so cleanup paths may close a handle that
    // never opened.
    if (handle == INVALID_HANDLE_VALUE) return true;
    return Checked(CloseHandle(ToHandle(handle)));
}

bool FileFlush(THandle handle) {
    return Checked(FlushFileBuffers(ToHandle(handle)));
}

bool FileTruncate(THandle handle, int64_t size) {
    // The current position is saved because SetEndOfFile cuts at the file pointer. Worked example:
    // at position 500 with size 100, the file ends at 100 and the pointer goes back to 500, past
    // the new end.
    const int64_t position = FileSeek(handle, 0, 1);
    if (position < 0 || FileSeek(handle, size, 0) < 0) return false;
    const bool cut = Checked(SetEndOfFile(ToHandle(handle)));
    FileSeek(handle, position, 0);
    return cut;
}

bool FileExists(const std::string& name) {
    // The attributes are those of a link itself, so a link that is not marked as a folder counts
    // as a file here.
    const DWORD attributes = AttributesAt(Widen(name));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name) {
    const DWORD attributes = AttributesAt(Widen(name));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ForceDirectories(const std::string& dir) {
    std::wstring path = Widen(dir);
    while (path.size() > 1 && IsSeparator(path.back())) path.pop_back();
    // Trailing separators are stripped but one character is kept. An empty path fails with ENOENT,
    // and one of MAX_PATH characters or more fails with ENAMETOOLONG.
    if (path.empty() || path.size() >= MAX_PATH) {
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return false;
    }
    const DWORD attributes = AttributesAt(path);
    // When something already stands there, the result is true only if it is a folder; a file there
    // gives false without setting errno.
    if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The parent first; a drive ("C:") or a share's root ends the climb.
    size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    // Worked example: for "C:\a\b" the cut stops after the last backslash (cut 5), so the parent
    // is "C:\a". Its own parent is "C:", which isRoot stops. A relative single name has cut 0 and
    // climbs no further.
    if (cut > 1) {
        const std::wstring parent = path.substr(0, cut - 1);
        const bool isRoot = parent.size() == 2 && parent[1] == L':';
        if (!isRoot && !ForceDirectories(Narrow(parent))) return false;
    }
    if (CreateDirectoryW(path.c_str(), nullptr)) return true;
    // Made meanwhile by someone else: as good.
    const DWORD error = GetLastError();
    // Another process may have made the folder between the first check and CreateDirectoryW. An
    // existing folder then counts as success, but an existing file does not.
    const DWORD now = AttributesAt(path);
    if (error == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES &&
        (now & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    // The last error is restored because the attribute lookup above may have overwritten it.
    SetLastError(error);
    SetErrnoFromLastError();
    return false;
}

bool DeleteFile(const std::string& name) {
    return Checked(DeleteFileW(Widen(name).c_str()));
}

bool RemoveDir(const std::string& dir) {
    return Checked(RemoveDirectoryW(Widen(dir).c_str()));
}

int32_t FileGetDate(THandle handle) {
    FILETIME written;
    if (!Checked(GetFileTime(ToHandle(handle), nullptr, nullptr, &written))) return -1;
    // Times outside 1980..2107 come back as 0 rather than clamped; -1 means the call failed.
    return static_cast<int32_t>(ToDosDateTime(written, false));
}

int32_t FileAge(const std::string& name) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Checked(GetFileAttributesExW(Widen(name).c_str(), GetFileExInfoStandard, &data)) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return -1;
    return static_cast<int32_t>(ToDosDateTime(data.ftLastWriteTime, false));
}

bool FileSetDate(const std::string& name, uint32_t dosDateTime) {
    FILETIME local;
    FILETIME utc;
    // The conversions run in reverse: DOS fields to a local file time, then local to UTC, since
    // stored DOS times are local.
    if (!Checked(DosDateTimeToFileTime(static_cast<WORD>(dosDateTime >> 16),
                                       static_cast<WORD>(dosDateTime), &local)) ||
        !Checked(LocalFileTimeToFileTime(&local, &utc)))
        return false;
    return SetWriteTime(name, utc);
}

bool FileSetUtcTime(const std::string& name, int64_t secondsSince1970) {
    return SetWriteTime(name, FromUnixSeconds(secondsSince1970));
}

uint32_t UtcToDosDateTime(int64_t secondsSince1970) {
    return ToDosDateTime(FromUnixSeconds(secondsSince1970), true);
}

int32_t FileGetAttr(const std::string& name) {
    const DWORD attributes = AttributesAt(Widen(name));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetErrnoFromLastError();
        return -1;
    }
    // A reparse point reports faSymLink alone; any other entry reports the low six bits of its
    // system attributes.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return static_cast<int32_t>(faSymLink);
    return static_cast<int32_t>(attributes & 0x3F);
}

bool FileSetAttr(const std::string& name, uint32_t attributes) {
    const std::wstring wide = Widen(name);
    const DWORD existing = AttributesAt(wide);
    if (existing == INVALID_FILE_ATTRIBUTES || (existing & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // A missing path keeps the system's own error; a link is refused with access denied so
        // nothing is set through it.
        if (existing != INVALID_FILE_ATTRIBUTES) SetLastError(ERROR_ACCESS_DENIED);
        SetErrnoFromLastError();
        return false;
    }
    DWORD wanted = attributes & (faReadOnly | faHidden | faSysFile | faArchive);
    // A Unix mode without any write bit stands for read-only here.
    const uint32_t unixMode = attributes >> 16;
    // The high 16 bits carry a Unix mode. If its type field (0170000) is that of a regular file
    // (0100000) and none of the write bits (0222) is set, the file becomes read-only. Example:
    // 0100444 gives read-only; 040555, a folder, is not tested.
    if ((unixMode & 0170000) == 0100000 && (unixMode & 0222) == 0) wanted |= faReadOnly;
    // A folder stays writable, so that extraction can go on inside it.
    if (existing & FILE_ATTRIBUTE_DIRECTORY) wanted &= ~static_cast<DWORD>(faReadOnly);
    // With no attribute left, FILE_ATTRIBUTE_NORMAL is passed, since zero is not accepted as a set
    // of attributes.
    return Checked(SetFileAttributesW(wide.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted));
}

bool GetFileInfo(const std::string& name, TFileInfo& info) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!Checked(GetFileAttributesExW(Widen(name).c_str(), GetFileExInfoStandard, &data)))
        return false;
    info.Directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Device entries count as neither folder nor regular file.
    info.RegularFile = !info.Directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    info.Size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // Unlike FileGetDate, out-of-range times are clamped here, so DosDateTime is never 0 for a
    // time that only falls outside the range.
    info.DosDateTime = ToDosDateTime(data.ftLastWriteTime, true);
    // What an archiver on Unix would record for such a file: read and write
    // for the owner unless it is read-only, read for everyone else.
    const bool readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.UnixMode = info.Directory ? 040755u : (readOnly ? 0100444u : 0100644u);
    return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
    // An existing file at the destination is replaced.
    return Checked(MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

THandle FileCreateNew(const std::string& name) {
    // CREATE_NEW fails if the name exists; FileCreateUnique depends on this to avoid taking over
    // another file.
    return FromHandle(CreateFileW(Widen(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
}

THandle FileCreateUnique(const std::string& prefix, std::string& name) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint32_t counter = GetCurrentProcessId() * 2654435761u;
    // Up to 100 names are tried. The static counter advances on every attempt and in every call,
    // so repeated calls within one tick still give different seeds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t seed = (counter += 0x9E3779B9u) ^ GetTickCount();
        name = prefix;
        // The seed is written as six base-62 digits, lowest first, each picked from kLetters.
        for (int i = 0; i < 6; ++i, seed /= 62) name += kLetters[seed % 62];
        const THandle file = FileCreateNew(name);
        if (file != INVALID_HANDLE_VALUE) return file;
        // Any error other than the name being taken ends the search at once, because retrying
        // would not help.
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    SetErrnoFromLastError();
    // On failure name is emptied, so callers cannot mistake it for a created file.
    name.clear();
    return INVALID_HANDLE_VALUE;
}

std::string CreateUniqueFile(const std::string& prefix) {
    std::string name;
    const THandle file = FileCreateUnique(prefix, name);
    if (file == INVALID_HANDLE_VALUE) return {};
    // The file is closed but left on disk, empty, so the name stays reserved for the caller.
    FileClose(file);
    return name;
}

bool PathCrossesSymlink(const std::string& base, const std::string& path) {
    const std::wstring full = Widen(path);
    std::wstring root = Widen(base);
    while (!root.empty() && IsSeparator(root.back())) root.pop_back();
    size_t at = 0;
    if (!root.empty()) {
        // The base must match case-insensitively and end at a component boundary: base "C:\out"
        // does not contain "C:\output". A path outside the base gives false.
        if (full.size() < root.size() ||
            CompareStringOrdinal(full.data(), root.size(), root.data(), root.size(), TRUE) !=
                CSTR_EQUAL ||
            (full.size() > root.size() && !IsSeparator(full[root.size()])))
            return false;
        at = root.size();
    }
    // Each component past the base is checked by its prefix. Worked example: base "C:\out" and
    // path "C:\out\a\b.txt" check "C:\out\a" and then "C:\out\a\b.txt". Doubled separators give
    // empty segments, which are skipped.
    while (at < full.size()) {
        size_t end = at + 1;
        while (end < full.size() && !IsSeparator(full[end])) ++end;
        if (!IsSeparator(full[end - 1])) {
            const DWORD attributes = AttributesAt(full.substr(0, end));
            // Once a component is missing, nothing below it exists, so no link can lie further on.
            if (attributes == INVALID_FILE_ATTRIBUTES) return false;  // not there yet
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
        }
        at = end;
    }
    return false;
}

std::string GetTempPath() {
    wchar_t buffer[MAX_PATH + 1];
    // GetTempPathW returns the length without the terminator, or 0 on failure. A result of 0 or
    // over MAX_PATH falls back to "C:\".
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::string path = length > 0 && length <= MAX_PATH ? Narrow(buffer, static_cast<int>(length))
                                                        : std::string("C:\\");
    return IncludeTrailingPathDelimiter(path);
}

std::string LastSystemErrorMessage() {
    // Reset since the failure (by the unwinding of the exception that
    // reported it, say): the error the failing call recorded.
    DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) error = RecordedLastError();
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = Narrow(text, static_cast<int>(length));
    LocalFree(text);
    // System messages end in a period and a line break, for example "Access is denied.\r\n"; both
    // are trimmed, leaving "Access is denied".
    while (!message.empty() && static_cast<unsigned char>(message.back()) <= ' ')
        message.pop_back();
    if (!message.empty() && message.back() == '.') message.pop_back();
    // If the system has no text for the code, the number is reported instead.
    return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace quarlen
