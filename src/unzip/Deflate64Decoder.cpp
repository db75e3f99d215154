// Method 9, Deflate64 ("enhanced deflate"): deflate with a 64 KiB window,
// length code 285 taking 16 extra bits (lengths 3..65538) and distance codes
// 30 and 31 (up to 65536 back). No packaged library decodes it, so this is
// our own, with plain deflate as a variant of the same code.
//
// The decoder is resumable between symbols: it keeps the input it has not
// used in a buffer of its own, marks where each symbol (or block header)
// starts, and when the input ends inside one it steps back to the mark and
// asks for more. Output goes into a window of 64 KiB of history plus a large
// work area, so matches are copied without wrapping; the work area is handed
// to the caller's blocks and then slid down to its last 64 KiB. Unlike the
// inflate back ends it takes the input bytes behind the end of the stream
// too; the extraction loop has no use for them.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Deflate64Tables.h"
#include "MethodDecoders.h"
#include "PrefixCodeTable.h"

namespace quarlen {

namespace {

constexpr uint32_t kHistory = 65536;  // the longest distance
constexpr uint32_t kWorkArea = uint32_t{1} << 20;
constexpr uint32_t kLongestMatch = 65538;  // length code 285 with 16 extra bits
constexpr uint32_t kCopySlack = 16;        // match copies run up to 7 bytes long
constexpr uint32_t kWindowSize = kHistory + kWorkArea + kLongestMatch + kCopySlack;
constexpr size_t kInputCapacity = 65536;
constexpr size_t kInputSlack = 8;  // 64-bit loads near the end stay inside

enum class Stage { BlockHeader, Stored, Codes, Done };

// How a step of decoding ended.
enum class Step { Continue, NeedInput, WindowFull, Damaged };

// The bits the decoder has taken from its input, first bit in bit 0.
struct BitCursor {
    uint64_t bits = 0;
    unsigned count = 0;
    size_t inPos = 0;
};

class Deflate64Decoder final : public Inflater {
  public:
    explicit Deflate64Decoder(bool enhanced)
        : FCodes(enhanced ? kDeflate64Codes : kDeflateCodes),
          FWindow(new uint8_t[kWindowSize]),
          FInput(new uint8_t[kInputCapacity + kInputSlack]()),
          FTables(std::make_unique<Tables>()) {}

    void Reset() override {
        FStage = Stage::BlockHeader;
        FFinalBlock = false;
        FCursor = {};
        FInEnd = 0;
        FOutPos = 0;
        FDelivered = 0;
        FStoredLeft = 0;
        FReason = nullptr;
    }

    InflateStatus Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                          size_t& outAvail) override;

    std::string DamageReason() const override { return FReason ? FReason : ""; }

  private:
    struct Tables {
        PrefixCodeTable LiteralLength, Distance, CodeLength;
    };

    void Deliver(uint8_t*& out, size_t& outAvail);
    size_t Absorb(const uint8_t*& in, size_t& inAvail);
    Step Run();
    Step Damaged(const char* reason) {
        FReason = reason;
        return Step::Damaged;
    }

    Step ReadBlockHeader();
    Step ReadStoredHeader(BitCursor& c);
    Step ReadDynamicTables(BitCursor& c);
    Step ReadCodeLengths(BitCursor& c, uint8_t* lengths, int total);
    Step BuildCode(PrefixCodeTable& table, uint8_t* lengths, int count, int lookupBits,
                   const char* reason);
    void BuildFixedCodes();
    Step CopyStored();
    Step DecodeCodes();

    void Refill(BitCursor& c) const;
    static bool Have(const BitCursor& c, unsigned bitCount) { return c.count >= bitCount; }
    static uint32_t Take(BitCursor& c, unsigned bitCount) {
        const uint32_t value = static_cast<uint32_t>(c.bits & ((uint64_t{1} << bitCount) - 1));
        c.bits >>= bitCount;
        c.count -= bitCount;
        return value;
    }
    void CopyMatch(uint32_t distance, uint32_t length);

