// Both inflate back ends against each other and against zlib's own deflate:
// same bytes, same end of stream, errors on bad data, whatever the block sizes.
#include "Inflater.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Crc32.h"
#include "TestSupport.h"
#include "ZipSampleEntries.h"

namespace quarlen {
namespace {

using Data = std::vector<uint8_t>;

// Text-like data that compresses well but not trivially.
Data TextLike(size_t size, uint32_t seed) {
    // Same scheme as the word picker in the Deflate64 tests, with its own word list, returning
    // bytes.
    static const char* const kWords[] = {"archive ", "entry ",   "deflate ", "window ",
                                         "block ",   "\n",       "the ",     "of ",
                                         "page ",    "quarlen ", "42 ",      "movie, "};
    std::mt19937 rng(seed);
    Data out;
    while (out.size() < size) {
        const std::string word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word.begin(), word.end());
        if (rng() % 16 == 0) out.push_back(static_cast<uint8_t>(rng()));
    }
    out.resize(size);
    return out;
}

// Raw deflate, window bits -15, at the given level. deflateBound lets one Z_FINISH finish the
// stream.
Data RawDeflate(const Data& input, int level) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Data out(deflateBound(&s, input.size()));
    s.next_in = const_cast<Bytef*>(input.data());
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// consumed is how many input bytes the inflater took, so bytes left after a stream can be shown
// untouched. The defaulted == compares output, status and consumed.
struct Outcome {
    Data output;
    InflateStatus status = InflateStatus::Ok;
    size_t consumed = 0;
    bool operator==(const Outcome&) const = default;
};

// The extraction loop in miniature: refill the input when it is empty, drain
// the output when it is full or the stream is over, stop on anything but Ok.
Outcome Decode(Inflater& inflater, const Data& input, size_t inPiece, size_t outPiece) {
    Outcome result;
    size_t fed = 0;
    const uint8_t* in = input.data();
    size_t inAvail = 0;
    Data block(outPiece);
    uint8_t* out = block.data();
    size_t outAvail = outPiece;
    for (size_t calls = 0;; ++calls) {
        // Allows four calls per input byte plus 64 Mi calls, so an inflater that keeps returning
        // Ok without progress becomes one failure instead of a hang.
        if (calls > 4 * (input.size() + 1) + 64 * 1024 * 1024) {
            ADD_FAILURE() << "the inflater makes no progress";
            break;
        }
        // Input is refilled only once inAvail reaches 0. Past the end this hands over an empty
        // chunk, and the inflater then has to return BufError to stop the loop.
        if (inAvail == 0) {
            in = input.data() + fed;
            inAvail = std::min(inPiece, input.size() - fed);
            fed += inAvail;
        }
        // Inflate moves in and out forward and lowers inAvail and outAvail by what it read and
        // wrote.
        result.status = inflater.Inflate(in, inAvail, out, outAvail);
        // The block is emptied only when it is full or the loop is about to stop, so successive Ok
        // calls keep filling the same block from where the last one left off.
        if (outAvail == 0 || result.status != InflateStatus::Ok) {
            result.output.insert(result.output.end(), block.data(), out);
            out = block.data();
            outAvail = outPiece;
        }
        if (result.status != InflateStatus::Ok) break;
    }
    // Bytes handed over but not read remain in inAvail, so consumed counts only what the inflater
    // read.
    result.consumed = fed - inAvail;
    return result;
}

Outcome Decode(InflateBackend backend, const Data& input, size_t inPiece = 32768,
               size_t outPiece = 32768) {
    const auto inflater = MakeInflater(backend);
    return Decode(*inflater, input, inPiece, outPiece);
}

// Bits least significant first; Huffman codes go in most significant bit first.
struct BitWriter {
    // bytes is the stream built so far. used counts the bits filled in its last byte and starts at
    // 8, so the first bit opens a new byte.
    Data bytes;
    int used = 8;
    BitWriter& Bits(uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            // Bit i of value goes to the next free bit, least significant first. For example,
            // Bits(1, 1).Bits(1, 2) sets bits 0 and 1, giving 0x03: a final block of type 1.
            bytes.back() |= static_cast<uint8_t>(((value >> i) & 1) << used++);
        }
        return *this;
    }
    BitWriter& Code(uint32_t code, int length) {
        // Calls Bits once per bit from the top down, so a Huffman code lands most significant bit
        // first.
        for (int i = length - 1; i >= 0; --i) Bits((code >> i) & 1, 1);
        return *this;
    }
    BitWriter& Byte(uint8_t b) {
        // Drops any bits still unused in the current byte and appends b whole, as the byte-aligned
        // length fields of a stored block need.
        used = 8;
        bytes.push_back(b);
        return *this;
    }
};

