// Helpers of the reader: the buffered file stream every archive and output
// file goes through, the percentage rule and the clamping of MS-DOS dates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "BufStrm.h"
#include "Classes.h"

namespace quarlen {

// A buffered stream over a file it opens by name and owns.
class TLFNFileStream : public TS_BufferStream {
  public:
    // mode: fmCreate, or access | sharing bits. Raises EFCreateError "Cannot
    // create file %s" / EFOpenError "Cannot open file %s".
    TLFNFileStream(const std::string& fileName, uint16_t mode, bool flushOnClose,
                   int32_t blockSize);
    // Takes over handle, a file open for writing under fileName.
    TLFNFileStream(THandle handle, const std::string& fileName, bool flushOnClose,
                   int32_t blockSize);
    // Takes over file, open with mode (a stream over several files can
    // stand in for one).
    TLFNFileStream(std::unique_ptr<TFileStream> file, uint16_t mode, bool flushOnClose,
                   int32_t blockSize);
    ~TLFNFileStream() override;
    std::string ClassName() const override { return "TLFNFileStream"; }

    THandle FileHandle() const { return FFile->Handle(); }
    // Sets the file's size directly (the buffer is neither stored nor
    // dropped); raises EOSError when the system refuses.
    void SetSize(int64_t newSize) override;
    // Stores the pending bytes, syncs when asked for and closes the file;
    // raises ECantWriteUCF when any of it fails. Destruction without Close
    // still stores and closes, but can tell nobody of a failure.
    void Close();

  private:
    std::unique_ptr<TFileStream> FFile;
};

// part as a whole percentage of whole: 0 when whole <= 0, rounded half to
// even, capped at 100.
int PercentOf(int64_t part, int64_t whole);

// Clamps out-of-range parts of an MS-DOS date-time (date in the high word);
// returns the value bit for bit when nothing was out of range.
uint32_t SanitizeDosDateTime(uint32_t dosDateTime);

}  // namespace quarlen