    const DeflateCodes& FCodes;
    std::unique_ptr<uint8_t[]> FWindow;
    std::unique_ptr<uint8_t[]> FInput;
    std::unique_ptr<Tables> FTables;
    Stage FStage = Stage::BlockHeader;
    bool FFinalBlock = false;
    BitCursor FCursor;
    size_t FInEnd = 0;
    uint32_t FOutPos = 0;     // the window's bytes [0, FOutPos) are output
    uint32_t FDelivered = 0;  // those before this are in the caller's blocks
    uint32_t FStoredLeft = 0;
    const char* FReason = nullptr;
};

InflateStatus Deflate64Decoder::Inflate(const uint8_t*& in, size_t& inAvail, uint8_t*& out,
                                        size_t& outAvail) {
    if (FReason != nullptr) return InflateStatus::DataError;
    bool progressed = false;
    for (;;) {
        const size_t outBefore = outAvail;
        Deliver(out, outAvail);
        progressed |= outAvail != outBefore;
        if (FDelivered < FOutPos) break;  // the caller's block is full
        if (FStage == Stage::Done) return InflateStatus::StreamEnd;
        if (FOutPos >= kHistory + kWorkArea) {  // all handed over: keep the history only
            std::memmove(FWindow.get(), FWindow.get() + FOutPos - kHistory, kHistory);
            FOutPos = FDelivered = kHistory;
        }
        const size_t absorbed = Absorb(in, inAvail);
        progressed |= absorbed > 0;
        const uint32_t outPosBefore = FOutPos;
        const Step step = Run();
        if (step == Step::Damaged) return InflateStatus::DataError;
        const bool decoded = FOutPos != outPosBefore || FStage == Stage::Done;
        if (step == Step::NeedInput && inAvail == 0 && !decoded) break;
        if (step == Step::NeedInput && absorbed == 0 && !decoded) break;
    }
    return progressed ? InflateStatus::Ok : InflateStatus::BufError;
}

void Deflate64Decoder::Deliver(uint8_t*& out, size_t& outAvail) {
    const size_t count = std::min<size_t>(FOutPos - FDelivered, outAvail);
    if (count == 0) return;
    std::memcpy(out, FWindow.get() + FDelivered, count);
    FDelivered += static_cast<uint32_t>(count);
    out += count;
    outAvail -= count;
}

// Moves the unused input to the front of the buffer and appends what fits
// of the caller's block.
size_t Deflate64Decoder::Absorb(const uint8_t*& in, size_t& inAvail) {
    const size_t unused = FInEnd - FCursor.inPos;
    std::memmove(FInput.get(), FInput.get() + FCursor.inPos, unused);
    FCursor.inPos = 0;
    FInEnd = unused;
    const size_t taken = std::min(inAvail, kInputCapacity - FInEnd);
    if (taken > 0) std::memcpy(FInput.get() + FInEnd, in, taken);
    FInEnd += taken;
    in += taken;
    inAvail -= taken;
    return taken;
}

// Decodes until the input runs short, the work area is full or the stream
// ends.
Step Deflate64Decoder::Run() {
    for (;;) {
        Step step = Step::Continue;
        switch (FStage) {
            case Stage::BlockHeader:
                step = ReadBlockHeader();
                break;
            case Stage::Stored:
                step = CopyStored();
                break;
            case Stage::Codes:
                step = DecodeCodes();
                break;
            case Stage::Done:
                return Step::Continue;
        }
        if (step != Step::Continue) return step;
    }
}

// Tops the bit buffer up to at least 56 bits while input lasts: eight bytes
// at a time where eight are there, else byte by byte. A wide refill also
// leaves the next input bits above the count; they are the same bits a later
// refill puts there, so they do no harm until the input is read otherwise.
void Deflate64Decoder::Refill(BitCursor& c) const {
    if (FInEnd - c.inPos >= 8) {
        uint64_t word = 0;
        std::memcpy(&word, FInput.get() + c.inPos, 8);  // little-endian hosts
        c.bits |= word << c.count;
        c.inPos += (63 - c.count) >> 3;
        c.count |= 56;
        return;
    }
    while (c.count <= 56 && c.inPos < FInEnd) {
        c.bits |= static_cast<uint64_t>(FInput[c.inPos++]) << c.count;
        c.count += 8;
    }
}

// BFINAL and BTYPE, then what the block type puts before its data. The whole
// header is read again from its start when the input ends inside it.
Step Deflate64Decoder::ReadBlockHeader() {
    BitCursor c = FCursor;
    Refill(c);
    if (!Have(c, 3)) return Step::NeedInput;
    const bool final = Take(c, 1) != 0;
    Step step = Step::Continue;
    switch (Take(c, 2)) {
        case 0:
            step = ReadStoredHeader(c);
            break;
        case 1:
            BuildFixedCodes();
            FStage = Stage::Codes;
            break;
        case 2:
            step = ReadDynamicTables(c);
            break;
        default:
            return Damaged("invalid block type");
    }
    if (step != Step::Continue) return step;
    FFinalBlock = final;
    FCursor = c;
    return Step::Continue;
}

// LEN and its complement NLEN, from the next byte boundary.
Step Deflate64Decoder::ReadStoredHeader(BitCursor& c) {
    Take(c, c.count % 8);
    Refill(c);
    if (!Have(c, 32)) return Step::NeedInput;
    const uint32_t length = Take(c, 16);
    if (Take(c, 16) != (~length & 0xFFFF)) return Damaged("invalid stored block lengths");
    FStoredLeft = length;
    FStage = Stage::Stored;
    return Step::Continue;
}

// A stored block's bytes: those already in the bit buffer (whole bytes, as
// the block starts on a byte boundary), then straight from the input.
Step Deflate64Decoder::CopyStored() {
    BitCursor& c = FCursor;
    while (FStoredLeft > 0) {
        if (FOutPos >= kHistory + kWorkArea) return Step::WindowFull;
        if (c.count >= 8) {
            FWindow[FOutPos++] = static_cast<uint8_t>(Take(c, 8));
            --FStoredLeft;
            continue;
        }
        c.bits = 0;  // drop the bits a wide refill loaded beyond the count
        const size_t count = std::min<size_t>(
            {FStoredLeft, FInEnd - c.inPos, kHistory + kWorkArea - size_t{FOutPos}});
        if (count == 0) return Step::NeedInput;
        std::memcpy(FWindow.get() + FOutPos, FInput.get() + c.inPos, count);
        c.inPos += count;
        FOutPos += static_cast<uint32_t>(count);
        FStoredLeft -= static_cast<uint32_t>(count);
    }
    FStage = FFinalBlock ? Stage::Done : Stage::BlockHeader;
    return Step::Continue;
}

void Deflate64Decoder::BuildFixedCodes() {
    uint8_t lengths[kLiteralLengthSymbols + kDistanceSymbols];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + kLiteralLengthSymbols, 8);
    std::fill(lengths + kLiteralLengthSymbols, lengths + kLiteralLengthSymbols + kDistanceSymbols,
              5);
    // Both codes are complete; symbols 286, 287 (and plain deflate's
    // distances 30, 31) decode to values the decoding loop refuses.
    FTables->LiteralLength.Build(lengths, kLiteralLengthSymbols, nullptr, nullptr,
                                 kLiteralLengthLookupBits);
    FTables->Distance.Build(lengths + kLiteralLengthSymbols, kDistanceSymbols, nullptr, nullptr,
                            kDistanceLookupBits);
}

