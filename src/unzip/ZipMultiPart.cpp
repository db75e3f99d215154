// Multi-part sets: deciding the kind of set, naming, asking for and opening
// its parts. A spanned set lies on removable disks that all hold a file of
// the same name and are told apart by their labels; a split set is a row of
// files named after the archive. The cursor (ArchiveCursor.cpp) decides when
// parts change.
#include <cstdio>

#include "ArchiveCursor.h"
#include "FileSystem.h"
#include "Hooks.h"
#include "Volumes.h"

namespace quarlen {

namespace {

// What GetVolumeInformation gives fits a buffer of 14 characters.
constexpr size_t kVolumeLabelLimit = 13;
// Labels are compared on their first 11 characters, the most a FAT label holds.
constexpr size_t kComparedLabel = 11;

// "%3.3d", "z%2.2d" ...: the number is never cut, only zero-filled.
std::string Numbered(const char* format, int number) {
    char text[32];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

}  // namespace

std::string TZipReader::SplitStemOf(const std::string& name) {
    const size_t nameStart = name.find_last_of(kPathDelim);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart))
        return name;
    return name.substr(0, dot);
}

void TZipReader::DecideMultiPartMode() {
    SetMultiPartMode(IsRemovableDrive(FZipName) ? mpDisks : mpSplitFiles);
}

bool TZipReader::IsRemovableDrive(const std::string& root) {
    return IsOnRemovableMedia(root);
}

std::string TZipReader::GetVolumeLabel(const std::string& root) {
    return VolumeLabelOf(root).substr(0, kVolumeLabelLimit);
}

std::unique_ptr<TStream> TZipReader::OpenPart(int32_t partNumber) {
    const bool split = MultiPartMode() == mpSplitFiles;
    const std::string name = split ? FindSplitPart(partNumber) : FindDisk(partNumber);
    std::unique_ptr<TStream> stream;
    try {
        stream = std::make_unique<TLFNFileStream>(name, fmOpenRead | fmShareDenyNone, false,
                                                  StreamBufferSize);
    } catch (const EFOpenError&) {
        if (!split) throw;
        throw EPartMissing(partNumber, PartCount, name);
    }
    CurrentPart = partNumber - 1;
    return stream;
}

// The name of a split part, as the host or the default names it; it is not
// asked for again when it does not exist.
std::string TZipReader::FindSplitPart(int32_t partNumber) {
    const TSplitPartType type = ReadingDirectory && partNumber == PartCount ? spkLast
                                : partNumber == 1                           ? spkFirst
                                                                            : spkMiddle;
    std::string name = SplitBaseName;
    SplitPartName(name, partNumber, type);
    return name;
}

// Asks for the disk until the host or the user gives a name that exists on
// a disk with the right label, or gives up (EUserCanceled). Where nobody is
// asked (no handler, and no disks to prompt for), asking again would never
// end: the name is used as it is and opening it says what is wrong.
std::string TZipReader::FindDisk(int32_t partNumber) {
    const bool someoneAsked = OnGetNextDisk || MultiPartMode() == mpDisks;
    std::string name = FZipName;
    for (;;) {
        AskForDisk(partNumber, name);
        if (CheckVolumeLabels() && !name.empty() && !VolumeLabelMatches(partNumber)) continue;
        if (name.empty()) throw EUserCanceled(kStrCanceledNewDisk);
        if (FileExists(name) || !someoneAsked) return name;
    }
}

void TZipReader::AskForDisk(int partNumber, std::string& fName) {
    if (OnGetNextDisk)
        OnGetNextDisk(this, partNumber, fName);
    else
        DefaultDiskPrompt(this, partNumber, fName);
}

void TZipReader::DefaultDiskPrompt(TObject* /*sender*/, int partNumber, std::string& fName) {
    if (MultiPartMode() != mpDisks) return;
    const std::string text = kStrInsertDisk + std::to_string(partNumber) + kStrOfMultiDiskSet;
    if (PresentMessage(184, text, "", MB_OKCANCEL) == IDCANCEL) fName.clear();
}

bool TZipReader::VolumeLabelMatches(int partNumber) {
    if (MultiPartMode() != mpDisks) return true;
    const std::string label = GetVolumeLabel(FZipName).substr(0, kComparedLabel);
    const std::string tail = label.size() > 3 ? label.substr(label.size() - 3) : label;
    return tail == Numbered("%3.3d", partNumber);
}

void TZipReader::SplitPartName(std::string& fName, int partNumber, TSplitPartType splitType) {
    if (OnFileNameForSplitPart)
        OnFileNameForSplitPart(this, fName, partNumber, splitType);
    else
        DefaultSplitPartName(this, fName, partNumber, splitType);
}

// Archivers (Info-ZIP zip, WinZip, WinRAR) name the parts of a standard set
// arch.z01, arch.z02 ... and the last arch.zip; a part named arch.zip.z01
// is taken where the archiver's name does not exist and it does.
void TZipReader::DefaultSplitPartName(TObject* /*sender*/, std::string& fName, int partNumber,
                                      TSplitPartType splitType) {
    if (BlockMode == bmClassic) {
        fName += "." + Numbered("%3.3d", partNumber);
        return;
    }
    if (splitType == spkLast) {
        fName += ".zip";
        return;
    }
    const std::string archiverName = fName + "." + Numbered("z%2.2d", partNumber);
    const std::string longName = fName + ".zip." + Numbered("z%2.2d", partNumber);
    fName = !FileExists(archiverName) && FileExists(longName) ? longName : archiverName;
}

}  // namespace quarlen
