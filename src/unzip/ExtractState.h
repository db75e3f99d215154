// The state one extraction run shares with every decompressor: the two
// blocks, the input and output counters, the bit reader of the older methods,
// the entry in hand and the run's inflater. Decompressors see the component
// only through ExtractHost, so each can be tested and fuzzed alone.
#pragma once

#include <cstdint>
#include <memory>

#include "Classes.h"
#include "InflateBackend.h"

namespace quarlen {

class Inflater;

// One refill or flush moves at most this many bytes.
constexpr int32_t kExtractBlockSize = 32768;
// The blocks carry one spare byte.
constexpr int32_t kInBufSize = kExtractBlockSize + 1;
constexpr int32_t kOutBufSize = kExtractBlockSize + 1;

// What the decompressors ask of the component around them.
class ExtractHost {
  public:
    virtual ~ExtractHost() = default;
    // Before each input block: message pump, cancel and pause.
    virtual void BeforeInputBlock() = 0;
    // Reads count bytes of the entry's data into buffer; raises when the
    // archive ends first (EFatalUnzipError, or a part change fails).
    virtual void ReadInput(uint8_t* buffer, int32_t count) = 0;
    // Deciphers an input block of an encrypted, not stored entry.
    virtual void DecryptInput(uint8_t* buffer, int32_t count) = 0;
    // Deciphers an output block of an encrypted stored entry.
    virtual void DecryptStored(uint8_t* buffer, int32_t count) = 0;
    // Writes an output block; false when fewer bytes were written.
    virtual bool WriteOutput(const uint8_t* buffer, int32_t count) = 0;
    // The output file's position (bytes of this entry written).
    virtual int64_t OutputPosition() = 0;
    // After each flush: the percent events.
    virtual void OutputFlushed(int32_t count) = 0;
};

struct ExtractState {
    // backend: the inflate implementation of the run's deflated entries.
    explicit ExtractState(InflateBackend backend);
    ExtractState();  // the default back end
    ~ExtractState();

    std::unique_ptr<uint8_t[]> InBuf;
    std::unique_ptr<uint8_t[]> OutBuf;
    uint8_t* InPtr = nullptr;
    uint16_t InCount = 0;
    uint8_t* OutPtr = nullptr;
    uint16_t OutCount = 0;
    int64_t CompressedLeft = 0;
    int64_t UncompressedLeft = 0;
    int64_t BytesWritten = 0;
    uint32_t BitBuffer = 0;
    uint16_t BitCount = 0;
    int32_t EndOfInput = 0;

    // The entry in hand: compressed bytes not yet read from the archive
    // (the working copy's CompressedSize, counted down by every refill), its
    // declared size, method and encryption.
    int64_t SourceLeft = 0;
    int64_t UncompressedSize = 0;
    uint16_t Method = 0;
    uint16_t Flags = 0;  // general-purpose flags (Imploding keeps its options there)
    bool Encrypted = false;
    // The largest dictionary or window the newer methods may allocate.
    uint64_t DictionaryLimit = kDefaultDictionaryLimit;
    // The CRC-32 register: starts at 0xFFFFFFFF, complemented at the end.
    uint32_t RunningCRC = 0xFFFFFFFF;

    ExtractHost* Host = nullptr;

    // Resets the counters for a new entry.
    void BeginEntry(int64_t compressedSize, int64_t uncompressedSize, uint16_t method,
                    bool encrypted);
    // The run's inflater, made on the first deflated entry and reused (with
    // its window) by every later one.
    Inflater& RunInflater();

  private:
    InflateBackend FInflateBackend;
    std::unique_ptr<Inflater> FInflater;
};

// Delivers the next compressed byte in b and returns 8, or returns 0 when the
// entry's data is exhausted.
int ReadByte(ExtractState& state, uint8_t& b);
// Takes the entry's next block of at most kExtractBlockSize bytes from the
// archive into buffer (not deciphered); returns its length, 0 at the end of
// the entry's data.
int32_t TakeSourceBlock(ExtractState& state, uint8_t* buffer);
// Writes the OutCount bytes of OutBuf, with the size check, the CRC and the
// percent events.
void FlushOutput(ExtractState& state);
void UpdateRunningCRC(ExtractState& state, const uint8_t* buffer, int32_t count);

// The decoders, one per method or family of methods; MethodTable.cpp says
// which decodes what.
void CopyStoredEntry(ExtractState& state);  // method 0
void InflateEntry(ExtractState& state);     // method 8

}  // namespace quarlen
