// What the LZMA (14) and XZ (95) decoders share: one liblzma stream, run
// over the caller's blocks, its results turned into the statuses of the
// inflate interface. An error stays until the stream is set up again.
#pragma once

#include <lzma.h>

#include <optional>
#include <string>

#include "Inflater.h"

namespace quarlen {

class LibLzmaStream {
  public:
    LibLzmaStream() = default;
    ~LibLzmaStream() { lzma_end(&FStream); }
    LibLzmaStream(const LibLzmaStream&) = delete;
    LibLzmaStream& operator=(const LibLzmaStream&) = delete;

    lzma_stream& Stream() { return FStream; }
    // Forgets the last stream's end or error (the caller sets up the next).
    void Restart() {
        FEnded = false;
        FMemoryLimitHit = false;
        FError.reset();
    }
    // Records a failure found before liblzma saw the data.
    InflateStatus Fail(InflateStatus status) {
        FError = status;
        return status;
    }
    std::optional<InflateStatus> Error() const { return FError; }
    // Runs the decoder over the blocks.
    InflateStatus Code(const uint8_t*& in, size_t& inAvail, uint8_t*& out, size_t& outAvail);
    // Whether liblzma refused the memory the stream asks for.
    bool MemoryLimitHit() const { return FMemoryLimitHit; }

  private:
    InflateStatus StatusOf(lzma_ret result, bool progressed);

    lzma_stream FStream = LZMA_STREAM_INIT;
    bool FEnded = false;
    bool FMemoryLimitHit = false;
    std::optional<InflateStatus> FError;
};

}  // namespace quarlen
