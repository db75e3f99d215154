// Where the temporary archive and the working folder live, and how a folder
// is emptied. The folder is the user's own (never a shared temporary folder),
// and emptying it never follows a symbolic link: a link is removed, its
// target is left alone.
#include <vector>

#include "FileSystem.h"
#include "MainFrm.h"
#include "ShellText.h"
#include "UserFolders.h"

namespace quarlen {

std::string TMainForm::GetTempFolder() {
    std::string path = UserTempFolder();
    // Folder paths end in a backslash, which the platform turns back into the
    // system's separator: the system's own separator at the end gives way to it.
    const std::string separator = SystemPath("\\");
    if (path.ends_with(separator)) path.resize(path.size() - separator.size());
    path += '\\';
    return path;
}

void TMainForm::ClearFolder(const std::string& path) {
    std::string prefix = path;
    if (prefix.empty() || prefix.back() != '\\') prefix += '\\';
    std::vector<TFolderEntry> entries;
    if (!ListFolder(prefix, entries)) return;
    for (const TFolderEntry& entry : entries) {
        const std::string trimmed = Trim(entry.Name);
        if (trimmed == "." || trimmed == "..") continue;
        // A name the path model cannot carry (a backslash in a POSIX name)
        // would name another file; leave it.
        if (SystemPath(entry.Name) != entry.Name) continue;
        const std::string fullPath = prefix + entry.Name;
        if ((entry.Attr & faDirectory) != 0) {
            ClearFolder(fullPath);
            RemoveDir(fullPath);
        } else {
            DeleteFile(fullPath);  // a link goes, its target stays
        }
    }
}

}  // namespace quarlen
