// The reference back end: zlib's raw inflate (window bits -15: no zlib header
// or trailer, 32 KiB window), called without flushing until the stream ends.
#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <climits>

#include "Inflater.h"

namespace quarlen {
namespace {

constexpr int kRawDeflateWindowBits = -15;

InflateStatus StatusOf(int zlibResult) {
    switch (zlibResult) {
        case Z_OK:
            return InflateStatus::Ok;
        case Z_STREAM_END:
            return InflateStatus::StreamEnd;
        case Z_BUF_ERROR:
            return InflateStatus::BufError;
        case Z_MEM_ERROR:
            return InflateStatus::MemError;
        default:
            // Z_DATA_ERROR; Z_STREAM_ERROR, Z_VERSION_ERROR and Z_NEED_DICT cannot
            // come from a raw stream set up here, and stop the caller the same way.
            return InflateStatus::DataError;
    }
}

class ZlibInflater final : public Inflater {
  public:
    ZlibInflater() { Init(); }
    ~ZlibInflater() override {
        if (FInitResult == Z_OK) inflateEnd(&FStream);
    }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    void Reset() override {
        if (FInitResult == Z_OK)
            inflateReset(&FStream);
        else
            Init();
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override {
        if (FInitResult != Z_OK) return StatusOf(FInitResult);
        assert(in != nullptr || inAvail == 0);
        assert(out != nullptr || outAvail == 0);
        // zlib rejects a null output pointer even with no room behind it.
        uint8_t noRoom = 0;
        uint8_t* const outStart = out != nullptr ? out : &noRoom;

        const uInt inChunk = static_cast<uInt>(std::min<size_t>(inAvail, UINT_MAX));
        const uInt outChunk = static_cast<uInt>(std::min<size_t>(outAvail, UINT_MAX));
        FStream.next_in = const_cast<Bytef*>(in);
        FStream.avail_in = inChunk;
        FStream.next_out = outStart;
        FStream.avail_out = outChunk;
        const int result = inflate(&FStream, Z_NO_FLUSH);

        const size_t consumed = inChunk - FStream.avail_in;
        const size_t produced = outChunk - FStream.avail_out;
        in += consumed;
        inAvail -= consumed;
        if (out != nullptr) out += produced;
        outAvail -= produced;
        return StatusOf(result);
    }

  private:
    void Init() {
        FStream = z_stream{};  // zeroed: zlib's default allocator
        FInitResult = inflateInit2(&FStream, kRawDeflateWindowBits);
    }

    z_stream FStream{};
    int FInitResult = Z_STREAM_ERROR;
};

}  // namespace

std::unique_ptr<Inflater> MakeZlibInflater() {
    return std::make_unique<ZlibInflater>();
}

}  // namespace quarlen
