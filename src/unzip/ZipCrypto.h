// The traditional PKWARE stream cipher of the ZIP format: three 32-bit keys
// seeded from the password, one keystream byte per data byte, and the keys
// advanced by every plain byte. The 12-byte encryption header in front of an
// entry's data carries a check byte that weeds out most wrong passwords (about
// one in 256 still passes and shows up later as a CRC mismatch).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "ZipObj.h"

namespace quarlen {

struct ZipCryptoKeys {
    // The fixed start values; Init puts them back before mixing in a password.
    uint32_t Key0 = 0x12345678;
    uint32_t Key1 = 0x23456789;
    uint32_t Key2 = 0x34567890;

    // The password's bytes as they are: no code-page conversion, no terminator.
    void Init(std::string_view password);
    void Update(uint8_t plain);
    uint8_t KeystreamByte() const;

    uint8_t DecryptByte(uint8_t cipher);
    uint8_t EncryptByte(uint8_t plain);
    // In place, continuing the keystream.
    void DecryptBuffer(uint8_t* data, size_t size);
    void EncryptBuffer(uint8_t* data, size_t size);
};

// Seeds the keys from the password and deciphers the header in place; returns
// its last byte, the one to compare with EncryptionCheckByte. The keys are
// left where the entry's data starts.
uint8_t DecryptEncryptionHeader(ZipCryptoKeys& keys, std::string_view password,
                                std::span<uint8_t, kEncryptionHeaderSize> header);

// What the header's last byte must be: the high byte of the MS-DOS time word
// when the entry has a data descriptor (its CRC was not known when the header
// was written), otherwise the high byte of the CRC-32.
constexpr uint8_t EncryptionCheckByte(uint32_t crc32, uint16_t dosTime, bool hasDataDescriptor) {
    return static_cast<uint8_t>(hasDataDescriptor ? dosTime >> 8 : crc32 >> 24);
}

// The whole check: an empty password never passes, whatever the header says.
bool EncryptionHeaderAccepted(uint8_t headerCheckByte, uint8_t expectedCheckByte,
                              std::string_view password);

}  // namespace quarlen
