// Multi-part sets: deciding the kind of set and opening its parts. Until
// sets can be read, an archive whose end record lies on a later part is
// refused with a message that says so.
#include "ZipReader.h"

namespace quarlen {

void TZipReader::DecideMultiPartMode() {
    throw EMultiPartUnsupported();
}

TStream* TZipReader::OpenPart(int32_t /*partNumber*/) {
    throw EMultiPartUnsupported();
}

void TZipReader::OpenNextPart(TZipHeaderInfo& /*record*/, TStream*& stream) {
    stream = OpenPart(CurrentPart + 2);
}

}  // namespace quarlen
