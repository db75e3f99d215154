// The archive as the reader walks it: the stream of the part in hand, the
// change of parts and reads that go on into the next part. Directory loading
// and extraction read and seek through it, never through a part's stream.
#pragma once

#include <memory>

#include "ZipReader.h"

namespace quarlen {

class TZipReader::ArchiveCursor : public TStream {
  public:
    // Starts on archive, the reader's open archive file (not owned).
    ArchiveCursor(TZipReader& reader, TStream& archive);
    std::string ClassName() const override { return "ArchiveCursor"; }

    // Within the part in hand, like any stream; the archive is never written.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FStream->Size(); }

    // Reads count bytes, going on into the following parts of a set;
    // raises EFatalUnzipError when a single archive ends first.
    void ReadSpanning(uint8_t* buffer, int32_t count);

    // Settles the kind of set from the end record's disk number.
    void DecideKindOfSet(uint32_t thisDisk);
    // Makes disk (numbered from 0, as the records count) the part in hand.
    void GoToDisk(uint32_t disk);
    // Makes the part after the one in hand the part in hand.
    void NextPart();

    // Reads from standIn instead of the archive from now on: a file that
    // holds the end record and the central directory of an archive whose
    // own end record is missing. It has no parts.
    void UseStandIn(std::unique_ptr<TStream> standIn);
    bool UsesStandIn() const { return FStandIn != nullptr; }

  private:
    void OpenPart(int32_t partNumber);

    TZipReader& FReader;
    TStream* FStream;  // the part in hand
    std::unique_ptr<TStream> FOpenedPart;
    std::unique_ptr<TStream> FStandIn;
};

}  // namespace quarlen
