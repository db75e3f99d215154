// Windows side of the instance folders. The owner keeps its folder open for
// listing, sharing it with everyone for reading, writing and deleting; a
// search for abandoned folders opens each one without sharing reading, which
// the system refuses while an owner holds its handle (and so while it runs).
// A named mutex per shared folder stands for the POSIX lock on that folder.
#include "SystemApi.h"

#include "../FileSystem.h"
#include "../InstanceFolder.h"
#include "../SysUtils.h"
#include "WideText.h"

namespace quarlen {

namespace {

std::string WithSeparator(std::string path) {
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path;
}

HANDLE OpenFolder(const std::string& path, DWORD access, DWORD share) {
    return CreateFileW(Widen(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The shared folder, locked against the search for abandoned folders while
// this object lives.
class TSharedFolderLock {
  public:
    explicit TSharedFolderLock(const std::string& parent) {
        // Mutex names take no backslash: the folder's name, folded, in hex.
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char c : parent) hash = (hash ^ static_cast<uint8_t>(LowCase(c))) * 16777619u;
        const std::wstring name = L"Local\\quarlen-instances-" + std::to_wstring(hash);
        FMutex = CreateMutexW(nullptr, FALSE, name.c_str());
        if (FMutex == nullptr)
            throw Exception("Cannot lock folder \"" + parent + "\": " + LastSystemErrorMessage());
        WaitForSingleObject(FMutex, INFINITE);  // WAIT_ABANDONED: the lock is ours all the same
    }
    ~TSharedFolderLock() {
        ReleaseMutex(FMutex);
        CloseHandle(FMutex);
    }
    TSharedFolderLock(const TSharedFolderLock&) = delete;
    TSharedFolderLock& operator=(const TSharedFolderLock&) = delete;

  private:
    HANDLE FMutex;
};

std::string UniqueName(const std::string& prefix, uint32_t seed) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix;
    for (int i = 0; i < 6; ++i, seed /= 36) name += kLetters[seed % 36];
    return name;
}

}  // namespace

TInstanceFolder::TInstanceFolder(const std::string& parent, const std::string& prefix) {
    const TSharedFolderLock shared(parent);
    uint32_t seed = GetCurrentProcessId() * 2654435761u ^ GetTickCount();
    std::string name;
    for (int attempt = 0;; ++attempt, seed = seed * 1664525u + 1013904223u) {
        name = WithSeparator(parent) + UniqueName(prefix, seed);
        if (CreateDirectoryW(Widen(name).c_str(), nullptr)) break;
        if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100)
            throw Exception("Cannot create a folder in \"" + parent +
                            "\": " + LastSystemErrorMessage());
    }
    const HANDLE lock = OpenFolder(name, FILE_LIST_DIRECTORY,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (lock == SystemInvalidHandle()) {
        const std::string reason = LastSystemErrorMessage();
        RemoveDirectoryW(Widen(name).c_str());
        throw Exception("Cannot lock folder \"" + name + "\": " + reason);
    }
    FLockFd = HandleToLong(lock);  // handles keep to 32 bits, also on 64-bit Windows
    FPath = name + "\\";
}

TInstanceFolder::~TInstanceFolder() {
    CloseHandle(LongToHandle(FLockFd));
}

void RemoveAbandonedInstanceFolders(const std::string& parent, const std::string& prefix,
                                    const std::function<void(const std::string&)>& remove) {
    const TSharedFolderLock shared(parent);
    std::vector<std::string> candidates;
    WIN32_FIND_DATAW found;
    const HANDLE search =
        FindFirstFileW(Widen(WithSeparator(parent) + prefix + "*").c_str(), &found);
    if (search != SystemInvalidHandle()) {
        do {
            // A link of that name is not ours to follow.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                candidates.push_back(Narrow(found.cFileName));
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const std::string& name : candidates) {
        const std::string path = WithSeparator(parent) + name;
        // Refused (sharing violation) while the owner holds its folder open.
        const HANDLE probe = OpenFolder(path, FILE_LIST_DIRECTORY | DELETE, FILE_SHARE_DELETE);
        if (probe == SystemInvalidHandle()) continue;
        // Nobody will open it again (every owner makes a folder of its own),
        // and held, it would refuse the listing that empties it.
        CloseHandle(probe);
        remove(path + "\\");
        RemoveDirectoryW(Widen(path).c_str());
    }
}

}  // namespace quarlen
