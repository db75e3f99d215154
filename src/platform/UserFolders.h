// Folders that belong to the user running the program: a private folder for
// temporary files, the program's own file, and a folder listing that reports
// symbolic links as links, so that emptying a folder never follows one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarlen {

// A private folder on disk for the user's temporary files, in the system's
// form and ending in a separator. On POSIX: "quarlen" in the user's cache
// folder ($XDG_CACHE_HOME when it is an absolute path, otherwise ~/.cache,
// created when missing); without one, "quarlen-<uid>" under $TMPDIR (or
// /tmp). The folder is created with mode 0700 and checked to be a real
// folder of the user's. Raises Exception when no such folder can be had: a
// shared temporary folder is never used.
std::string UserTempFolder();

// The running program's file as the system reports it, unchanged; empty when
// the system cannot tell.
std::string ExecutableFileName();

// One entry of a folder. A symbolic link is reported as a link (never with
// faDirectory), whatever it points to.
struct TFolderEntry {
    std::string Name;
    uint32_t Attr = 0;  // fa* bits of the entry itself
    bool SymLink = false;
};

// Every entry of folder, "." and ".." included, in the order the system
// delivers them. False when the folder cannot be opened, or is itself a
// symbolic link.
bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries);

}  // namespace quarlen
