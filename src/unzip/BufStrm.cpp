// One block buffer in front of an inner stream. The buffer is either a loaded
// block (reading: the inner stream stands just past it) or pending bytes
// (writing: the inner stream stands where they go); the mode says which, and
// the logical position is the inner position plus the buffered delta.
#include "BufStrm.h"

#include <algorithm>
#include <cstring>

#include "ZipErrors.h"

namespace quarlen {

namespace {

// Positions come from untrusted offsets; an overflowing sum is a failed seek.
int64_t CheckedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) throw Exception(kStrSeekError);
    return sum;
}

// The buffer is laid out for writing: FLimit at the block's end and no loaded
// block. (An empty load leaves FLimit at the block start, a full one is
// smReading, so the two layouts never look alike.)
bool HoldsWriteBuffer(const uint8_t* cursor, const uint8_t* limit, const uint8_t* blockEnd,
                      TStreamMode mode) {
    return cursor != nullptr && mode != smReading && limit == blockEnd;
}

}  // namespace

TS_BufferStream::TS_BufferStream(TStream* inner, int32_t blockSize)
    // A block of at least one byte keeps the read and write loops moving.
    : FInner(inner), FBlockSize(std::max<int32_t>(blockSize, 1)) {
    FBlock = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(FBlockSize));
    FLimit = FBlock.get() + FBlockSize;
}

TS_BufferStream::~TS_BufferStream() {
    StoreAndSync();
}

void TS_BufferStream::StoreAndSync() noexcept {
    try {
        if (FMode == smWriting) StoreBlock();  // a failure here has nobody to tell
        if (FSyncOnFree && FHasWritten) {
            if (const auto* handleStream = dynamic_cast<const THandleStream*>(FInner))
                FileFlush(handleStream->Handle());
        }
    } catch (...) {
        // A raising OnBlockStored handler must not escape a destructor.
    }
    FMode = smIdle;
    FSyncOnFree = false;
}

int64_t TS_BufferStream::BufferedDelta() const {
    switch (FMode) {
        case smReading:
            return FCursor - FLimit;
        case smWriting:
            return FCursor - FBlock.get();
        default:
            return 0;
    }
}

int64_t TS_BufferStream::InnerPosition() {
    if (FInnerPos < 0) FInnerPos = FInner->Seek(0, soCurrent);
    return FInnerPos;
}

bool TS_BufferStream::LoadBlock() {
    uint8_t* const start = FBlock.get();
    // A misbehaving inner stream must not move the limit outside the block.
    const int32_t loaded = std::clamp<int32_t>(FInner->Read(start, FBlockSize), 0, FBlockSize);
    AdvanceInnerPosition(loaded);
    FCursor = start;
    FLimit = start + loaded;
    FMode = loaded > 0 ? smReading : smIdle;
    BlockLoaded();
    return loaded > 0;
}

bool TS_BufferStream::StoreBlock() {
    uint8_t* const start = FBlock.get();
    const int32_t pending = FCursor != nullptr ? static_cast<int32_t>(FCursor - start) : 0;
    const int32_t written = pending > 0 ? FInner->Write(start, pending) : 0;
    AdvanceInnerPosition(written);
    const bool complete = pending <= 0 || written == pending;
    FCursor = start;
    FMode = smIdle;
    BlockStored();
    return complete;
}

int32_t TS_BufferStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    FJustSought = false;
    auto* dest = static_cast<uint8_t*>(buffer);
    // The hot path: the request lies inside the loaded block.
    if (FMode == smReading && count <= FLimit - FCursor) {
        std::memcpy(dest, FCursor, static_cast<size_t>(count));
        FCursor += count;
        return count;
    }
    if (HoldsWriteBuffer(FCursor, FLimit, FBlock.get() + FBlockSize, FMode)) {
        // Pending bytes go out first; what follows them is loaded afresh.
        if (FMode == smWriting) StoreBlock();
        FCursor = nullptr;
        FMode = smIdle;
    }
    if (FCursor == nullptr) FCursor = FLimit = FBlock.get();  // the first pass loads a block

    int32_t total = 0;
    while (count > 0) {
        if (FCursor == FLimit && count >= FBlockSize) {
            // Whole blocks go straight to the caller, without a copy through
            // the buffer; the rest is read through it.
            const int32_t direct = count - count % FBlockSize;
            const int32_t got = std::clamp(FInner->Read(dest, direct), 0, direct);
            AdvanceInnerPosition(got);
            KeepLastByteOf(dest, got);
            BlockLoaded();
            dest += got;
            total += got;
            count -= got;
            if (got < direct) break;
            continue;
        }
        if (FCursor == FLimit && !LoadBlock()) break;
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, FLimit - FCursor));
        std::memcpy(dest, FCursor, static_cast<size_t>(chunk));
        FCursor += chunk;
        dest += chunk;
        total += chunk;
        count -= chunk;
    }
    return total;
}

