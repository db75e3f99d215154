// Decoding speed of the older methods, in MB/s of output, in the extraction
// loop's shape (32 KiB blocks, CRC-32 of every block, output discarded):
// on the entries of the sample archives, and on a 24 MB text-like input
// encoded here with each method. The large inputs are also written as ZIP
// archives so that bench/older_methods.sh can time unzip -t and 7z t on them.
// Usage: OlderMethods_bench FIXTURE_DIR WORK_DIR
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "../tests/support/OlderEncoders.h"
#include "../tests/support/ZipSampleEntries.h"

namespace {

using namespace quarlen;

// An ExtractHost that reads compressed bytes from memory and discards the output, counting only
// how many bytes were written. Encryption hooks do nothing.
class CountingHost : public ExtractHost {
  public:
    void BeforeInputBlock() override {}
    // Each call takes the next count bytes after InputPos, so successive calls read the input in
    // order.
    void ReadInput(uint8_t* buffer, int32_t count) override {
        std::memcpy(buffer, Input + InputPos, static_cast<size_t>(count));
        InputPos += static_cast<size_t>(count);
    }
    void DecryptInput(uint8_t*, int32_t) override {}
    void DecryptStored(uint8_t*, int32_t) override {}
    bool WriteOutput(const uint8_t*, int32_t count) override {
        Written += count;
        return true;
    }
    // The decoder sees the total number of bytes written so far as its output position.
    int64_t OutputPosition() override { return Written; }
    void OutputFlushed(int32_t) override {}

    const uint8_t* Input = nullptr;
    size_t InputPos = 0;
    int64_t Written = 0;
};

// Decodes one entry; returns its CRC-32.
uint32_t Decode(uint16_t method, uint16_t flags, const std::string& data, int64_t size) {
    // The host and state are created fresh for each call, so every decode starts at input offset 0
    // with a zero output count.
    CountingHost host;
    host.Input = reinterpret_cast<const uint8_t*>(data.data());
    ExtractState state;
    state.Host = &host;
    state.BeginEntry(static_cast<int64_t>(data.size()), size, method, false);
    state.Flags = flags;
    // Method 1 is unshrunk and method 6 is exploded. Every other method reaching here (2 to 5) is
    // unreduced.
    if (method == 1)
        UnshrinkEntry(state);
    else if (method == 6)
        ExplodeEntry(state);
    else
        UnreduceEntry(state);
    // RunningCRC is held inverted, in the usual CRC-32 way, so the final complement yields the
    // entry's CRC-32.
    return ~state.RunningCRC;
}

// Holds one entry's compressed bytes, copied out of its archive, together with its uncompressed
// size, which is what Throughput counts.
struct Sample {
    uint16_t method, flags;
    std::string data;
    int64_t size;
};

// The process's CPU time: the machine is shared, wall time would count the
// other programs' turns.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Best of three rounds, each at least 0.2 s of CPU time; MB/s of output.
double Throughput(const std::vector<Sample>& samples) {
    // Each round decodes the whole sample set again and again until 0.2 s of CPU time have passed,
    // so small fixtures are repeated many times. The rate is uncompressed bytes per second: 20
    // passes of 3 MB in 0.25 s give 240 MB/s. The highest of the three rounds wins.
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        int64_t bytes = 0;
        const double start = CpuSeconds();
        double seconds = 0;
        do {
            for (const Sample& s : samples) {
                Decode(s.method, s.flags, s.data, s.size);
                bytes += s.size;
            }
            seconds = CpuSeconds() - start;
        } while (seconds < 0.2);
        best = std::max(best, static_cast<double>(bytes) / 1e6 / seconds);
    }
    return best;
}

// Reads the whole file as raw bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string TextLike(size_t size) {
    static const char* const kWords[] = {
        "the ",    "page ",  "movie ",  "archive ", "publication ", "of ",   "and ",
        "window ", "Flash ", "player ", "entry ",   "folder ",      "to ",   "a ",
        "start ",  "title ", "index ",  "html ",    "quarlen ",     "with ", "\n"};
    std::mt19937 rng(2024);
    std::string out;
    while (out.size() < size) {
        out += kWords[rng() % std::size(kWords)];
        if (rng() % 10 == 0) out += std::to_string(rng() % 100000) + " ";
    }
    out.resize(size);
    return out;
}

// Appends value in little-endian order. Bytes past the fourth are zeros, so PutLE(h, 0, 6) writes
// six zero bytes.
void PutLE(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 4 ? value >> (8 * i) : 0);
}

