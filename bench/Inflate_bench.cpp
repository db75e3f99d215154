// Inflate speed of each back end in the extraction loop's shape: 32 KiB input
// blocks, 32 KiB output blocks, the CRC-32 of every output block. ~100 MB of
// text-like data, deflated in memory by zlib at level 6; best of three runs.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "Crc32.h"
#include "Inflater.h"

namespace {

using quarlen::InflateBackend;
using quarlen::InflateStatus;
using Data = std::vector<uint8_t>;

// Each refill and each flushed output block is at most this many bytes, so the loop below copies
// the compressed data in 32 KiB pieces and checksums the output in 32 KiB pieces.
constexpr size_t kBlockSize = 32768;
constexpr size_t kDataSize = 100 * 1000 * 1000;

// Draws words with a fixed-seed mt19937, so every run builds the same bytes and main's expected
// CRC is the same each time. About one word in ten is followed by a number below 100000. The
// reserve leaves room for the last word to run past size, and the final resize trims the data to
// exactly size.
Data TextLike(size_t size) {
    static const char* const kWords[] = {
        "the ",    "page ",  "movie ",  "archive ", "publication ", "of ",   "and ",
        "window ", "Flash ", "player ", "entry ",   "folder ",      "to ",   "a ",
        "start ",  "title ", "index ",  "html ",    "quarlen ",     "with ", "\n"};
    std::mt19937 rng(2024);
    Data out;
    out.reserve(size + 32);
    while (out.size() < size) {
        const std::string word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word.begin(), word.end());
        if (rng() % 10 == 0) {  // numbers keep it from compressing too well
            const std::string number = std::to_string(rng() % 100000) + " ";
            out.insert(out.end(), number.begin(), number.end());
        }
    }
    out.resize(size);
    return out;
}

// Window bits of -15 give a raw deflate stream with no zlib header or trailer. The output is sized
// by deflateBound, so a single Z_FINISH call can finish. Any result other than Z_STREAM_END
// returns an empty vector, which main reports as a failure.
Data RawDeflate(const Data& input, int level) {
    z_stream s{};
    deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Data out(deflateBound(&s, input.size()));
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    if (result != Z_STREAM_END) out.clear();
    return out;
}

// ok is true only when the inflater ended with StreamEnd. crc and outputSize are checked against
// the original data.
struct Result {
    double seconds = 0;
    size_t outputSize = 0;
    uint32_t crc = 0;
    bool ok = false;
};

// The loop relies on Inflate advancing in, inAvail, out and outAvail. Input is refilled only after
// the previous block has been fully consumed. Output is checksummed when the block is full or the
// stream has ended; for a final partial block with outAvail 27768, produced is 32768 - 27768 =
// 5000. The loop stops on any status other than Ok. The timed span includes the refill copies.
Result InflateAll(InflateBackend backend, const Data& compressed) {
    Data inBuf(kBlockSize), outBuf(kBlockSize);
    const auto inflater = quarlen::MakeInflater(backend);
    Result r;
    const auto start = std::chrono::steady_clock::now();
    size_t fed = 0;
    const uint8_t* in = inBuf.data();
    size_t inAvail = 0;
    uint8_t* out = outBuf.data();
    size_t outAvail = kBlockSize;
    InflateStatus status;
    do {
        if (inAvail == 0) {  // refill, as from the archive stream
            inAvail = std::min(kBlockSize, compressed.size() - fed);
            std::copy_n(compressed.data() + fed, inAvail, inBuf.data());
            fed += inAvail;
            in = inBuf.data();
        }
        status = inflater->Inflate(in, inAvail, out, outAvail);
        if (outAvail == 0 || status == InflateStatus::StreamEnd) {
            const size_t produced = kBlockSize - outAvail;
            r.crc = quarlen::UpdateCrc32(r.crc, outBuf.data(), produced);
            r.outputSize += produced;
            out = outBuf.data();
            outAvail = kBlockSize;
        }
    } while (status == InflateStatus::Ok);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.ok = status == InflateStatus::StreamEnd;
    return r;
}

}  // namespace

// Every back end must reproduce the original's size and CRC on each of its three runs; any
// mismatch exits with 1.
int main() {
    const Data original = TextLike(kDataSize);
    const uint32_t expectedCrc = quarlen::UpdateCrc32(0, original.data(), original.size());
    const Data compressed = RawDeflate(original, 6);
    if (compressed.empty()) {
        std::fprintf(stderr, "deflate failed\n");
        return 1;
    }
    std::printf("data: %zu bytes, deflated (zlib level 6): %zu bytes\n", original.size(),
                compressed.size());

    double zlibSpeed = 0;
    for (const InflateBackend backend : quarlen::AvailableInflateBackends()) {
        double best = 1e30;
        for (int run = 0; run < 3; ++run) {
            const Result r = InflateAll(backend, compressed);
            if (!r.ok || r.outputSize != original.size() || r.crc != expectedCrc) {
                std::fprintf(stderr, "%s: wrong result\n", quarlen::InflateBackendName(backend));
                return 1;
            }
            best = std::min(best, r.seconds);
        }
        // Speed is output bytes divided by the best time, in MB/s: 100,000,000 bytes in 0.25 s
        // gives 400 MB/s.
        const double speed = static_cast<double>(original.size()) / best / 1e6;
        if (backend == InflateBackend::Zlib) zlibSpeed = speed;
        std::printf("%-5s inflate + CRC-32, 32 KiB blocks: %8.1f MB/s (best of 3: %.3f s)",
                    quarlen::InflateBackendName(backend), speed, best);
        // The zlib ratio is printed only when zlib was measured earlier in the back-end list,
        // because zlibSpeed stays 0 until then.
        if (backend != InflateBackend::Zlib && zlibSpeed > 0)
            std::printf("  = %.2fx zlib", speed / zlibSpeed);
        std::printf("\n");
    }
    return 0;
}
