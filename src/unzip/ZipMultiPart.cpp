// Multi-part sets: deciding the kind of set, opening its parts, and the
// cursor that walks the archive across them. Until sets can be read, an
// archive whose end record lies on a later part is refused with a message
// that says so.
#include <algorithm>

#include "ArchiveCursor.h"

namespace quarlen {

void TZipReader::DecideMultiPartMode() {
    throw EMultiPartUnsupported();
}

std::unique_ptr<TStream> TZipReader::OpenPart(int32_t /*partNumber*/) {
    throw EMultiPartUnsupported();
}

TZipReader::ArchiveCursor::ArchiveCursor(TZipReader& reader, TStream& archive)
    : FReader(reader), FStream(&archive) {}

int32_t TZipReader::ArchiveCursor::Read(void* buffer, int32_t count) {
    return FStream->Read(buffer, count);
}

int64_t TZipReader::ArchiveCursor::Seek(int64_t offset, TSeekOrigin origin) {
    return FStream->Seek(offset, origin);
}

void TZipReader::ArchiveCursor::ReadSpanning(uint8_t* buffer, int32_t count) {
    int32_t got = std::max(0, FStream->Read(buffer, count));
    if (FReader.MultiPartMode() == mpNone || UsesStandIn()) {
        if (got < count) throw EFatalUnzipError();
        return;
    }
    while (got < count) {
        NextPart();
        got += std::max(0, FStream->Read(buffer + got, count - got));
    }
}

void TZipReader::ArchiveCursor::DecideKindOfSet(uint32_t thisDisk) {
    if (thisDisk != 0 && FReader.MultiPartMode() == mpNone) FReader.DecideMultiPartMode();
    if (thisDisk == 0) FReader.SetMultiPartMode(mpNone);
}

void TZipReader::ArchiveCursor::GoToDisk(uint32_t disk) {
    if (UsesStandIn() || FReader.MultiPartMode() == mpNone) return;
    if (disk != static_cast<uint32_t>(FReader.CurrentPart))
        OpenPart(static_cast<int32_t>(disk) + 1);
}

void TZipReader::ArchiveCursor::NextPart() {
    if (!UsesStandIn()) OpenPart(FReader.CurrentPart + 2);
}

void TZipReader::ArchiveCursor::UseStandIn(std::unique_ptr<TStream> standIn) {
    FStandIn = std::move(standIn);
    FStream = FStandIn.get();
}

void TZipReader::ArchiveCursor::OpenPart(int32_t partNumber) {
    FOpenedPart = FReader.OpenPart(partNumber);
    FStream = FOpenedPart.get();
}

}  // namespace quarlen
