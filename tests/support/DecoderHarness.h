// Runs one decompressor alone over bytes in memory: a
// fake ExtractHost serves the input and collects the output (up to a cap),
// and a small LSB-first bit writer builds streams field by field. Shared by
// the decoder tests, their fuzz targets and the benchmark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ExtractState.h"
#include "MethodTable.h"
#include "OlderMethods.h"
#include "ZipErrors.h"

namespace quarlen::test {

class MemoryExtractHost : public ExtractHost {
  public:
    MemoryExtractHost(const uint8_t* input, size_t inputSize, size_t outputCap)
        : FInput(input), FInputSize(inputSize), FOutputCap(outputCap) {}

    void BeforeInputBlock() override {}
    void ReadInput(uint8_t* buffer, int32_t count) override {
        const size_t wanted = static_cast<size_t>(count);
        if (FInputSize - FInputPos < wanted) throw EFatalUnzipError();
        std::memcpy(buffer, FInput + FInputPos, wanted);
        FInputPos += wanted;
    }
    void DecryptInput(uint8_t*, int32_t) override {}
    void DecryptStored(uint8_t*, int32_t) override {}
    bool WriteOutput(const uint8_t* buffer, int32_t count) override {
        if (Output.size() + static_cast<size_t>(count) > FOutputCap) return false;
        Output.insert(Output.end(), buffer, buffer + count);
        return true;
    }
    int64_t OutputPosition() override { return static_cast<int64_t>(Output.size()); }
    void OutputFlushed(int32_t) override {}

    std::string Output;

  private:
    const uint8_t* FInput;
    size_t FInputSize;
    size_t FInputPos = 0;
    size_t FOutputCap;
};

struct DecodeResult {
    std::string output;
    uint32_t crc = 0;
    std::string error;  // the message of the exception that ended the entry, if any
};

// Decodes one entry of method 1..6 from its compressed bytes.
inline DecodeResult DecodeOlderMethod(uint16_t method, uint16_t flags, const uint8_t* data,
                                      size_t size, int64_t uncompressedSize,
                                      size_t outputCap = SIZE_MAX) {
    MemoryExtractHost host(data, size, outputCap);
    ExtractState state;
    state.Host = &host;
    state.BeginEntry(static_cast<int64_t>(size), uncompressedSize, method, false);
    state.Flags = flags;
    DecodeResult result;
    try {
        if (method == 1)
            UnshrinkEntry(state);
        else if (method >= 2 && method <= 5)
            UnreduceEntry(state);
        else if (method == 6)
            ExplodeEntry(state);
        else
            result.error = "not an older method";
    } catch (const Exception& e) {
        result.error = e.what();
    }
    result.output = std::move(host.Output);
    result.crc = ~state.RunningCRC;
    return result;
}

// Decodes one entry of any method this build decodes, through the method
// table, with the given dictionary limit.
inline DecodeResult DecodeMethod(uint16_t method, uint16_t flags, const std::string& data,
                                 int64_t uncompressedSize, size_t outputCap = SIZE_MAX,
                                 uint64_t dictionaryLimit = kDefaultDictionaryLimit) {
    MemoryExtractHost host(reinterpret_cast<const uint8_t*>(data.data()), data.size(), outputCap);
    ExtractState state;
    state.Host = &host;
    state.BeginEntry(static_cast<int64_t>(data.size()), uncompressedSize, method, false);
    state.Flags = flags;
    state.DictionaryLimit = dictionaryLimit;
    DecodeResult result;
    const DecoderEntry decode = DecoderFor(method);
    try {
        if (decode == nullptr)
            result.error = "method not built";
        else
            decode(state);
    } catch (const Exception& e) {
        result.error = e.what();
    }
    result.output = std::move(host.Output);
    result.crc = ~state.RunningCRC;
    return result;
}

inline DecodeResult DecodeOlderMethod(uint16_t method, uint16_t flags, const std::string& data,
                                      int64_t uncompressedSize, size_t outputCap = SIZE_MAX) {
    return DecodeOlderMethod(method, flags, reinterpret_cast<const uint8_t*>(data.data()),
                             data.size(), uncompressedSize, outputCap);
}

// Builds a bit stream least significant bit first: BitWriter().Put(5, 9).Bytes().
class BitWriter {
  public:
    BitWriter& Put(uint32_t value, unsigned bitCount) {
        while (bitCount > 0) {
            const unsigned used = FBitCount % 8;
            if (used == 0) FBytes.push_back('\0');
            const unsigned take = std::min(8 - used, bitCount);
            FBytes.back() = static_cast<char>(static_cast<uint8_t>(FBytes.back()) |
                                              ((value & ((1u << take) - 1)) << used));
            value >>= take;
            bitCount -= take;
            FBitCount += take;
        }
        return *this;
    }
    // A prefix code of the given length, first bit its most significant.
    BitWriter& PutCode(uint32_t code, unsigned length) {
        uint32_t reversed = 0;
        for (unsigned i = 0; i < length; ++i) reversed |= ((code >> i) & 1) << (length - 1 - i);
        return Put(reversed, length);
    }
    BitWriter& PutByte(uint8_t b) { return Put(b, 8); }
    const std::string& Bytes() const { return FBytes; }
    size_t BitCount() const { return FBitCount; }

  private:
    std::string FBytes;
    size_t FBitCount = 0;
};

}  // namespace quarlen::test
