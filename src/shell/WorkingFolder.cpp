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
    // Folder paths end in the system's separator.
    return IncludeTrailingPathDelimiter(UserTempFolder());
}

void TMainForm::ClearFolder(const std::string& path) {
    const std::string prefix = IncludeTrailingPathDelimiter(path);
    std::vector<TFolderEntry> entries;
    if (!ListFolder(prefix, entries)) return;
    for (const TFolderEntry& entry : entries) {
        const std::string trimmed = Trim(entry.Name);
        if (trimmed == "." || trimmed == "..") continue;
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