// HLIT, HDIST, HCLEN; the code-length code; then the lengths of both codes.
Step Deflate64Decoder::ReadDynamicTables(BitCursor& c) {
    Refill(c);
    if (!Have(c, 14)) return Step::NeedInput;
    const int literalCount = static_cast<int>(Take(c, 5)) + 257;
    const int distanceCount = static_cast<int>(Take(c, 5)) + 1;
    const int codeLengthCount = static_cast<int>(Take(c, 4)) + 4;
    if (literalCount > kLiteralLengthUsed || distanceCount > FCodes.distanceCodes)
        return Damaged("too many length or distance symbols");
    uint8_t codeLengthLengths[kCodeLengthSymbols] = {};
    for (int i = 0; i < codeLengthCount; ++i) {
        Refill(c);
        if (!Have(c, 3)) return Step::NeedInput;
        codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(Take(c, 3));
    }
    if (FTables->CodeLength.Build(codeLengthLengths, kCodeLengthSymbols, nullptr, nullptr, 7) !=
        PrefixCodeStatus::Complete)
        return Damaged("invalid code lengths set");
    // Two spare places for the symbols that complete a code of one or no codes.
    uint8_t lengths[kLiteralLengthUsed + kDistanceSymbols + 2];
    const Step step = ReadCodeLengths(c, lengths, literalCount + distanceCount);
    if (step != Step::Continue) return step;
    if (lengths[256] == 0) return Damaged("invalid code -- missing end-of-block");
    uint8_t distanceLengths[kDistanceSymbols + 2];
    std::copy(lengths + literalCount, lengths + literalCount + distanceCount, distanceLengths);
    if (BuildCode(FTables->LiteralLength, lengths, literalCount, kLiteralLengthLookupBits,
                  "invalid literal/lengths set") != Step::Continue ||
        BuildCode(FTables->Distance, distanceLengths, distanceCount, kDistanceLookupBits,
                  "invalid distances set") != Step::Continue)
        return Step::Damaged;
    FStage = Stage::Codes;
    return Step::Continue;
}

