// A stream with one block buffer in front of another stream, used for reading
// or for writing at a time. Small reads of headers and compressed data and the
// many small writes of extraction reach the file in whole blocks; seeking to
// the current position or inside the loaded block is free, any other seek
// drops the buffer. When nothing is buffered, the whole blocks of a large
// request move between the caller and the inner stream in one transfer,
// without a copy (one block event per transfer); after such a read the block
// holds just the last byte moved.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Classes.h"

namespace quarlen {

enum TStreamMode : uint8_t { smIdle = 0, smReading = 1, smWriting = 2 };

class TS_BufferStream : public TStream {
  public:
    // inner is not owned; blockSize > 0.
    TS_BufferStream(TStream* inner, int32_t blockSize);
    ~TS_BufferStream() override;
    TS_BufferStream(const TS_BufferStream&) = delete;
    TS_BufferStream& operator=(const TS_BufferStream&) = delete;
    std::string ClassName() const override { return "TS_BufferStream"; }

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    virtual bool LoadBlock();
    virtual bool StoreBlock();
    // The byte becomes the next one read; raises EStreamError "Putback
    // overflow" when the cursor is at the buffer start (or nothing is loaded).
    virtual void UngetByte(uint8_t byte);
    virtual void BlockLoaded();
    virtual void BlockStored();

    std::function<void(TObject* sender)> OnBlockLoaded;
    std::function<void(TObject* sender)> OnBlockStored;

    TStreamMode Mode() const { return FMode; }
    int32_t BlockSize() const { return FBlockSize; }

  protected:
    // After whole blocks went straight from the inner stream to the caller.
    void KeepLastByteOf(const uint8_t* moved, int32_t count);
    // Loaded bytes not yet consumed (<= 0) or pending bytes (>= 0).
    int64_t BufferedDelta() const;
    // The inner stream's position, asked of it only when not known: every
    // move this stream makes keeps it up to date, so position queries cost
    // no system call.
    int64_t InnerPosition();
    // For a derived stream that moves the inner stream itself. A loaded block
    // goes too: its place in the file is known only from the inner position.
    void ForgetInnerPosition() {
        FInnerPos = -1;
        if (FMode == smReading) {
            FCursor = nullptr;
            FMode = smIdle;
        }
    }
    void AdvanceInnerPosition(int32_t moved) {
        FInnerPos = (FInnerPos >= 0 && moved >= 0) ? FInnerPos + moved : -1;
    }
    // The work of destruction: stores pending bytes and, when asked for, flushes
    // the file to disk. Never raises; later calls do nothing. A derived class
    // that owns the inner stream calls it before that stream goes away.
    void StoreAndSync() noexcept;

    TStream* FInner;
    std::unique_ptr<uint8_t[]> FBlock;
    uint8_t* FCursor = nullptr;  // null: the buffer holds nothing valid
    uint8_t* FLimit;
    int32_t FBlockSize;
    TStreamMode FMode = smIdle;
    bool FSyncOnFree = false;
    bool FHasWritten = false;
    int64_t FInnerPos = -1;    // -1: not known
    bool FJustSought = false;  // a seek inside the block came after the last read
};

}  // namespace quarlen
