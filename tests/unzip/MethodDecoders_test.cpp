// The library decoders (bzip2, LZMA, XZ, Zstandard) through the method
// table, on entries the tests' own writers make: whole data decodes, cut and
// corrupted data ends the entry with a message that names the method, and
// a dictionary or window above the limit is refused before it is allocated.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "DecoderHarness.h"
#include "MethodDecoders.h"
#include "MethodEncoders.h"
#include "TestSupport.h"
#include "ZipBuilder.h"
#include "ZipReader.h"

#if QUARLEN_WITH_ZSTD
#include <zstd.h>
#endif

namespace quarlen {
namespace {

// One row per decoder that was built in. The flags go to the decoder together with the method, and
// compress makes the raw entry data that the decoder then reads.
struct MethodCase {
    uint16_t method;
    uint16_t flags;
    const char* name;  // as the messages give it
    std::string (*compress)(const std::string&);
};

// Holds only the methods whose library was compiled in. With none of them built, every loop below
// runs zero times and its test passes without checking anything.
std::vector<MethodCase> BuiltLibraryMethods() {
    std::vector<MethodCase> cases;
#if QUARLEN_WITH_BZIP2
    cases.push_back({kMethodBzip2, 0, "BZip2", test::Bzip2Compress});
#endif
#if QUARLEN_WITH_LZMA
    // The LZMA row sets the end-marker flag because the tests' LZMA writer ends its stream with a
    // marker, as the test without the flag further down relies on.
    cases.push_back({kMethodLzma, kFlagLzmaEndMarker, "LZMA",
                     [](const std::string& data) { return test::ZipLzmaCompress(data); }});
    cases.push_back(
        {kMethodXz, 0, "XZ", [](const std::string& data) { return test::XzCompress(data); }});
#endif
#if QUARLEN_WITH_ZSTD
    cases.push_back({kMethodZstd, 0, "Zstandard",
                     [](const std::string& data) { return test::ZstdCompress(data); }});
#endif
    return cases;
}

// Seed 7 is fixed, so two calls with the same size give the same bytes and a failure repeats. The
// text is mostly short words that compress well, with an occasional run of up to 399 copies of one
// random byte.
std::string Sample(size_t size) {
    std::mt19937 rng(7);
    std::string out;
    while (out.size() < size) {
        out += "entry " + std::to_string(rng() % 500) + (rng() % 3 ? " of " : "\n");
        if (rng() % 50 == 0) out += std::string(rng() % 400, static_cast<char>(rng()));
    }
    // The last piece usually overshoots; resize cuts it off so the result is exactly size bytes
    // long.
    out.resize(size);
    return out;
}

TEST(MethodDecoders, WholeEntriesDecode) {
    for (const MethodCase& m : BuiltLibraryMethods()) {
        // Covers an empty entry, a one-byte entry and a large one. For each, the declared size
        // passed below is the input's own length.
        for (const std::string& input : {std::string(), std::string("x"), Sample(300000)}) {
            const test::DecodeResult result = test::DecodeMethod(
                m.method, m.flags, m.compress(input), static_cast<int64_t>(input.size()));
            EXPECT_EQ(result.error, "") << m.name << ", " << input.size() << " bytes";
            EXPECT_TRUE(result.output == input) << m.name << ", " << input.size() << " bytes";
        }
    }
}

TEST(MethodDecoders, CutEntriesEndWithAMessage) {
    const std::string input = Sample(100000);
    for (const MethodCase& m : BuiltLibraryMethods()) {
        const std::string data = m.compress(input);
        // Keeps 0 bytes (nothing at all), 3 bytes (a stub), half, and all but the last byte. Each
        // must end with a message and with fewer bytes than the input.
        for (const size_t kept : {size_t{0}, size_t{3}, data.size() / 2, data.size() - 1}) {
            const test::DecodeResult result = test::DecodeMethod(
                m.method, m.flags, data.substr(0, kept), static_cast<int64_t>(input.size()));
            // rfind with position 0 only matches at the start, so this asserts that the message
            // begins with the method's name followed by " data ".
            EXPECT_EQ(result.error.rfind(std::string(m.name) + " data ", 0), 0)
                << m.name << " cut to " << kept << ": " << result.error;
            EXPECT_LT(result.output.size(), input.size()) << m.name << " cut to " << kept;
        }
    }
}

// A corrupted stream either fails in the decoder or decodes to other bytes,
// which the entry's CRC then refuses.
TEST(MethodDecoders, CorruptedEntriesFailOrDiffer) {
    const std::string input = Sample(100000);
    for (const MethodCase& m : BuiltLibraryMethods()) {
        const std::string data = m.compress(input);
        // Corrupts a quarter in, halfway and at the second-to-last byte. XOR with 0x55 flips four
        // bits, so the byte always changes.
        for (const size_t at : {data.size() / 4, data.size() / 2, data.size() - 2}) {
            std::string corrupted = data;
            corrupted[at] = static_cast<char>(corrupted[at] ^ 0x55);
            const test::DecodeResult result = test::DecodeMethod(
                m.method, m.flags, corrupted, static_cast<int64_t>(input.size()));
            // Both outcomes pass. The test only requires that the entry does not come out
            // identical, and when a message is given, that it starts with the method's name.
            EXPECT_TRUE(!result.error.empty() || result.output != input)
                << m.name << " corrupted at " << at;
            if (!result.error.empty()) {
                EXPECT_EQ(result.error.rfind(m.name, 0), 0) << result.error;
            }
        }
    }
}

#if QUARLEN_WITH_LZMA
TEST(MethodDecoders, LzmaDictionaryAboveTheLimitIsRefused) {
    // Version 10.02, 5 bytes of properties: lc 3, lp 0, pb 2 and 4 GiB - 1.
    const std::string header("\x0A\x02\x05\x00\x5D\xFF\xFF\xFF\xFF", 9);
    // The 64 zero bytes after the header mean the refusal cannot come from the data running out.
    // The 1073741824 in the expected message is the limit in force when none is passed.
    const test::DecodeResult result =
        test::DecodeMethod(kMethodLzma, kFlagLzmaEndMarker, header + std::string(64, '\0'), 100);
    EXPECT_EQ(result.error,
              "LZMA data is damaged: its dictionary of 4294967295 bytes is larger than the limit "
              "of 1073741824 bytes");
}

// Each header fault must produce its own message: a wrong properties length, an lc/lp/pb byte out
// of range, and a header cut off after 5 bytes. The flags are 0 here.
TEST(MethodDecoders, LzmaHeaderFaultsAreNamed) {
    const struct {
        std::string data;
        const char* error;
    } cases[] = {
        {std::string("\x0A\x02\x04\x00\x5D\x00\x00\x01\x00", 9),
         "LZMA data is damaged: its header gives 4 bytes of properties instead of 5"},
        {std::string("\x0A\x02\x05\x00\xE1\x00\x00\x01\x00", 9),
         "LZMA data is damaged: its lc/lp/pb byte is out of range"},
        {std::string("\x0A\x02\x05\x00\x5D", 5), "LZMA data ends before its stream does"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::DecodeMethod(kMethodLzma, 0, c.data, 10).error, c.error);
}

TEST(MethodDecoders, LzmaWithoutEndMarkerEndsAtTheDeclaredSize) {
    // The stream carries a marker; an entry that does not announce it still
    // ends at its size (some writers leave the flag clear).
    const std::string input = Sample(5000);
    const test::DecodeResult result =
        test::DecodeMethod(kMethodLzma, 0, test::ZipLzmaCompress(input), 5000);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.output == input);
}

TEST(MethodDecoders, XzDictionaryAboveTheLimitIsRefused) {
    const std::string data = test::XzCompress("small", 9);  // preset 9: 64 MiB dictionary
    const test::DecodeResult result =
        test::DecodeMethod(kMethodXz, 0, data, 5, SIZE_MAX, uint64_t{8} << 20);
    EXPECT_EQ(result.error.rfind("XZ data is damaged: it needs ", 0), 0) << result.error;
    EXPECT_NE(result.error.find("more than the limit of 8388608 bytes"), std::string::npos);
    // The same bytes decode under the default limit, so the refusal above comes from the limit
    // alone and not from damaged data.
    EXPECT_EQ(test::DecodeMethod(kMethodXz, 0, data, 5).output, "small");
}

// Runs an XZ entry through the reader. A 1 MiB limit is below preset 6's 8 MiB dictionary, so the
// entry fails; the default limit lets it pass. The expected result is 1 only under the default.
TEST(MethodDecoders, TheReadersDictionaryLimitReachesItsDecoders) {
    test::ZipSpec spec;
    spec.entries = {test::Entry("a.txt", Sample(2000))};
    spec.entries[0].compressAs = kMethodXz;  // preset 6: an 8 MiB dictionary
    test::TempDir dir;
    test::WriteFile(dir.File("a.zip"), test::BuildZip(spec));
    for (const uint64_t limit : {uint64_t{1} << 20, kDefaultDictionaryLimit}) {
        TZipReader reader;
        reader.SetZipName(dir.File("a.zip"));
        reader.SetDestDir(dir.File("out"));
        reader.TestOnly = true;
        reader.DoAll = true;
        reader.MaxDictionarySize = limit;
        bool damaged = false;
        // Records DataDamaged at the moment the CRC callback fires, which shows that the refused
        // dictionary is reported as damaged data.
        reader.OnBadCRC = [&](TObject*, int32_t, int32_t, int) { damaged = reader.DataDamaged; };
        EXPECT_EQ(reader.ExtractSelected(), limit == kDefaultDictionaryLimit ? 1 : 0) << limit;
        EXPECT_EQ(damaged, limit != kDefaultDictionaryLimit) << limit;
    }
}
#endif

#if QUARLEN_WITH_ZSTD
// A frame of unknown content size declares its window (2^windowLog bytes).
std::string ZstdFrameWithWindowLog(const std::string& input, int windowLog) {
    // Sets the window to 2^windowLog and clears the content-size flag, so the frame header carries
    // no size from which a decoder could shrink its window.
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, windowLog);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    // The buffer gets compressBound plus 64 bytes, so a single ZSTD_e_end call can flush
    // everything. Its return of 0 confirms that nothing was left behind.
    std::string out(ZSTD_compressBound(input.size()) + 64, '\0');
    ZSTD_inBuffer in = {input.data(), input.size(), 0};
    ZSTD_outBuffer outBuffer = {out.data(), out.size(), 0};
    // Given in two calls, the size is not known when the frame starts, so
    // the window is not shrunk to fit it.
    ZSTD_compressStream2(context, &outBuffer, &in, ZSTD_e_continue);
    EXPECT_EQ(ZSTD_compressStream2(context, &outBuffer, &in, ZSTD_e_end), 0u);
    ZSTD_freeCCtx(context);
    out.resize(outBuffer.pos);
    return out;
}

TEST(MethodDecoders, ZstdWindowAboveTheLimitIsRefused) {
    const std::string input = Sample(3000);
    // windowLog 24 gives a 16 MiB window, against a limit of 1 << 20 = 1048576 bytes.
    const std::string data = ZstdFrameWithWindowLog(input, 24);
    const test::DecodeResult refused =
        test::DecodeMethod(kMethodZstd, 0, data, 3000, SIZE_MAX, uint64_t{1} << 20);
    EXPECT_EQ(refused.error,
              "Zstandard data is damaged: its window is larger than the limit of 1048576 bytes");
    // The default limit accepts the same frame.
    EXPECT_TRUE(test::DecodeMethod(kMethodZstd, 0, data, 3000).output == input);
}

TEST(MethodDecoders, ZstdFramesOneAfterAnotherMakeOneEntry) {
    const std::string first = Sample(40000), second = "and a second frame";
    const std::string data = test::ZstdCompress(first) + test::ZstdCompress(second);
    const test::DecodeResult result =
        test::DecodeMethod(kMethodZstd, 0, data, static_cast<int64_t>(first.size() + 18));
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.output == first + second);
}
#endif

}  // namespace
}  // namespace quarlen
