// POSIX side of the user's folders. The private temporary folder is checked
// through a descriptor opened without following links, so that a link or a
// folder planted by another user under a shared /tmp is refused rather than
// used.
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

// $XDG_RUNTIME_DIR is private by contract; use it only when it keeps it.
bool UsableRuntimeDir(const std::string& dir) {
    if (dir.empty() || dir[0] != '/') return false;
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return false;
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

[[noreturn]] void RaiseNoFolder(const std::string& folder, const std::string& reason) {
    throw Exception("No private folder for temporary files: \"" + folder + "\": " + reason);
}

}  // namespace

std::string UserTempFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::string dir = WithoutTrailingSlashes(runtime);
        if (UsableRuntimeDir(dir)) return dir == "/" ? dir : dir + "/";
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
    base = WithoutTrailingSlashes(base);
    if (base != "/") base += '/';
    const std::string folder = base + "quarlen-" + std::to_string(::geteuid());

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
