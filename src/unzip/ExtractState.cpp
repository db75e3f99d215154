// The input refill and output flush that every decompressor shares, and the
// run's state around them. Data moves in blocks of 32 KiB both ways.
#include "ExtractState.h"

#include <algorithm>

#include "Crc32.h"
#include "Inflater.h"
#include "ZipErrors.h"

namespace quarlen {

// The input and output blocks are allocated once per run with one spare byte each, and both
// pointers start at their block's first byte; the inflater is not made here but on first use.
ExtractState::ExtractState(InflateBackend backend)
    : InBuf(new uint8_t[kInBufSize]),
      OutBuf(new uint8_t[kOutBufSize]),
      InPtr(InBuf.get()),
      OutPtr(OutBuf.get()),
      FInflateBackend(backend) {}

ExtractState::ExtractState() : ExtractState(DefaultInflateBackend()) {}

ExtractState::~ExtractState() = default;

// CompressedLeft counts bytes handed out by ReadByte, while SourceLeft counts bytes still to take
// from the archive; both start at the same compressed size.
void ExtractState::BeginEntry(int64_t compressedSize, int64_t uncompressedSize, uint16_t method,
                              bool encrypted) {
    OutCount = 0;
    BitBuffer = 0;
    BitCount = 0;
    BytesWritten = 0;
    InCount = 0;
    EndOfInput = 0;
    InPtr = InBuf.get();
    OutPtr = OutBuf.get();
    RunningCRC = 0xFFFFFFFF;
    CompressedLeft = compressedSize;
    SourceLeft = compressedSize;
    UncompressedLeft = uncompressedSize;
    UncompressedSize = uncompressedSize;
    Method = method;
    Encrypted = encrypted;
}

Inflater& ExtractState::RunInflater() {
    // Made lazily and kept, so every later deflated entry of the run reuses this one object.
    if (!FInflater) FInflater = MakeInflater(FInflateBackend);
    return *FInflater;
}

void UpdateRunningCRC(ExtractState& state, const uint8_t* buffer, int32_t count) {
    // The fast routine keeps zlib's convention (pre- and post-complemented).
    state.RunningCRC =
        ~UpdateCrc32(~state.RunningCRC, buffer, static_cast<size_t>(std::max(0, count)));
}

int32_t TakeSourceBlock(ExtractState& state, uint8_t* buffer) {
    // Called even when no bytes remain. The count is the smaller of 32768 and the remaining source
    // bytes; for example, 40000 left gives 32768, then 7232, then 0.
    state.Host->BeforeInputBlock();
    const int32_t count = static_cast<int32_t>(
        std::min<int64_t>(kExtractBlockSize, std::max<int64_t>(0, state.SourceLeft)));
    state.SourceLeft -= count;
    if (count > 0) state.Host->ReadInput(buffer, count);
    return count;
}

int ReadByte(ExtractState& state, uint8_t& b) {
    if (state.CompressedLeft <= 0) {
        // Past the end the counter keeps falling below zero, and b is left untouched.
        --state.CompressedLeft;
        return 0;
    }
    --state.CompressedLeft;
    if (state.InCount == 0) {
        const int32_t count = TakeSourceBlock(state, state.InBuf.get());
        // Fits, since a block holds at most 32768 bytes.
        state.InCount = static_cast<uint16_t>(count);
        if (state.Encrypted && count > 0) state.Host->DecryptInput(state.InBuf.get(), count);
        if (state.InCount == 0) return 0;
        state.InPtr = state.InBuf.get();
    }
    b = *state.InPtr++;
    --state.InCount;
    return 8;
}

void FlushOutput(ExtractState& state) {
    if (state.OutCount == 0) return;
    const int32_t count = state.OutCount;
    // A stored encrypted entry is deciphered here, on the output block.
    if (state.Method == 0 && state.Encrypted) state.Host->DecryptStored(state.OutBuf.get(), count);
    // Checked before writing; for example, position 65530 plus 32768 against a declared 70000
    // throws.
    if (state.Host->OutputPosition() + count > state.UncompressedSize)
        throw EBiggerThanUncompressed();
    if (!state.Host->WriteOutput(state.OutBuf.get(), count)) throw ECantWriteUCF();
    UpdateRunningCRC(state, state.OutBuf.get(), count);
    state.BytesWritten += count;
    state.Host->OutputFlushed(count);
    state.OutCount = 0;
    state.OutPtr = state.OutBuf.get();
}

}  // namespace quarlen