// Fixed-code block pieces: literal 0..143 = 0x30 + n (8 bits), 256..279 = n - 256
// (7 bits), 280..287 = 0xC0 + n - 280 (8 bits); distance codes are 5 bits.
BitWriter FixedBlock() {
    // Final-block bit 1, then block type 1 (fixed codes) in two bits. Callers add the symbols and
    // the end-of-block code.
    return BitWriter{}.Bits(1, 1).Bits(1, 2);
}
constexpr uint32_t kLiteralA = 0x30 + 'a';
// Length symbol 257 (length 3) has the 7-bit fixed code 257 - 256 = 1.
constexpr uint32_t kLength3 = 1;  // code 257
constexpr uint32_t kEndOfBlock = 0;

std::string Name(InflateBackend b) {
    return InflateBackendName(b);
}

TEST(InflaterTest, BothBackEndsReproduceZlibDeflateAtEveryLevelAndBlockSize) {
    const Data original = TextLike(300 * 1024, 1);
    struct Pieces {
        size_t in, out;
    };
    // 1-byte pieces make the inflater stop and resume at every byte boundary of the input or
    // output, and 7/7 does so on both sides at once.
    const Pieces pieces[] = {{32768, 32768}, {1, 32768}, {7, 1000}, {32768, 1}, {7, 7}};
    for (const int level : {0, 1, 6, 9}) {
        Data compressed = RawDeflate(original, level);
        // The size is taken before the nine trailing bytes are appended. consumed must equal it,
        // proving the inflater stops at the stream's end.
        const size_t streamSize = compressed.size();
        // Bytes behind the stream must be left alone.
        compressed.insert(compressed.end(), {0xDE, 0xAD, 0xBE, 0xEF, 1, 2, 3, 4, 5});
        for (const InflateBackend backend : AvailableInflateBackends()) {
            for (const Pieces& p : pieces) {
                SCOPED_TRACE(Name(backend) + " level " + std::to_string(level) + " in " +
                             std::to_string(p.in) + " out " + std::to_string(p.out));
                const Outcome got = Decode(backend, compressed, p.in, p.out);
                EXPECT_EQ(got.status, InflateStatus::StreamEnd);
                EXPECT_EQ(got.consumed, streamSize);
                EXPECT_TRUE(got.output == original);
            }
        }
    }
}

TEST(InflaterTest, EmptyStreams) {
    // Both empty streams must end after exactly 2 bytes. For the fixed one, 3 header bits plus the
    // 7-bit end code are 10 bits.
    const Data emptyDeflated = RawDeflate({}, 6);
    const Data fixedEmpty = FixedBlock().Code(kEndOfBlock, 7).bytes;
    for (const InflateBackend backend : AvailableInflateBackends()) {
        SCOPED_TRACE(Name(backend));
        EXPECT_EQ(Decode(backend, emptyDeflated), (Outcome{{}, InflateStatus::StreamEnd, 2}));
        EXPECT_EQ(Decode(backend, fixedEmpty), (Outcome{{}, InflateStatus::StreamEnd, 2}));
        // No input at all: nothing can happen, the caller has to give up.
        EXPECT_EQ(Decode(backend, Data{}), (Outcome{{}, InflateStatus::BufError, 0}));
    }
}

TEST(InflaterTest, TruncatedDataNeverEndsTheStream) {
    const Data original = TextLike(100 * 1024, 2);
    const Data compressed = RawDeflate(original, 6);
    // Cuts at the first byte, the middle and one byte short, each fed in 1-byte and 32 KiB pieces.
    for (const size_t cut : {size_t{1}, compressed.size() / 2, compressed.size() - 1}) {
        const Data truncated(compressed.begin(), compressed.begin() + cut);
        for (const InflateBackend backend : AvailableInflateBackends()) {
            for (const size_t piece : {size_t{1}, size_t{32768}}) {
                SCOPED_TRACE(Name(backend) + " cut at " + std::to_string(cut));
                const Outcome got = Decode(backend, truncated, piece, piece);
                EXPECT_EQ(got.status, InflateStatus::BufError);
                // All input before the cut must be read before BufError is returned, and the
                // output so far must be the start of the original.
                EXPECT_EQ(got.consumed, cut);
                ASSERT_LE(got.output.size(), original.size());
                EXPECT_TRUE(std::equal(got.output.begin(), got.output.end(), original.begin()));
            }
        }
    }
}

