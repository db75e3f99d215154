// Stored and deflated entries. The stored method reads straight into the
// output block; inflate works directly on the input and output blocks.
#include "ExtractState.h"
#include "Inflater.h"
#include "ZipErrors.h"

namespace quarlen {

void CopyStoredEntry(ExtractState& state) {
    while (state.SourceLeft > 0) {
        state.OutCount = static_cast<uint16_t>(TakeSourceBlock(state, state.OutBuf.get()));
        FlushOutput(state);
    }
}

namespace {

// Loads the next input block through ReadByte: the byte it delivers is the
// first of the block it loaded, so the block starts one byte before InPtr.
void RefillInflateInput(ExtractState& state, const uint8_t*& in, size_t& inAvail) {
    state.InCount = 0;
    uint8_t first = 0;
    if (ReadByte(state, first) == 8) {
        in = state.InPtr - 1;
        inAvail = static_cast<size_t>(state.InCount) + 1;
        state.InCount = 0;
    } else {
        in = state.InBuf.get();
        inAvail = 0;
    }
}

}  // namespace

void InflateEntry(ExtractState& state) {
    Inflater& inflater = state.RunInflater();
    inflater.Reset();
    const uint8_t* in = state.InBuf.get();
    size_t inAvail = 0;
    RefillInflateInput(state, in, inAvail);
    uint8_t* out = state.OutBuf.get();
    size_t outAvail = kExtractBlockSize;
    for (;;) {
        if (inAvail == 0) RefillInflateInput(state, in, inAvail);
        const InflateStatus status = inflater.Inflate(in, inAvail, out, outAvail);
        // BufError: no progress with output room left, so the data ended early.
        if (status == InflateStatus::DataError || status == InflateStatus::MemError ||
            status == InflateStatus::BufError)
            throw EZCompressionError();
        if (outAvail == 0 || status == InflateStatus::StreamEnd) {
            state.OutCount = static_cast<uint16_t>(kExtractBlockSize - outAvail);
            FlushOutput(state);
            out = state.OutBuf.get();
            outAvail = kExtractBlockSize;
        }
        if (status == InflateStatus::StreamEnd) return;
    }
}

}  // namespace quarlen
