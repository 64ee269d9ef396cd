// Names and replies from a server are any bytes. Read in either encoding they must become valid
// UTF-8 text that goes back to the server as exactly the bytes that came, and the text shown for
// them must be valid UTF-8 as well.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/Charset.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const char* legacy : {"GBK", "BIG5"}) {
        for (bool utf8 : {true, false}) {
            const std::string text = DecodeServerBytes(bytes, utf8, legacy);
            if (!IsValidUtf8(text) || !IsValidUtf8(ShowRawBytes(text)))
                __builtin_trap();
            if (EncodeServerText(text, utf8, legacy) != bytes)
                __builtin_trap();
        }
    }
    return 0;
}