TEST(InflaterTest, CorruptDataIsADataError) {
    const Data good = RawDeflate(TextLike(1000, 3), 6);
    Data badDynamicHeader = good;
    badDynamicHeader[1] = 0xFF;  // 32 distance codes and more: too many
    badDynamicHeader[2] = 0xFF;
    struct Case {
        const char* what;
        Data stream;
    };
    // The stored case gives length 5 and check value 0, where the check must be the one's
    // complement of the length. The distance case starts with a length-3 match before any output.
    // The last hand-made case declares four code-length codes, each one bit long, claiming 4/2 of
    // the code space.
    const Case cases[] = {
        {"reserved block type", BitWriter{}.Bits(1, 1).Bits(3, 2).bytes},
        {"stored length check fails",
         BitWriter{}.Bits(1, 1).Bits(0, 2).Byte(5).Byte(0).Byte(0).Byte(0).bytes},
        {"distance before the start",
         FixedBlock().Code(kLength3, 7).Code(0, 5).Code(kEndOfBlock, 7).bytes},
        {"literal/length code 286", FixedBlock().Code(0xC0 + 6, 8).Code(kEndOfBlock, 7).bytes},
        {"distance code 30",
         FixedBlock().Code(kLiteralA, 8).Code(kLength3, 7).Code(30, 5).Code(kEndOfBlock, 7).bytes},
        {"over-subscribed code length codes", BitWriter{}
                                                  .Bits(1, 1)
                                                  .Bits(2, 2)
                                                  .Bits(0, 5)
                                                  .Bits(0, 5)
                                                  .Bits(0, 4)
                                                  .Bits(1, 3)
                                                  .Bits(1, 3)
                                                  .Bits(1, 3)
                                                  .Bits(1, 3)
                                                  .bytes},
        {"damaged dynamic header of a real stream", badDynamicHeader},
    };
    for (const Case& c : cases) {
        for (const InflateBackend backend : AvailableInflateBackends()) {
            SCOPED_TRACE(Name(backend) + ": " + c.what);
            const Outcome got = Decode(backend, c.stream);
            EXPECT_EQ(got.status, InflateStatus::DataError);
        }
    }
}

// Once DataError or StreamEnd is returned, later calls keep returning it until Reset. After Reset,
// decoding the same data must give an identical Outcome.
TEST(InflaterTest, ErrorsAndStreamEndStayUntilReset) {
    const Data original = TextLike(5000, 4);
    const Data compressed = RawDeflate(original, 9);
    const Data corrupt = BitWriter{}.Bits(1, 1).Bits(3, 2).bytes;
    for (const InflateBackend backend : AvailableInflateBackends()) {
        SCOPED_TRACE(Name(backend));
        const auto inflater = MakeInflater(backend);
        EXPECT_EQ(Decode(*inflater, corrupt, 1, 1).status, InflateStatus::DataError);
        EXPECT_EQ(Decode(*inflater, compressed, 32768, 32768).status, InflateStatus::DataError);
        inflater->Reset();
        const Outcome first = Decode(*inflater, compressed, 100, 100);
        EXPECT_EQ(first.status, InflateStatus::StreamEnd);
        EXPECT_TRUE(first.output == original);
        EXPECT_EQ(Decode(*inflater, compressed, 100, 100).status, InflateStatus::StreamEnd);
        // The next entry of a run reuses the object.
        inflater->Reset();
        EXPECT_EQ(Decode(*inflater, compressed, 32768, 32768), first);
    }
}

