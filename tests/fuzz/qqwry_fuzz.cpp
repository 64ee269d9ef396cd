// The IP location database is a file from outside: any content must be read without leaving
// it, and every search must end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/iplocation/TQQWry.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TQQWry wry;
    if (!wry.OpenBuffer(std::string(reinterpret_cast<const char*>(data), size)))
        return 0;
    std::vector<std::string> addresses = {"0.0.0.0",     "1.2.3.4",         "127.0.0.1",
                                          "192.168.1.1", "255.255.255.255", "-5.0.0.0"};
    if (size >= 4) // an address taken from the data itself, to reach inner ranges
        addresses.push_back(std::to_string(data[0]) + "." + std::to_string(data[1]) + "." +
                            std::to_string(data[2]) + "." + std::to_string(data[3]));
    std::vector<std::string> fields;
    std::string line;
    for (const std::string& address : addresses) {
        int64_t record = 0;
        if (wry.FindRecord(address, record)) {
            if (record < 1 || record > wry.RecordCount())
                __builtin_trap();
            if (wry.ReadRecordFields(fields, record) && fields.size() < 4)
                __builtin_trap();
        }
    }
    wry.ReadRecordLine(1, line);
    wry.ReadRecordLine(wry.RecordCount(), line);
    return 0;
}
