// Traditional ZIP decryption over plain bytes; the reader decides where the
// bytes come from and where the keys live.
#include "ZipCrypto.h"

#include "Crc32.h"

namespace quarlen {

namespace {
// The linear congruential step of the key update (PKWARE's constant).
constexpr uint32_t kKey1Multiplier = 134775813;
}  // namespace

void ZipCryptoKeys::Init(std::string_view password) {
    *this = ZipCryptoKeys{};
    for (const char c : password) Update(static_cast<uint8_t>(c));
}

void ZipCryptoKeys::Update(uint8_t plain) {
    Key0 = CrcStep(Key0, plain);
    Key1 = (Key1 + (Key0 & 0xFF)) * kKey1Multiplier + 1;
    Key2 = CrcStep(Key2, static_cast<uint8_t>(Key1 >> 24));
}

uint8_t ZipCryptoKeys::KeystreamByte() const {
    // Only the low 16 bits take part: bits 8..15 of the product depend on no more.
    const uint32_t temp = (Key2 | 2) & 0xFFFF;
    return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

uint8_t ZipCryptoKeys::DecryptByte(uint8_t cipher) {
    const uint8_t plain = cipher ^ KeystreamByte();
    Update(plain);
    return plain;
}

uint8_t ZipCryptoKeys::EncryptByte(uint8_t plain) {
    const uint8_t cipher = plain ^ KeystreamByte();
    Update(plain);
    return cipher;
}

void ZipCryptoKeys::DecryptBuffer(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = DecryptByte(data[i]);
}

void ZipCryptoKeys::EncryptBuffer(uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) data[i] = EncryptByte(data[i]);
}

uint8_t DecryptEncryptionHeader(ZipCryptoKeys& keys, std::string_view password,
                                std::span<uint8_t, kEncryptionHeaderSize> header) {
    keys.Init(password);
    keys.DecryptBuffer(header.data(), header.size());
    return header.back();
}

bool EncryptionHeaderAccepted(uint8_t headerCheckByte, uint8_t expectedCheckByte,
                              std::string_view password) {
    return !password.empty() && headerCheckByte == expectedCheckByte;
}

}  // namespace quarlen
