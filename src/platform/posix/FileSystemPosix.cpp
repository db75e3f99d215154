// POSIX implementation of the file layer. Sharing modes have no counterpart
// here and are ignored; MS-DOS times are local time, as archivers on Unix
// write and read them.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string_view>

#include "../BufferedCopy.h"
#include "../DateTime.h"
#include "../FileSystem.h"

namespace quarlen {

namespace {

int ToFd(THandle handle) {
    return static_cast<int>(handle);
}

// Six name characters for a new file: a 64-bit state seeded once from the
// system's entropy and stirred for each name (SplitMix64).
std::string UniqueSuffix() {
    // 62 characters: each draw takes bits modulo 62 and keeps the quotient, so six draws use about
    // 36 of the 64 bits.
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> state{(static_cast<uint64_t>(std::random_device{}()) << 32) ^
                                       std::random_device{}()};
    // fetch_add gives each caller its own state value even when threads draw at once; the three
    // steps below mix it.
    uint64_t bits = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    std::string suffix(6, ' ');
    for (char& c : suffix) {
        c = kDigits[bits % (sizeof kDigits - 1)];
        bits /= sizeof kDigits - 1;
    }
    return suffix;
}

// A time outside 1980..2107 is 0, or with clamp the nearest end of that range.
uint32_t ToDosDateTime(time_t when, bool clamp) {
    // first holds the defaults, 1980-01-01 00:00:00; last is the latest time the form holds.
    const TDosDateTimeFields first, last{2107, 12, 31, 23, 59, 58};
    struct tm local {};
    if (localtime_r(&when, &local) == nullptr) return clamp ? PackDosDateTime(first) : 0;
    // tm_year counts from 1900: 1979 gives 79, below 80, so the result is 0 or, with clamp, first.
    if (local.tm_year < 1980 - 1900) return clamp ? PackDosDateTime(first) : 0;
    if (local.tm_year > 2107 - 1900) return clamp ? PackDosDateTime(last) : 0;
    return PackDosDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec});
}

bool IsDirectory(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    return !path.empty() && path.back() == kPathDelim ? path : path + kPathDelim;
}

THandle FileOpen(const std::string& name, uint16_t mode) {
    // Only the low two bits choose access; the sharing bits are dropped.
    int flags = O_RDONLY;
    if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
    if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat info {};
    // open accepts a folder for reading, so a folder is refused here with EISDIR, which
    // InOutErrorFromSystem reports as access denied.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        ::close(fd);
        errno = EISDIR;
        return INVALID_HANDLE_VALUE;
    }
    return fd;
}

THandle FileCreate(const std::string& name) {
    // O_NOFOLLOW makes the open fail (ELOOP) when the name is a symbolic link rather than writing
    // through it; 0666 is narrowed by the umask.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd < 0 ? INVALID_HANDLE_VALUE : fd;
}

THandle FileCreateNew(const std::string& name) {
    // O_EXCL fails with EEXIST when anything, a dangling link included, stands at the name;
    // FileCreateUnique retries on exactly that error.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd < 0 ? INVALID_HANDLE_VALUE : fd;
}