// The run-length coded lengths of both codes: 0..15 a length, 16 repeats the
// last one 3..6 times, 17 and 18 give 3..10 and 11..138 zeros.
Step Deflate64Decoder::ReadCodeLengths(BitCursor& c, uint8_t* lengths, int total) {
    for (int filled = 0; filled < total;) {
        Refill(c);
        const PrefixCodeEntry& e = FTables->CodeLength.Decode(static_cast<uint32_t>(c.bits));
        const unsigned extraBits = e.Value < 16 ? 0 : e.Value == 16 ? 2 : e.Value == 17 ? 3 : 7;
        if (!Have(c, e.Bits + extraBits)) return Step::NeedInput;
        Take(c, e.Bits);
        if (e.Value < 16) {
            lengths[filled++] = static_cast<uint8_t>(e.Value);
            continue;
        }
        if (e.Value == 16 && filled == 0) return Damaged("invalid bit length repeat");
        const uint8_t repeated = e.Value == 16 ? lengths[filled - 1] : 0;
        const int base = e.Value == 16 ? 3 : e.Value == 17 ? 3 : 11;
        const int count = base + static_cast<int>(Take(c, extraBits));
        if (filled + count > total) return Damaged("invalid bit length repeat");
        std::fill(lengths + filled, lengths + filled + count, repeated);
        filled += count;
    }
    return Step::Continue;
}

// A code with a single code of one bit, or none (all literals), is allowed:
// spare symbols of one bit complete it, and decode to values the decoding
// loop refuses. Any other incomplete code is damage.
Step Deflate64Decoder::BuildCode(PrefixCodeTable& table, uint8_t* lengths, int count,
                                 int lookupBits, const char* reason) {
    const PrefixCodeStatus status = table.Build(lengths, count, nullptr, nullptr, lookupBits);
    if (status == PrefixCodeStatus::Complete) return Step::Continue;
    if (status != PrefixCodeStatus::Incomplete) return Damaged(reason);
    const int used = static_cast<int>(
        std::count_if(lengths, lengths + count, [](uint8_t length) { return length != 0; }));
    if (used > 1 || (used == 1 && *std::max_element(lengths, lengths + count) != 1))
        return Damaged(reason);
    const int spare = 2 - used;
    uint16_t values[kLiteralLengthUsed + 2];
    for (int v = 0; v < count; ++v) values[v] = static_cast<uint16_t>(v);
    for (int v = count; v < count + spare; ++v) {
        values[v] = kInvalidSymbol;
        lengths[v] = 1;
    }
    if (table.Build(lengths, count + spare, values, nullptr, lookupBits) !=
        PrefixCodeStatus::Complete)
        return Damaged(reason);
    return Step::Continue;
}

