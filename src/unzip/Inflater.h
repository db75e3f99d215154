// Streaming raw-deflate decoding behind one small interface, so the extraction
// loop can run on zlib (the reference) or on Intel ISA-L (about 2.5x faster
// here) without knowing which. The loop owns both blocks: it refills the input
// when it is empty and drains the output when it is full; an Inflater only moves
// bytes between them and keeps the decoder state (the 32 KiB window) in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "InflateBackend.h"

namespace quarlen {

enum class InflateStatus {
    Ok,         // progress was made; call again with more input or output room
    StreamEnd,  // the final block is decoded and all of its output delivered
    BufError,   // no progress possible: input exhausted (data cut short) or no output room
    DataError,  // the data is not a valid deflate stream
    MemError,   // the decoder state could not be allocated
};

class Inflater {
  public:
    virtual ~Inflater();

    // Starts a new stream; the object can be reused for every entry of a run.
    virtual void Reset() = 0;

    // Decodes from [in, in + inAvail) into [out, out + outAvail), advancing the
    // pointers and lowering the counts by what was consumed and produced.
    // To go on with the same input block, pass back the pointer and count the
    // last call left; a refilled block starts anew. Bytes of that block behind
    // the end of the stream are left unconsumed (a back end that read ahead
    // steps the pointer back over them). After StreamEnd,
    // DataError or MemError the same status comes back until Reset.
    virtual InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                                  size_t& outAvail) = 0;

    // Why the stream was found damaged, where the decoder can say more than
    // its status does (a dictionary above the limit ...); empty otherwise.
    virtual std::string DamageReason() const { return {}; }
};

// Throws std::invalid_argument for a back end this build does not have.
std::unique_ptr<Inflater> MakeInflater(InflateBackend backend);
std::unique_ptr<Inflater> MakeInflater();  // the default back end

// The back ends this build has, the reference (zlib) first.
std::span<const InflateBackend> AvailableInflateBackends();
const char* InflateBackendName(InflateBackend backend);

}  // namespace quarlen
