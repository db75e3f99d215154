/*
 * Checks the traditional ZIP cipher against sample archives and against a round trip of its own.
 * DecryptEntry stands in for the reader. It deciphers an entry's encryption header with a fresh
 * ZipCryptoKeys and derives the check byte that the header should end with. It then uses the same
 * keys to decipher the following data in blocks, inflates deflated entries and takes the CRC. The
 * keys carry their state from the header into the data, so the header must be deciphered first.
 * The tests compare the check byte, the size and the CRC with what the archive's directory
 * declares.
 */
#include "ZipCrypto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Crc32.h"
#include "Inflater.h"
#include "TestSupport.h"
#include "ZipSampleEntries.h"

namespace quarlen {
namespace {

using Data = std::vector<uint8_t>;

// The two check bytes are kept apart so that callers can tell a failed header check from garbage
// data that passed it.
struct Decrypted {
    uint8_t headerCheckByte = 0;
    uint8_t expectedCheckByte = 0;
    Data plain;  // the entry's data after the header, deciphered and inflated
    uint32_t crc = 0;
};

// Stands in for the reader: header check, then the data deciphered block by
// block (stored entries as they are written, deflated ones as they are read).
Decrypted DecryptEntry(const std::string& archive, const test::SampleEntry& e,
                       std::string_view password) {
    Decrypted result;
    const auto* start = reinterpret_cast<const uint8_t*>(archive.data()) + e.dataOffset;
    uint8_t header[kEncryptionHeaderSize];
    std::copy(start, start + kEncryptionHeaderSize, header);
    ZipCryptoKeys keys;
    // The returned byte is the header's last deciphered byte. The keys are left advanced past the
    // header, ready for the data.
    result.headerCheckByte = DecryptEncryptionHeader(keys, password, header);
    // Flag bit 3 (sizes in a data descriptor) switches the check from the CRC's high byte to the
    // DOS time's high byte. For example, CRC 0xAB123456 gives 0xAB, and time 0x7C00 gives 0x7C.
    result.expectedCheckByte = EncryptionCheckByte(e.crc, e.localDosTime, (e.flags & 8) != 0);

    // compressedSize counts the header too, so the data runs from behind the header to start +
    // compressedSize.
    Data data(start + kEncryptionHeaderSize, start + e.compressedSize);
    // Deciphering in 5000-byte pieces shows that key state carries across calls. For example,
    // 12345 bytes are done as 5000, 5000 and 2345.
    for (size_t pos = 0; pos < data.size(); pos += 5000)
        keys.DecryptBuffer(data.data() + pos, std::min<size_t>(5000, data.size() - pos));
    if (e.method == 8) {
        const auto inflater = MakeInflater();
        // One spare byte of room means an entry that inflates longer than declared ends up the
        // wrong size instead of being cut to fit.
        result.plain.resize(e.uncompressedSize + 1);
        const uint8_t* in = data.data();
        size_t inAvail = data.size();
        uint8_t* out = result.plain.data();
        size_t outAvail = result.plain.size();
        // Anything short of the stream's end empties plain, so the size check fails.
        if (inflater->Inflate(in, inAvail, out, outAvail) != InflateStatus::StreamEnd)
            result.plain.clear();
        else
            result.plain.resize(result.plain.size() - outAvail);
    } else {
        result.plain = data;
    }
    result.crc = UpdateCrc32(0, result.plain.data(), result.plain.size());
    return result;
}

struct Sample {
    const char* file;
    const char* password;
};
const Sample kSamples[] = {
    {"zipcrypto-stored-8files-pwtest.zip", "test"},
    {"zipcrypto-deflate-pw12345678.zip", "12345678"},
    {"zipcrypto-stored-dd-pwpass1.zip", "pass1"},  // data descriptors: time check byte
    {"zipcrypto-deflate-dd-pw12345678.zip", "12345678"},
    {"zipcrypto-libzip-pw1234.zip", "1234"},
};

TEST(ZipCryptoTest, DecryptsSampleEntries) {
    int checked = 0;
    for (const Sample& s : kSamples) {
        const std::string archive = test::ReadFile(test::FixturePath(s.file));
        const auto entries = test::SampleEntries(archive);
        ASSERT_FALSE(entries.empty()) << s.file;
        for (const test::SampleEntry& e : entries) {
            // Bit 0 of the flags marks an encrypted entry; all others are skipped.
            if ((e.flags & 1) == 0) continue;  // folders
            SCOPED_TRACE(std::string(s.file) + ": " + e.name);
            ++checked;
            const Decrypted d = DecryptEntry(archive, e, s.password);
            EXPECT_EQ(d.headerCheckByte, d.expectedCheckByte);
            EXPECT_TRUE(
                EncryptionHeaderAccepted(d.headerCheckByte, d.expectedCheckByte, s.password));
            EXPECT_EQ(d.plain.size(), e.uncompressedSize);
            EXPECT_EQ(d.crc, e.crc);
        }
    }
    // A lower bound keeps the test from passing with nothing checked.
    EXPECT_GE(checked, 10);
}

TEST(ZipCryptoTest, DataDescriptorEntriesAreCheckedAgainstTheTime) {
    const std::string archive =
        test::ReadFile(test::FixturePath("zipcrypto-stored-dd-pwpass1.zip"));
    for (const test::SampleEntry& e : test::SampleEntries(archive)) {
        ASSERT_TRUE(e.flags & 8);
        const Decrypted d = DecryptEntry(archive, e, "pass1");
        EXPECT_EQ(d.headerCheckByte, e.localDosTime >> 8) << e.name;
    }
    EXPECT_EQ(EncryptionCheckByte(0xAB123456, 0x7C00, true), 0x7C);
    EXPECT_EQ(EncryptionCheckByte(0xAB123456, 0x7C00, false), 0xAB);
}

TEST(ZipCryptoTest, WrongPasswordsFailTheHeaderCheckOrTheCrc) {
    const std::string archive =
        test::ReadFile(test::FixturePath("zipcrypto-stored-8files-pwtest.zip"));
    const auto entries = test::SampleEntries(archive);
    ASSERT_FALSE(entries.empty());
    int passedHeader = 0, failedHeader = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::string password = "wrong" + std::to_string(i);
        const test::SampleEntry& e = entries[i % entries.size()];
        const Decrypted d = DecryptEntry(archive, e, password);
        if (d.headerCheckByte != d.expectedCheckByte) {
            ++failedHeader;
            continue;
        }
        // About one wrong password in 256 gets through the one-byte check;
        // the data then deciphers to garbage.
        ++passedHeader;
        // An empty entry's CRC is 0 whatever the password, so only entries with data can show
        // garbage.
        if (e.uncompressedSize > 0) {
            EXPECT_NE(d.crc, e.crc) << password;
        }
    }
    // With 2000 tries and about 1 in 256 passing, roughly 8 are expected through. Both bounds
    // leave wide room.
    EXPECT_GT(failedHeader, 1900);
    EXPECT_GT(passedHeader, 0);
}

TEST(ZipCryptoTest, EmptyPasswordIsNeverAccepted) {
    EXPECT_FALSE(EncryptionHeaderAccepted(0x5A, 0x5A, ""));
    EXPECT_TRUE(EncryptionHeaderAccepted(0x5A, 0x5A, "x"));
    EXPECT_FALSE(EncryptionHeaderAccepted(0x5A, 0x5B, "x"));
}

TEST(ZipCryptoTest, EncryptThenDecryptRoundTrips) {
    const std::string password = std::string("p\0w\xff", 4);  // any bytes count
    Data plain(1000);
    for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
    Data header = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xC3};

    ZipCryptoKeys writer;
    writer.Init(password);
    Data stream = header;
    stream.insert(stream.end(), plain.begin(), plain.end());
    writer.EncryptBuffer(stream.data(), stream.size());
    ASSERT_NE(Data(stream.begin() + 12, stream.end()), plain);

    ZipCryptoKeys reader;
    EXPECT_EQ(DecryptEncryptionHeader(
                  reader, password,
                  std::span<uint8_t, kEncryptionHeaderSize>(stream.data(), kEncryptionHeaderSize)),
              0xC3);
    // 12 + 500 = 512, so the byte-by-byte loop picks up exactly where the buffer call stopped.
    // Both paths must share the key state.
    reader.DecryptBuffer(stream.data() + 12, 500);
    for (size_t i = 512; i < stream.size(); ++i) stream[i] = reader.DecryptByte(stream[i]);
    EXPECT_EQ(Data(stream.begin() + 12, stream.end()), plain);
    // A password differs from its prefix (no terminator is mixed in).
    ZipCryptoKeys prefix;
    prefix.Init("p");
    EXPECT_NE(prefix.Key0, reader.Key0);
}

}  // namespace
}  // namespace quarlen
