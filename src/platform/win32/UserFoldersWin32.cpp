// Windows side of the user's folders. The temporary folder the system gives
// (GetTempPathW) is the user's own, closed to other users; the player's
// folders go there directly. A folder listing reports reparse points
// (symbolic links, junctions) as links, never as folders to descend into.
#include "SystemApi.h"

#include "../FileSystem.h"
#include "../SysUtils.h"
#include "../UserFolders.h"
#include "WideText.h"

namespace quarlen {

std::string UserTempFolder() {
    const std::string folder = GetTempPath();
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
        throw Exception("No private folder for temporary files: \"" + folder +
                        "\": " + LastSystemErrorMessage());
    return folder;
}

std::string ExecutableFileName() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, buffer.data(), buffer.size());
        if (got == 0) return {};
        if (got < buffer.size()) {
            buffer.resize(got);
            return Narrow(buffer);
        }
        buffer.resize(buffer.size() * 2);  // cut short: ask again with more room
    }
}

bool ListFolder(const std::string& folder, std::vector<TFolderEntry>& entries) {
    entries.clear();
    std::wstring path = Widen(folder);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    const DWORD self = GetFileAttributesW(path.c_str());
    if (self == INVALID_FILE_ATTRIBUTES || !(self & FILE_ATTRIBUTE_DIRECTORY) ||
        (self & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search == SystemInvalidHandle()) return false;
    do {
        TFolderEntry entry;
        entry.Name = Narrow(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        entry.SymLink = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.Attr = attributes & (faReadOnly | faHidden | faSysFile | faArchive);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !entry.SymLink) entry.Attr |= faDirectory;
        entries.push_back(std::move(entry));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

}  // namespace quarlen
