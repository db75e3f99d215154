// The cursor over the parts of a set. Only a set's cursor ever changes
// parts; a single archive is read exactly as its one file.
#include "ArchiveCursor.h"

#include <algorithm>
#include <climits>

namespace quarlen {

namespace {

// Disk numbers are 32-bit in ZIP64 records; a part count stays an int.
int32_t PartIndex(uint32_t disk) {
    return static_cast<int32_t>(std::min<uint32_t>(disk, INT32_MAX - 1));
}

}  // namespace

TZipReader::ArchiveCursor::ArchiveCursor(TZipReader& reader, TStream& archive, bool spanning)
    : FReader(reader),
      FHome(archive),
      FStream(&archive),
      FSpanning(spanning),
      FHomePart(reader.CurrentPart),
      FPartSize(spanning ? archive.Size() : 0) {}

TZipReader::ArchiveCursor::~ArchiveCursor() {
    if (FSpanning) FReader.CurrentPart = FHomePart;
}

int32_t TZipReader::ArchiveCursor::Read(void* buffer, int32_t count) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    int32_t got = std::max(0, FStream->Read(bytes, count));
    while (got < count && NextPart()) got += std::max(0, FStream->Read(bytes + got, count - got));
    return got;
}

int64_t TZipReader::ArchiveCursor::CurrentPosition() {
    return FPartBase + FStream->Seek(0, soCurrent);
}

int64_t TZipReader::ArchiveCursor::Seek(int64_t offset, TSeekOrigin origin) {
    if (!FSpanning) return FStream->Seek(offset, origin);
    if (origin == soEnd) return FPartBase + FStream->Seek(offset, soEnd);
    const int64_t target = origin == soCurrent ? CurrentPosition() + offset : offset;
    while (target < FPartBase && !FPassedSizes.empty()) PreviousPart();
    return FPartBase + FStream->Seek(target - FPartBase, soBeginning);
}

void TZipReader::ArchiveCursor::ReadSpanning(uint8_t* buffer, int32_t count) {
    if (Read(buffer, count) < count) throw EFatalUnzipError();
}

void TZipReader::ArchiveCursor::DecideKindOfSet(uint32_t thisDisk) {
    // The archive file is the last part, unless a stand-in replaced it.
    FReader.CurrentPart = UsesStandIn() ? 0 : PartIndex(thisDisk);
    FReader.PartCount = PartIndex(thisDisk) + 1;
    if (thisDisk == 0) {
        FReader.SetMultiPartMode(mpNone);
        return;
    }
    if (FReader.MultiPartMode() == mpNone) FReader.DecideMultiPartMode();
    FHomePart = FReader.CurrentPart;
    FSpanning = !UsesStandIn();
    if (FSpanning) FPartSize = FStream->Size();
}

void TZipReader::ArchiveCursor::GoToDisk(uint32_t disk) {
    if (!FSpanning) return;
    if (disk >= static_cast<uint32_t>(FReader.PartCount)) throw EBadZipFile();
    if (PartIndex(disk) != FReader.CurrentPart) SwitchTo(PartIndex(disk));
    FPartBase = 0;
    FPassedSizes.clear();
}

// A read that runs past the end of the part in hand goes on at the start of
// the next part (or as far into it as a seek overshot the end).
bool TZipReader::ArchiveCursor::NextPart() {
    if (!FSpanning || FReader.CurrentPart >= FReader.PartCount - 1) return false;
    const int64_t overshoot = std::max<int64_t>(0, FStream->Seek(0, soCurrent) - FPartSize);
    FPassedSizes.push_back(FPartSize);
    FPartBase += FPartSize;
    SwitchTo(FReader.CurrentPart + 1);
    FStream->Seek(overshoot, soBeginning);
    return true;
}

void TZipReader::ArchiveCursor::PreviousPart() {
    FPartBase -= FPassedSizes.back();
    FPassedSizes.pop_back();
    SwitchTo(FReader.CurrentPart - 1);
}

// Split files: the reader's own archive file serves as its part. Disks are
// asked for every time: another disk may be in the drive by now.
void TZipReader::ArchiveCursor::SwitchTo(int32_t disk) {
    FOpenedPart.reset();
    FStream = &FNoPart;
    if (FReader.MultiPartMode() == mpSplitFiles && disk == FHomePart) {
        FStream = &FHome;
        FHome.Seek(0, soBeginning);
        FReader.CurrentPart = disk;
    } else {
        FOpenedPart =
            disk == FReader.CurrentPart + 1 ? FReader.OpenNextPart() : FReader.OpenPart(disk + 1);
        FStream = FOpenedPart.get();
    }
    // Taken at the start: a buffered stream counts a seek past its end in.
    FPartSize = FStream->Size();
}

void TZipReader::ArchiveCursor::UseStandIn(std::unique_ptr<TStream> standIn) {
    FStandIn = std::move(standIn);
    FStream = FStandIn.get();
}

}  // namespace quarlen
