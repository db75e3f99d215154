// The Deflate64 decoder: its plain-deflate variant against zlib on the same
// streams in every chunking, hand-made streams for what only Deflate64 has
// (length code 285 with 16 extra bits, distance codes 30 and 31), the
// messages of damaged streams, and every cut of a stream.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "DecoderHarness.h"
#include "MethodDecoders.h"

namespace quarlen {
namespace {

// Concatenates words picked by a seeded generator, with a random byte after about one word in 16,
// then trims to exactly size. The same seed always gives the same text, so a failure repeats.
std::string TextLike(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"archive ", "entry ", "deflate ", "window ", "block ",
                                         "\n",       "the ",   "of ",      "page ",   "movie, "};
    std::mt19937 rng(seed);
    std::string out;
    while (out.size() < size) {
        out += kWords[rng() % std::size(kWords)];
        if (rng() % 16 == 0) out += static_cast<char>(rng());
    }
    out.resize(size);
    return out;
}

std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

// Window bits -15 make zlib write a raw deflate stream with no header or checksum. deflateBound
// sizes the buffer so that one Z_FINISH call can complete the stream, and the buffer is then cut
// to total_out.
std::string ZlibRawDeflate(const std::string& input, int level, int strategy) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&s, input.size()), '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    s.avail_in = static_cast<uInt>(input.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// status is the result of the last Inflate call, and reason is read from DamageReason once the
// loop stops.
struct Decoded {
    std::string output;
    InflateStatus status = InflateStatus::Ok;
    std::string reason;
};

