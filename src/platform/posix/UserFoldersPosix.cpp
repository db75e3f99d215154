// POSIX side of the user's folders. The private folder is checked through a
// descriptor opened without following links, so that a link or a folder
// planted by another user (under a shared /tmp) is refused rather than used.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../FileSystem.h"
#include "../SysUtils.h"
#include "../UserFolders.h"

namespace quarlen {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A descriptor closed on every way out.
class TFd {
  public:
    explicit TFd(int fd) : FFd(fd) {}
    ~TFd() {
        if (FFd >= 0) ::close(FFd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return FFd; }

  private:
    int FFd;
};

[[noreturn]] void RaiseNoFolder(const std::string& folder, const std::string& reason) {
    throw Exception("No private folder for temporary files: \"" + folder + "\": " + reason);
}

// The user's cache folder ($XDG_CACHE_HOME, or ~/.cache), created (0700) when
// missing; empty when there is none to be had. It may be a link: it is the
// user's own setting.
std::string CacheHome() {
    std::string base;
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (cache != nullptr && cache[0] == '/')
        base = WithoutTrailingSlashes(cache);
    else if (home != nullptr && home[0] == '/')
        base = WithoutTrailingSlashes(home) + "/.cache";
    else
        return {};
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
    return base == "/" ? std::string() : base;
}

// folder, created with mode 0700 when missing, checked through a descriptor
// to be a real folder of the user's and closed to everyone else.
std::string PrivateFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        RaiseNoFolder(folder, std::strerror(errno));
    // O_NOFOLLOW: a link in our folder's place is refused, never followed.
    const TFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() < 0) {
        const int error = errno;
        struct stat link {};
        if (::lstat(folder.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
            RaiseNoFolder(folder, "a symbolic link");
        RaiseNoFolder(folder, std::strerror(error));
    }
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) RaiseNoFolder(folder, std::strerror(errno));
    if (info.st_uid != ::geteuid()) RaiseNoFolder(folder, "owned by another user");
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.Get(), 0700) != 0)
        RaiseNoFolder(folder, std::strerror(errno));
    return folder + "/";
}

}  // namespace

std::string UserTempFolder() {
    // On disk, not in $XDG_RUNTIME_DIR: that is a small RAM-backed folder,
    // and publications run to hundreds of megabytes.
    const std::string cache = CacheHome();
    if (!cache.empty()) return PrivateFolder(cache + "/quarlen");
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    base = WithoutTrailingSlashes(base);
    if (base != "/") base += '/';
    return PrivateFolder(base + "quarlen-" + std::to_string(::geteuid()));
}

std::string ExecutableFileName() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t got = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (got < 0) return {};
        if (static_cast<size_t>(got) < buffer.size()) {
            buffer.resize(static_cast<size_t>(got));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);  // possibly cut short: ask again with more room
    }
}

bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
    entries.clear();
    // Without the trailing slash, O_NOFOLLOW refuses a link in the folder's place.
    const std::string path = WithoutTrailingSlashes(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    while (const dirent* found = ::readdir(dir)) {
        TFolderEntry entry;
        entry.Name = found->d_name;
        struct stat info {};
        if (::fstatat(fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.SymLink = S_ISLNK(info.st_mode);
            if (S_ISDIR(info.st_mode))
                entry.Attr |= faDirectory;
            else
                entry.Attr |= faArchive;
            if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) entry.Attr |= faReadOnly;
        }
        if (entry.Name.size() > 1 && entry.Name[0] == '.' && entry.Name != "..")
            entry.Attr |= faHidden;
        entries.push_back(std::move(entry));
    }
    ::closedir(dir);  // closes fd too
    return true;
}

}  // namespace quarlen