// Damaged streams: the back ends agree on every outcome but one. zlib rejects
// Huffman code sets that are incomplete or over-subscribed ("invalid
// literal/lengths set"); ISA-L decodes them. Its output is then garbage, never
// the original, so the entry still fails its CRC check instead of ending the
// run with an inflate error.
TEST(InflaterTest, BackEndsAgreeOnDamagedStreams) {
    const Data original = TextLike(40 * 1024, 5);
    for (const int level : {1, 9}) {
        const Data compressed = RawDeflate(original, level);
        std::mt19937 rng(level);
        for (int trial = 0; trial < 300; ++trial) {
            Data damaged = compressed;
            // One to three bytes among the first 200 are XORed with a value from 1 to 255, so each
            // chosen byte really changes.
            for (int flips = 1 + static_cast<int>(rng() % 3); flips > 0; --flips)
                damaged[rng() % std::min<size_t>(damaged.size(), 200)] ^=
                    static_cast<uint8_t>(1 + rng() % 255);
            const Outcome reference = Decode(InflateBackend::Zlib, damaged);
            for (const InflateBackend backend : AvailableInflateBackends()) {
                SCOPED_TRACE(Name(backend) + " level " + std::to_string(level) + " trial " +
                             std::to_string(trial));
                const Outcome got = Decode(backend, damaged);
                // Only the case described above is let through. Otherwise the status must match
                // zlib's, and on StreamEnd the consumed count and output must match too.
                if (backend == InflateBackend::Isal &&
                    reference.status == InflateStatus::DataError &&
                    got.status == InflateStatus::StreamEnd) {
                    EXPECT_FALSE(got.output == original);
                    continue;
                }
                ASSERT_EQ(got.status, reference.status);
                if (got.status == InflateStatus::StreamEnd) {
                    EXPECT_EQ(got.consumed, reference.consumed);
                    EXPECT_TRUE(got.output == reference.output);
                }
            }
        }
    }
}

TEST(InflaterTest, DeflatedEntriesOfSampleArchives) {
    // Entries damaged on purpose by the archive's makers.
    struct Damaged {
        const char* archive;
        const char* entry;
        InflateStatus status;
    };
    const Damaged damagedEntries[] = {
        {"damaged-crc-libzip.zip", "deflatecrcerror", InflateStatus::StreamEnd},  // bad CRC
        {"damaged-crc-libzip.zip", "deflatezliberror", InflateStatus::DataError},
    };
    int checked = 0;
    for (const std::string& name : test::FixtureArchives()) {
        const std::string archive = test::ReadFile(test::FixturePath(name));
        for (const test::SampleEntry& e : test::SampleEntries(archive)) {
            // Only method 8 (deflate) entries without general-purpose bit 0, the zip encryption
            // flag, can be inflated straight from the archive bytes.
            if (e.method != 8 || (e.flags & 1) != 0) continue;
            const auto* start = reinterpret_cast<const uint8_t*>(archive.data()) + e.dataOffset;
            const Data compressed(start, start + e.compressedSize);
            const Damaged* damaged = nullptr;
            for (const Damaged& d : damagedEntries)
                if (name == d.archive && e.name == d.entry) damaged = &d;
            const Outcome reference = Decode(InflateBackend::Zlib, compressed);
            for (const InflateBackend backend : AvailableInflateBackends()) {
                SCOPED_TRACE(name + ": " + e.name + " with " + Name(backend));
                const Outcome got = Decode(backend, compressed);
                if (damaged) {
                    EXPECT_EQ(got.status, damaged->status);
                    // A damaged entry may still reach StreamEnd, but then its output's CRC must
                    // differ from the recorded one.
                    EXPECT_TRUE(got.status != InflateStatus::StreamEnd ||
                                UpdateCrc32(0, got.output.data(), got.output.size()) != e.crc);
                    continue;
                }
                EXPECT_EQ(got.status, InflateStatus::StreamEnd);
                EXPECT_EQ(got.consumed, compressed.size());
                EXPECT_EQ(got.output.size(), e.uncompressedSize);
                EXPECT_EQ(UpdateCrc32(0, got.output.data(), got.output.size()), e.crc);
                // Undamaged entries must decode to exactly zlib's Outcome.
                EXPECT_TRUE(got == reference);
            }
            ++checked;
        }
    }
    // Guards against an empty or missing sample folder making the loop check nothing.
    EXPECT_GE(checked, 10) << "the sample folder should hold deflated entries";
}

TEST(InflaterTest, BackEndSelection) {
    const auto available = AvailableInflateBackends();
    ASSERT_FALSE(available.empty());
    // zlib comes first and the default back end is the last one listed. When ISA-L is not in the
    // list, asking for it throws std::invalid_argument.
    EXPECT_EQ(available.front(), InflateBackend::Zlib);
    EXPECT_EQ(available.back(), DefaultInflateBackend());
    if (std::find(available.begin(), available.end(), InflateBackend::Isal) == available.end()) {
        EXPECT_THROW(MakeInflater(InflateBackend::Isal), std::invalid_argument);
    }
}

}  // namespace
}  // namespace quarlen
