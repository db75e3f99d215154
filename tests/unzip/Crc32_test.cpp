/*
 * Checks the CRC-32 routines against fixed expected values, against zlib's lookup table, and
 * against each other. The table-driven UpdateCrc32 and the one-byte-at-a-time UpdateCrc32Bytewise
 * must agree on whole buffers, on buffers fed in pieces of several sizes, and at every start
 * offset and length up to a bound. Each call takes the running CRC as its first argument and
 * returns the updated one. A CRC therefore starts from 0, and chaining calls over consecutive
 * pieces must give the CRC of the whole buffer.
 */
#include "Crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string_view>
#include <vector>

namespace quarlen {
namespace {

// Starts from 0, the value a new CRC begins with, so the result is the CRC of text alone.
uint32_t CrcOf(std::string_view text) {
    return UpdateCrc32(0, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(Crc32Test, KnownValues) {
    struct Case {
        std::string_view text;
        uint32_t crc;
    };
    const Case cases[] = {
        {"", 0},
        {"a", 0xE8B7BE43},
        {"123456789", 0xCBF43926},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339},
    };
    // Both routines are held to the same expected value, and the empty string must leave the
    // starting 0 unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(CrcOf(c.text), c.crc) << c.text;
        EXPECT_EQ(
            UpdateCrc32Bytewise(0, reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),
            c.crc)
            << c.text;
    }
}

TEST(Crc32Test, TableIsTheZipTable) {
    const z_crc_t* zlibTable = get_crc_table();
    // Compares entry by entry over the whole of kCrcTable, reading zlib's table at the same
    // indexes.
    for (size_t n = 0; n < kCrcTable.size(); ++n) EXPECT_EQ(kCrcTable[n], zlibTable[n]) << n;
}

TEST(Crc32Test, PiecesGiveTheCrcOfTheWhole) {
    std::mt19937 rng(7);
    std::vector<uint8_t> data(200000);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const uint32_t whole = UpdateCrc32(0, data.data(), data.size());
    EXPECT_EQ(whole, UpdateCrc32Bytewise(0, data.data(), data.size()));
    for (const size_t piece : {size_t{1}, size_t{7}, size_t{64}, size_t{32768}, size_t{99999}}) {
        uint32_t fast = 0, bytewise = 0;
        // The last piece is shorter when the size is not a multiple of piece. With piece 7, 200000
        // = 28571 * 7 + 3, so the final call gets 3 bytes.
        for (size_t pos = 0; pos < data.size(); pos += piece) {
            const size_t n = std::min(piece, data.size() - pos);
            fast = UpdateCrc32(fast, data.data() + pos, n);
            bytewise = UpdateCrc32Bytewise(bytewise, data.data() + pos, n);
        }
        EXPECT_EQ(fast, whole) << piece;
        EXPECT_EQ(bytewise, whole) << piece;
    }
}

TEST(Crc32Test, FastMatchesBytewiseAtEveryLengthAndAlignment) {
    std::vector<uint8_t> data(600);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 131 + 17);
    for (size_t offset = 0; offset < 16; ++offset) {
        // Offsets 0..15 give every start position modulo 16, and sizes run from 0 until the end
        // reaches byte 520. The nonzero starting value also checks that the running CRC is carried
        // in, not just a fresh one.
        for (size_t size = 0; offset + size <= 520; ++size) {
            ASSERT_EQ(UpdateCrc32(0x12345678, data.data() + offset, size),
                      UpdateCrc32Bytewise(0x12345678, data.data() + offset, size))
                << offset << " " << size;
        }
    }
}

}  // namespace
}  // namespace quarlen
