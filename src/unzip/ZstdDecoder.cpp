// Method 93, Zstandard: libzstd's streaming decoder. An entry may hold
// several frames one after another (as the format allows and parallel
// compressors write), so the end of a frame is the end of the entry only
// when the entry's data ends there too. The window a frame declares is
// checked against the limit (ZSTD_d_windowLogMax) before it is allocated.
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <string>

#include "MethodDecoders.h"

namespace quarlen {

namespace {

class ZstdDecoder final : public Inflater {
  public:
    explicit ZstdDecoder(uint64_t windowLimit) : FWindowLimit(windowLimit) {}
    ~ZstdDecoder() override { ZSTD_freeDCtx(FContext); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    void Reset() override {
        FError.reset();
        FReason.clear();
        FAtFrameEnd = false;
        if (FContext == nullptr) FContext = ZSTD_createDCtx();
        if (FContext == nullptr) {
            FError = InflateStatus::MemError;
            return;
        }
        ZSTD_DCtx_reset(FContext, ZSTD_reset_session_only);
        ZSTD_DCtx_setParameter(FContext, ZSTD_d_windowLogMax, WindowLogLimit());
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override {
        if (FError) return *FError;
        if (inAvail == 0 && FAtFrameEnd) return InflateStatus::StreamEnd;
        uint8_t noRoom = 0;
        ZSTD_inBuffer input = {in, inAvail, 0};
        ZSTD_outBuffer output = {out != nullptr ? out : &noRoom, outAvail, 0};
        size_t result = 0;
        do {  // a frame that ends inside the block is followed by the next
            result = ZSTD_decompressStream(FContext, &output, &input);
        } while (!ZSTD_isError(result) && result == 0 && input.pos < input.size &&
                 output.pos < output.size);
        in += input.pos;
        inAvail -= input.pos;
        if (out != nullptr) out += output.pos;
        outAvail -= output.pos;
        if (ZSTD_isError(result)) return Failed(result);
        if (input.pos > 0 || output.pos > 0) FAtFrameEnd = result == 0;
        return input.pos + output.pos > 0 ? InflateStatus::Ok : InflateStatus::BufError;
    }

    std::string DamageReason() const override { return FReason; }

  private:
    // The largest window, as a power of two, that stays within the limit.
    int WindowLogLimit() const {
        const uint64_t limit = std::max<uint64_t>(FWindowLimit, 1);
        const int log = std::bit_width(limit) - 1;
        const ZSTD_bounds bounds = ZSTD_dParam_getBounds(ZSTD_d_windowLogMax);
        return std::clamp(log, bounds.lowerBound, bounds.upperBound);
    }

    InflateStatus Failed(size_t result) {
        const ZSTD_ErrorCode code = ZSTD_getErrorCode(result);
        if (code == ZSTD_error_memory_allocation) {
            FError = InflateStatus::MemError;
            return *FError;
        }
        if (code == ZSTD_error_frameParameter_windowTooLarge)
            FReason =
                "its window is larger than the limit of " + std::to_string(FWindowLimit) + " bytes";
        else
            FReason = ZSTD_getErrorName(result);
        FError = InflateStatus::DataError;
        return *FError;
    }

    uint64_t FWindowLimit;
    ZSTD_DCtx* FContext = nullptr;
    bool FAtFrameEnd = false;
    std::string FReason;
    std::optional<InflateStatus> FError;
};

}  // namespace

std::unique_ptr<Inflater> MakeZstdDecoder(uint64_t windowLimit) {
    return std::make_unique<ZstdDecoder>(windowLimit);
}

void UnzstdEntry(ExtractState& state) {
    ZstdDecoder decoder(state.DictionaryLimit);
    DecodeStreamEntry(state, decoder, "Zstandard");
}

}  // namespace quarlen
