// Stored and deflated entries, and the input refill and output flush that
// every decompressor shares. Data moves in blocks of 32 KiB both ways: the
// stored method reads straight into the output block, inflate works directly
// on the input and output blocks.
#include <algorithm>

#include "Crc32.h"
#include "ExtractState.h"
#include "Inflater.h"
#include "ZipErrors.h"

namespace quarlen {

ExtractState::ExtractState()
    : InBuf(new uint8_t[kInBufSize]),
      OutBuf(new uint8_t[kOutBufSize]),
      WorkArea(new uint8_t[kWorkAreaSize]),
      InPtr(InBuf.get()),
      OutPtr(OutBuf.get()) {}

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

void UpdateRunningCRC(ExtractState& state, const uint8_t* buffer, int32_t count) {
    // The fast routine keeps zlib's convention (pre- and post-complemented).
    state.RunningCRC =
        ~UpdateCrc32(~state.RunningCRC, buffer, static_cast<size_t>(std::max(0, count)));
}

namespace {

// Takes the next block of at most 32 KiB from the archive.
int32_t TakeSourceBlock(ExtractState& state, uint8_t* buffer) {
    state.Host->BeforeInputBlock();
    const int32_t count = static_cast<int32_t>(
        std::min<int64_t>(kExtractBlockSize, std::max<int64_t>(0, state.SourceLeft)));
    state.SourceLeft -= count;
    if (count > 0) state.Host->ReadInput(buffer, count);
    return count;
}

}  // namespace

int ReadByte(ExtractState& state, uint8_t& b) {
    if (state.CompressedLeft <= 0) {
        --state.CompressedLeft;
        return 0;
    }
    --state.CompressedLeft;
    if (state.InCount == 0) {
        const int32_t count = TakeSourceBlock(state, state.InBuf.get());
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
    if (state.Method == 0 && state.Encrypted) state.Host->DecryptStored(state.OutBuf.get(), count);
    if (state.Host->OutputPosition() + count > state.UncompressedSize)
        throw EBiggerThanUncompressed();
    if (!state.Host->WriteOutput(state.OutBuf.get(), count)) throw ECantWriteUCF();
    UpdateRunningCRC(state, state.OutBuf.get(), count);
    state.BytesWritten += count;
    state.Host->OutputFlushed(count);
    state.OutCount = 0;
    state.OutPtr = state.OutBuf.get();
}

void CopyStoredEntry(ExtractState& state) {
    while (state.SourceLeft > 0) {
        state.OutCount = static_cast<uint16_t>(TakeSourceBlock(state, state.OutBuf.get()));
        FlushOutput(state);
    }
}

void InflateEntry(ExtractState& state, Inflater& inflater) {
    // One ReadByte per block: the byte it delivers is the first of the block
    // it loaded, so the block starts one byte before InPtr.
    auto refill = [&state](const uint8_t*& in, size_t& inAvail) {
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
    };
    inflater.Reset();
    const uint8_t* in = state.InBuf.get();
    size_t inAvail = 0;
    refill(in, inAvail);
    uint8_t* out = state.OutBuf.get();
    size_t outAvail = kExtractBlockSize;
    for (;;) {
        if (inAvail == 0) refill(in, inAvail);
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
