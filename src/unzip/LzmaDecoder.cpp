// Method 14, LZMA: liblzma's raw LZMA1 decoder behind the header that ZIP
// puts in front of the stream: 2 bytes of encoder version, a 16-bit size of
// the properties (5) and the properties themselves, the lc/lp/pb byte and a
// 32-bit dictionary size. The dictionary is checked against the limit before
// liblzma allocates it. Without an end marker the stream ends at the entry's
// size; one that carries a marker anyway (some writers leave the flag clear)
// is accepted.
#include <algorithm>
#include <cstring>
#include <string>

#include "LibLzmaStream.h"
#include "LittleEndian.h"
#include "MethodDecoders.h"

namespace quarlen {

namespace {

constexpr size_t kVersionAndSizeBytes = 4;
constexpr size_t kPropertiesBytes = 5;
constexpr size_t kHeaderBytes = kVersionAndSizeBytes + kPropertiesBytes;
// The lc/lp/pb byte is (pb * 5 + lp) * 9 + lc with each in its range.
constexpr unsigned kPropertiesByteLimit = 9 * 5 * 5;

class LzmaDecoder final : public Inflater {
  public:
    explicit LzmaDecoder(const LzmaEntryOptions& options) : FOptions(options) {}

    void Reset() override {
        FHeaderHave = 0;
        FStarted = false;
        FReason.clear();
        FLzma.Restart();
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override {
        if (FLzma.Error()) return *FLzma.Error();
        if (!FStarted) {
            const size_t taken = std::min(inAvail, kHeaderBytes - FHeaderHave);
            std::memcpy(FHeader + FHeaderHave, in, taken);
            FHeaderHave += taken;
            in += taken;
            inAvail -= taken;
            if (FHeaderHave < kHeaderBytes)
                return taken > 0 ? InflateStatus::Ok : InflateStatus::BufError;
            const InflateStatus started = Start();
            if (started != InflateStatus::Ok) return FLzma.Fail(started);
        }
        return FLzma.Code(in, inAvail, out, outAvail);
    }

    std::string DamageReason() const override {
        if (!FReason.empty()) return FReason;
        if (FLzma.MemoryLimitHit()) return "the stream needs more memory than allowed";
        return {};
    }

  private:
    // Checks the header and sets up liblzma for the stream behind it.
    InflateStatus Start() {
        const uint16_t propertiesSize = GetLE16(FHeader + 2);
        if (propertiesSize != kPropertiesBytes) {
            FReason = "its header gives " + std::to_string(propertiesSize) +
                      " bytes of properties instead of 5";
            return InflateStatus::DataError;
        }
        const uint8_t* properties = FHeader + kVersionAndSizeBytes;
        lzma_options_lzma options{};
        if (properties[0] >= kPropertiesByteLimit) {
            FReason = "its lc/lp/pb byte is out of range";
            return InflateStatus::DataError;
        }
        options.lc = properties[0] % 9;
        options.lp = properties[0] / 9 % 5;
        options.pb = properties[0] / 45;
        options.dict_size = GetLE32(properties + 1);
        if (options.dict_size > FOptions.dictionaryLimit) {
            FReason = "its dictionary of " + std::to_string(options.dict_size) +
                      " bytes is larger than the limit of " +
                      std::to_string(FOptions.dictionaryLimit) + " bytes";
            return InflateStatus::DataError;
        }
        SetEnd(options);
        const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options},
                                       {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret result = lzma_raw_decoder(&FLzma.Stream(), filters);
        if (result == LZMA_MEM_ERROR) return InflateStatus::MemError;
        if (result != LZMA_OK) {
            FReason = "liblzma does not take its properties (lc " + std::to_string(options.lc) +
                      ", lp " + std::to_string(options.lp) + ", pb " + std::to_string(options.pb) +
                      ")";
            return InflateStatus::DataError;
        }
        FStarted = true;
        return InflateStatus::Ok;
    }

    // The stream ends at its marker, or at the entry's size with or
    // without one.
    void SetEnd(lzma_options_lzma& options) const {
        if (FOptions.endMarker) {
            options.ext_size_low = UINT32_MAX;  // unknown: the marker ends it
            options.ext_size_high = UINT32_MAX;
            return;
        }
        options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options.ext_size_low = static_cast<uint32_t>(FOptions.uncompressedSize);
        options.ext_size_high = static_cast<uint32_t>(FOptions.uncompressedSize >> 32);
    }

    LzmaEntryOptions FOptions;
    LibLzmaStream FLzma;
    uint8_t FHeader[kHeaderBytes] = {};
    size_t FHeaderHave = 0;
    bool FStarted = false;
    std::string FReason;
};

}  // namespace

std::unique_ptr<Inflater> MakeLzmaDecoder(const LzmaEntryOptions& options) {
    return std::make_unique<LzmaDecoder>(options);
}

void UnlzmaEntry(ExtractState& state) {
    LzmaEntryOptions options;
    options.dictionaryLimit = state.DictionaryLimit;
    options.endMarker = (state.Flags & kFlagLzmaEndMarker) != 0;
    options.uncompressedSize = static_cast<uint64_t>(state.UncompressedSize);
    LzmaDecoder decoder(options);
    DecodeStreamEntry(state, decoder, "LZMA");
}

}  // namespace quarlen
