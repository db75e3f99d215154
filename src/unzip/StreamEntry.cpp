// The loop every streaming decoder runs in: it refills the input block when
// the decoder has used it up and flushes the output block when it is full or
// the stream has ended. The decoder only moves bytes between the two.
#include <string>

#include "MethodDecoders.h"
#include "ZipErrors.h"

namespace quarlen {

namespace {

// Loads the next input block through ReadByte: the byte it delivers is the
// first of the block it loaded, so the block starts one byte before InPtr.
void RefillStreamInput(ExtractState& state, const uint8_t*& in, size_t& inAvail) {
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

[[noreturn]] void StreamFailed(const char* methodName, InflateStatus status,
                               const Inflater& decoder) {
    std::string message = methodName;
    if (status == InflateStatus::MemError)
        message += " decoding could not get its memory";
    else if (status == InflateStatus::BufError)
        message += " data ends before its stream does";
    else
        message += " data is damaged";
    const std::string reason = decoder.DamageReason();
    if (!reason.empty()) message += ": " + reason;
    throw EZCompressionError(message);
}

}  // namespace

void DecodeStreamEntry(ExtractState& state, Inflater& decoder, const char* methodName) {
    decoder.Reset();
    const uint8_t* in = state.InBuf.get();
    size_t inAvail = 0;
    RefillStreamInput(state, in, inAvail);
    uint8_t* out = state.OutBuf.get();
    size_t outAvail = kExtractBlockSize;
    for (;;) {
        if (inAvail == 0) RefillStreamInput(state, in, inAvail);
        const InflateStatus status = decoder.Inflate(in, inAvail, out, outAvail);
        // BufError: no progress with output room left, so the data ended early.
        if (status == InflateStatus::DataError || status == InflateStatus::MemError ||
            status == InflateStatus::BufError)
            StreamFailed(methodName, status, decoder);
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
