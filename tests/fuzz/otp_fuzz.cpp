// One-time-password challenges come from the server before login. A challenge is either refused or
// gives a seed and a sequence within bounds, and the answer to what is accepted is computed in
// bounded time. Our own MD4 (used when OpenSSL's legacy provider is missing) must agree with
// OpenSSL's wherever that one is available.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include "engine/TQOtp.h"

using namespace tarnwick;

namespace {

const EVP_MD* ReferenceMd4() {
    static const EVP_MD* md = []() -> const EVP_MD* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context || !OSSL_PROVIDER_load(context, "legacy"))
            return nullptr;
        return EVP_MD_fetch(context, "MD4", nullptr);
    }();
    return md;
}

bool SixWords(const std::string& words) {
    if (words.empty() || words.front() == ' ' || words.back() == ' ')
        return false;
    return std::count(words.begin(), words.end(), ' ') == 5 && words.find("  ") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    if (const EVP_MD* md = ReferenceMd4()) {
        std::array<uint8_t, 16> expected{};
        unsigned len = 0;
        if (EVP_Digest(text.data(), text.size(), expected.data(), &len, md, nullptr) == 1 && len == 16 &&
            OtpMd4Fallback(text) != expected)
            __builtin_trap();
    }

    // The challenge is the text up to the first NUL, the pass phrase what follows it.
    const size_t nul = text.find('\0');
    const std::string reply = text.substr(0, nul);
    const std::string phrase = nul == std::string::npos ? std::string() : text.substr(nul + 1);

    std::string seed;
    int sequence = -1;
    bool malformed = false;
    const bool ok = ParseOtpChallenge(reply, seed, sequence, &malformed);
    if (ok) {
        if (malformed || seed.empty() || sequence < 0 || sequence > kOtpMaxSequence ||
            reply.find(seed) == std::string::npos)
            __builtin_trap();
        // A few rounds are enough to run the whole computation; the rounds themselves are the same
        // every time, and thousands of them per input would only slow the search.
        const int rounds = std::min(sequence, 8);
        for (TQOtpDigest digest : {TQOtpDigest::Md4, TQOtpDigest::Md5}) {
            const uint64_t value = OtpCompute(seed, phrase, rounds, digest);
            if (!SixWords(OtpWords(value)))
                __builtin_trap();
        }
    } else if (!seed.empty() || sequence != 0 || (malformed && reply.find("otp-md") == std::string::npos)) {
        __builtin_trap();
    }

    // Sequences outside the range are clamped, never looped over.
    if (OtpCompute(seed, phrase, -1 - static_cast<int>(size), TQOtpDigest::Md5) !=
        OtpCompute(seed, phrase, 0, TQOtpDigest::Md5))
        __builtin_trap();
    for (int index : {-1, 0, 2047, 2048})
        if (OtpDictionaryWord(index).empty() != (index < 0 || index > 2047))
            __builtin_trap();
    return 0;
}