// A one-entry ZIP archive holding data as compressed with the method.
void WriteZip(const std::string& path, uint16_t method, uint16_t flags, const std::string& data,
              const std::string& plain) {
    // The CRC is taken over the uncompressed text, because that is what the archive header
    // records.
    const std::string name = "data.txt";
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(plain.data()), plain.size()));
    // Builds the local header, or with central set the central directory header. The central form
    // adds a made-by field, and after the extra-field length it writes six zero bytes for the
    // comment length, the disk number and the internal attributes, then four bytes of external
    // attributes and a local-header offset of 0.
    auto header = [&](bool central) {
        std::string h;
        PutLE(h, central ? 0x02014b50 : 0x04034b50, 4);
        if (central) PutLE(h, 10, 2);  // made by
        PutLE(h, 10, 2);               // needed
        PutLE(h, flags, 2);
        PutLE(h, method, 2);
        PutLE(h, 0x5A000000, 4);  // 2025-01-01 00:00
        PutLE(h, crc, 4);
        PutLE(h, static_cast<uint32_t>(data.size()), 4);
        PutLE(h, static_cast<uint32_t>(plain.size()), 4);
        PutLE(h, static_cast<uint32_t>(name.size()), 2);
        PutLE(h, 0, 2);
        if (central)
            PutLE(h, 0, 6), PutLE(h, 0, 4), PutLE(h, 0, 4);  // comment, disk,
                                                             // attributes, offset 0
        return h + name;
    };
    // The local header sits at offset 0, so the central directory starts right after the entry's
    // data.
    std::string zip = header(false) + data;
    const uint32_t centralOffset = static_cast<uint32_t>(zip.size());
    const std::string central = header(true);
    zip += central;
    // End-of-central-directory record: four zero bytes for the two disk numbers, one entry on this
    // disk, one entry in total, then the central directory's size and offset and an empty comment.
    PutLE(zip, 0x06054b50, 4);
    PutLE(zip, 0, 4);
    PutLE(zip, 1, 2);
    PutLE(zip, 1, 2);
    PutLE(zip, static_cast<uint32_t>(central.size()), 4);
    PutLE(zip, centralOffset, 4);
    PutLE(zip, 0, 2);
    std::ofstream(path, std::ios::binary) << zip;
}

// Methods 2 to 5 all map to "Reduce", so every reduce factor falls into one group.
const char* MethodName(uint16_t method) {
    return method == 1 ? "Shrink" : method == 6 ? "Implode" : "Reduce";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FIXTURE_DIR WORK_DIR\n", argv[0]);
        return 2;
    }
    const std::string fixtures = argv[1], work = argv[2];
    std::map<std::string, std::vector<Sample>> byMethod;
    int64_t fixtureBytes[7] = {};
    for (const char* name : {"shrink-pkzip110-2files.zip",
                             "shrink-example-s.zip",
                             "shrink-first-txt.zip",
                             "shrink-hwzip23-3files.zip",
                             "shrink-pkzip110-es-14files.zip",
                             "reduce4-first-txt.zip",
                             "reduce4-example-r.zip",
                             "reduce4-hwzip23-3files.zip",
                             "reduce1-pkzip090-14files.zip",
                             "reduce2-pkzip090-14files.zip",
                             "reduce3-pkzip090-14files.zip",
                             "reduce4-pkzip090-14files.zip",
                             "reduce1-sharpcompress.zip",
                             "reduce2-sharpcompress.zip",
                             "reduce3-sharpcompress.zip",
                             "reduce4-sharpcompress.zip",
                             "implode-4k-2trees.zip",
                             "implode-8k-3trees.zip",
                             "implode-4k-2trees-example-i.zip",
                             "implode-8k-3trees-first-txt.zip",
                             "implode-8k-3trees-hwzip23-3files.zip",
                             "implode-mixed-4k2t-8k3t.zip",
                             "implode-8k-3trees-comment.zip",
                             "pkzip110-default-mixed-14files.zip"}) {
        const std::string archive = ReadFile(fixtures + "/" + name);
        for (const test::SampleEntry& e : test::SampleEntries(archive)) {
            // Only entries with methods 1 to 6 are kept; all other methods are skipped.
            if (e.method < 1 || e.method > 6) continue;
            Sample s{e.method, e.flags, archive.substr(e.dataOffset, e.compressedSize),
                     e.uncompressedSize};
            // Each fixture entry is checked against its stored CRC once before any timing, so a
            // wrong decoder stops the run with exit code 1.
            if (Decode(s.method, s.flags, s.data, s.size) != e.crc) {
                std::fprintf(stderr, "%s %s: CRC mismatch\n", name, e.name.c_str());
                return 1;
            }
            fixtureBytes[e.method] += e.uncompressedSize;
            byMethod[MethodName(e.method)].push_back(std::move(s));
        }
    }
    std::printf("fixtures (all older-method entries of the samples, decoded in memory):\n");
    // std::map orders the groups by name, so Implode is printed first, then Reduce, then Shrink.
    for (const auto& [method, samples] : byMethod)
        std::printf("  %-8s %3zu entries  %8.1f MB/s\n", method.c_str(), samples.size(),
                    Throughput(samples));

    const std::string plain = TextLike(24 * 1000 * 1000);
    // For Implode, flag bits 1 and 2 (value 6) select the 8 KiB window and three trees. These
    // flags match the arguments given to test::Implode.
    const struct {
        const char* file;
        uint16_t method, flags;
        std::string data;
    } large[] = {
        {"shrink.zip", 1, 0, test::Shrink(plain)},
        {"reduce4.zip", 5, 0, test::Reduce(plain)},
        {"implode-8k3.zip", 6, 6, test::Implode(plain, true, true)},
        {"implode-4k2.zip", 6, 0, test::Implode(plain, false, false)},
    };
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(plain.data()), plain.size()));
    std::printf("24 MB text-like input, encoded here (decoded in memory):\n");
    for (const auto& l : large) {
        // Each large input must round-trip to the text's CRC before its archive is written and
        // timed.
        if (Decode(l.method, l.flags, l.data, static_cast<int64_t>(plain.size())) != crc) {
            std::fprintf(stderr, "%s: the round trip failed\n", l.file);
            return 1;
        }
        WriteZip(work + "/" + l.file, l.method, l.flags, l.data, plain);
        const double rate =
            Throughput({{l.method, l.flags, l.data, static_cast<int64_t>(plain.size())}});
        std::printf("  %-16s %9zu bytes compressed  %8.1f MB/s\n", l.file, l.data.size(), rate);
    }
    return 0;
}
