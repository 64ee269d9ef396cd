// Enciphered passwords are read from site databases, exported site files and the proxy list: any
// text either raises the store's own error or deciphers to text that enciphers back to the same
// password.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Charset.h"
#include "store/PasswordCipher.h"
#include "store/TStoreError.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The key of the last tried: a setting, so it may be any text, even an empty one.
    const std::string ownKey = text.substr(0, text.find('\n') == std::string::npos ? 0 : text.find('\n'));
    for (const std::string& key : {std::string(DefaultSiteKey), ownKey}) {
        std::string password;
        try {
            password = DecryptPassword(text, key);
        } catch (const TStoreError& error) {
            if (std::string(error.what()) != InvalidCipherTextMessage)
                __builtin_trap();
            continue;
        }
        if (!IsValidUtf8(password))
            __builtin_trap();
        if (DecryptPassword(EncryptPassword(password, key), key) != password)
            __builtin_trap();
    }
    return 0;
}
