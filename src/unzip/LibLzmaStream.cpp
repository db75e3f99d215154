// The liblzma stream under the LZMA and XZ decoders.
#include "LibLzmaStream.h"

namespace quarlen {

// Once the stream has ended or an error is recorded, the same status comes back without calling
// liblzma again; only Restart clears either.
InflateStatus LibLzmaStream::Code(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                                  size_t& outAvail) {
    if (FError) return *FError;
    if (FEnded) return InflateStatus::StreamEnd;
    uint8_t noRoom = 0;
    FStream.next_in = in;
    FStream.avail_in = inAvail;
    // When out is null, noRoom gives liblzma a real address to hold as its output pointer, and the
    // caller's own pointer is left null below.
    FStream.next_out = out != nullptr ? out : &noRoom;
    FStream.avail_out = outAvail;
    const lzma_ret result = lzma_code(&FStream, LZMA_RUN);
    // Both counts are measured against what was offered in this call, and the caller's pointers
    // and counts advance by exactly that much.
    const size_t consumed = inAvail - FStream.avail_in;
    const size_t produced = outAvail - FStream.avail_out;
    in += consumed;
    inAvail -= consumed;
    if (out != nullptr) out += produced;
    outAvail -= produced;
    return StatusOf(result, consumed + produced > 0);
}

InflateStatus LibLzmaStream::StatusOf(lzma_ret result, bool progressed) {
    switch (result) {
        case LZMA_OK:
            // An LZMA_OK that moved no byte either way, as with empty input and no output room, is
            // reported as BufError so the caller sees the stall.
            return progressed ? InflateStatus::Ok : InflateStatus::BufError;
        case LZMA_STREAM_END:
            FEnded = true;
            return InflateStatus::StreamEnd;
        case LZMA_BUF_ERROR:  // two calls in a row without progress
            return InflateStatus::BufError;
        case LZMA_MEM_ERROR:
            return Fail(InflateStatus::MemError);
        case LZMA_MEMLIMIT_ERROR:
            // The memory limit is flagged apart so DamageReason can name it; through Fail, this
            // and every other error below stays recorded.
            FMemoryLimitHit = true;
            return Fail(InflateStatus::DataError);
        default:  // LZMA_DATA_ERROR, LZMA_FORMAT_ERROR, LZMA_OPTIONS_ERROR ...
            return Fail(InflateStatus::DataError);
    }
}

}  // namespace quarlen
