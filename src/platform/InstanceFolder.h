// A folder of the running program's own inside a folder that several running
// copies share, so that two of them never write into one another's files.
// Each one is made with a unique name and locked for as long as its owner
// runs; a folder whose lock can be taken was left by a program that ended
// without removing it (killed, crashed), and may be removed.
#pragma once

#include <functional>
#include <string>

namespace quarlen {

class TInstanceFolder {
  public:
    // Creates parent/<prefix>XXXXXX (mode 0700, XXXXXX unique) and locks
    // it; parent is in the system's form. Raises Exception when it cannot.
    TInstanceFolder(const std::string& parent, const std::string& prefix);
    // Releases the lock; the folder itself stays, its owner removes it.
    ~TInstanceFolder();
    TInstanceFolder(const TInstanceFolder&) = delete;
    TInstanceFolder& operator=(const TInstanceFolder&) = delete;

    // The folder in the system's form, ending in a separator.
    const std::string& Path() const { return FPath; }

  private:
    std::string FPath;
    int FLockFd = -1;
};

// Calls remove (with the folder's path in the system's form, ending in a
// separator) for every folder parent/<prefix>* whose owner no longer runs,
// holding its lock meanwhile. Links and files of that name are left alone.
void RemoveAbandonedInstanceFolders(const std::string& parent, const std::string& prefix,
                                    const std::function<void(const std::string&)>& remove);

}  // namespace quarlen