void TS_BufferStream::KeepLastByteOf(const uint8_t* moved, int32_t count) {
    // The loaded block now lies behind the inner stream: it becomes the last
    // byte moved, so that seeks inside the block and a putback see the bytes
    // that stand there. Nothing moved is the end of data, as in LoadBlock.
    uint8_t* const start = FBlock.get();
    if (count > 0) *start = moved[count - 1];
    FCursor = start + (count > 0 ? 1 : 0);
    FLimit = FCursor;
    FMode = count > 0 ? smReading : smIdle;
}

int32_t TS_BufferStream::Write(const void* buffer, int32_t count) {
    FHasWritten = true;
    auto* source = static_cast<const uint8_t*>(buffer);
    // The hot path: the bytes fit in the block without filling it.
    if (FMode == smWriting && count > 0 && count < FLimit - FCursor) {
        std::memcpy(FCursor, source, static_cast<size_t>(count));
        FCursor += count;
        return count;
    }
    uint8_t* const start = FBlock.get();
    uint8_t* const blockEnd = start + FBlockSize;
    if (FCursor != nullptr && !HoldsWriteBuffer(FCursor, FLimit, blockEnd, FMode)) {
        // After reads the inner stream stands past the loaded block; the
        // bytes belong at the logical position.
        const int64_t unread = BufferedDelta();
        if (unread != 0) FInnerPos = FInner->Seek(unread, soCurrent);
        FCursor = nullptr;
        FMode = smIdle;
    }
    if (FCursor == nullptr) {
        FCursor = start;
        FLimit = blockEnd;
    }

    int32_t total = 0;
    while (count > 0) {
        if (FCursor == start && count >= FBlockSize) {
            // Nothing pending: whole blocks go straight out, the rest waits
            // in the buffer.
            const int32_t direct = count - count % FBlockSize;
            const int32_t put = std::max(0, FInner->Write(source, direct));
            AdvanceInnerPosition(put);
            BlockStored();
            if (put < direct) return total + put - put % FBlockSize;
            source += put;
            total += put;
            count -= put;
            continue;
        }
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(count, FLimit - FCursor));
        std::memcpy(FCursor, source, static_cast<size_t>(chunk));
        FCursor += chunk;
        source += chunk;
        // Bytes of a block that could not be stored are not counted as
        // accepted, so a short store always shows as a short write.
        if (FCursor == FLimit && !StoreBlock()) break;
        total += chunk;
        count -= chunk;
    }
    if (FCursor != start) FMode = smWriting;
    return total;
}

int64_t TS_BufferStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (origin != soBeginning && origin != soCurrent && origin != soEnd)
        throw Exception(Format(kStrInvalidSeekOrigin, static_cast<int>(origin)));

    const int64_t current = CheckedSum(InnerPosition(), BufferedDelta());
    int64_t target = offset;
    if (origin == soCurrent) {
        target = CheckedSum(current, offset);
    } else if (origin == soEnd) {
        // Pending bytes may reach past the inner stream's end. Both signs of
        // the offset count backwards from the end.
        const int64_t end = std::max(FInner->Size(), current);
        target = CheckedSum(end, offset < 0 ? offset : -offset);
    }

    if (target == current) return current;  // position queries stay free
    if (FMode == smReading && FInnerPos >= 0) {
        // A target inside the loaded block only moves the cursor: reading a
        // header and stepping over its name costs no system call.
        const int64_t blockStart = FInnerPos - (FLimit - FBlock.get());
        if (target >= blockStart && target <= FInnerPos) {
            FCursor = FBlock.get() + (target - blockStart);
            FJustSought = true;
            return target;
        }
    }
    if (FMode == smWriting && !StoreBlock()) throw Exception(kStrSeekError);
    FInnerPos = FInner->Seek(target, soBeginning);
    FCursor = nullptr;
    FMode = smIdle;
    return target;
}

void TS_BufferStream::UngetByte(uint8_t byte) {
    // Nothing read since a seek: there is no byte to put back in front of.
    if (FCursor == nullptr || FCursor <= FBlock.get() || FJustSought)
        throw EStreamError(kStrPutbackOverflow);
    --FCursor;
    *FCursor = byte;
}

void TS_BufferStream::BlockLoaded() {
    if (OnBlockLoaded) OnBlockLoaded(this);
}

void TS_BufferStream::BlockStored() {
    if (OnBlockStored) OnBlockStored(this);
}

}  // namespace quarlen
