/*
 * Enciphers and deciphers stored passwords. EncryptPassword pads the password to whole 16-byte
 * blocks, runs them through RunAes, prefixes the real length and hex-encodes the result.
 * DecryptPassword reverses each step and uses the length to drop the padding. Failures are raised
 * as TStoreError.
 */
#include "store/PasswordCipher.h"

#include "common/StringUtils.h"

#include "common/Charset.h"
#include "store/TStoreError.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <openssl/evp.h>
#include <vector>

namespace tarnwick {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Only the first 16 bytes of a longer key text count; a shorter one is zero-filled.
void MakeKey(const std::string& keyText, unsigned char key[16]) {
    std::memset(key, 0, 16);
    std::memcpy(key, keyText.data(), std::min<size_t>(keyText.size(), 16));
}

// Blocks in ECB without padding (the caller pads with zero bytes).
std::vector<unsigned char> RunAes(const std::string& keyText, const unsigned char* in, size_t len,
                                  bool encrypt) {
    unsigned char key[16];
    MakeKey(keyText, key);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) != 1)
        throw TStoreError("cipher unavailable");
    // With padding off, len must be a multiple of 16, or the final step fails and this throws. The
    // output gets one spare block, the room EVP_CipherUpdate asks for.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    std::vector<unsigned char> out(len + 16);
    int n = 0, tail = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in, static_cast<int>(len)) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        throw TStoreError("cipher failure");
    out.resize(static_cast<size_t>(n + tail));
    return out;
}

} // namespace

std::string EncryptPassword(const std::string& password, const std::string& keyText) {
    if (password.empty())
        return {};
    const size_t n = password.size();
    // A 5-byte password fills one block, giving 4 + 16 bytes: 40 hex digits beginning "05000000".
    // A 17-byte password takes two blocks and 72 digits.
    const size_t blocks = (n + 15) / 16;
    std::vector<unsigned char> plain(blocks * 16, 0);
    std::memcpy(plain.data(), password.data(), n);
    const auto sealed = RunAes(keyText, plain.data(), plain.size(), true);

    std::vector<unsigned char> all;
    all.reserve(4 + sealed.size());
    const uint32_t len = static_cast<uint32_t>(n);
    for (int i = 0; i < 4; ++i)
        all.push_back(static_cast<unsigned char>(len >> (8 * i)));
    all.insert(all.end(), sealed.begin(), sealed.end());

    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(all.size() * 2);
    for (unsigned char b : all) {
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 15]);
    }
    return hex;
}

std::string DecryptPassword(const std::string& cipherText, const std::string& keyText) {
    if (cipherText.empty())
        return {};
    if (cipherText.size() % 2 != 0)
        throw TStoreError(InvalidCipherTextMessage);
    std::vector<unsigned char> bytes(cipherText.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const int hi = HexDigitValue(cipherText[2 * i]);
        const int lo = HexDigitValue(cipherText[2 * i + 1]);
        if (hi < 0 || lo < 0)
            throw TStoreError(InvalidCipherTextMessage);
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    if (bytes.size() < 4 || (bytes.size() - 4) % 16 != 0)
        throw TStoreError(InvalidCipherTextMessage);
    // The length is stored as an unsigned little-endian value. A set top bit turns negative here
    // and is rejected below, as is a length beyond the blocks, such as 20 with one 16-byte block.
    const int32_t n =
        static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                             static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    const size_t body = bytes.size() - 4;
    if (n < 0 || static_cast<size_t>(n) > body)
        throw TStoreError(InvalidCipherTextMessage);
    // A zero prefix with no blocks reads as empty.
    if (body == 0)
        return {};
    const auto plain = RunAes(keyText, bytes.data() + 4, body, false);
    std::string out(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(n));
    if (!IsValidUtf8(out))
        out = GbkToUtf8(out);
    return out;
}

} // namespace tarnwick
