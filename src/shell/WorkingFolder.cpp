// Where the temporary archive and the working folder live, and how a folder
// is emptied. Each running player has a folder of its own, made with a
// unique name inside the user's private folder (never a shared temporary
// folder) and locked while the player runs, so that two players never touch
// each other's files. Emptying a folder never follows a symbolic link: a
// link is removed, its target is left alone.
#include <vector>

#include "FileSystem.h"
#include "InstanceFolder.h"
#include "MainFrm.h"
#include "ShellText.h"
#include "UserFolders.h"

namespace quarlen {

namespace {

// The last component of each player's own folder, before mkdtemp's letters.
constexpr const char* kInstancePrefix = "player-";

}  // namespace

std::string TMainForm::GetTempFolder() {
    if (!FInstanceFolder) {
        const std::string shared = UserTempFolder();
        // Folders of players that ended without removing theirs (killed,
        // crashed) go first.
        RemoveAbandonedInstanceFolders(shared, kInstancePrefix,
                                       [this](const std::string& folder) { ClearFolder(folder); });
        FInstanceFolder = std::make_unique<TInstanceFolder>(shared, kInstancePrefix);
    }
    // Folder paths end in the system's separator.
    return IncludeTrailingPathDelimiter(FInstanceFolder->Path());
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
