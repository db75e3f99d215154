// The fast back end: Intel ISA-L's streaming inflate on raw deflate data.
// ISA-L reports progress through its block state rather than zlib-style
// results, so this file turns that into the same statuses the zlib back end
// gives: StreamEnd once everything is delivered, BufError when a call can make
// no progress, and errors that stay until Reset.
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <new>
#include <optional>

#include "Inflater.h"

namespace quarlen {
namespace {

class IsalInflater final : public Inflater {
  public:
    // The state holds the decoding tables and a 64 KiB history, too big for
    // the stack of a caller that keeps it around.
    IsalInflater() : FState(new (std::nothrow) inflate_state) { Reset(); }

    void Reset() override {
        if (!FState) {
            FError = InflateStatus::MemError;
            return;
        }
        isal_inflate_init(FState.get());
        FState->crc_flag = ISAL_DEFLATE;  // raw data; the caller keeps the CRC
        FState->hist_bits = 0;            // full 32 KiB window
        FError.reset();
        FLastIn = nullptr;
        FRunConsumed = 0;
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override {
        if (FError) return *FError;
        if (FState->block_state == ISAL_BLOCK_FINISH) return InflateStatus::StreamEnd;
        assert(in != nullptr || inAvail == 0);
        assert(out != nullptr || outAvail == 0);
        uint8_t noRoom = 0;

        const uint32_t inChunk = static_cast<uint32_t>(std::min<size_t>(inAvail, UINT32_MAX));
        const uint32_t outChunk = static_cast<uint32_t>(std::min<size_t>(outAvail, UINT32_MAX));
        FState->next_in = const_cast<uint8_t*>(in);
        FState->avail_in = inChunk;
        FState->next_out = out != nullptr ? out : &noRoom;
        FState->avail_out = outChunk;
        const int result = isal_inflate(FState.get());

        const size_t consumed = inChunk - FState->avail_in;
        const size_t produced = outChunk - FState->avail_out;
        if (in != FLastIn) FRunConsumed = 0;  // a new block
        FRunConsumed += consumed;
        size_t handBack = 0;
        if (result == ISAL_DECOMP_OK && FState->block_state == ISAL_BLOCK_FINISH) {
            // ISA-L loads up to eight bytes ahead into its bit buffer; the whole
            // bytes left there lie behind the stream. Hand back those that came
            // from the caller's current block (zlib stops right at the end).
            handBack =
                std::min<size_t>(static_cast<size_t>(FState->read_in_length) / 8, FRunConsumed);
            FState->read_in_length = 0;
            FState->read_in = 0;
        }
        in = in + consumed - handBack;
        inAvail = inAvail - consumed + handBack;
        FLastIn = in;
        if (out != nullptr) out += produced;
        outAvail -= produced;

        if (result != ISAL_DECOMP_OK) {
            // Invalid block, symbol or distance (ISAL_NEED_DICT and the wrapper
            // errors cannot come from raw data).
            FError = InflateStatus::DataError;
            return *FError;
        }
        if (FState->block_state == ISAL_BLOCK_FINISH) return InflateStatus::StreamEnd;
        if (consumed == 0 && produced == 0) return InflateStatus::BufError;
        return InflateStatus::Ok;
    }

  private:
    std::unique_ptr<inflate_state> FState;
    std::optional<InflateStatus> FError;
    // Where the last call left the input and how much of that block it and the
    // calls before it consumed: the room for handing bytes back.
    const uint8_t* FLastIn = nullptr;
    size_t FRunConsumed = 0;
};

}  // namespace

std::unique_ptr<Inflater> MakeIsalInflater() {
    return std::make_unique<IsalInflater>();
}

}  // namespace quarlen
