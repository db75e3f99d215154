// Method 12, bzip2: libbz2's streaming decompressor on one bzip2 stream
// ("BZh" and its blocks of up to 900 kB). The library checks each block's
// CRC and the stream's; its memory is fixed by the format (about 3.6 MB).
#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "MethodDecoders.h"

namespace quarlen {

namespace {

// Wraps libbz2's decompressor as an Inflater. Reset must run before the first Inflate: until then
// FInitResult holds BZ_PARAM_ERROR, so Inflate only reports MemError.
class Bzip2Decoder final : public Inflater {
  public:
    Bzip2Decoder() = default;
    ~Bzip2Decoder() override { End(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    // End first frees any earlier library state, so a decoder can be reset between entries. The
    // zeroed bz_stream leaves libbz2 on its default allocator, and the arguments 0, 0 ask for no
    // verbosity and the normal, faster memory mode.
    void Reset() override {
        End();
        FStream = bz_stream{};
        FInitResult = BZ2_bzDecompressInit(&FStream, 0, 0);
        FEnded = false;
        FMagicWrong = false;
        FError.reset();
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override {
        if (FInitResult != BZ_OK) return InflateStatus::MemError;
        if (FError) return *FError;
        if (FEnded) return InflateStatus::StreamEnd;
        char noRoom = 0;
        // The library counts in unsigned ints, so one call handles at most UINT_MAX bytes each
        // way; whatever is beyond that stays in inAvail and outAvail for the next call.
        const unsigned inChunk = static_cast<unsigned>(std::min<size_t>(inAvail, UINT_MAX));
        const unsigned outChunk = static_cast<unsigned>(std::min<size_t>(outAvail, UINT_MAX));
        FStream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in));
        FStream.avail_in = inChunk;
        FStream.next_out = out != nullptr ? reinterpret_cast<char*>(out) : &noRoom;
        FStream.avail_out = outChunk;
        const int result = BZ2_bzDecompress(&FStream);
        // Consumed and produced bytes are what the library left unused: with inChunk 1000 and
        // avail_in 200 afterwards, 800 bytes were consumed.
        const size_t consumed = inChunk - FStream.avail_in;
        const size_t produced = outChunk - FStream.avail_out;
        in += consumed;
        inAvail -= consumed;
        if (out != nullptr) out += produced;
        outAvail -= produced;
        return StatusOf(result, consumed + produced > 0);
    }

    std::string DamageReason() const override {
        return FMagicWrong ? "the data is not a bzip2 stream" : "";
    }

  private:
    // BZ_OK without progress becomes BufError. Errors are stored in FError, so every later call
    // returns the same error until Reset.
    InflateStatus StatusOf(int result, bool progressed) {
        switch (result) {
            case BZ_OK:
                return progressed ? InflateStatus::Ok : InflateStatus::BufError;
            case BZ_STREAM_END:
                FEnded = true;
                return InflateStatus::StreamEnd;
            case BZ_MEM_ERROR:
                FError = InflateStatus::MemError;
                return *FError;
            default:  // BZ_DATA_ERROR, BZ_DATA_ERROR_MAGIC
                FMagicWrong = result == BZ_DATA_ERROR_MAGIC;
                FError = InflateStatus::DataError;
                return *FError;
        }
    }

    // Setting FInitResult to BZ_PARAM_ERROR makes a second End, such as the destructor's after
    // Reset, skip BZ2_bzDecompressEnd.
    void End() {
        if (FInitResult == BZ_OK) BZ2_bzDecompressEnd(&FStream);
        FInitResult = BZ_PARAM_ERROR;
    }

    bz_stream FStream{};
    int FInitResult = BZ_PARAM_ERROR;
    bool FEnded = false;
    bool FMagicWrong = false;
    std::optional<InflateStatus> FError;
};

}  // namespace

std::unique_ptr<Inflater> MakeBzip2Decoder() {
    return std::make_unique<Bzip2Decoder>();
}

// The decoder lives on the stack, so its library state is freed when DecodeStreamEntry returns or
// throws.
void Bunzip2Entry(ExtractState& state) {
    Bzip2Decoder decoder;
    DecodeStreamEntry(state, decoder, "BZip2");
}

}  // namespace quarlen
