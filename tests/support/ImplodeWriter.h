// Builds imploded streams for tests and benchmarks: the code-length
// descriptions, then literals and matches coded with the canonical codes of
// those lengths, every code bit inverted as the format stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DecoderHarness.h"

namespace quarlen::test {

class ImplodeWriter {
  public:
    ImplodeWriter(bool threeTrees, bool dictionary8K)
        : ThreeTrees(threeTrees), Dictionary8K(dictionary8K) {}

    // Code lengths; flat codes by default (every code the same length).
    std::vector<uint8_t> LiteralLengths = std::vector<uint8_t>(256, 8);
    std::vector<uint8_t> LengthLengths = std::vector<uint8_t>(64, 6);
    std::vector<uint8_t> DistanceLengths = std::vector<uint8_t>(64, 6);

    // The flag bits of the entry's general-purpose field.
    uint16_t Flags() const { return (Dictionary8K ? 2 : 0) | (ThreeTrees ? 4 : 0); }

    ImplodeWriter& Literal(uint8_t b) {
        FBits.Put(1, 1);
        if (ThreeTrees)
            PutSymbol(LiteralLengths, b);
        else
            FBits.PutByte(b);
        return *this;
    }
    ImplodeWriter& Literals(const std::string& text) {
        for (char c : text) Literal(static_cast<uint8_t>(c));
        return *this;
    }
    // distance 1..4096 or 8192; length 2..320 (two trees) or 3..321 (three).
    ImplodeWriter& Match(uint32_t distance, uint32_t length) {
        const unsigned lowBits = Dictionary8K ? 7 : 6;
        FBits.Put(0, 1).Put((distance - 1) & ((1u << lowBits) - 1), lowBits);
        PutSymbol(DistanceLengths, (distance - 1) >> lowBits);
        const uint32_t symbol = length - (ThreeTrees ? 3 : 2);
        if (symbol < 63) {
            PutSymbol(LengthLengths, symbol);
        } else {
            PutSymbol(LengthLengths, 63);
            FBits.PutByte(static_cast<uint8_t>(symbol - 63));
        }
        return *this;
    }

    std::string Bytes() const {
        std::string out;
        if (ThreeTrees) out += Description(LiteralLengths);
        return out + Description(LengthLengths) + Description(DistanceLengths) + FBits.Bytes();
    }

    // Runs of equal lengths, at most 16 a byte, behind a count of bytes.
    static std::string Description(const std::vector<uint8_t>& lengths) {
        std::string runs;
        for (size_t i = 0; i < lengths.size();) {
            size_t run = 1;
            while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
            runs += static_cast<char>(((run - 1) << 4) | (lengths[i] - 1));
            i += run;
        }
        return static_cast<char>(runs.size() - 1) + runs;
    }

    bool ThreeTrees, Dictionary8K;

  private:
    // Canonical code: by length, then symbol; written first bit first, inverted.
    static std::vector<uint32_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
        std::vector<uint32_t> codes(lengths.size());
        uint32_t code = 0;
        for (unsigned length = 1; length <= 16; ++length, code <<= 1)
            for (size_t v = 0; v < lengths.size(); ++v)
                if (lengths[v] == length) codes[v] = code++;
        return codes;
    }
    void PutSymbol(const std::vector<uint8_t>& lengths, uint32_t symbol) {
        // The lengths are fixed once writing starts.
        if (FCodes[0].empty()) {
            FCodes[0] = CanonicalCodes(LiteralLengths);
            FCodes[1] = CanonicalCodes(LengthLengths);
            FCodes[2] = CanonicalCodes(DistanceLengths);
        }
        const std::vector<uint32_t>& codes =
            &lengths == &LiteralLengths ? FCodes[0]
                                        : (&lengths == &LengthLengths ? FCodes[1] : FCodes[2]);
        const unsigned length = lengths[symbol];
        FBits.PutCode(~codes[symbol] & ((1u << length) - 1), length);
    }

    std::vector<uint32_t> FCodes[3];
    BitWriter FBits;
};

}  // namespace quarlen::test
