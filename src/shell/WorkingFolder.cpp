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

// Calls visit with the full path of each entry of the folder at path.
template <typename Visit>
void ForEachFolderEntry(const std::string& path, Visit&& visit) {
    const std::string prefix = IncludeTrailingPathDelimiter(path);
    std::vector<TFolderEntry> entries;
    if (!ListFolder(prefix, entries)) return;
    for (const TFolderEntry& entry : entries) {
        const std::string trimmed = Trim(entry.Name);
        if (trimmed == "." || trimmed == "..") continue;
        visit(prefix + entry.Name, entry);
    }
}

}  // namespace

std::string TMainForm::GetTempFolder() {
    if (!FInstanceFolder) {
        const std::string shared = UserTempFolder();
        // Folders of players that ended without removing theirs (killed,
        // crashed) go first.
        RemoveAbandonedInstanceFolders(shared, kInstancePrefix, [this](const std::string& folder) {
            AllowOwnerChanges(folder);
            ClearFolder(folder);
        });
        FInstanceFolder = std::make_unique<TInstanceFolder>(shared, kInstancePrefix);
    }
    // Folder paths end in the system's separator.
    return IncludeTrailingPathDelimiter(FInstanceFolder->Path());
}

void TMainForm::ClearFolder(const std::string& path) {
    ForEachFolderEntry(path, [this](const std::string& fullPath, const TFolderEntry& entry) {
        if ((entry.Attr & faDirectory) != 0) {
            ClearFolder(fullPath);
            RemoveDir(fullPath);
        } else {
            DeleteFile(fullPath);  // a link goes, its target stays
        }
    });
}

void TMainForm::RemoveOwnFolder(const std::string& path) {
    AllowOwnerChanges(path);
    ClearFolder(path);
    RemoveDir(path);  // refused while something inside could not be deleted
}

// A folder of the publication may carry a mode that denies its owner
// changes (a Unix 0555 from the archive); in the player's own folders the
// owner takes them back, so that they go whole. Links are not followed.
void TMainForm::AllowOwnerChanges(const std::string& path) {
    FolderSetAttr(path, faDirectory);
    ForEachFolderEntry(path, [this](const std::string& fullPath, const TFolderEntry& entry) {
        if ((entry.Attr & faDirectory) != 0) AllowOwnerChanges(fullPath);
    });
}

}  // namespace quarlen
