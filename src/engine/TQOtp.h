#pragma once
// One-time-password logins (the S/KEY scheme of RFC 2289): reading a server's challenge and computing
// the six-word answer from the pass phrase, with MD4 or MD5.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

enum class TQOtpDigest : uint8_t { Md4 = 1, Md5 = 2 };

// Highest sequence number we compute: a challenge asking for more is treated as malformed, so a
// hostile server cannot keep the thread hashing for minutes.
constexpr int kOtpMaxSequence = 9999;

// Reads "otp-md4 <sequence> <seed>" / "otp-md5 ..." from a reply such as
// "331 Response to otp-md5 499 ke1234 required for skey". false (seed empty, sequence 0) when the
// reply holds no "otp-md", or when the challenge is malformed (sequence missing, not a number or
// above kOtpMaxSequence, seed missing); malformed, when given, tells the two apart.
bool ParseOtpChallenge(const std::string& reply, std::string& seed, int& sequence, bool* malformed = nullptr);

// The 64-bit one-time password: digest(lower-case seed + pass phrase) folded to 64 bits, then
// sequence more rounds of digest-and-fold. Sequences outside 0..kOtpMaxSequence are clamped.
uint64_t OtpCompute(const std::string& seed, const std::string& passPhrase, int sequence, TQOtpDigest digest);

// The value as six upper-case dictionary words joined with single blanks ("ROME MUG FRED SCAN LIVE LACE").
std::string OtpWords(uint64_t value);

// The dictionary word for an 11-bit index (0..2047).
std::string_view OtpDictionaryWord(int index);

// MD4 (RFC 1320) of our own, used when OpenSSL's legacy provider cannot be loaded.
std::array<uint8_t, 16> OtpMd4Fallback(std::string_view data);

} // namespace tarnwick
