// What an extraction run does once its entries are written, as Info-ZIP's
// unzip does it: the symbolic links are made (none stood while files were
// written, so no file went through one), then the folder entries get their
// attributes and times, deepest first (a folder made read-only last, and
// dated after its last change). Neither step follows a link at the name it
// changes.
#include <algorithm>

#include "ExtractRun.h"
#include "FileSystem.h"
#include "LinkTargets.h"
#include "ScopedValue.h"
#include "SysUtils.h"

namespace quarlen {

uint32_t OutputAttributes(const TZipHeaderInfo& entry, bool folder) {
    const uint32_t mode = entry.ExternalAttributes >> 16;
    const uint32_t type = mode & kUnixTypeMask;
    const bool hasMode =
        (entry.MadeOnUnix() && mode != 0) || type == kUnixRegular || type == kUnixDirectory;
    if (!hasMode) return entry.ExternalAttributes & 0xFFFF;
    const uint32_t ownType = folder ? kUnixDirectory : kUnixRegular;
    return ((ownType | (mode & kUnixPermissionMask)) << 16) | (entry.ExternalAttributes & 0xFFFF);
}

bool SetEntryTime(const std::string& path, const TZipHeaderInfo& entry) {
    if (entry.UtcModTime) return FileSetUtcTime(path, *entry.UtcModTime);
    return FileSetDate(path, SanitizeDosDateTime(entry.DosDateTime));
}

void TZipReader::MakeDeferredLinks(RunState& run) {
    for (const DeferredLink& link : run.links) {
        const LinkOutcome outcome = MakeDeferredLink(link.path, link.target);
        if (outcome == LinkOutcome::Made) {
            if (OnEndUnZip) OnEndUnZip(this, link.fileIndex, link.path);
            ++run.extractedCount;
            continue;
        }
        const ScopedValue<bool> outside(LinkOutsideDestination,
                                        outcome == LinkOutcome::LeadsOutside);
        if (OnSkippingFile)
            OnSkippingFile(this, skipCannotCreate, link.path, link.fileIndex, run.skipAnswer);
        TotalBytes = SaturatingAdd(TotalBytes, -static_cast<int64_t>(link.target.size()));
    }
    run.links.clear();
}

TZipReader::LinkOutcome TZipReader::MakeDeferredLink(const std::string& path,
                                                     const std::string& target) {
    // An earlier link may stand where this one's folder is.
    if (PathCrossesSymlink(FDestDir, ExtractFileDir(path))) return LinkOutcome::CannotCreate;
    if (!LinkStaysInside(FDestDir, path, target)) return LinkOutcome::LeadsOutside;
    switch (GetPathKind(path)) {
        case TPathKind::None:
            break;
        case TPathKind::Directory:
            return LinkOutcome::CannotCreate;
        default:  // replaced, as a file would be (the overwrite rules allowed it)
            if (!DeleteFile(path)) return LinkOutcome::CannotCreate;
    }
    if (!CreateSymbolicLink(target, path)) return LinkOutcome::CannotCreate;
    return LinkOutcome::Made;
}

void TZipReader::FinishDeferredFolders(RunState& run) {
    std::vector<DeferredFolder>& folders = run.folders;
    std::sort(folders.begin(), folders.end(),
              [](const DeferredFolder& a, const DeferredFolder& b) { return a.path > b.path; });
    for (const DeferredFolder& folder : folders) {
        if (PathCrossesSymlink(FDestDir, folder.path)) continue;
        if (folder.setAttributes) FolderSetAttr(folder.path, folder.attributes);
        if (folder.utcTime)
            FileSetUtcTime(folder.path, *folder.utcTime);
        else
            FileSetDate(folder.path, folder.dosDateTime);
    }
    folders.clear();
}

}  // namespace quarlen