int32_t FileRead(THandle handle, void* buffer, int32_t count) {
    if (count <= 0) return 0;
    auto* out = static_cast<char*>(buffer);
    int32_t total = 0;
    // read may return fewer bytes than asked, so this loops until count is reached or the end of
    // the file.
    while (total < count) {
        const ssize_t got = ::read(ToFd(handle), out + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        // Bytes already read are not lost: 4 read, then a failure, returns 4; -1 only when none
        // were read.
        if (got < 0) return total > 0 ? total : -1;
        if (got == 0) break;
        total += static_cast<int32_t>(got);
    }
    return total;
}

int32_t FileWrite(THandle handle, const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    const auto* in = static_cast<const char*>(buffer);
    int32_t total = 0;
    while (total < count) {
        const ssize_t put = ::write(ToFd(handle), in + total, static_cast<size_t>(count - total));
        if (put < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as failure too, so the loop cannot spin without progress.
        if (put <= 0) return total > 0 ? total : -1;
        total += static_cast<int32_t>(put);
    }
    return total;
}

int64_t FileCopyBlock(THandle source, THandle dest, int64_t count) {
    if (count <= 0) return 0;
    for (;;) {
        // Null offsets make copy_file_range use and advance both files' own pointers; a short
        // count is returned as it is.
        const ssize_t copied = ::copy_file_range(ToFd(source), nullptr, ToFd(dest), nullptr,
                                                 static_cast<size_t>(count), 0);
        if (copied >= 0) return copied;
        if (errno == EINTR) continue;
        // Not between these two: other file systems on an older kernel, a
        // file system without it, or not a plain file (a pipe).
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
        return -1;
    }
    // Only those errors fall back to the buffered copy; any other returns -1 with errno as the
    // system set it.
    return CopyBlockThroughBuffer(source, dest, count);
}

int64_t FileSeek(THandle handle, int64_t offset, int origin) {
    static constexpr int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2) return -1;
    const off_t result = ::lseek(ToFd(handle), static_cast<off_t>(offset), kWhence[origin]);
    return result < 0 ? -1 : static_cast<int64_t>(result);
}

bool FileClose(THandle handle) {
    // Closing INVALID_HANDLE_VALUE succeeds without a system call, so cleanup may close a handle
    // that was never opened.
    if (handle == INVALID_HANDLE_VALUE) return true;
    // After EINTR the descriptor is gone on Linux: no second close.
    return ::close(ToFd(handle)) == 0 || errno == EINTR;
}

bool FileFlush(THandle handle) {
    return ::fsync(ToFd(handle)) == 0;
}

bool FileTruncate(THandle handle, int64_t size) {
    return ::ftruncate(ToFd(handle), static_cast<off_t>(size)) == 0;
}

bool FileExists(const std::string& name) {
    struct stat info {};
    // stat follows links: a link to a file counts, a dangling link does not.
    return ::stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& name) {
    struct stat info {};
    return ::stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& dir) {
    size_t end = dir.size();
    while (end > 1 && dir[end - 1] == '/') --end;
    if (end == 0 || end >= PATH_MAX) return false;
    // One string for all levels: a separator is cut to a NUL while the
    // folder before it is looked at or made, then put back.
    std::string path(dir, 0, end);
    auto levelEnd = [&path](size_t at) { return at == path.size() || path[at] == '/'; };
    auto atLevel = [&path](size_t at, auto&& call) {
        const bool cut = at < path.size();
        if (cut) path[at] = '\0';
        const bool result = call(path.c_str());
        if (cut) path[at] = '/';
        return result;
    };
    // Back from the end to the deepest folder that exists, ...
    size_t at = path.size();
    // For "/a/b" with only /a there: "/a/b" is not a folder, at steps back to the separator at
    // index 2, and "/a" is found.
    while (at > 0 && !atLevel(at, IsDirectory)) {
        do --at;
        while (at > 0 && !levelEnd(at));
    }
    // ... then forward, making each missing level.
    for (++at; at <= path.size(); ++at) {
        if (!levelEnd(at)) continue;
        if (!atLevel(at, [](const char* p) {
                // EEXIST passes only when a folder stands there, so another process making the
                // same level at once is no failure, while a file of that name is.
                return ::mkdir(p, 0777) == 0 || (errno == EEXIST && IsDirectory(p));
            }))
            return false;
    }
    return true;
}

bool DeleteFile(const std::string& name) {
    return ::unlink(name.c_str()) == 0;
}

bool RemoveDir(const std::string& dir) {
    return ::rmdir(dir.c_str()) == 0;
}

int32_t FileGetDate(THandle handle) {
    struct stat info {};
    // Not clamped: a time outside 1980..2107 gives 0, and only a failed fstat gives -1.
    if (::fstat(ToFd(handle), &info) != 0) return -1;
    return static_cast<int32_t>(ToDosDateTime(info.st_mtime, false));
}

int32_t FileAge(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return -1;
    return static_cast<int32_t>(ToDosDateTime(info.st_mtime, false));
}

uint32_t UtcToDosDateTime(int64_t secondsSince1970) {
    return ToDosDateTime(static_cast<time_t>(secondsSince1970), true);
}

bool FileSetUtcTime(const std::string& name, int64_t secondsSince1970) {
    const auto when = static_cast<time_t>(secondsSince1970);
    // Where time_t is narrower than 64 bits, a time the cast would change is refused.
    if (static_cast<int64_t>(when) != secondsSince1970) return false;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    // AT_SYMLINK_NOFOLLOW dates a link itself, not the file it points to.
    return ::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FileSetDate(const std::string& name, uint32_t dosDateTime) {
    const TDosDateTimeFields fields = UnpackDosDateTime(dosDateTime);
    struct tm local {};
    local.tm_year = fields.Year - 1900;
    local.tm_mon = fields.Month - 1;
    local.tm_mday = fields.Day;
    local.tm_hour = fields.Hour;
    local.tm_min = fields.Minute;
    local.tm_sec = fields.Second;
    // -1 lets mktime decide whether daylight saving time was in force.
    local.tm_isdst = -1;
    // mktime normalizes fields out of range: day 31 of April becomes May 1.
    const time_t when = ::mktime(&local);
    // No MS-DOS date lies one second before 1970, so -1 here can only mean failure.
    if (when == static_cast<time_t>(-1)) return false;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    return ::utimensat(AT_FDCWD, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

int32_t FileGetAttr(const std::string& name) {
    struct stat info {};
    if (::lstat(name.c_str(), &info) != 0) return -1;
    uint32_t attributes = 0;
    // A link reports faSymLink alone, whatever it points to.
    if (S_ISLNK(info.st_mode)) return static_cast<int32_t>(faSymLink);
    if (S_ISDIR(info.st_mode)) attributes |= faDirectory;
    // Read-only only when nobody may write: 0444 is, 0644 is not.
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= faReadOnly;
    if (!S_ISDIR(info.st_mode)) attributes |= faArchive;
    return static_cast<int32_t>(attributes);
}

namespace {

// The permission bits that attributes give a file or folder whose bits are
// now current: a Unix mode's (never set-id or sticky), else current with the
// write bits cleared for read-only or given back (as far as the umask
// allows) for writable.
mode_t ModeFromAttributes(uint32_t attributes, mode_t current) {
    constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
    // The high 16 bits hold a Unix mode in archives made on Unix.
    const mode_t unixMode = static_cast<mode_t>(attributes >> 16);
    const mode_t unixType = unixMode & S_IFMT;
    // Only a regular-file or folder mode is used; & 0777 drops set-id and sticky, so 0104755 gives
    // 0755.
    if (unixType == S_IFREG || unixType == S_IFDIR) return unixMode & 0777;
    mode_t mode = current & 0777;
    if (attributes & faReadOnly) return mode & static_cast<mode_t>(~kWriteBits);
    if ((mode & kWriteBits) != 0) return mode;
    // umask can be read only by setting it; the old mask goes straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // 0444 under umask 022 gives 0444 | (0222 & ~022) = 0644.
    return mode | (kWriteBits & ~mask);
}

}  // namespace

bool FileSetAttr(const std::string& name, uint32_t attributes) {
    // chmod follows links: what stands at the name is looked at first.
    struct stat info {};
    // A link, or a name lstat cannot see, fails before chmod is called.
    if (::lstat(name.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return false;
    mode_t mode = ModeFromAttributes(attributes, info.st_mode);
    // A folder keeps its owner's rwx so entries can still be made in it: 0555 becomes 0755.
    if (S_ISDIR(info.st_mode)) mode |= S_IRWXU;
    if (mode == (info.st_mode & 0777)) return true;
    return ::chmod(name.c_str(), mode) == 0;
}

bool FolderSetAttr(const std::string& dir, uint32_t attributes) {
    // O_DIRECTORY with O_NOFOLLOW refuses a link or a non-folder, and fchmod acts on the folder
    // that was opened, whatever the name means later.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool done = ::fstat(fd, &info) == 0;
    mode_t mode = ModeFromAttributes(attributes, info.st_mode);
    // A folder's read-only attribute from MS-DOS or Windows never kept
    // anyone from adding or removing files there: only a Unix mode may.
    if ((attributes >> 16 & S_IFMT) != S_IFDIR) mode |= S_IRWXU;
    // A Unix mode 040555 sets 0555 exactly, while an MS-DOS read-only folder at 0775 becomes 0755.
    done = done && ::fchmod(fd, mode) == 0;
    ::close(fd);
    return done;
}

TPathKind GetPathKind(const std::string& path) {
    struct stat info {};
    if (::lstat(path.empty() ? "." : path.c_str(), &info) != 0) return TPathKind::None;
    if (S_ISLNK(info.st_mode)) return TPathKind::SymbolicLink;
    if (S_ISDIR(info.st_mode)) return TPathKind::Directory;
    return S_ISREG(info.st_mode) ? TPathKind::File : TPathKind::Other;
}

bool CreateSymbolicLink(const std::string& target, const std::string& linkPath) {
    // target is stored as given, whether or not anything exists there.
    return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool ReadSymbolicLink(const std::string& path, std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    // readlink writes no NUL and cuts silently, so a length filling the buffer may be cut short
    // and is refused.
    if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) return false;
    target.assign(buffer, static_cast<size_t>(length));
    return true;
}

bool PathCrossesSymlink(const std::string& base, const std::string& path) {
    std::string full = path;  // cut at each separator in turn, then mended
    std::string_view root = base;
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    size_t at = 0;
    if (!root.empty()) {
        // path must be base itself or base plus a separator: base "/out" does not cover
        // "/output/x".
        if (full.compare(0, root.size(), root) != 0 ||
            (full.size() > root.size() && full[root.size()] != '/'))
            return false;
        at = root.size();
    }
    // For base "/out" and path "/out/a/b", lstat looks at "/out/a", then "/out/a/b"; base itself
    // is never examined.
    while (at < full.size()) {
        const size_t next = full.find('/', at + 1);
        const size_t end = next == std::string::npos ? full.size() : next;
        if (end > 0 && full[end - 1] != '/') {
            if (next != std::string::npos) full[next] = '\0';
            struct stat info {};
            const bool found = ::lstat(full.c_str(), &info) == 0;
            if (next != std::string::npos) full[next] = '/';
            if (!found) return false;  // the rest is not there yet
            if (S_ISLNK(info.st_mode)) return true;
        }
        if (next == std::string::npos) break;
        at = next;
    }
    return false;
}

bool GetFileInfo(const std::string& name, TFileInfo& info) {
    struct stat status {};
    // stat follows links, so a dangling link fails.
    if (::stat(name.c_str(), &status) != 0) return false;
    info.Directory = S_ISDIR(status.st_mode);
    info.RegularFile = S_ISREG(status.st_mode);
    info.Size = static_cast<uint64_t>(status.st_size);
    // Clamped: a file dated 1970 is recorded as 1980-01-01.
    info.DosDateTime = ToDosDateTime(status.st_mtime, true);
    // Type and permission bits only; set-id and sticky are dropped.
    info.UnixMode = static_cast<uint32_t>(status.st_mode) & (S_IFMT | 0777);
    return true;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

std::string CreateUniqueFile(const std::string& prefix) {
    std::string name = prefix + "XXXXXX";
    // mkstemp fills in XXXXXX in place and creates the file with mode 0600; it is closed at once,
    // leaving only the name.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

THandle FileCreateUnique(const std::string& prefix, std::string& name) {
    constexpr int kAttempts = 100;
    THandle handle = INVALID_HANDLE_VALUE;
    // At most 100 draws; only an existing name leads to another, and any other error ends the
    // search with errno kept.
    for (int attempt = 0; attempt < kAttempts && handle == INVALID_HANDLE_VALUE; ++attempt) {
        name = prefix + UniqueSuffix();
        handle = FileCreateNew(name);
        if (handle == INVALID_HANDLE_VALUE && errno != EEXIST) break;
    }
    if (handle == INVALID_HANDLE_VALUE) name.clear();
    return handle;
}

std::string GetTempPath() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir != nullptr && *dir != '\0') ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    return path;
}

std::string LastSystemErrorMessage() {
    // Reads errno as it stands, so call it before anything else can change it.
    return std::strerror(errno);
}

}  // namespace quarlen
