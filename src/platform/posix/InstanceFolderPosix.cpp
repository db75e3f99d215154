// POSIX side of the instance folders: mkdtemp for the unique name, flock on
// the folder itself for the lock (released by the kernel when the owner
// dies, and never inherited by the programs it starts: close-on-exec). A lock
// on the shared folder keeps a folder that is made but not yet locked out of
// another program's search for abandoned ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "../InstanceFolder.h"
#include "../SysUtils.h"

namespace quarlen {

namespace {

std::string WithSeparator(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

int OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The shared folder, locked against the search for abandoned folders while
// this object lives.
class TSharedFolderLock {
  public:
    explicit TSharedFolderLock(const std::string& parent) : FFd(OpenFolder(parent)) {
        if (FFd < 0)
            throw Exception("Cannot open folder \"" + parent + "\": " + std::strerror(errno));
        while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~TSharedFolderLock() { ::close(FFd); }
    TSharedFolderLock(const TSharedFolderLock&) = delete;
    TSharedFolderLock& operator=(const TSharedFolderLock&) = delete;

  private:
    int FFd;
};

}  // namespace

TInstanceFolder::TInstanceFolder(const std::string& parent, const std::string& prefix) {
    const TSharedFolderLock shared(parent);
    std::string name = WithSeparator(parent) + prefix + "XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)
        throw Exception("Cannot create a folder in \"" + parent + "\": " + std::strerror(errno));
    FLockFd = OpenFolder(name);
    if (FLockFd < 0 || ::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (FLockFd >= 0) ::close(FLockFd);
        ::rmdir(name.c_str());
        throw Exception("Cannot lock folder \"" + name + "\": " + std::strerror(error));
    }
    FPath = name + "/";
}

TInstanceFolder::~TInstanceFolder() {
    ::close(FLockFd);  // the lock goes with the last descriptor
}

void RemoveAbandonedInstanceFolders(const std::string& parent, const std::string& prefix,
                                    const std::function<void(const std::string&)>& remove) {
    const TSharedFolderLock shared(parent);
    std::vector<std::string> candidates;
    if (DIR* dir = ::opendir(parent.c_str())) {
        while (const dirent* found = ::readdir(dir))
            if (std::strncmp(found->d_name, prefix.c_str(), prefix.size()) == 0)
                candidates.emplace_back(found->d_name);
        ::closedir(dir);
    }
    for (const std::string& name : candidates) {
        const std::string path = WithSeparator(parent) + name;
        // O_NOFOLLOW: a link of that name is not ours to follow.
        const int fd = OpenFolder(path);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            remove(path + "/");
            ::rmdir(path.c_str());
        }
        ::close(fd);
    }
}

}  // namespace quarlen
