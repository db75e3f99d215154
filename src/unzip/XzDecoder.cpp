// Method 95, XZ: liblzma's decoder of one .xz stream (header, blocks of
// LZMA2 and other filters, index, footer), which checks the stream's own
// integrity check as well. liblzma reads the memory a block needs from its
// header and refuses it above the memory limit before allocating anything.
#include <string>

#include "LibLzmaStream.h"
#include "MethodDecoders.h"

namespace quarlen {

namespace {

// The decoder's memory beside its dictionaries: LZMA2's probability tables
// and the filters' buffers, well under a megabyte.
constexpr uint64_t kMemoryBesideDictionary = uint64_t{4} << 20;

class XzDecoder final : public Inflater {
  public:
    explicit XzDecoder(uint64_t dictionaryLimit) : FDictionaryLimit(dictionaryLimit) {}

    void Reset() override {
        FLzma.Restart();
        const lzma_ret result =
            lzma_stream_decoder(&FLzma.Stream(), FDictionaryLimit + kMemoryBesideDictionary, 0);
        if (result != LZMA_OK) FLzma.Fail(InflateStatus::MemError);
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override {
        return FLzma.Code(in, inAvail, out, outAvail);
    }

    std::string DamageReason() const override {
        if (!FLzma.MemoryLimitHit()) return {};
        const uint64_t needed = lzma_memusage(&const_cast<LibLzmaStream&>(FLzma).Stream());
        return "it needs " + std::to_string(needed) + " bytes of memory, more than the limit of " +
               std::to_string(FDictionaryLimit) + " bytes for its dictionary allows";
    }

  private:
    uint64_t FDictionaryLimit;
    LibLzmaStream FLzma;
};

}  // namespace

std::unique_ptr<Inflater> MakeXzDecoder(uint64_t dictionaryLimit) {
    return std::make_unique<XzDecoder>(dictionaryLimit);
}

void UnxzEntry(ExtractState& state) {
    XzDecoder decoder(state.DictionaryLimit);
    DecodeStreamEntry(state, decoder, "XZ");
}

}  // namespace quarlen
