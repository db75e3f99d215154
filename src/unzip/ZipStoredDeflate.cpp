// Stored and deflated entries. The stored method reads straight into the
// output block; inflate runs in the loop of the streaming decoders.
#include "ExtractState.h"
#include "MethodDecoders.h"

namespace quarlen {

void CopyStoredEntry(ExtractState& state) {
    while (state.SourceLeft > 0) {
        state.OutCount = static_cast<uint16_t>(TakeSourceBlock(state, state.OutBuf.get()));
        FlushOutput(state);
    }
}

void InflateEntry(ExtractState& state) {
    DecodeStreamEntry(state, state.RunInflater(), "Deflated");
}

}  // namespace quarlen