// The extraction loop in miniature, with blocks of inChunk and outChunk bytes.
Decoded DecodeAll(Inflater& decoder, const std::string& data, size_t inChunk, size_t outChunk) {
    // Reset comes first because one decoder object is reused across inputs, settings and
    // chunkings.
    decoder.Reset();
    Decoded result;
    std::string block(outChunk, '\0');
    size_t fed = 0;
    const uint8_t* in = nullptr;
    size_t inAvail = 0;
    for (;;) {
        // New input is handed over only once the decoder has taken all of the previous chunk. When
        // the data is used up, this hands over a zero-length chunk. The loop ends only on a status
        // other than Ok, so at that point the decoder has to answer BufError, as the cut test
        // checks.
        if (inAvail == 0) {
            in = reinterpret_cast<const uint8_t*>(data.data()) + fed;
            inAvail = std::min(inChunk, data.size() - fed);
            fed += inAvail;
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(block.data());
        size_t outAvail = outChunk;
        result.status = decoder.Inflate(in, inAvail, out, outAvail);
        // Each call gets a fresh outChunk-byte block. What the call wrote is outChunk minus what
        // it left in outAvail.
        result.output.append(block.data(), outChunk - outAvail);
        if (result.status != InflateStatus::Ok) break;
    }
    result.reason = decoder.DamageReason();
    return result;
}

TEST(Deflate64Decoder, PlainVariantMatchesZlibInEveryChunking) {
    // Inputs are empty, one byte, about 300000 bytes of text, random bytes that barely compress,
    // and a 200000-byte run of one letter followed by text.
    const std::string inputs[] = {"", "a", TextLike(300000, 1), RandomBytes(70000, 2),
                                  std::string(200000, 'z') + TextLike(5000, 3)};
    // Level 0 gives stored blocks and Z_FIXED forces fixed codes. Z_HUFFMAN_ONLY emits literals
    // only, and Z_RLE limits matches to distance 1. Together they cover every block type of plain
    // deflate.
    const struct {
        int level, strategy;
    } settings[] = {{0, Z_DEFAULT_STRATEGY},
                    {1, Z_DEFAULT_STRATEGY},
                    {6, Z_DEFAULT_STRATEGY},
                    {9, Z_DEFAULT_STRATEGY},
                    {6, Z_FIXED},
                    {6, Z_HUFFMAN_ONLY},
                    {6, Z_RLE}};
    // Each pair is the input chunk size and the output chunk size. Small values such as 13 in or 7
    // out make the decoder stop and resume inside headers, symbols and copies.
    const size_t chunks[][2] = {{1 << 20, 32768}, {32768, 32768}, {13, 4096}, {4096, 7}};
    // false selects plain deflate, under which distance codes 30 and 31 are rejected, as the
    // damaged-stream cases show.
    const auto decoder = MakeDeflate64Decoder(false);
    for (const std::string& input : inputs) {
        for (const auto& setting : settings) {
            const std::string stream = ZlibRawDeflate(input, setting.level, setting.strategy);
            for (const auto& chunk : chunks) {
                const Decoded decoded = DecodeAll(*decoder, stream, chunk[0], chunk[1]);
                EXPECT_EQ(decoded.status, InflateStatus::StreamEnd) << decoded.reason;
                // The comparison is done with == inside EXPECT_TRUE, so a mismatch prints sizes
                // and settings instead of strings that can be 300000 bytes long.
                EXPECT_TRUE(decoded.output == input)
                    << input.size() << " bytes, level " << setting.level << ", strategy "
                    << setting.strategy << ", chunks " << chunk[0] << "/" << chunk[1];
            }
        }
    }
}

TEST(Deflate64Decoder, ByteByByteInputDecodesAsWholeInput) {
    const std::string input = TextLike(40000, 4);
    const std::string stream = ZlibRawDeflate(input, 9, Z_DEFAULT_STRATEGY);
    const auto decoder = MakeDeflate64Decoder(false);
    const Decoded decoded = DecodeAll(*decoder, stream, 1, 32768);
    EXPECT_EQ(decoded.status, InflateStatus::StreamEnd);
    EXPECT_TRUE(decoded.output == input);
}

// Fixed-code streams, written symbol by symbol.
class FixedBlock {
  public:
    // Writes the block header: the final-block bit, then block type 1 (fixed codes) in two bits.
    explicit FixedBlock(bool final = true) { FBits.Put(final ? 1 : 0, 1).Put(1, 2); }
    FixedBlock& Literal(uint8_t b) {
        // Fixed literal codes: bytes 0..143 take 8-bit codes from 0x30, and bytes 144..255 take
        // 9-bit codes from 0x190. For example, 'x' (120) becomes 0xA8 in 8 bits.
        if (b < 144)
            FBits.PutCode(0x30 + b, 8);
        else
            FBits.PutCode(0x190 + (b - 144), 9);
        return *this;
    }
    // symbol 257..287 with its extra bits, then distance code 0..31 with its.
    FixedBlock& Match(unsigned lengthSymbol, uint32_t lengthExtra, unsigned lengthExtraBits,
                      unsigned distanceSymbol, uint32_t distanceExtra, unsigned distanceExtraBits) {
        // Length symbols 256..279 are 7-bit codes equal to symbol - 256, and 280..287 are 8-bit
        // codes from 0xC0, so 285 becomes 0xC5. Distance codes in a fixed block are plain 5-bit
        // codes.
        if (lengthSymbol < 280)
            FBits.PutCode(lengthSymbol - 256, 7);
        else
            FBits.PutCode(0xC0 + (lengthSymbol - 280), 8);
        // Each code's extra bits follow it directly, so a caller must pass the bit counts that the
        // symbol calls for.
        FBits.Put(lengthExtra, lengthExtraBits);
        FBits.PutCode(distanceSymbol, 5).Put(distanceExtra, distanceExtraBits);
        return *this;
    }
    std::string End() {
        // Symbol 256, end of block, is the 7-bit code 0.
        FBits.PutCode(0, 7);
        return FBits.Bytes();
    }

  private:
    test::BitWriter FBits;
};

TEST(Deflate64Decoder, LengthCode285TakesSixteenBitsAndDistanceCode31ReachesBack64K) {
    // "xyza", then 65532 more a's (length 3 + 65529), then 3 bytes from
    // 65536 back (code 31: 49153 + 16383): "xyz" again.
    const std::string stream = FixedBlock()
                                   .Literal('x')
                                   .Literal('y')
                                   .Literal('z')
                                   .Literal('a')
                                   .Match(285, 65529, 16, 0, 0, 0)
                                   .Match(257, 0, 0, 31, 16383, 14)
                                   .End();
    // true enables the Deflate64 codes. Before the second match, the output is 4 + 65532 = 65536
    // bytes, exactly the 49153 + 16383 that code 31 reaches back, so the copy starts at the first
    // byte, 'x'.
    const auto decoder = MakeDeflate64Decoder(true);
    const Decoded decoded = DecodeAll(*decoder, stream, 32768, 32768);
    EXPECT_EQ(decoded.status, InflateStatus::StreamEnd) << decoded.reason;
    // Three literals, 65533 a's (one literal plus 65532 copied), then the three copied bytes,
    // 65539 in all.
    EXPECT_TRUE(decoded.output == "xyz" + std::string(65533, 'a') + "xyz");
}

TEST(Deflate64Decoder, DamagedStreamsAreNamed) {
    // The stored case pads 5 zero bits after the 3 header bits so the lengths start on a byte
    // boundary. It then gives 5 and 5, where the second must be the one's complement of the first.
    // Distance code 30 is an unknown code in plain deflate. In the enhanced variant it is valid,
    // but it reaches far beyond the single byte written. Symbol 286 is the fixed code 0xC6, which
    // no valid stream uses.
    const struct {
        const char* name;
        std::string stream;
        bool enhanced;
        const char* reason;
    } cases[] = {
        {"block type 3", test::BitWriter().Put(1, 1).Put(3, 2).Bytes(), true, "invalid block type"},
        {"stored length and complement differ",
         test::BitWriter().Put(1, 1).Put(0, 2).Put(0, 5).Put(5, 16).Put(5, 16).Bytes(), true,
         "invalid stored block lengths"},
        {"distance before the first byte",
         FixedBlock().Literal('a').Match(257, 0, 0, 1, 0, 0).End(), true,
         "invalid distance too far back"},
        {"distance code 30 in plain deflate",
         FixedBlock().Literal('a').Match(257, 0, 0, 30, 0, 14).End(), false,
         "invalid distance code"},
        {"distance code 30 before 32769 bytes",
         FixedBlock().Literal('a').Match(257, 0, 0, 30, 0, 14).End(), true,
         "invalid distance too far back"},
        {"literal/length symbol 286",
         test::BitWriter().Put(1, 1).Put(1, 2).PutCode(0xC6, 8).Bytes(), true,
         "invalid literal/length code"},
    };
    // A new decoder is made for each case because the variant changes from case to case. The
    // reason must match DamageReason word for word.
    for (const auto& c : cases) {
        const auto decoder = MakeDeflate64Decoder(c.enhanced);
        const Decoded decoded = DecodeAll(*decoder, c.stream, 32768, 32768);
        EXPECT_EQ(decoded.status, InflateStatus::DataError) << c.name;
        EXPECT_EQ(decoded.reason, c.reason) << c.name;
    }
}

// Every proper prefix, the empty one included, must end in BufError rather than StreamEnd or
// DataError. Whatever was written before the cut must be the start of the input.
TEST(Deflate64Decoder, EveryCutOfAStreamAsksForMore) {
    const std::string input = TextLike(3000, 5) + std::string(300, 'q');
    for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::string stream = ZlibRawDeflate(input, 9, strategy);
        const auto decoder = MakeDeflate64Decoder(false);
        // cut stays below the stream's size, so the complete stream is never among the cuts.
        for (size_t cut = 0; cut < stream.size(); ++cut) {
            const Decoded decoded = DecodeAll(*decoder, stream.substr(0, cut), 32768, 32768);
            ASSERT_EQ(decoded.status, InflateStatus::BufError) << "cut at " << cut;
            // compare returns 0 only when the decoded bytes equal the input's first output.size()
            // bytes.
            ASSERT_EQ(input.compare(0, decoded.output.size(), decoded.output), 0);
        }
    }
}

TEST(Deflate64Decoder, EntryOfMethod9DecodesThroughTheMethodTable) {
    const std::string stream = FixedBlock().Literal('h').Literal('i').End();
    // Decodes through the method table as method kMethodDeflate64, with 2 as the declared size.
    const test::DecodeResult result = test::DecodeMethod(kMethodDeflate64, 0, stream, 2);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.output, "hi");
    // A one-byte cut yields the method's own message instead of an inflate status.
    const test::DecodeResult cut = test::DecodeMethod(kMethodDeflate64, 0, stream.substr(0, 1), 2);
    EXPECT_EQ(cut.error, "Deflate64 data ends before its stream does");
}

}  // namespace
}  // namespace quarlen
