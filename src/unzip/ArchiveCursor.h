// The archive as the reader walks it: the stream of the part in hand, the
// change of parts and reads that go on into the next part. Directory loading
// and extraction read and seek through it, never through a part's stream.
//
// In a multi-part set, positions count from the start of the part last gone
// to (GoToDisk, where every record's offset counts from) and run on through
// the parts after it: a header or a central directory cut in two by the end
// of a part reads as one, and a seek back before the part in hand returns to
// the earlier part.
#pragma once

#include <memory>
#include <vector>

#include "ZipReader.h"

namespace quarlen {

class TZipReader::ArchiveCursor : public TStream {
  public:
    // Starts on archive, the reader's open archive file (not owned), which
    // is the part CurrentPart. spanning: the archive is a set (its end
    // record's ThisDisk is not 0), known before the cursor is made.
    ArchiveCursor(TZipReader& reader, TStream& archive, bool spanning = false);
    // The reader's open archive file is the part in hand again.
    ~ArchiveCursor() override;
    ArchiveCursor(const ArchiveCursor&) = delete;
    ArchiveCursor& operator=(const ArchiveCursor&) = delete;
    std::string ClassName() const override { return "ArchiveCursor"; }

    // Reads go on into the following parts of a set, up to its last part.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FStream->Size(); }  // of the part in hand

    // Reads count bytes; raises EFatalUnzipError when the archive (the last
    // part of a set) ends first.
    void ReadSpanning(uint8_t* buffer, int32_t count);

    // Settles the part in hand, the kind of set and its number of parts from
    // the end record's disk number, before any other part is opened.
    void DecideKindOfSet(uint32_t thisDisk);
    // Makes disk (numbered from 0, as the records count) the part in hand;
    // positions count from its start from now on. Raises EBadZipFile for a
    // disk beyond the last part.
    void GoToDisk(uint32_t disk);

    // Reads from standIn instead of the archive from now on: a file that
    // holds the end record and the central directory of an archive whose
    // own end record is missing. It has no parts.
    void UseStandIn(std::unique_ptr<TStream> standIn);
    bool UsesStandIn() const { return FStandIn != nullptr; }

  private:
    // A stream of no bytes: the part in hand while another one is opened.
    class NoPart : public TStream {
      public:
        int32_t Read(void*, int32_t) override { return 0; }
        int32_t Write(const void*, int32_t) override { return 0; }
        int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    };

    int64_t CurrentPosition();
    // False at the last part of the set (or of a single archive).
    bool NextPart();
    void PreviousPart();
    void SwitchTo(int32_t disk);

    TZipReader& FReader;
    TStream& FHome;    // the reader's archive file
    TStream* FStream;  // the part in hand
    std::unique_ptr<TStream> FOpenedPart;
    std::unique_ptr<TStream> FStandIn;
    NoPart FNoPart;
    bool FSpanning;
    int32_t FHomePart;                  // the disk number of FHome
    int64_t FPartSize;                  // of the part in hand, when spanning
    int64_t FPartBase = 0;              // where the part in hand starts
    std::vector<int64_t> FPassedSizes;  // of the parts between GoToDisk's and it
};

}  // namespace quarlen