void Deflate64Decoder::CopyMatch(uint32_t distance, uint32_t length) {
    uint8_t* target = FWindow.get() + FOutPos;
    const uint8_t* source = target - distance;
    FOutPos += length;
    if (distance >= 8) {
        // Eight bytes at a time: each chunk's source is complete before it
        // is read, and the last one may run up to seven bytes long.
        for (uint32_t i = 0; i < length; i += 8) std::memcpy(target + i, source + i, 8);
    } else if (distance == 1) {
        std::memset(target, *source, length);
    } else {
        for (uint32_t i = 0; i < length; ++i) target[i] = source[i];
    }
}

// The compressed block's symbols until its end-of-block code. Each symbol
// is decoded on a copy of the cursor and committed once it is complete, so
// input that ends inside one leaves the cursor at its start.
Step Deflate64Decoder::DecodeCodes() {
    const PrefixCodeTable& literals = FTables->LiteralLength;
    const PrefixCodeTable& distances = FTables->Distance;
    BitCursor c = FCursor;
    Step step = Step::Continue;
    for (;;) {
        if (FOutPos >= kHistory + kWorkArea) {
            step = Step::WindowFull;
            break;
        }
        Refill(c);
        const PrefixCodeEntry& e = literals.Decode(static_cast<uint32_t>(c.bits));
        if (!Have(c, e.Bits)) {
            step = Step::NeedInput;
            break;
        }
        Take(c, e.Bits);
        const uint32_t symbol = e.Value;
        if (symbol < 256) {
            FWindow[FOutPos++] = static_cast<uint8_t>(symbol);
            FCursor = c;
            continue;
        }
        if (symbol == 256) {
            FCursor = c;
            FStage = FFinalBlock ? Stage::Done : Stage::BlockHeader;
            return Step::Continue;
        }
        if (symbol >= kLiteralLengthUsed) return Damaged("invalid literal/length code");
        const DeflateCodes::Code& length = FCodes.lengths[symbol - 257];
        if (!Have(c, length.extraBits)) {
            step = Step::NeedInput;
            break;
        }
        const uint32_t matchLength = length.base + Take(c, length.extraBits);
        Refill(c);
        const PrefixCodeEntry& d = distances.Decode(static_cast<uint32_t>(c.bits));
        if (d.Value >= FCodes.distanceCodes && Have(c, d.Bits))
            return Damaged("invalid distance code");
        const DeflateCodes::Code& distanceCode =
            FCodes.distances[std::min<int>(d.Value, kDistanceSymbols - 1)];
        if (!Have(c, d.Bits + distanceCode.extraBits)) {
            step = Step::NeedInput;
            break;
        }
        Take(c, d.Bits);
        const uint32_t distance = distanceCode.base + Take(c, distanceCode.extraBits);
        if (distance > FOutPos) return Damaged("invalid distance too far back");
        CopyMatch(distance, matchLength);
        FCursor = c;
    }
    return step;
}

}  // namespace

std::unique_ptr<Inflater> MakeDeflate64Decoder(bool enhanced) {
    return std::make_unique<Deflate64Decoder>(enhanced);
}

void Inflate64Entry(ExtractState& state) {
    Deflate64Decoder decoder(true);
    DecodeStreamEntry(state, decoder, "Deflate64");
}

}  // namespace quarlen
