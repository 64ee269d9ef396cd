#pragma once
// The password cipher of the stored secrets: the key text (zero-filled to 16 bytes) keys AES-128
// in ECB mode; the stored text is the 4-byte little-endian length of the password followed by its
// blocks (the last one padded with zero bytes), all as upper-case hexadecimal. An empty password
// is not enciphered (stored as NULL / an empty text).
//
// The key texts are settings ([Cipher] in Config.ini); these are their defaults.
#include <string>

namespace tarnwick {

inline constexpr const char* DefaultSiteKey = "mintcove";      // sites and exported site files
inline constexpr const char* DefaultFavoriteKey = "brisko";    // local favourites, net favourites
inline constexpr const char* DefaultProxyKey = "quintrel";     // the proxy list file
inline constexpr const char* DefaultNetFavoriteKey = "glimra"; // the net favourites password

// Error text of a stored value that is not a valid enciphered text.
inline constexpr const char* InvalidCipherTextMessage = "Invalid buffer size for decryption";

// "" for an empty password.
std::string EncryptPassword(const std::string& password, const std::string& keyText);
// "" for an empty text. A text that is not even-length hexadecimal of 4 + 16k bytes, or whose
// length prefix is negative or larger than its blocks, raises TStoreError with
// InvalidCipherTextMessage. The deciphered bytes are UTF-8; bytes that are not (a password written
// by an installation working in the legacy code page) are read as GBK.
std::string DecryptPassword(const std::string& cipherText, const std::string& keyText);

} // namespace tarnwick
